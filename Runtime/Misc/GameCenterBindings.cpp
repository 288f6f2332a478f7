// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/GameCenterBindings.h"

#include <string>
#include <vector>

#include "Runtime/Misc/GameCenter.h"
#include "Runtime/Misc/GameCenterScores.h"
#include "Runtime/Scripting/ScriptingBindingConventions.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
// A managed string argument as the wrappers take it: null stays null.
class GameCenterText
{
public:
    explicit GameCenterText(ScriptingStringPtr string) : m_Argument(string) {}
    // The null test comes first so that a null managed string reaches native code as nullptr,
    // while an empty one arrives as a pointer to an empty text; the two stay distinguishable. Use
    // the pointer only while this object lives: the bindings below keep the wrapper in a named
    // local until their native call returns.
    const char* Get() { return m_Argument.IsNull() ? nullptr : m_Argument.ToCoreString().c_str(); }

private:
    ScriptingStringArgument m_Argument;
};

// A managed string[] argument: null stays null (`present` false).
struct GameCenterIDs
{
    // An empty array and a null one both leave ids empty, so present is what tells them apart
    // afterwards.
    explicit GameCenterIDs(ScriptingArrayPtr array) : present(array != nullptr)
    {
        const uint32_t length = ScriptingArrayLength(array);
        for (uint32_t i = 0; i < length; ++i)
        {
            // Each slot holds a reference to a string, not its characters, hence the pointer-sized
            // stride and the extra dereference. With 8-byte pointers, element 2 starts 16 bytes
            // after element 0.
            ScriptingStringArgument id(*static_cast<ScriptingStringPtr*>(ScriptingArrayElementAddress(array, i, sizeof(void*))));
            // Copies the characters into a std::string, because the argument object is destroyed
            // at the end of this iteration. Copying through c_str() stops at the first zero
            // character.
            ids.emplace_back(id.ToCoreString().c_str());
        }
    }
    // Points into this object, so the result must not outlive it. A zero-length array gives a
    // non-null pointer to an empty vector; only a null array gives nullptr.
    const std::vector<std::string>* Get() const { return present ? &ids : nullptr; }

    bool present;
    std::vector<std::string> ids;
};

ScriptingStringPtr GameCenterUserName()
{
    // The temporary std::string lives until the end of the full expression, so its characters stay
    // valid while the managed string is made.
    return ScriptingStringNew(GameCenterGetUserName().c_str());
}

ScriptingStringPtr GameCenterUserID()
{
    return ScriptingStringNew(GameCenterGetUserID().c_str());
}

void GameCenterReportProgressBinding(ScriptingStringPtr identifier, double progress, ScriptingObjectPtr callback)
{
    GameCenterText id(identifier);
    GameCenterReportProgress(id.Get(), progress, callback);
}

// The score crosses as one 64-bit integer and is passed on without narrowing.
void GameCenterReportScoreBinding(int64_t score, ScriptingStringPtr leaderboard, ScriptingObjectPtr callback)
{
    GameCenterText id(leaderboard);
    GameCenterReportScore(score, id.Get(), callback);
}

void GameCenterLoadScoresBinding(ScriptingStringPtr leaderboard, ScriptingObjectPtr callback)
{
    GameCenterText id(leaderboard);
    GameCenterLoadScores(id.Get(), callback);
}

void GameCenterShowSpecificLeaderboardBinding(ScriptingStringPtr leaderboard, int32_t timeScope)
{
    GameCenterText id(leaderboard);
    GameCenterShowSpecificLeaderboardUI(id.Get(), timeScope);
}

void GameCenterLoadUsersBinding(ScriptingArrayPtr userIDs, ScriptingObjectPtr callback)
{
    // A named local keeps the vector alive for the whole call, since Get() returns a pointer to
    // it.
    const GameCenterIDs ids(userIDs);
    GameCenterLoadUsers(ids.Get(), callback);
}

// The managed parameter order differs from the native one: here the identifier, from and count
// precede the user IDs, while GcLeaderboardLoadScores takes the IDs first. The four integers share
// a type, so the compiler would not notice two of them swapped.
void* GcLeaderboardLoadScoresBinding(ScriptingObjectPtr leaderboard, ScriptingStringPtr identifier, int32_t from, int32_t count,
                                     ScriptingArrayPtr userIDs, int32_t playerScope, int32_t timeScope,
                                     ScriptingObjectPtr callback)
{
    GameCenterText id(identifier);
    const GameCenterIDs ids(userIDs);
    return GcLeaderboardLoadScores(leaderboard, ids.Get(), id.Get(), from, count, playerScope, timeScope, callback);
}

// Both accept a null record (no load was started).
bool GcLeaderboardLoadingBinding(void* record)
{
    // The managed side holds the record as an opaque pointer. Casting a null void* gives a null
    // record pointer, so null passes through unchanged.
    return GcLeaderboardIsLoading(static_cast<GcLeaderboardNativeData*>(record));
}

void GcLeaderboardDisposeBinding(void* record)
{
    GcLeaderboardDispose(static_cast<GcLeaderboardNativeData*>(record));
}

// Adjacent string literals are joined, so name must be a literal: "LoadFriends" becomes
// "KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::LoadFriends". The cast erases the
// function's signature, so a mismatch with the managed declaration produces no compile error;
// change both together.
#define KORVA_GAMECENTER_BINDING(name, function)                                                                                 \
    {                                                                                                                            \
        "KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::" name, reinterpret_cast<const void*>(&function)             \
    }
// Functions whose parameters need no conversion are listed directly; those taking managed strings
// or arrays go through the wrappers above. The GcLeaderboard entries are written out because the
// macro's prefix names GameCenterPlatform.
const ScriptingBinding kGameCenterBindings[] = {
    KORVA_GAMECENTER_BINDING("Authenticate", GameCenterAuthenticate),
    KORVA_GAMECENTER_BINDING("GetAuthenticated", GameCenterIsAuthenticated),
    KORVA_GAMECENTER_BINDING("Internal_UserName", GameCenterUserName),
    KORVA_GAMECENTER_BINDING("Internal_UserID", GameCenterUserID),
    KORVA_GAMECENTER_BINDING("GetIsUnderage", GameCenterIsUnderage),
    KORVA_GAMECENTER_BINDING("GetUserImage", GameCenterGetUserImage),
    KORVA_GAMECENTER_BINDING("LoadFriends", GameCenterLoadFriends),
    KORVA_GAMECENTER_BINDING("InternalLoadAchievementDescriptions", GameCenterLoadAchievementDescriptions),
    KORVA_GAMECENTER_BINDING("InternalLoadAchievements", GameCenterLoadAchievements),
    KORVA_GAMECENTER_BINDING("InternalReportProgress", GameCenterReportProgressBinding),
    KORVA_GAMECENTER_BINDING("InternalReportScore", GameCenterReportScoreBinding),
    KORVA_GAMECENTER_BINDING("InternalLoadScores", GameCenterLoadScoresBinding),
    KORVA_GAMECENTER_BINDING("Internal_ShowAchievementsUI", GameCenterShowAchievementsUI),
    KORVA_GAMECENTER_BINDING("Internal_ShowLeaderboardUI", GameCenterShowLeaderboardUI),
    KORVA_GAMECENTER_BINDING("ShowSpecificLeaderboardUI", GameCenterShowSpecificLeaderboardBinding),
    KORVA_GAMECENTER_BINDING("Internal_LoadUsers", GameCenterLoadUsersBinding),
    KORVA_GAMECENTER_BINDING("ResetAllAchievements", GameCenterResetAllAchievements),
    KORVA_GAMECENTER_BINDING("ShowDefaultAchievementBanner", GameCenterShowDefaultAchievementBanner),
    {"KorvaEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_LoadScores",
     reinterpret_cast<const void*>(&GcLeaderboardLoadScoresBinding)},
    {"KorvaEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Loading",
     reinterpret_cast<const void*>(&GcLeaderboardLoadingBinding)},
    {"KorvaEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Dispose",
     reinterpret_cast<const void*>(&GcLeaderboardDisposeBinding)},
};
#undef KORVA_GAMECENTER_BINDING
} // namespace

// The table and wrappers have internal linkage, so this function is their only way out to the
// scripting runtime.
void RegisterGameCenterBindings()
{
    RegisterBindings(kGameCenterBindings);
}
