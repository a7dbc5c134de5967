#include "Progress.h"

#include "BrimlowHost/PrintableText.h"

#include <fmt/format.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <system_error>
#include <unistd.h>

namespace brimlow::cli {

namespace {

std::atomic<bool> gEnabled = false;
std::atomic<Progress*> gRunning = nullptr;

constexpr auto kRedrawInterval = std::chrono::milliseconds(250);

} // namespace

void Progress::Enable(bool wanted)
{
    gEnabled = wanted && isatty(STDERR_FILENO) == 1;
}

Progress::Progress(std::string task)
    : mShown(gEnabled)
    , mTask(std::move(task))
{
    if (!mShown)
        return;
    gRunning = this;
    Draw(false);
    try {
        mTicker = std::jthread([this](std::stop_token stop) {
            std::mutex sleep;
            std::condition_variable_any wake;
            std::unique_lock lock(sleep);
            while (!wake.wait_for(lock, stop, kRedrawInterval, [&stop] { return stop.stop_requested(); }))
                Draw(false);
        });
    } catch (const std::system_error&) { // no thread to be had: the line changes with the work alone
    }
}

Progress::~Progress()
{
    if (!mShown)
        return;
    mTicker = {}; // stops and joins the ticker
    gRunning = nullptr;
    Draw(true);
}

void Progress::Show(std::string state)
{
    if (!mShown)
        return;
    {
        const std::lock_guard lock(mMutex);
        mState = std::move(state);
    }
    Draw(false);
}

void Progress::ShowEffectProgress(long current, long total)
{
    Progress* running = gRunning;
    if (running == nullptr)
        return;
    {
        const std::lock_guard lock(running->mMutex);
        running->mEffectState = current < total ? fmt::format("loading models, {} %", 100 * current / total) : "";
    }
    running->Draw(false);
}

void Progress::Draw(bool last)
{
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - mStart).count();
    const std::lock_guard lock(mMutex);
    std::string line = mTask;
    for (const std::string* part : {&mState, &mEffectState})
        if (!part->empty())
            line += ": " + *part;
    // "\r" goes back to the start of the line, "\033[K" clears what an earlier, longer line left.
    // The texts name files, whose control characters are escaped, so that only these move the cursor.
    fmt::print(stderr, "\r{}, {:.1f} s\033[K{}", host::PrintableText(line, std::string::npos), seconds,
               last ? "\n" : "");
    std::fflush(stderr);
}

std::string LoadingText(const std::filesystem::path& file)
{
    std::error_code error;
    const auto bytes = std::filesystem::file_size(file, error);
    if (error)
        return fmt::format("Loading {}", file.filename().string());
    return fmt::format("Loading {} ({:.1f} MB)", file.filename().string(), static_cast<double>(bytes) / 1e6);
}

} // namespace brimlow::cli
