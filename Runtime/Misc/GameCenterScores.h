// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native half of Game Center achievements, scores and leaderboards: achievement descriptions with their
// images, the local player's achievements and the progress cache, progress and score reports, the achievement
// reset, score loads for the social API and for managed "GcLeaderboard" objects, and GameKit's two screens.
// Results go to managed code through the immediate and queued paths of GameCenter.h. Platform log lines
// ("Failed to load ...", "Nr %d: ...") go to stderr. Main thread for the calls; completions on the main queue.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Utilities/ScriptingTypes.h"

struct GameKitAchievement;
struct GcLeaderboardNativeData;

void GameCenterLoadAchievementDescriptions(ScriptingObjectPtr callback);
void GameCenterLoadAchievements(ScriptingObjectPtr callback);
/// Reports `progress` percent unless the cache already holds as much (or 100 or more); the first report without
/// a cache loads the achievements first.
void GameCenterReportProgress(const char* identifier, double progress, ScriptingObjectPtr callback);
void GameCenterReportScore(int64_t score, const char* leaderboardIdentifier, ScriptingObjectPtr callback);
/// The best score of all time (range 1, 1; time scope 2) of the leaderboard, to ScoreLoaderCallbackWrapper.
void GameCenterLoadScores(const char* leaderboardIdentifier, ScriptingObjectPtr callback);
void GameCenterResetAllAchievements();
void GameCenterShowDefaultAchievementBanner(bool show);
void GameCenterShowAchievementsUI();
void GameCenterShowLeaderboardUI();
void GameCenterShowSpecificLeaderboardUI(const char* leaderboardIdentifier, int32_t timeScope);

/// "GcLeaderboard_LoadScores": makes the record behind `leaderboardObject` and starts its load (players first
/// when IDs are given; null stands for a null array). The record is the managed side's until Dispose.
GcLeaderboardNativeData* GcLeaderboardLoadScores(ScriptingObjectPtr leaderboardObject, const std::vector<std::string>* playerIDs,
                                                 const char* leaderboardIdentifier, int32_t from, int32_t count,
                                                 int32_t playerScope, int32_t timeScope, ScriptingObjectPtr callback);
/// False until the record's leaderboard exists and loads.
bool GcLeaderboardIsLoading(GcLeaderboardNativeData* record);
/// Frees the record; completions still running find it disposed and deliver nothing.
void GcLeaderboardDispose(GcLeaderboardNativeData* record);

bool HasAchievementCache();
/// The cached achievement with that identifier; null when none (or no cache).
const GameKitAchievement* FindCachedAchievement(const std::string& identifier);
/// Forgets the cache, the banner flag and the screens; for tests.
void ResetGameCenterScores();
