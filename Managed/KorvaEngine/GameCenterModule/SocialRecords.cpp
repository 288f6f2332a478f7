// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/GameCenterModule/SocialRecords.h"

#include <cmath>
#include <string>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/GameCenterModule/GameCenterModule.h"
#include "Managed/KorvaEngine/GameCenterModule/SocialPlatform.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirFormat.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine::SocialPlatforms
{
namespace
{
// A tick is 100 ns, so one millisecond is 10000000 / 1000 = 10000 ticks, the factor
// DateFromUnixSeconds uses.
constexpr int64_t kSocialTicksPerSecond = 10000000;
constexpr int64_t kSocialUnixEpochTicks = 621355968000000000;
constexpr uint64_t kSocialKindUnspecified = 0;

const GameCenterModuleClasses& SocialClasses()
{
    return GetGameCenterModuleClasses();
}

// Only allocates: every caller runs Construct on the result before handing it out. The cast is
// unchecked, so `klass` has to be the managed class whose layout T mirrors.
template <class T> T* NewSocialRecord(VelmirClass* klass)
{
    return static_cast<T*>(VelmirObjectNew(klass));
}

VelmirString* SocialText(const char* text)
{
    return VelmirStringNew(text);
}

// The platform's default text form of a value of the class (its ToString).
std::string SocialValueText(VelmirClass* klass, const void* value)
{
    // Boxing gives the formatter an object whose class selects the text form. The UTF-16 result
    // then goes through a managed string, because the UTF-8 conversion takes one.
    const std::u16string text = VelmirFormatObject(VelmirValueBox(klass, value), "");
    return VelmirStringToUTF8(VelmirStringNewUTF16(text.data(), static_cast<int32_t>(text.size())));
}

std::string SocialBoolText(bool value)
{
    return SocialValueText(VelmirGetCorlibClass(kVelmirCorlibBoolean), &value);
}

std::string SocialDateText(DateTimeData date)
{
    return SocialValueText(VelmirGetBaseClasses().dateTime, &date);
}

// The value is boxed through an untyped pointer, so T must have the size and representation of the
// class behind `id`: int32_t for Int32, int64_t for Int64, double for Double. That is why callers
// cast array lengths to int32_t first.
template <class T> std::string SocialNumberText(VelmirCorlibClass id, T value)
{
    return SocialValueText(VelmirGetCorlibClass(id), &value);
}

// `value` is read as a 32-bit integer, which matches the int32_t underlying type of the enums in
// the header.
std::string SocialEnumText(VelmirClass* enumClass, int32_t value)
{
    return SocialValueText(enumClass, &value);
}

// A null string joins as nothing, like string concatenation does.
std::string SocialJoinText(VelmirString* text)
{
    return text != nullptr ? VelmirStringToUTF8(text) : std::string();
}

// Null counts as length 0. StoreInCache relies on this to reject each index of a null cache, and
// SetScores to turn null data into an empty array.
uintptr_t SocialLength(VelmirArray* array)
{
    return array != nullptr ? VelmirArrayGetLength(array) : 0;
}

// The empty arrays of new records.
VelmirArray* EmptyProfiles()
{
    return NewReferenceArray(SocialClasses().playerProfile, 0);
}
} // namespace

VelmirArray* NewReferenceArray(VelmirClass* elementClass, uintptr_t count)
{
    return VelmirArrayNew(elementClass, count);
}

VelmirObject*& ReferenceAt(VelmirArray* array, uintptr_t index)
{
    // Returns the slot itself, so the same call serves reading and assignment. The index has to be
    // checked beforehand, as StoreInCache does and as the loop bound in GcLeaderboard::SetScores
    // does.
    return *static_cast<VelmirObject**>(VelmirArrayAddressAt(array, sizeof(VelmirObject*), index));
}

DateTimeData DateFromUnixSeconds(double seconds)
{
    // DateTime.AddSeconds: the count is rounded to whole milliseconds.
    const int64_t milliseconds = static_cast<int64_t>(std::llround(seconds * 1000.0));
    // For 1.2346 seconds, 1234.6 ms rounds to 1235 ms, which adds 12350000 ticks. Negative seconds
    // give dates before 1970. The records deliver 32-bit seconds, at most about 2.1e16 ticks
    // either way, so the sum stays positive and below 2^62.
    const int64_t ticks = kSocialUnixEpochTicks + milliseconds * (kSocialTicksPerSecond / 1000);
    // The kind occupies the top two bits, so the tick count must not reach them. With kind 0 the
    // OR changes nothing, and the result equals the plain tick count.
    return static_cast<uint64_t>(ticks) | (kSocialKindUnspecified << 62);
}

// --- PlayerProfile and LocalPlayer ---------------------------------------------------------------------------

void PlayerProfile::Construct()
{
    // The image stands in until the platform hands over the player's own picture.
    Construct(SocialText(SocialTexts::kProfileName), SocialText(SocialTexts::kProfileID), false, PlayerPresence::Unknown,
              Texture2D::New(kProfileImageSize, kProfileImageSize));
}

// Sets all five fields and keeps the references as given, with no substitution for null. Both the
// placeholder profile and GcUserProfileData::ToPlayerProfile end here.
void PlayerProfile::Construct(VelmirString* userName, VelmirString* id, bool isFriend, PlayerPresence presence, Object* image)
{
    m_UserName = userName;
    m_ID = id;
    m_IsFriend = isFriend;
    m_Presence = presence;
    m_Image = image;
}

VelmirString* PlayerProfile::ToString()
{
    const std::string s = SocialTexts::kSeparator;
    // The id comes before the name, the reverse of the Construct parameters: a placeholder profile
    // starts with "0 - Unknown player - ". The image is left out.
    const std::string text = SocialJoinText(m_ID) + s + SocialJoinText(m_UserName) + s + SocialBoolText(m_IsFriend) + s +
                             SocialEnumText(SocialClasses().playerPresence, static_cast<int32_t>(m_Presence));
    return VelmirStringNew(text.c_str());
}

void LocalPlayer::Construct()
{
    // The qualified name is needed: this class's own Construct hides the base overloads, so an
    // unqualified call would recurse.
    PlayerProfile::Construct();
    // An empty array rather than null, so friends can be enumerated before any have been loaded.
    m_Friends = EmptyProfiles();
    m_Authenticated = false;
    m_Underage = false;
}

void LocalPlayer::Authenticate(VelmirObject* callback)
{
    // The callback arrives typed as a plain object and is reinterpreted without a check, so it
    // must really be a delegate taking one bool. The platform is created here if nothing has used
    // it yet.
    ActiveSocialPlatform::get_Instance()->Authenticate(this, reinterpret_cast<VelmirDelegate*>(callback));
}

// --- Achievements --------------------------------------------------------------------------------------------

void AchievementProgress::Construct(VelmirString* id, double percentCompleted, bool completed, bool hidden,
                                    DateTimeData lastReportedDate)
{
    m_Id = id;
    m_PercentCompleted = percentCompleted;
    m_Completed = completed;
    m_Hidden = hidden;
    m_LastReportedDate = lastReportedDate;
}

void AchievementProgress::Construct(VelmirString* id, double percentCompleted)
{
    // Completion is not derived from the percentage: passing 100.0 still gives a record with
    // m_Completed false. Only the five-argument form can set it.
    Construct(id, percentCompleted, false, false, kMinDate);
}

void AchievementProgress::Construct()
{
    Construct(SocialText(SocialTexts::kAchievementID), 0.0);
}

VelmirString* AchievementProgress::ToString()
{
    const std::string s = SocialTexts::kSeparator;
    const std::string text = SocialJoinText(m_Id) + s + SocialNumberText(kVelmirCorlibDouble, m_PercentCompleted) + s +
                             SocialBoolText(m_Completed) + s + SocialBoolText(m_Hidden) + s + SocialDateText(m_LastReportedDate);
    return VelmirStringNew(text.c_str());
}

void AchievementInfo::Construct(VelmirString* id, VelmirString* title, Object* image, VelmirString* achievedDescription,
                                VelmirString* unachievedDescription, bool hidden, int32_t points)
{
    m_Id = id;
    m_Title = title;
    m_Image = image;
    m_AchievedDescription = achievedDescription;
    m_UnachievedDescription = unachievedDescription;
    m_Hidden = hidden;
    m_Points = points;
}

VelmirString* AchievementInfo::ToString()
{
    const std::string s = SocialTexts::kSeparator;
    // Points are printed before the hidden flag, the opposite of the Construct order, and the
    // image is omitted. A null string leaves an empty piece between two separators.
    const std::string text = SocialJoinText(m_Id) + s + SocialJoinText(m_Title) + s + SocialJoinText(m_AchievedDescription) + s +
                             SocialJoinText(m_UnachievedDescription) + s + SocialNumberText(kVelmirCorlibInt32, m_Points) + s +
                             SocialBoolText(m_Hidden);
    return VelmirStringNew(text.c_str());
}

// --- Scores and queries --------------------------------------------------------------------------------------

void LeaderboardScore::Construct(VelmirString* leaderboardID, int64_t value, VelmirString* userID, DateTimeData date,
                                 VelmirString* formattedValue, int32_t rank)
{
    m_LeaderboardID = leaderboardID;
    m_Value = value;
    m_UserID = userID;
    m_Date = date;
    m_FormattedValue = formattedValue;
    m_Rank = rank;
}

void LeaderboardScore::Construct(VelmirString* leaderboardID, int64_t value)
{
    // The date is the moment of construction, whereas GcScoreData::ToLeaderboardScore passes the
    // date delivered with the score.
    Construct(leaderboardID, value, SocialText(SocialTexts::kProfileID), LocalNow(), SocialText(""), -1);
}

VelmirString* LeaderboardScore::ToString()
{
    const auto& l = SocialTexts::kScoreLabels;
    // Each label after the first begins with the quote that closes the value before it, so labels
    // and values have to stay in step: rank -1 and value 0 give "Rank: '-1' Value: '0' Category:
    // '".
    const std::string text = l[0] + SocialNumberText(kVelmirCorlibInt32, m_Rank) + l[1] +
                             SocialNumberText(kVelmirCorlibInt64, m_Value) + l[2] + SocialJoinText(m_LeaderboardID) + l[3] +
                             SocialJoinText(m_UserID) + l[4] + SocialDateText(m_Date);
    return VelmirStringNew(text.c_str());
}

void LeaderboardQuery::Construct()
{
    m_Loading = false;
    // The local score starts as a placeholder object with value 0 and rank -1, not null, until
    // SetLocalUserScore replaces it. Rank -1 therefore marks a score that has not been filled in.
    m_LocalUserScore = NewSocialRecord<LeaderboardScore>(SocialClasses().leaderboardScore);
    m_LocalUserScore->Construct(SocialText(SocialTexts::kLeaderboard), 0);
    m_MaxRange = 0;
    m_Scores = NewReferenceArray(SocialClasses().leaderboardScore, 0);
    m_Title = SocialText(SocialTexts::kLeaderboard);
    m_UserIDs = NewReferenceArray(VelmirGetCorlibClass(kVelmirCorlibString), 0);
    id = SocialText(SocialTexts::kLeaderboard);
    userScope = LeaderboardUserScope::Everyone;
    range = RankRange{1, 10};
    timeScope = LeaderboardTimeScope::AllTime;
}

VelmirString* LeaderboardQuery::ToString()
{
    const auto& l = SocialTexts::kQueryLabels;
    // Scores and the user filter appear as their lengths, not their contents, and a null array
    // prints as 0. The second number in the range is the count, not the last rank: {11, 10} prints
    // as "[11,10]".
    const std::string text = l[0] + SocialJoinText(id) + l[1] + SocialJoinText(m_Title) + l[2] + SocialBoolText(m_Loading) +
                             l[3] + SocialNumberText(kVelmirCorlibInt32, range.from) + l[4] +
                             SocialNumberText(kVelmirCorlibInt32, range.count) + l[5] +
                             SocialNumberText(kVelmirCorlibUInt32, m_MaxRange) + l[6] +
                             SocialNumberText(kVelmirCorlibInt32, static_cast<int32_t>(SocialLength(m_Scores))) + l[7] +
                             SocialEnumText(SocialClasses().leaderboardUserScope, static_cast<int32_t>(userScope)) + l[8] +
                             SocialEnumText(SocialClasses().leaderboardTimeScope, static_cast<int32_t>(timeScope)) + l[9] +
                             SocialNumberText(kVelmirCorlibInt32, static_cast<int32_t>(SocialLength(m_UserIDs)));
    return VelmirStringNew(text.c_str());
}

namespace GameCenter
{
// --- Interop records -----------------------------------------------------------------------------------------

PlayerProfile* GcUserProfileData::ToPlayerProfile()
{
    PlayerProfile* profile = NewSocialRecord<PlayerProfile>(SocialClasses().playerProfile);
    // Only the exact value 1 means friend, so 2 would give false. The achievement conversions
    // differ: they treat any nonzero flag as true.
    profile->Construct(userName, userID, isFriend == 1, PlayerPresence::Unknown, image);
    return profile;
}

void GcUserProfileData::StoreInCache(VelmirArray*& array, int32_t index)
{
    // With an array of length 3, indexes 0 to 2 are stored, while -1 and 3 are logged and dropped.
    // The sign is tested before the cast to unsigned, and a null array has length 0, so
    // ReferenceAt is never reached with null.
    if (index < 0 || static_cast<uintptr_t>(index) >= SocialLength(array))
    {
        DebugLog::Log(SocialText(SocialPlatformTexts::kProfileIndexOutOfRange));
        return;
    }
    // The profile is built only after the check, so a rejected index allocates none. An accepted
    // one replaces the slot's earlier entry with a new object; the array itself is kept.
    ReferenceAt(array, static_cast<uintptr_t>(index)) = ToPlayerProfile();
}

AchievementProgress* GcAchievementData::ToAchievementProgress()
{
    AchievementProgress* progress = NewSocialRecord<AchievementProgress>(SocialClasses().achievementProgress);
    // The 32-bit seconds convert to double exactly, so no precision is lost on the way. A
    // delivered 0 becomes 1970-01-01, not kMinDate.
    progress->Construct(m_Identifier, m_PercentCompleted, m_Completed != 0, m_Hidden != 0,
                        DateFromUnixSeconds(m_LastReportedDate));
    return progress;
}

AchievementInfo* GcAchievementDescriptionData::ToAchievementInfo()
{
    AchievementInfo* info = NewSocialRecord<AchievementInfo>(SocialClasses().achievementInfo);
    info->Construct(m_Identifier, m_Title, m_Image, m_AchievedDescription, m_UnachievedDescription, m_Hidden != 0, m_Points);
    return info;
}

LeaderboardScore* GcScoreData::ToLeaderboardScore()
{
    // High 1 and low 5 give 4294967301; high -1 with all low bits set gives -1. The low half must
    // stay unsigned, since a negative signed value would widen with ones and overwrite the high
    // half.
    const int64_t value = static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(m_ValueHigh)) << 32) | m_ValueLow);
    LeaderboardScore* score = NewSocialRecord<LeaderboardScore>(SocialClasses().leaderboardScore);
    // Construct takes the player id before the formatted value, while the record holds them the
    // other way round. Both are strings, so a swap would compile unnoticed.
    score->Construct(m_Category, value, m_PlayerID, DateFromUnixSeconds(m_Date), m_FormattedValue, m_Rank);
    return score;
}

// --- GcLeaderboard ---------------------------------------------------------------------------------------------

void GcLeaderboard::Construct(LeaderboardQuery* query)
{
    // A null query is accepted; the four setters then do nothing. The handle stays null until
    // Internal_LoadScores stores one.
    m_GenericLeaderboard = query;
    m_Handle = nullptr;
}

void GcLeaderboard::SetScores(VelmirArray* data)
{
    if (m_GenericLeaderboard == nullptr)
        return;
    const uintptr_t count = SocialLength(data);
    // The new array is filled completely before the query receives it, so the query never holds a
    // half-converted list. `data` stores whole 48-byte records inline, entry 2 starting 96 bytes
    // in, while `scores` stores references. Null or empty data replaces earlier scores with an
    // empty array.
    VelmirArray* scores = NewReferenceArray(SocialClasses().leaderboardScore, count);
    for (uintptr_t i = 0; i < count; ++i)
        ReferenceAt(scores, i) =
            static_cast<GcScoreData*>(VelmirArrayAddressAt(data, sizeof(GcScoreData), i))->ToLeaderboardScore();
    m_GenericLeaderboard->SetScores(scores);
}

void GcLeaderboard::SetLocalScore(GcScoreData data)
{
    // The null test comes first, so no score object is made when there is no query to receive it.
    if (m_GenericLeaderboard != nullptr)
        m_GenericLeaderboard->SetLocalUserScore(data.ToLeaderboardScore());
}

void GcLeaderboard::SetMaxRange(uint32_t maxRange)
{
    if (m_GenericLeaderboard != nullptr)
        m_GenericLeaderboard->SetMaxRange(maxRange);
}

void GcLeaderboard::SetTitle(VelmirString* title)
{
    if (m_GenericLeaderboard != nullptr)
        m_GenericLeaderboard->SetTitle(title);
}

void GcLeaderboard::Internal_LoadScores(VelmirString* category, int32_t from, int32_t count, VelmirArray* userIDs,
                                        int32_t userScope, int32_t timeScope, VelmirObject* callback)
{
    // The static binding is constructed on the first call and reused afterwards. Its name spells
    // out the managed signature and has to agree with the C++ parameter list; the leading
    // System.Object is this leaderboard, passed explicitly so that the native layer can deliver
    // results to it.
    static Binding<void*(VelmirObject*, VelmirString*, int32_t, int32_t, VelmirArray*, int32_t, int32_t, VelmirObject*)> s_Load(
        "KorvaEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_LoadScores(System.Object,System.String,System.Int32,"
        "System.Int32,System.String[],System.Int32,System.Int32,System.Object)");
    // The returned handle replaces m_Handle without releasing what was there, so Dispose has to
    // come before a second load on the same object.
    m_Handle = s_Load(this, category, from, count, userIDs, userScope, timeScope, callback);
}

bool GcLeaderboard::Loading()
{
    static Binding<bool(void*)> s_Loading(
        "KorvaEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Loading(System.IntPtr)");
    return s_Loading(m_Handle);
}

void GcLeaderboard::Dispose()
{
    static Binding<void(void*)> s_Dispose(
        "KorvaEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Dispose(System.IntPtr)");
    // The handle is cleared only after the release returns, so it is kept if the binding throws.
    // Once cleared, a later Dispose, including the one from Finalize, passes null instead of
    // releasing the same load twice.
    s_Dispose(m_Handle);
    m_Handle = nullptr;
}

// Takes the object as its base type and casts without a check, so it may only be registered for
// GcLeaderboard. It also releases a load whose owner never called Dispose.
void GcLeaderboard::Finalize(VelmirObject* object)
{
    // The base finaliser has nothing to do, so a failing Dispose simply propagates.
    static_cast<GcLeaderboard*>(object)->Dispose();
}
} // namespace GameCenter
} // namespace KorvaEngine::SocialPlatforms
