#include "SetdownMessages.h"
#include "Command.h"

#include <fmt/format.h>

#include <algorithm>
#include <string>
#include <vector>

namespace brimlow::cli {

namespace {

struct SetdownMessage {
    std::string text;
    bool isError;
};

// Filled and read by the thread that runs the command, which makes and drops the runners.
std::vector<SetdownMessage>& Kept()
{
    static std::vector<SetdownMessage> kept;
    return kept;
}

} // namespace

void KeepSetdownMessage(const host::CallResult& result) noexcept
{
    try {
        if (result.error == PF_Err_NONE && result.message.empty())
            return; // the effect said nothing
        if (result.IsShortOfMemory())
            Kept().push_back({std::string(kShortOfMemory), true});
        else if (result.error != PF_Err_NONE)
            Kept().push_back({fmt::format("the effect's global setdown failed with error {}: {}", result.error,
                                          result.message),
                              true});
        else
            Kept().push_back({result.message, result.messageIsError});
    } catch (...) {
        // No memory to keep it: the message is lost, as the effect's own would be.
    }
}

bool ReportSetdownMessages(std::ostream& err, std::string_view command, std::string_view said)
{
    bool failed = false;
    std::vector<std::string_view> printed{said};
    for (const SetdownMessage& message : Kept()) {
        failed = failed || message.isError;
        if (std::find(printed.begin(), printed.end(), message.text) != printed.end())
            continue;
        err << command << ": " << message.text << "\n";
        printed.push_back(message.text);
    }
    Kept().clear();
    return failed;
}

} // namespace brimlow::cli
