// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Platform/Velmir/VelmirInternalCall.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Checks the table that maps the text name of an internal call to a C++ function address. The two
// small functions are never called here: the tests register their addresses, look names up and
// compare pointers, so the address that comes back tells which registration was found. The table
// is shared by the tests, which therefore use different member names, and the release test empties
// it.
int ShortName()
{
    return 1;
}

int FullName()
{
    // The different result keeps the two bodies distinct. A linker that folds identical functions
    // could otherwise give both the same address, and the comparisons would prove nothing.
    return 2;
}

TEST(VelmirInternalCall, LooksUpTheFullTextThenTheTextBeforeTheParameters)
{
    // Registration works before the runtime is initialised.
    VelmirAddInternalCall("Velmir.Tests.Shape::Native", reinterpret_cast<const void*>(&ShortName));
    VelmirAddInternalCall("Velmir.Tests.Shape::Overload(System.Single)", reinterpret_cast<const void*>(&FullName));
    VelmirAddInternalCall("Velmir.Tests.Shape::Overload", reinterpret_cast<const void*>(&ShortName));
    struct Case
    {
        const char* request;
        const void* expected;
    };
    // A request is tried whole, then cut at its '('. Overload(System.Single) has its own entry and
    // gives FullName; Overload(System.Int32) has none and falls back to Overload, which gives
    // ShortName. Nat(ive) is cut to Nat, and a mere prefix of Native must not match.
    const Case cases[] = {
        {"Velmir.Tests.Shape::Native(System.Int32)", reinterpret_cast<const void*>(&ShortName)},
        {"Velmir.Tests.Shape::Native()", reinterpret_cast<const void*>(&ShortName)},
        {"Velmir.Tests.Shape::Native", reinterpret_cast<const void*>(&ShortName)},
        {"Velmir.Tests.Shape::Overload(System.Single)", reinterpret_cast<const void*>(&FullName)},
        {"Velmir.Tests.Shape::Overload(System.Int32)", reinterpret_cast<const void*>(&ShortName)},
        {"Velmir.Tests.Shape::Missing(System.Int32)", nullptr},
        {"Velmir.Tests.Shape::Missing", nullptr},
        {"Velmir.Tests.Shape::Nat(ive)", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(VelmirLookupInternalCall(c.request), c.expected);
    }
    EXPECT_EQ(VelmirLookupInternalCall(nullptr), nullptr);
}

TEST(VelmirInternalCall, LaterRegistrationReplacesTheEarlierOne)
{
    VelmirAddInternalCall("Velmir.Tests.Shape::Replaced", reinterpret_cast<const void*>(&ShortName));
    VelmirAddInternalCall("Velmir.Tests.Shape::Replaced", reinterpret_cast<const void*>(&FullName));
    EXPECT_EQ(VelmirLookupInternalCall("Velmir.Tests.Shape::Replaced()"), reinterpret_cast<const void*>(&FullName));
}

TEST(VelmirInternalCall, RegistrationWithoutNameOrFunctionIsRefused)
{
    LogCapture log;
    VelmirAddInternalCall("", reinterpret_cast<const void*>(&ShortName));
    // A null function must leave no entry behind, which the lookup below confirms.
    VelmirAddInternalCall("Velmir.Tests.Shape::Nothing", nullptr);
    EXPECT_TRUE(log.Contains("Cannot register an internal call without name or function"));
    EXPECT_EQ(VelmirLookupInternalCall("Velmir.Tests.Shape::Nothing"), nullptr);
}
// The runtime clean-up frees the table while the engine's memory manager still takes its nodes back; calls
// registered afterwards are served again.
TEST(VelmirInternalCall, ReleaseForgetsEveryCallAndRegistrationWorksAgain)
{
    VelmirAddInternalCall("Velmir.Tests.Shape::Released", reinterpret_cast<const void*>(&ShortName));
    VelmirReleaseInternalCalls();
    EXPECT_EQ(VelmirLookupInternalCall("Velmir.Tests.Shape::Released"), nullptr);
    VelmirAddInternalCall("Velmir.Tests.Shape::Released", reinterpret_cast<const void*>(&FullName));
    EXPECT_EQ(VelmirLookupInternalCall("Velmir.Tests.Shape::Released()"), reinterpret_cast<const void*>(&FullName));
}
} // namespace
