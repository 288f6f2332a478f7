// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// `GameCenterService`: the game's static service over the engine's social API. It signs the local player in,
// reports the total best score and the current level's shuffle best, reports each achievement once (a preference
// under the achievement id remembers a successful report) and opens the leaderboard screen. Without a signed-in
// player the reports do nothing and keep nothing for later; failed reports are retried only by the next call.
// The completion callbacks are made on first use and kept in static fields the collector scans; an achievement's
// callback is a small record that knows its id. Main thread (the social API answers there).
#pragma once

#include <cstdint>

#include "Platform/Velmir/VelmirObject.h"

struct VelmirDelegate;
struct VelmirImage;
struct VelmirString;

namespace KorvaGame
{
// Leaderboard ids: the total of the eight bests, and the per-level shuffle best (prefix + level number 1 to 8).
inline constexpr char kTotalLeaderboardId[] = "korva.leaderboard.total";
inline constexpr char kLevelLeaderboardPrefix[] = "korva.leaderboard.level";

// "Korva.Game.GameCenterService" (static class).
struct GameCenterService
{
    static VelmirDelegate* signInCallback;
    static VelmirDelegate* totalReportCallback;
    static VelmirDelegate* levelReportCallback;
    static VelmirDelegate* leaderboardSignInCallback;

    /// Signs the local player in unless already signed in; success turns the achievement banner on.
    static void Authenticate();
    /// The 64-bit total of the eight bests and the shuffle best of the level manager's `levelIndex`.
    static void ReportScores();
    /// Reports the achievement as complete unless the preferences hold 1 under its id; success stores 1 there.
    static void ReportAchievement(VelmirString* achievementId);
    /// Opens the leaderboard screen, signing in first when needed (opened only when that succeeds).
    static void ShowLeaderboard();

    // The completion callbacks.
    static void OnSignedIn(bool success);
    static void OnScoreReported(bool success);
    static void OnLeaderboardSignedIn(bool success);

    /// The 64-bit sum of the eight levels' bests.
    static int64_t TotalBest();
    /// Forgets the callbacks (a restarted runtime, tests).
    static void ResetShared();
};

// "Korva.Game.AchievementReport": the completion of one achievement report.
struct AchievementReport : VelmirObject
{
    VelmirString* achievementId;

    void OnReported(bool success);
};

void RegisterGameCenterServiceClasses(VelmirImage* image);
} // namespace KorvaGame
