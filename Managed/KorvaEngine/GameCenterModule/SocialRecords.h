// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The records of the social API ("KorvaEngine.GameCenterModule.dll"): what game code receives (PlayerProfile,
// LocalPlayer, AchievementProgress, AchievementInfo, LeaderboardScore, RankRange, LeaderboardQuery), the flat
// records in which the Game Center platform layer delivers results (GcUserProfileData, GcAchievementData,
// GcAchievementDescriptionData, GcScoreData, at the platform layer's byte layouts) with their conversions, and
// GcLeaderboard, which ties one running native score load to the query it fills.
//
// Dates are System.DateTime values (ticks in the low 62 bits, the kind in the top two); the platform's dates
// are whole seconds since 1970-01-01 00:00:00 with no time zone. Images are Texture2D objects (typed as engine
// objects here). Main thread, like every caller.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/DateTimeData.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Platform/Velmir/VelmirObject.h"

struct VelmirArray;
struct VelmirClass;
struct VelmirString;

namespace KorvaEngine::SocialPlatforms
{
// The texts the social records choose: placeholders and the pieces of the text forms.
struct SocialTexts
{
    static constexpr const char kProfileName[] = "Unknown player";
    static constexpr const char kProfileID[] = "0";
    static constexpr const char kAchievementID[] = "unknown-achievement";
    static constexpr const char kLeaderboard[] = "unknown-leaderboard";
    static constexpr const char kSeparator[] = " - ";
    static constexpr const char* const kScoreLabels[5] = {"Rank: '", "' Value: '", "' Category: '", "' PlayerID: '", "' Date: '"};
    static constexpr const char* const kQueryLabels[10] = {
        "ID: '",         "' Title: '",  "' Loading: '",   "' Range: [",     ",",
        "] MaxRange: '", "' Scores: '", "' UserScope: '", "' TimeScope: '", "' UserFilter: '"};
};

/// 1970-01-01 00:00:00 plus `seconds` (added as a floating count of seconds), kind unspecified.
DateTimeData DateFromUnixSeconds(double seconds);
/// DateTime.MinValue.
inline constexpr DateTimeData kMinDate = 0;

enum class PlayerPresence : int32_t
{
    Offline = 0,
    Online = 1,
    Away = 2,
    Unknown = 3, // what every profile the program builds holds
};
enum class LeaderboardUserScope : int32_t
{
    Everyone = 0,
    FriendsOnly = 1,
};
enum class LeaderboardTimeScope : int32_t
{
    Today = 0,
    Week = 1,
    AllTime = 2,
};

struct PlayerProfile : VelmirObject
{
    // The width and height of a new profile's image.
    static constexpr int32_t kProfileImageSize = 32;

    VelmirString* m_UserName;
    VelmirString* m_ID;
    bool m_IsFriend;
    PlayerPresence m_Presence;
    Object* m_Image; // Texture2D

    /// The placeholder name and id, not a friend, presence 3, a new 32 x 32 texture of the default format.
    void Construct();
    void Construct(VelmirString* userName, VelmirString* id, bool isFriend, PlayerPresence presence, Object* image);
    VelmirString* get_userName() { return m_UserName; }
    VelmirString* get_id() { return m_ID; }
    bool get_isFriend() { return m_IsFriend; }
    PlayerPresence get_presence() { return m_Presence; }
    Object* get_image() { return m_Image; }
    void SetUserName(VelmirString* name) { m_UserName = name; }
    void SetUserID(VelmirString* id) { m_ID = id; }
    void SetImage(Object* image) { m_Image = image; }
    /// id, S, userName, S, isFriend, S, presence.
    VelmirString* ToString();
};

struct LocalPlayer : PlayerProfile
{
    VelmirArray* m_Friends; // PlayerProfile[]
    bool m_Authenticated;
    bool m_Underage;

    void Construct();
    /// Asks the active platform to sign this player in; `callback` (bool) gets the answer.
    void Authenticate(VelmirObject* callback);
    bool get_authenticated() { return m_Authenticated; }
    VelmirArray* get_friends() { return m_Friends; }
    bool get_underage() { return m_Underage; }
    void SetFriends(VelmirArray* friends) { m_Friends = friends; }
    void SetAuthenticated(bool value) { m_Authenticated = value; }
    void SetUnderage(bool value) { m_Underage = value; }
};

struct AchievementProgress : VelmirObject
{
    bool m_Completed;
    bool m_Hidden;
    DateTimeData m_LastReportedDate;
    VelmirString* m_Id;
    double m_PercentCompleted;

    void Construct(VelmirString* id, double percentCompleted, bool completed, bool hidden, DateTimeData lastReportedDate);
    /// Not completed, not hidden, the minimum date.
    void Construct(VelmirString* id, double percentCompleted);
    /// The placeholder id and 0.
    void Construct();
    VelmirString* get_id() { return m_Id; }
    void set_id(VelmirString* value) { m_Id = value; }
    double get_percentCompleted() { return m_PercentCompleted; }
    void set_percentCompleted(double value) { m_PercentCompleted = value; }
    bool get_completed() { return m_Completed; }
    bool get_hidden() { return m_Hidden; }
    DateTimeData get_lastReportedDate() { return m_LastReportedDate; }
    VelmirString* ToString();
};

struct AchievementInfo : VelmirObject
{
    VelmirString* m_Title;
    Object* m_Image;
    VelmirString* m_AchievedDescription;
    VelmirString* m_UnachievedDescription;
    bool m_Hidden;
    int32_t m_Points;
    VelmirString* m_Id;

    void Construct(VelmirString* id, VelmirString* title, Object* image, VelmirString* achievedDescription,
                   VelmirString* unachievedDescription, bool hidden, int32_t points);
    VelmirString* get_id() { return m_Id; }
    void set_id(VelmirString* value) { m_Id = value; }
    VelmirString* get_title() { return m_Title; }
    Object* get_image() { return m_Image; }
    VelmirString* get_achievedDescription() { return m_AchievedDescription; }
    VelmirString* get_unachievedDescription() { return m_UnachievedDescription; }
    bool get_hidden() { return m_Hidden; }
    int32_t get_points() { return m_Points; }
    void SetImage(Object* image) { m_Image = image; }
    VelmirString* ToString();
};

struct LeaderboardScore : VelmirObject
{
    DateTimeData m_Date;
    VelmirString* m_FormattedValue;
    VelmirString* m_UserID;
    int32_t m_Rank;
    VelmirString* m_LeaderboardID;
    int64_t m_Value;

    void Construct(VelmirString* leaderboardID, int64_t value, VelmirString* userID, DateTimeData date,
                   VelmirString* formattedValue, int32_t rank);
    /// The placeholder player id, now, an empty formatted value and rank -1.
    void Construct(VelmirString* leaderboardID, int64_t value);
    VelmirString* get_leaderboardID() { return m_LeaderboardID; }
    void set_leaderboardID(VelmirString* value) { m_LeaderboardID = value; }
    int64_t get_value() { return m_Value; }
    void set_value(int64_t value) { m_Value = value; }
    VelmirString* ToString();
};

struct RankRange
{
    int32_t from;
    int32_t count;
};
static_assert(sizeof(RankRange) == 8);

struct LeaderboardQuery : VelmirObject
{
    bool m_Loading;
    LeaderboardScore* m_LocalUserScore;
    uint32_t m_MaxRange;
    VelmirArray* m_Scores; // LeaderboardScore[]
    VelmirString* m_Title;
    VelmirArray* m_UserIDs; // string[]
    VelmirString* id;
    LeaderboardUserScope userScope;
    RankRange range;
    LeaderboardTimeScope timeScope;

    /// Range (1, 10), time scope 2, user scope 0, max range 0, empty arrays, the placeholder id and title.
    void Construct();
    void SetLocalUserScore(LeaderboardScore* score) { m_LocalUserScore = score; }
    void SetMaxRange(uint32_t maxRange) { m_MaxRange = maxRange; }
    void SetScores(VelmirArray* scores) { m_Scores = scores; }
    void SetTitle(VelmirString* title) { m_Title = title; }
    VelmirArray* GetUserFilter() { return m_UserIDs; }
    void SetUserFilter(VelmirArray* userIDs) { m_UserIDs = userIDs; }
    VelmirString* get_id() { return id; }
    void set_id(VelmirString* value) { id = value; }
    LeaderboardUserScope get_userScope() { return userScope; }
    void set_userScope(LeaderboardUserScope value) { userScope = value; }
    RankRange get_range() { return range; }
    void set_range(RankRange value) { range = value; }
    LeaderboardTimeScope get_timeScope() { return timeScope; }
    void set_timeScope(LeaderboardTimeScope value) { timeScope = value; }
    bool get_loading() { return m_Loading; }
    VelmirString* ToString();
};

namespace GameCenter
{
// The platform layer's records, at its byte layouts.
struct GcUserProfileData
{
    VelmirString* userName;
    VelmirString* userID;
    int32_t isFriend; // 1 = friend
    Object* image;

    PlayerProfile* ToPlayerProfile();
    /// `array[index]` becomes ToPlayerProfile(); outside the array: an informational line and nothing else.
    void StoreInCache(VelmirArray*& array, int32_t index);
};
static_assert(sizeof(GcUserProfileData) == 32);

struct GcAchievementData
{
    VelmirString* m_Identifier;
    double m_PercentCompleted;
    int32_t m_Completed;
    int32_t m_Hidden;
    int32_t m_LastReportedDate; // seconds since 1970
    int32_t m_Padding;

    AchievementProgress* ToAchievementProgress();
};
static_assert(sizeof(GcAchievementData) == 32);

struct GcAchievementDescriptionData
{
    VelmirString* m_Identifier;
    VelmirString* m_Title;
    Object* m_Image;
    VelmirString* m_AchievedDescription;
    VelmirString* m_UnachievedDescription;
    int32_t m_Hidden;
    int32_t m_Points;

    AchievementInfo* ToAchievementInfo();
};
static_assert(sizeof(GcAchievementDescriptionData) == 48);

struct GcScoreData
{
    VelmirString* m_Category;
    uint32_t m_ValueLow;
    int32_t m_ValueHigh;
    int32_t m_Date;
    VelmirString* m_FormattedValue;
    VelmirString* m_PlayerID;
    int32_t m_Rank;
    int32_t m_Padding;

    /// The value is (high << 32) | low.
    LeaderboardScore* ToLeaderboardScore();
};
static_assert(sizeof(GcScoreData) == 48);

struct GcLeaderboard : VelmirObject
{
    void* m_Handle; // the native score load; 0 when none
    LeaderboardQuery* m_GenericLeaderboard;

    void Construct(LeaderboardQuery* query);
    /// True when the query is this one's (reference identity).
    bool Contains(LeaderboardQuery* query) { return m_GenericLeaderboard == query; }
    // Called by the platform layer by name while the load completes, in this order; nothing without a query.
    void SetScores(VelmirArray* data);
    void SetLocalScore(GcScoreData data);
    void SetMaxRange(uint32_t maxRange);
    void SetTitle(VelmirString* title);
    void Internal_LoadScores(VelmirString* category, int32_t from, int32_t count, VelmirArray* userIDs, int32_t userScope,
                             int32_t timeScope, VelmirObject* callback);
    bool Loading();
    /// Releases the native load (the binding sees 0 when there is none) and forgets it.
    void Dispose();
    static void Finalize(VelmirObject* object);
};

} // namespace GameCenter

/// A new managed array of `count` entries of the class (null entries).
VelmirArray* NewReferenceArray(VelmirClass* elementClass, uintptr_t count);
/// Entry `index` of a reference array (no checks).
VelmirObject*& ReferenceAt(VelmirArray* array, uintptr_t index);
} // namespace KorvaEngine::SocialPlatforms
