#include "BrimlowHost/TerminationSignals.h"

#include "files/PartialFileList.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <pthread.h>
#include <semaphore.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace brimlow::host {

namespace {

// Every signal whose default action ends the process, but SIGKILL, which cannot be caught, the
// faults the program raises itself (SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGSEGV, SIGSYS and
// SIGXFSZ, which the program's own writes raise) and the real-time signals, which programs keep for
// messages of their own (the C library, valgrind, this file). Batch systems end jobs with several:
// a soft CPU limit sends SIGXCPU, schedulers SIGUSR1 or SIGUSR2 before a job's end. A SIGPIPE that
// the program's own write to a closed pipe raises goes to the writing thread, where it stays
// blocked: the write fails with EPIPE instead, and its writer gives up as on any failed write.
constexpr int kTerminationSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGUSR1,   SIGUSR2, SIGPIPE, SIGALRM,
                                       SIGTERM, SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR};

// Sent by the thread that ends the process to the signal taker, which then gives the signals back.
int EndRequestSignal()
{
    return SIGRTMIN;
}

// Sent by the signal taker to a watched writer, which then stops for good.
int StopSignal()
{
    return SIGRTMIN + 1;
}

// Set before any signal is taken or forwarded, never changed after.
pthread_t gSignalTaker;
bool gTaking = false;
std::atomic_flag gGivingBack; // set once the thread that ends the process asks for them back
sem_t gGivenBack;     // posted by the taker once the signals are given back
sem_t gWriterStopped; // posted by a watched writer that stops

// Sent by this process's own threads: another process's signal of that number is none of ours.
// (Kernels differ in the si_code of pthread_kill's signal, SI_TKILL or SI_USER; both carry the
// sender's process id.)
bool FromThisProcess(const siginfo_t& info)
{
    return info.si_pid == ::getpid();
}

void ForwardToSignalTaker(int signal)
{
    const int savedErrno = errno;
    pthread_kill(gSignalTaker, signal);
    errno = savedErrno;
}

// The handler of StopSignal: the watched writer stays here, every signal blocked, until the
// process ends.
void StopHere(int, siginfo_t* info, void*)
{
    if (!FromThisProcess(*info))
        return;
    sem_post(&gWriterStopped);
    for (;;)
        ::pause();
}

void StopWriter(pthread_t writer)
{
    if (pthread_kill(writer, StopSignal()) == 0)
        while (sem_wait(&gWriterStopped) != 0) {
        }
}

// Ends the process by the signal's default action: raised here, it is delivered at once, or by the
// unblocking where this thread has it blocked (the taker, a caller's). The kernel discards a signal
// left to its default action that is sent to the first process of a PID namespace (a container
// started without an init), even one the process raises itself: the thread goes on past the
// unblocking only then, and the process exits with the code a shell gives a process ended by the
// signal, as container tools expect.
[[noreturn]] void EndByDefaultAction(int signal)
{
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    sigset_t taken;
    sigemptyset(&taken);
    sigaddset(&taken, signal);
    pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
    ::_exit(128 + signal);
}

// Removes every partial file, then ends the process by the signal with the list still locked.
[[noreturn]] void RemovePartialFilesThenEnd(int signal)
{
    RemovePartialFilesForGood(&StopWriter);
    EndByDefaultAction(signal);
}

// The default actions again, and the signals open in this thread: one pending ends the process
// at the unblocking, one sent later here. The thread then waits for the process to end.
[[noreturn]] void GiveSignalsBack(const sigset_t& taken)
{
    for (const int signal : kTerminationSignals)
        if (sigismember(&taken, signal))
            ::signal(signal, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
    sem_post(&gGivenBack);
    for (;;)
        ::pause();
}

// The one thread that decides how the process ends once the signals are taken: by a signal, or
// with the exit code of the thread that asks for the end. Signals come to it in order, so one
// taken before the request ends the process, and one taken after finds its default action.
[[noreturn]] void TakeTerminationSignals(sigset_t taken)
{
    sigset_t waited = taken;
    sigaddset(&waited, EndRequestSignal());
    for (;;) {
        siginfo_t info{};
        const int signal = sigwaitinfo(&waited, &info);
        if (signal == EndRequestSignal() && FromThisProcess(info))
            GiveSignalsBack(taken);
        if (signal > 0 && signal != EndRequestSignal())
            RemovePartialFilesThenEnd(signal);
    }
}

} // namespace

void RemovePartialFilesOnSignals()
{
    sigset_t taken;
    sigemptyset(&taken);
    // A signal the caller ignores stays ignored, and one with a handler (a sanitizer's, a
    // profiler's) keeps it: only those that would end the process by their default action are taken.
    for (const int signal : kTerminationSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
            sigaddset(&taken, signal);
    }
    if (sigisemptyset(&taken))
        return;
    sem_init(&gGivenBack, 0, 0);
    sem_init(&gWriterStopped, 0, 0);
    struct sigaction stop {};
    stop.sa_sigaction = &StopHere;
    stop.sa_flags = SA_SIGINFO;
    sigfillset(&stop.sa_mask);
    struct sigaction stopBefore {};
    ::sigaction(StopSignal(), &stop, &stopBefore);
    // Blocked here, so in every thread started later, the host's and the libraries' alike.
    sigset_t blocked = taken;
    sigaddset(&blocked, EndRequestSignal());
    sigset_t maskBefore;
    pthread_sigmask(SIG_BLOCK, &blocked, &maskBefore);
    std::thread taker;
    try {
        taker = std::thread(TakeTerminationSignals, taken);
    } catch (const std::system_error&) { // no thread to be had: the signals as they were
        pthread_sigmask(SIG_SETMASK, &maskBefore, nullptr);
        ::sigaction(StopSignal(), &stopBefore, nullptr);
        throw;
    }
    gSignalTaker = taker.native_handle();
    taker.detach();
    gTaking = true;
    // A thread that opens its mask again passes the signal on to the one that takes it.
    struct sigaction forward {};
    forward.sa_handler = &ForwardToSignalTaker;
    sigemptyset(&forward.sa_mask);
    forward.sa_flags = SA_RESTART;
    for (const int signal : kTerminationSignals)
        if (sigismember(&taken, signal))
            ::sigaction(signal, &forward, nullptr);
}

void StopTakingSignals()
{
    if (!gTaking || gGivingBack.test_and_set())
        return;
    pthread_kill(gSignalTaker, EndRequestSignal());
    while (sem_wait(&gGivenBack) != 0) {
    }
}

void EndBySignal(int signal)
{
    if (gTaking && !gGivingBack.test()) {
        pthread_kill(gSignalTaker, signal);
        for (;;)
            ::pause();
    }
    EndByDefaultAction(signal);
}

} // namespace brimlow::host
