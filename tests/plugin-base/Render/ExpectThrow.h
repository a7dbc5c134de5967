#pragma once

#include "PluginBase/AE/Exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// Expects `call` to throw qe::Exception with code 512 and a text that contains `text`.
#define EXPECT_THROW_512(call, text)                                                            \
    do {                                                                                        \
        try {                                                                                   \
            call;                                                                               \
            ADD_FAILURE() << #call << " did not throw";                                         \
        } catch (const qe::Exception& exception) {                                              \
            EXPECT_EQ(exception.GetCode(), 512) << exception.what();                            \
            EXPECT_THAT(exception.what(), ::testing::HasSubstr(text));                          \
        }                                                                                       \
    } while (false)
