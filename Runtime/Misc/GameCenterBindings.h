// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native functions of KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform and GcLeaderboard: thin
// forwarders to the engine's Game Center wrappers (Runtime/Misc/GameCenter.h, GameCenterScores.h), which answer
// later through the managed result operations. Main thread.
#pragma once

/// Registers the bindings. Main thread, before the root domain starts.
void RegisterGameCenterBindings();
