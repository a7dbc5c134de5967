#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace brimlow::cli {

// Long work shown on standard error while it runs: one line, rewritten in place several times a
// second with the time taken, and left with the last state and the whole time when the work ends.
// Shown only when standard error is a terminal and the command was not given --quiet, so that
// scripts and logs get nothing they did not ask for. One task at a time; Show may be called from
// any thread.
class Progress {
public:
    // Whether progress may be shown at all; the command line sets it before the command runs.
    static void Enable(bool wanted);

    explicit Progress(std::string task); // "Loading torus.ply (0.2 MB)"
    ~Progress();

    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // The state of the task: "frame 10 (3 of 3): shot_0010.png".
    void Show(std::string state);

    // What the effect reports of its own work (models it loads while drawing), shown after the
    // state of the task that runs; nothing when no task runs.
    static void ShowEffectProgress(long current, long total);

private:
    void Draw(bool last);

    const bool mShown;
    const std::string mTask;
    const std::chrono::steady_clock::time_point mStart = std::chrono::steady_clock::now();
    std::mutex mMutex; // guards the texts and the terminal line
    std::string mState;
    std::string mEffectState;
    std::jthread mTicker; // redraws the line while the task runs; none where no thread could start
};

// The task of loading a file: "Loading torus.ply (0.2 MB)".
std::string LoadingText(const std::filesystem::path& file);

} // namespace brimlow::cli
