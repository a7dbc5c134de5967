#pragma once

// Tells the test when a child process (ChildProcess) finds a lock held by another holder, so that
// the test goes on once the child waits for the lock, never before. The test executable's own flock
// (LockFoundHeld.cpp, one of its sources), in front of the C library's, writes a byte to a pipe at
// the first refusal (EWOULDBLOCK) in a child that armed it. Made before the child is forked, for one
// child: every process forked while it lives keeps the pipe open until it ends.

namespace brimlow::test {

class LockFoundHeld {
public:
    LockFoundHeld();
    ~LockFoundHeld();
    LockFoundHeld(const LockFoundHeld&) = delete;
    LockFoundHeld& operator=(const LockFoundHeld&) = delete;

    // In the child: its next lock refused tells the test.
    void Arm();

    // In the test, once the child is forked: waits until the child has found a lock held (true), or
    // has ended without (false).
    bool Wait();

private:
    int mRead = -1;
    int mWrite = -1;
};

} // namespace brimlow::test
