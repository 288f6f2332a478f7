// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/GameCenterScores.h"

#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include "Platform/Velmir/VelmirGC.h"
#include "Platform/iOS/GameKit.h"
#include "Runtime/Misc/GameCenter.h"

// Passes achievement, score and leaderboard requests to GameKit and carries the answers back to
// managed code. An entry point that takes a callback object turns it into a strong handle first,
// then either answers at once when Game Center is not available or starts a GameKit call whose
// completion owns that handle. The handle ends in one of three ways: InvokeWithCallback frees it,
// a queued callback takes it along, or a disposed leaderboard frees it undelivered. Progress
// reports run through s_Cache, which a load of the achievements fills. A leaderboard object's
// state lives in Shared, held by this record and by running completions, so disposal can delete
// the record while a load is under way.
struct GcLeaderboardNativeData
{
    // Shared with the completions of a running creation or load, so a disposed record stays valid for them.
    struct Shared
    {
        // Null until the creation step has run, which with player IDs is only after the player
        // lookup, and null again after disposal.
        std::shared_ptr<GameKitLeaderboard> leaderboard;
        uint32_t objectHandle = 0; // strong handle on the managed GcLeaderboard
        // Set once by GcLeaderboardDispose. Completions must test it before they touch
        // objectHandle, which is freed by then.
        bool disposed = false;
    };
    std::shared_ptr<Shared> shared;
};

namespace
{
using AchievementCache = std::map<std::string, GameKitAchievement>;
// Null means that no load of the achievements has succeeded yet; an empty map means that one did
// and found none. GameCenterReportProgress relies on the difference to decide whether to load
// first.
std::unique_ptr<AchievementCache> s_Cache;
bool s_DefaultBanner = false;
bool s_AchievementScreenShown = false;
bool s_LeaderboardScreenShown = false;

bool Available()
{
    return IsGameCenterAvailable();
}

// Zero stands for "no callback". A caller that frees the handle itself tests for zero first.
uint32_t GameCenterScoresStrongHandle(ScriptingObjectPtr object)
{
    return object != nullptr ? VelmirGCHandleNew(object) : 0;
}

GameCenterArguments Int(int32_t value)
{
    GameCenterArguments arguments;
    arguments.AddInt(value);
    return arguments;
}

// Immediate delivery with the callback object first; the handle is released afterwards.
void InvokeWithCallback(const char* method, uint32_t callbackHandle, const GameCenterArguments& rest)
{
    GameCenterArguments arguments;
    arguments.AddObject(callbackHandle != 0 ? VelmirGCHandleGetTarget(callbackHandle) : nullptr);
    // The values are copied one by one because the callback object has to come first in the list.
    // Only these three kinds are carried over: a caller that passes another kind in rest needs a
    // new branch here, or the value is dropped silently.
    for (const GameCenterArguments::Value& value : rest.GetValues())
    {
        if (value.kind == GameCenterArguments::Value::kAchievements)
            arguments.AddAchievements(value.achievements);
        else if (value.kind == GameCenterArguments::Value::kScores)
            arguments.AddScores(value.scores);
        else if (value.kind == GameCenterArguments::Value::kInt)
            arguments.AddInt(value.number);
    }
    InvokeGameCenterCallback(method, arguments);
    if (callbackHandle != 0)
        VelmirGCHandleFree(callbackHandle);
}

// Cuts the fraction off toward zero: 12.9 becomes 12 and -0.5 becomes 0. The whole part must fit
// in 32 bits.
int32_t WholeSeconds(double seconds)
{
    return static_cast<int32_t>(seconds);
}

// Splits the 64-bit score into two 32-bit halves. The value 4294967301 (2^32 + 5) gives low 5 and
// high 1; -1 gives low 0xFFFFFFFF and high -1, so the sign travels in the high half. The value
// goes through uint64_t so that the mask and shift work on plain bits.
GameCenterScore ScoreData(const GameKitScore& score)
{
    GameCenterScore data;
    data.category = score.leaderboardIdentifier;
    data.valueLow = static_cast<uint32_t>(static_cast<uint64_t>(score.value) & 0xFFFFFFFFu);
    data.valueHigh = static_cast<int32_t>(static_cast<uint64_t>(score.value) >> 32);
    data.date = WholeSeconds(score.date);
    data.formattedValue = score.formattedValue;
    data.playerID = score.playerID;
    data.rank = score.rank;
    return data;
}

// Keyed by identifier; if an identifier occurs twice, the later entry wins.
AchievementCache CacheOf(const std::vector<GameKitAchievement>& achievements)
{
    AchievementCache cache;
    for (const GameKitAchievement& achievement : achievements)
        cache[achievement.identifier] = achievement;
    return cache;
}

// Compares the new progress with the cached one, raises the cache and then sends the report. The
// caller must make sure s_Cache is set, as it is dereferenced without a test. done receives 1 when
// GameKit accepts the report and 0 when it fails or when nothing is sent.
void ReportProgressWithCache(double progress, const std::string& identifier, const std::function<void(int32_t)>& done)
{
    AchievementCache& cache = *s_Cache;
    const auto found = cache.find(identifier);
    double previous = 0.0;
    bool existed = false;
    if (found != cache.end())
    {
        GameKitAchievement& cached = found->second;
        // Only a real increase is sent. With 40 cached, a report of 40 or 30 ends here with 0, and
        // so does anything once 100 is reached. The negated comparison also stops a NaN, for which
        // a plain "progress <= cached" would be false.
        if (cached.percentComplete >= 100.0 || !(progress > cached.percentComplete))
        {
            done(0);
            return;
        }
        // Kept for the completion, which needs the old value to undo the change below.
        previous = cached.percentComplete;
        existed = true;
        cached.showsCompletionBanner = s_DefaultBanner;
        // Raised before GameKit answers, so a second report made in the meantime is measured
        // against this value and not sent twice.
        cached.percentComplete = progress;
    }
    else
    {
        GameKitAchievement made;
        made.identifier = identifier;
        made.percentComplete = progress;
        made.showsCompletionBanner = s_DefaultBanner;
        cache[identifier] = made;
    }
    GameKit::Get().ReportAchievements({cache[identifier]},
                                      [identifier, previous, existed, done](const GameKitError* error)
                                      {
                                          // The cache can be gone by now, because
                                          // ResetGameCenterScores may run between the report and
                                          // its answer. Example of the rollback: 40 is cached, 60
                                          // is reported and fails, 40 is restored, and a retry
                                          // with 60 passes the increase test again. An identifier
                                          // that was new is erased instead.
                                          if (error != nullptr && s_Cache != nullptr)
                                          {
                                              // A failed report must be sendable again: the cache goes back to what GameKit still
                                              // has.
                                              if (existed)
                                                  (*s_Cache)[identifier].percentComplete = previous;
                                              else
                                                  s_Cache->erase(identifier);
                                          }
                                          done(error == nullptr ? 1 : 0);
                                      });
}

// Loads the scores and delivers them in one of two ways. Without a record the list goes straight
// to the callback wrapper; with one, the managed leaderboard object is filled through its setters
// and the callback only reports success. The completion captures the leaderboard, which keeps it
// alive for the whole load and lets the local score, range and title be read afterwards.
void LoadLeaderboardScores(const std::shared_ptr<GameKitLeaderboard>& leaderboard,
                           const std::shared_ptr<GcLeaderboardNativeData::Shared>& record, uint32_t callbackHandle)
{
    GameKit::Get().LoadScores(
        leaderboard,
        [leaderboard, record, callbackHandle](const std::vector<GameKitScore>* scores, const GameKitError* error)
        {
            // Stays empty on an error. The scores pointer is read only in the branch without one.
            std::vector<GameCenterScore> data;
            if (error != nullptr)
                std::fprintf(stderr, "Failed to load scores %s\n", error->localizedDescription.c_str());
            else
                for (size_t i = 0; i < scores->size(); ++i)
                {
                    const GameKitScore& score = (*scores)[i];
                    std::fprintf(stderr, "Nr %d: %s - %s - %.0f\n", static_cast<int>(i), score.playerID.c_str(),
                                 score.formattedValue.c_str(), score.date);
                    data.push_back(ScoreData(score));
                }
            // The path of GameCenterLoadScores. A failed load looks like an empty one here, since
            // the wrapper gets nothing but the list.
            if (record == nullptr)
            {
                GameCenterArguments rest;
                rest.AddScores(data);
                InvokeWithCallback("ScoreLoaderCallbackWrapper", callbackHandle, rest);
                return;
            }
            if (record->disposed)
            {
                // The managed object is gone: nothing is delivered.
                if (callbackHandle != 0)
                    VelmirGCHandleFree(callbackHandle);
                return;
            }
            // Resolved only after the disposed test, because disposal frees this handle and sets
            // it to zero.
            ScriptingObjectPtr object = VelmirGCHandleGetTarget(record->objectHandle);
            if (error == nullptr)
            {
                GameCenterArguments scoresArgument;
                scoresArgument.AddScores(data);
                // The setters are called immediately while the final callback is queued, so the
                // object is already filled when the callback runs. On an error no setter is called
                // and the object keeps what it had.
                InvokeGameCenterInstanceCallback(object, "SetScores", scoresArgument);
                if (leaderboard->hasLocalPlayerScore)
                {
                    GameCenterArguments local;
                    local.AddScore(ScoreData(leaderboard->localPlayerScore));
                    InvokeGameCenterInstanceCallback(object, "SetLocalScore", local);
                }
                GameCenterArguments maxRange;
                maxRange.AddBoxedUInt32(leaderboard->maxRange);
                InvokeGameCenterInstanceCallback(object, "SetMaxRange", maxRange);
                GameCenterArguments title;
                title.AddText(leaderboard->hasTitle ? leaderboard->title.c_str() : "");
                InvokeGameCenterInstanceCallback(object, "SetTitle", title);
            }
            QueueGameCenterCallback("LeaderboardCallbackWrapper", callbackHandle, Int(error == nullptr ? 1 : 0));
        });
}

// Opens a GameKit screen and tells the engine that focus is lost until the screen closes. A null
// identifier opens the general view; an empty one still counts as a leaderboard.
void ShowScreen(int32_t viewState, const char* leaderboardIdentifier, int32_t timeScope, bool& shown)
{
    GameKit::ShownScreen screen;
    screen.viewState = viewState;
    // Without a leaderboard neither it nor the time scope is set on the controller.
    if (leaderboardIdentifier != nullptr)
    {
        screen.hasLeaderboard = true;
        screen.leaderboardIdentifier = leaderboardIdentifier;
        screen.timeScope = timeScope;
    }
    shown = true;
    // The close handler runs after this function has returned and writes through this pointer, so
    // shown must refer to a variable that outlives the screen. The callers pass file-level flags.
    bool* flag = &shown;
    GameKit::Get().ShowScreen(screen,
                              [flag]
                              {
                                  *flag = false;
                                  ReportGameCenterFocus(true);
                              });
    ReportGameCenterFocus(false);
}
} // namespace

// Delivers in steps: the managed list is sized, each description is set at its index, each image
// follows when it has loaded, and the trigger callback is queued once at the end. When Game Center
// is not available or the load fails, the list is cleared to size 0 and the trigger is still
// queued, so the caller gets an answer.
void GameCenterLoadAchievementDescriptions(ScriptingObjectPtr callback)
{
    const uint32_t handle = GameCenterScoresStrongHandle(callback);
    if (!Available())
    {
        QueueGameCenterCallback("ClearAchievementDescriptions", 0, Int(0));
        QueueGameCenterCallback("TriggerAchievementDescriptionCallback", handle, GameCenterArguments());
        return;
    }
    GameKit::Get().LoadAchievementDescriptions(
        [handle](const std::vector<GameKitAchievementDescription>* descriptions, const GameKitError* error)
        {
            if (error != nullptr)
            {
                std::fprintf(stderr, "Failed to load achievement descriptions %s\n", error->localizedDescription.c_str());
                QueueGameCenterCallback("ClearAchievementDescriptions", 0, Int(0));
                QueueGameCenterCallback("TriggerAchievementDescriptionCallback", handle, GameCenterArguments());
                return;
            }
            const int32_t count = static_cast<int32_t>(descriptions->size());
            // Must come before the first SetAchievementDescription, and is immediate for that
            // reason: it announces the count that the indices below refer to.
            InvokeGameCenterCallback("ClearAchievementDescriptions", Int(count));
            // With no descriptions there are no image completions to count, so the trigger has to
            // be queued here.
            if (count == 0)
            {
                QueueGameCenterCallback("TriggerAchievementDescriptionCallback", handle, GameCenterArguments());
                return;
            }
            // Lives on the heap because the image completions share it and can run after this
            // function has ended. A plain integer is enough, as completions run on the main queue.
            auto completed = std::make_shared<int32_t>(0);
            for (int32_t i = 0; i < count; ++i)
            {
                const GameKitAchievementDescription& description = (*descriptions)[static_cast<size_t>(i)];
                GameCenterAchievementDescription data;
                data.identifier = description.identifier;
                data.title = description.title;
                data.achievedDescription = description.achievedDescription;
                data.unachievedDescription = description.unachievedDescription;
                data.hidden = description.hidden ? 1 : 0;
                data.points = description.maximumPoints;
                GameCenterArguments arguments;
                arguments.AddDescription(data);
                arguments.AddInt(i);
                InvokeGameCenterCallback("SetAchievementDescription", arguments);
                GameKit::Get().LoadDescriptionImage(
                    description,
                    [i, count, completed, handle](const GameKitImage* image, const GameKitError* imageError)
                    {
                        if (imageError == nullptr && image != nullptr)
                        {
                            GameCenterArguments imageArguments;
                            imageArguments.AddObject(TextureFromImage(*image));
                            imageArguments.AddInt(i);
                            InvokeGameCenterCallback("SetAchievementDescriptionImage", imageArguments);
                        }
                        // A failed image counts as well; otherwise the trigger would never come.
                        // With three descriptions and one failed image the counter still reaches
                        // 3, and only the completion that makes it 3 queues the trigger and hands
                        // over the handle.
                        if (++*completed == count)
                            QueueGameCenterCallback("TriggerAchievementDescriptionCallback", handle, GameCenterArguments());
                    });
            }
        });
}

// Loads the achievements, replaces the progress cache and delivers the list. The wrapper is
// invoked immediately, so when Game Center is not available the callback runs inside this call.
void GameCenterLoadAchievements(ScriptingObjectPtr callback)
{
    const uint32_t handle = GameCenterScoresStrongHandle(callback);
    if (!Available())
    {
        GameCenterArguments rest;
        rest.AddAchievements({});
        InvokeWithCallback("AchievementCallbackWrapper", handle, rest);
        return;
    }
    GameKit::Get().LoadAchievements(
        [handle](const std::vector<GameKitAchievement>* achievements, const GameKitError* error)
        {
            std::vector<GameCenterAchievement> data;
            if (error != nullptr)
                std::fprintf(stderr, "Failed to load achievements %s\n", error->localizedDescription.c_str());
            else
            {
                // Replaced as a whole, and only on success. After a failed load an earlier cache
                // stays in place, although the callback gets an empty list.
                s_Cache = std::make_unique<AchievementCache>(CacheOf(*achievements));
                for (size_t i = 0; i < achievements->size(); ++i)
                {
                    const GameKitAchievement& achievement = (*achievements)[i];
                    std::fprintf(stderr, "Nr %d: %s - %d - %.0f\n", static_cast<int>(i), achievement.identifier.c_str(),
                                 achievement.completed ? 1 : 0, achievement.lastReportedDate);
                    data.push_back(GameCenterAchievement{achievement.identifier, achievement.percentComplete,
                                                         achievement.completed ? 1 : 0, achievement.hidden ? 1 : 0,
                                                         WholeSeconds(achievement.lastReportedDate)});
                }
            }
            GameCenterArguments rest;
            rest.AddAchievements(data);
            InvokeWithCallback("AchievementCallbackWrapper", handle, rest);
        });
}

void GameCenterReportProgress(const char* identifier, double progress, ScriptingObjectPtr callback)
{
    const uint32_t handle = GameCenterScoresStrongHandle(callback);
    const std::function<void(int32_t)> done = [handle](int32_t success)
    { QueueGameCenterCallback("ProgressCallbackWrapper", handle, Int(success)); };
    if (!Available())
    {
        done(0);
        return;
    }
    // Copied into a string because the completion below can need it after the caller's pointer is
    // no longer valid.
    const std::string name = identifier != nullptr ? identifier : "";
    if (s_Cache != nullptr)
    {
        ReportProgressWithCache(progress, name, done);
        return;
    }
    GameKit::Get().LoadAchievements(
        [progress, name, done](const std::vector<GameKitAchievement>* achievements, const GameKitError* error)
        {
            if (error != nullptr)
            {
                done(0);
                return;
            }
            // Two reports made before any cache exists both start a load. The first to finish
            // builds the cache and may already have raised an entry, say to 30; the second keeps
            // that cache, because its own list can predate the change and would lose the 30.
            if (s_Cache == nullptr)
                s_Cache = std::make_unique<AchievementCache>(CacheOf(*achievements));
            ReportProgressWithCache(progress, name, done);
        });
}

// Sends the score under the local player's ID, with its plain decimal text as the formatted value.
// The callback gets 1 on success, and 0 on a GameKit error or when Game Center is not available.
void GameCenterReportScore(int64_t score, const char* leaderboardIdentifier, ScriptingObjectPtr callback)
{
    const uint32_t handle = GameCenterScoresStrongHandle(callback);
    if (!Available())
    {
        QueueGameCenterCallback("ScoreCallbackWrapper", handle, Int(0));
        return;
    }
    GameKitScore report;
    report.leaderboardIdentifier = leaderboardIdentifier != nullptr ? leaderboardIdentifier : "";
    report.value = score;
    report.playerID = GameKit::Get().GetLocalPlayer().playerID;
    report.formattedValue = std::to_string(score);
    GameKit::Get().ReportScore(report, [handle](const GameKitError* error)
                               { QueueGameCenterCallback("ScoreCallbackWrapper", handle, Int(error == nullptr ? 1 : 0)); });
}

void GameCenterLoadScores(const char* leaderboardIdentifier, ScriptingObjectPtr callback)
{
    const uint32_t handle = GameCenterScoresStrongHandle(callback);
    if (!Available())
    {
        GameCenterArguments rest;
        rest.AddScores({});
        InvokeWithCallback("ScoreLoaderCallbackWrapper", handle, rest);
        return;
    }
    auto leaderboard = std::make_shared<GameKitLeaderboard>();
    leaderboard->identifier = leaderboardIdentifier != nullptr ? leaderboardIdentifier : "";
    leaderboard->timeScope = 2;
    leaderboard->rangeLocation = 1;
    leaderboard->rangeLength = 1;
    // The null record selects direct delivery to ScoreLoaderCallbackWrapper.
    LoadLeaderboardScores(leaderboard, nullptr, handle);
}

void GameCenterResetAllAchievements()
{
    if (!Available())
    {
        QueueGameCenterCallback("TriggerResetAchievementCallback", 0, Int(0));
        return;
    }
    GameKit::Get().ResetAchievements(
        [](const GameKitError* error)
        { QueueGameCenterCallback("TriggerResetAchievementCallback", 0, Int(error == nullptr ? 1 : 0)); });
}

// Takes effect with the next report that is sent: the flag is copied into the achievement at that
// moment.
void GameCenterShowDefaultAchievementBanner(bool show)
{
    s_DefaultBanner = show;
}

void GameCenterShowAchievementsUI()
{
    if (Available())
        ShowScreen(1, nullptr, 0, s_AchievementScreenShown);
}

void GameCenterShowLeaderboardUI()
{
    // The time scope has no effect here, since ShowScreen ignores it without an identifier.
    if (Available())
        ShowScreen(0, nullptr, 2, s_LeaderboardScreenShown);
}

void GameCenterShowSpecificLeaderboardUI(const char* leaderboardIdentifier, int32_t timeScope)
{
    // Null becomes an empty string so that the time scope is still passed on; a null would open
    // the general view.
    if (Available())
        ShowScreen(0, leaderboardIdentifier != nullptr ? leaderboardIdentifier : "", timeScope, s_LeaderboardScreenShown);
}

GcLeaderboardNativeData* GcLeaderboardLoadScores(ScriptingObjectPtr leaderboardObject, const std::vector<std::string>* playerIDs,
                                                 const char* leaderboardIdentifier, int32_t from, int32_t count,
                                                 int32_t playerScope, int32_t timeScope, ScriptingObjectPtr callback)
{
    // Created before the availability test, so the caller gets a record to dispose of in every
    // case, even when the load cannot start.
    auto* record = new GcLeaderboardNativeData{std::make_shared<GcLeaderboardNativeData::Shared>()};
    record->shared->objectHandle = GameCenterScoresStrongHandle(leaderboardObject);
    const uint32_t handle = GameCenterScoresStrongHandle(callback);
    if (!Available())
    {
        QueueGameCenterCallback("LeaderboardCallbackWrapper", handle, Int(0));
        return record;
    }
    const std::string identifier = leaderboardIdentifier != nullptr ? leaderboardIdentifier : "";
    // The completions capture the shared part and not the record, which GcLeaderboardDispose
    // deletes.
    const std::shared_ptr<GcLeaderboardNativeData::Shared> shared = record->shared;
    const auto created =
        [shared, identifier, from, count, playerScope, timeScope, handle](std::shared_ptr<GameKitLeaderboard> leaderboard)
    {
        // Disposal can happen while the players are being looked up. The load is then not started,
        // and the callback handle has to be freed here because no later step would do it.
        if (shared->disposed)
        {
            if (handle != 0)
                VelmirGCHandleFree(handle);
            return;
        }
        shared->leaderboard = leaderboard;
        leaderboard->identifier = identifier;
        leaderboard->timeScope = timeScope;
        leaderboard->playerScope = playerScope;
        leaderboard->rangeLocation = from;
        leaderboard->rangeLength = count;
        LoadLeaderboardScores(leaderboard, shared, handle);
    };
    // Null and an empty array differ: null skips the lookup and starts the load within this call,
    // while an empty array still goes through GameKit first.
    if (playerIDs == nullptr)
    {
        created(std::make_shared<GameKitLeaderboard>());
        return record;
    }
    GameKit::Get().LoadPlayersForIdentifiers(*playerIDs,
                                             [created](const std::vector<GameKitPlayer>* players, const GameKitError* error)
                                             {
                                                 auto leaderboard = std::make_shared<GameKitLeaderboard>();
                                                 // A failed lookup does not end the request. It is
                                                 // logged, and the scores are loaded with an empty
                                                 // player list.
                                                 if (error != nullptr)
                                                     std::fprintf(stderr, "Failed to init leaderboard with player ids %s\n",
                                                                  error->localizedDescription.c_str());
                                                 else
                                                     for (const GameKitPlayer& player : *players)
                                                         leaderboard->playerIDs.push_back(player.playerID);
                                                 created(leaderboard);
                                             });
    return record;
}

bool GcLeaderboardIsLoading(GcLeaderboardNativeData* record)
{
    return record != nullptr && record->shared->leaderboard != nullptr && record->shared->leaderboard->isLoading;
}

// Marks the shared part before releasing anything, so completions that still hold it see the
// disposal. Null is accepted, but a disposed pointer must not be passed again, as the record is
// deleted.
void GcLeaderboardDispose(GcLeaderboardNativeData* record)
{
    if (record == nullptr)
        return;
    record->shared->disposed = true;
    // Drops only this reference; a load in progress keeps the leaderboard alive through its own.
    record->shared->leaderboard.reset();
    if (record->shared->objectHandle != 0)
        VelmirGCHandleFree(record->shared->objectHandle);
    record->shared->objectHandle = 0;
    delete record;
}

bool HasAchievementCache()
{
    return s_Cache != nullptr;
}

// The pointer refers to the entry inside the map. It stays valid when other entries are added, but
// not after the cache is replaced or reset, or after a failed first report erases the entry. Use
// it at once and don't store it.
const GameKitAchievement* FindCachedAchievement(const std::string& identifier)
{
    if (s_Cache == nullptr)
        return nullptr;
    const auto found = s_Cache->find(identifier);
    return found == s_Cache->end() ? nullptr : &found->second;
}

void ResetGameCenterScores()
{
    s_Cache.reset();
    s_DefaultBanner = false;
    s_AchievementScreenShown = false;
    s_LeaderboardScreenShown = false;
}
