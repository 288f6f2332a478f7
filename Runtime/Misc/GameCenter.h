// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native half of the engine's Game Center social platform, for players: binding the platform's GameKit
// (our local one, Platform/iOS GameKit.h), authenticating the local player, questions about it, loading friends
// and other users with their photos, and delivering every result to the managed class "GameCenterPlatform"
// ("KorvaEngine.SocialPlatforms.GameCenter", "KorvaEngine.GameCenterModule.dll").
//
// Two delivery paths: immediate (InvokeGameCenterCallback, on the completing thread, which is attached to the
// scripting domain first) for the calls that fill managed data, and queued (QueueGameCenterCallback) for the calls
// that complete an operation; the "PostLateUpdate/ExecuteGameCenterCallbacks" step runs at most one queued call
// per frame on the main thread, holding the queue's recursive lock while the managed method runs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Utilities/ScriptingTypes.h"

struct GameKitImage;

// A user as the managed "GcUserProfileData" receives it.
struct GameCenterUserProfile
{
    std::string userName;
    bool hasUserName = false;
    std::string userID;
    bool hasUserID = false;
    int32_t isFriend = 0;
    ScriptingObjectPtr image = nullptr;
};

// "GcAchievementDescriptionData", "GcAchievementData" and "GcScoreData" as the native side fills them.
struct GameCenterAchievementDescription
{
    std::string identifier, title, achievedDescription, unachievedDescription;
    int32_t hidden = 0;
    int32_t points = 0;
};

struct GameCenterAchievement
{
    std::string identifier;
    double percentCompleted = 0.0;
    int32_t completed = 0;
    int32_t hidden = 0;
    int32_t lastReportedDate = 0; // whole seconds since 1970, truncated
};

struct GameCenterScore
{
    std::string category;
    uint32_t valueLow = 0;
    int32_t valueHigh = 0;
    int32_t date = 0;
    std::string formattedValue;
    std::string playerID;
    int32_t rank = 0;
};

// The arguments of one managed call, kept natively until it runs: managed objects are held by strong handles.
class GameCenterArguments
{
public:
    struct Value
    {
        enum Kind
        {
            kInt,
            kText,   // null when !hasText
            kObject, // through a strong handle (0 for null)
            kProfile,
            kDescription,
            kAchievements, // an array of GcAchievementData
            kScores,       // an array of GcScoreData
            kScore,        // one GcScoreData
            kBoxedUInt32,
        } kind = kInt;
        int32_t number = 0;
        std::string text;
        bool hasText = false;
        std::shared_ptr<uint32_t> handle; // frees the handle with the last copy
        GameCenterUserProfile profile;
        std::shared_ptr<uint32_t> profileImage;
        GameCenterAchievementDescription description;
        std::vector<GameCenterAchievement> achievements;
        std::vector<GameCenterScore> scores;
    };

    void AddInt(int32_t value);
    /// A UTF-8 copy; null passes a null string.
    void AddText(const char* text);
    void AddObject(ScriptingObjectPtr object);
    void AddProfile(const GameCenterUserProfile& profile);
    void AddDescription(const GameCenterAchievementDescription& description);
    void AddAchievements(const std::vector<GameCenterAchievement>& achievements);
    void AddScores(const std::vector<GameCenterScore>& scores);
    void AddScore(const GameCenterScore& score);
    void AddBoxedUInt32(uint32_t value);
    const std::vector<Value>& GetValues() const { return m_Values; }
    /// The object an object argument holds (or a profile's image); null for others.
    static ScriptingObjectPtr ObjectOf(const Value& value);

private:
    std::vector<Value> m_Values;
};

/// Runs a static method of the managed "GameCenterPlatform" (`target` null), or the named method of a managed
/// object (a "GcLeaderboard"), with the arguments. Replaceable for tests; the default finds the class through the
/// scripting manager (or the class set with SetGameCenterPlatformClass).
using GameCenterInvoker = void (*)(ScriptingObjectPtr target, const char* method, const GameCenterArguments& arguments);
void SetGameCenterInvoker(GameCenterInvoker invoker);
void SetGameCenterPlatformClass(ScriptingClassPtr klass);

/// Immediate delivery.
void InvokeGameCenterCallback(const char* method, const GameCenterArguments& arguments);
/// Immediate delivery to a method of a managed object.
void InvokeGameCenterInstanceCallback(ScriptingObjectPtr target, const char* method, const GameCenterArguments& arguments);
/// Queued delivery; `callbackHandle` (a strong handle, 0 for none) is owned by the queue from here on and its
/// object goes first in the call. Any thread.
void QueueGameCenterCallback(const char* method, uint32_t callbackHandle, const GameCenterArguments& arguments);
/// Runs the oldest queued call, if any, then releases its callback handle. Main thread, once per frame.
void ExecuteQueuedGameCenterCallback();
size_t GetQueuedGameCenterCallbackCount();

// Images: Texture2D objects made from code, handed to scripts as their managed wrappers (null when no managed
// class is mapped). Tests may install other factories.
/// A new 76 x 76 ARGB32 texture without mipmaps, its pixels unwritten; main thread.
ScriptingObjectPtr CreateTexturePlaceholderUserImage();
/// A new ARGB32 texture of the image's size with its PNG bytes loaded and uploaded (the 8 x 8 placeholder image
/// when they cannot be decoded); main thread.
ScriptingObjectPtr TextureFromUIImage(const GameKitImage& image);
struct GameCenterImageFactory
{
    ScriptingObjectPtr (*createPlaceholder)() = &CreateTexturePlaceholderUserImage;
    ScriptingObjectPtr (*fromImage)(const GameKitImage& image) = &TextureFromUIImage;
};
void SetGameCenterImageFactory(const GameCenterImageFactory& factory);
ScriptingObjectPtr CreatePlaceholderUserImage();
ScriptingObjectPtr TextureFromPlayerPhoto(const GameKitImage* photo, bool hadError);
ScriptingObjectPtr TextureFromImage(const GameKitImage& image);
/// Sets the player's focus from the Game Center screens and the sign-in view.
void ReportGameCenterFocus(bool focused);

// GameKit's classes, bound once on first use; the resolved flag is set even when the framework is missing.
enum GameKitClassId
{
    kGKScore,
    kGKAchievement,
    kGKAchievementDescription,
    kGKLeaderboard,
    kGKPlayer,
    kGKGameCenterViewController,
    kGKLocalPlayer,
    kGameKitClassCount,
};
const void* GetGameKitClass(GameKitClassId id);

// The bindings' native operations.
void GameCenterAuthenticate();
bool GameCenterIsAuthenticated();
std::string GameCenterGetUserName();
std::string GameCenterGetUserID();
bool GameCenterIsUnderage();
ScriptingObjectPtr GameCenterGetUserImage();
/// `callback` is the managed callback object (null allowed).
void GameCenterLoadFriends(ScriptingObjectPtr callback);
/// `ids` null stands for a null managed array.
void GameCenterLoadUsers(const std::vector<std::string>* ids, ScriptingObjectPtr callback);
/// True when GameKit's local player class was found when the state was made.
bool IsGameCenterAvailable();

/// The Game Center module's start (RegisterGameCenterModule): installs ExecuteQueuedGameCenterCallback as the
/// "PostLateUpdate/ExecuteGameCenterCallbacks" step.
void InstallGameCenterCallbackStep();
/// Forgets the state, the class table, the queue and the seams, releasing the script objects they hold; the
/// player's clean-up calls it before the scripting runtime goes, tests between cases.
void ResetGameCenter();
