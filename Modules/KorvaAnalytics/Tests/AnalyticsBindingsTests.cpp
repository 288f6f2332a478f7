// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Modules/KorvaAnalytics/Public/AnalyticsBindings.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace AnalyticsBindingsTests
{
// The hook is a plain function without user data, so the names it sees are collected in a variable
// outside the test.
std::set<std::string> s_Registered;
void RecordBinding(const char* name, const void* function)
{
    // A name registered with a null function is left out, so it shows up as missing in the
    // comparison.
    if (function != nullptr)
        s_Registered.insert(name);
}

// Every native the analytics module's script classes call is registered under the name they look up.
TEST(AnalyticsBindingsTest, EveryNativeOfTheScriptClassesIsRegistered)
{
    // The hook stays installed after the test, so a repeated run in the same process must not add
    // it a second time.
    static bool hooked = false;
    if (!hooked)
    {
        AddBindingHook(&RecordBinding);
        hooked = true;
    }
    // Drops names recorded by earlier registrations, so that only those of the next call are
    // compared.
    s_Registered.clear();
    KorvaAnalyticsService::RegisterKorvaAnalyticsBindings();
    const std::string data = "KorvaEngine.Analytics.CustomEventData::";
    const std::string handler = "KorvaEngine.Analytics.KorvaAnalyticsHandler::";
    const std::set<std::string> expected = {data + "Internal_Create",     data + "Internal_Destroy",
                                            data + "AddString",           data + "AddInt32",
                                            data + "AddUInt32",           data + "AddInt64",
                                            data + "AddUInt64",           data + "AddBool",
                                            data + "AddDouble",           handler + "Internal_Create",
                                            handler + "Internal_Destroy", handler + "SendCustomEventName",
                                            handler + "SendCustomEvent",  "KorvaEngine.RemoteConfigSettings::Internal_Destroy"};
    // Equality of the sets fails on an extra name as well as a missing one, so a new binding must
    // be added to the list too. A name registered twice is not noticed.
    EXPECT_EQ(s_Registered, expected);
}
} // namespace AnalyticsBindingsTests
