#pragma once

// Work that must not wait (an open of a named pipe that nobody writes waits for a writer), run in a
// child process of the test with a time limit far above what any refusal takes: a run that waits
// ends there and answers "waited", and the test goes on to its next row.

#include "platform/files/LockTakers.h"

#include <unistd.h>

#include <functional>
#include <string>

namespace brimlow::test {

constexpr unsigned kLongestWork = 20; // seconds

// `work`, ended by the alarm where it has not answered within kLongestWork seconds: for a child
// process (AnsweredByAChild, AnsweredAs), which then answers nothing.
inline std::function<std::string()> EndedIfWaiting(std::function<std::string()> work)
{
    return [work = std::move(work)] {
        ::alarm(kLongestWork);
        return work();
    };
}

// What `work` answers in a child process; "waited" where it did not answer in time.
inline std::string AnsweredWithoutWaiting(const std::function<std::string()>& work)
{
    const std::string answer = AnsweredByAChild(EndedIfWaiting(work));
    return answer.empty() ? "waited" : answer;
}

// The same as `user` (AnsweredAs).
inline std::string AnsweredWithoutWaitingAs(const User& user, mode_t umask, const std::function<std::string()>& work)
{
    const std::string answer = AnsweredAs(user, umask, EndedIfWaiting(work));
    return answer.empty() ? "waited" : answer;
}

} // namespace brimlow::test
