#pragma once

#include "PluginBase/AE/Exception.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string_view>

// Runs `call`, which must refuse the setting `name` as nested too deep: qe::Exception, code 512, in
// the words of `action` ("load", "set").
template <class Call>
void ExpectNestingRefusal(Call&& call, std::string_view action, std::string_view name)
{
    try {
        call();
        ADD_FAILURE() << "the setting must be refused";
    } catch (const qe::Exception& e) {
        EXPECT_EQ(e.GetCode(), qe::kErrInternalStructDamaged);
        EXPECT_EQ(e.GetMessageText(),
                  fmt::format("Failed to {} the setting \"{}\": its value is nested more than 256 levels deep", action, name));
    }
}
