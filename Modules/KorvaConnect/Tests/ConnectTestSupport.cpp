// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/KorvaConnect/Tests/ConnectTestSupport.h"

#include <string>

#include "Modules/KorvaConnect/Public/ConnectService.h"
#include "Platform/iOS/UserDefaults.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/File/ApplicationShellFolders.h"
#include "Runtime/Testing/TestRunFolder.h"

namespace ConnectTestSupport
{
namespace
{
// Gives the connect tests a clock that moves only when told to, and preferences kept apart from
// the usual ones. UseFakeConnectClock sets the time and installs the reader,
// AdvanceFakeConnectClock adds to the same variable, and RestoreConnectClock removes the reader.
uint64_t s_FakeConnectTime = 0;
uint64_t ReadFakeConnectClock()
{
    return s_FakeConnectTime;
}
} // namespace

void UseFakeConnectClock(uint64_t milliseconds)
{
    s_FakeConnectTime = milliseconds;
    KorvaConnect::SetConnectRealtimeClock(&ReadFakeConnectClock);
}

void AdvanceFakeConnectClock(uint64_t milliseconds)
{
    s_FakeConnectTime += milliseconds;
}

void RestoreConnectClock()
{
    KorvaConnect::SetConnectRealtimeClock(nullptr);
}

void UseTestPlayerPrefs()
{
    static bool s_Placed = false;
    if (!s_Placed)
    {
        // The standard store is made once per process under the output folder of its first use.
        const std::string previous = GetPlayerOutputFolder().c_str();
        SetPlayerOutputFolder((std::string(TestRunFolder()) + "/connect-prefs").c_str());
        // Called for its side effect: it makes the store while the output folder points at the
        // test's place.
        UserDefaults::Standard().GetFilePath();
        SetPlayerOutputFolder(previous.c_str());
        s_Placed = true;
    }
    // Runs on every call, since the store lasts for the whole process and would carry ids from one
    // test into the next.
    for (const char* key : {"korva.cloud_userid", "korva.player_sessionid", "korva.analytics_values"})
        PlayerPrefsSetString(core::string(key), core::string());
}
} // namespace ConnectTestSupport
