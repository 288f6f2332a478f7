// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Shared pieces of the connect tests: a fake connect clock and the player preferences in the test's run folder.
#pragma once

#include <cstdint>

namespace ConnectTestSupport
{
/// Makes the connect services read the fake clock, set to `milliseconds` since start-up.
void UseFakeConnectClock(uint64_t milliseconds);
void AdvanceFakeConnectClock(uint64_t milliseconds);
/// Restores the real clock.
void RestoreConnectClock();
/// Points the player preferences into the test run folder (once per process) and clears the connect keys.
void UseTestPlayerPrefs();
} // namespace ConnectTestSupport
