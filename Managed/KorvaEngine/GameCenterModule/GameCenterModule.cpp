// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The loader of "KorvaEngine.GameCenterModule.dll".
#include "Managed/KorvaEngine/GameCenterModule/GameCenterModule.h"

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/GameCenterModule/SocialPlatform.h"
#include "Managed/KorvaEngine/GameCenterModule/SocialRecords.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
using namespace SocialPlatforms;
using namespace SocialPlatforms::GameCenter;

// The class handles that the registration functions fill in and that GetGameCenterModuleClasses
// exposes. Each load overwrites the whole object in place, so its address stays the same while the
// handles inside it change. During a load it also works as the lookup table: later steps read the
// handles that earlier steps stored, which makes the order of registration matter.
GameCenterModuleClasses s_GameCenterModuleClasses;

// Namespaces are part of the full names under which managed code finds these types, so changing a
// string here renames the types registered with it. The provider-neutral types use this one, while
// the interop records and the Game Center implementation use the one below. SocialService is the
// exception and sits directly in KorvaEngine.
constexpr char kSocialNamespace[] = "KorvaEngine.SocialPlatforms";
constexpr char kGameCenterNamespace[] = "KorvaEngine.SocialPlatforms.GameCenter";
// For static methods that scripts may call: the usual kCoreMethod flags plus the static bit.
// Static property getters add the special-name flag on top where they are registered.
constexpr uint32_t kSocialStatic = kCoreMethod | kVelmirMethodAttributeStatic;
// For the static callbacks of GameCenterPlatform that are not part of its script-facing surface.
// It is spelled out from single attributes instead of starting from kCoreMethod because these
// methods are to be private.
constexpr uint32_t kSocialInternalStatic =
    kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeStatic;
// The static slots are private in metadata; ActiveSocialPlatform::s_Instance, for example, is
// offered to scripts through the get_Instance getter instead.
constexpr uint32_t kSocialStaticField = kVelmirFieldAttributePrivate | kVelmirFieldAttributeStatic;
// Abstract together with sealed is how CLI metadata expresses a C# static class: it can be neither
// instantiated nor derived from.
constexpr uint32_t kSocialStaticClass = kVelmirTypeAttributePublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed;
// CLI metadata requires an interface to carry the abstract flag as well as the interface flag, so
// the two are kept together here.
constexpr uint32_t kSocialInterface = kVelmirTypeAttributePublic | kVelmirTypeAttributeInterface | kVelmirTypeAttributeAbstract;
// For public methods that fill a slot of an interface implemented by the same class. Getters that
// do so combine kCoreSpecialMethod with the virtual flag instead, so that they stay marked as
// accessors.
constexpr uint32_t kSocialVirtual = kCoreMethod | kVelmirMethodAttributeVirtual;

// The types that the signatures below share, looked up once per load. The default member
// initialisers run when LoadGameCenterModule creates its local instance, not during C++ static
// initialisation, so the runtime's base library must be available at that moment. The registration
// functions take it by const reference and read it only.
struct SocialTypes
{
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* uint32Type = VelmirCorlibType(kVelmirCorlibUInt32);
    const VelmirType* int64Type = VelmirCorlibType(kVelmirCorlibInt64);
    const VelmirType* doubleType = VelmirCorlibType(kVelmirCorlibDouble);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const VelmirType* intPtrType = VelmirCorlibType(kVelmirCorlibIntPtr);
    // The type of a string array, used for lists of user IDs. It is built here by hand because the
    // lookup starts from a base library class and not from a handle in the module's own table.
    const VelmirType* strings = VelmirClassGetType(VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibString), 1));
    // DateTime comes from the base class table and not from a VelmirCorlibType index like the
    // scalar types above. The records hold it as DateTimeData on the C++ side.
    const VelmirType* dateType = VelmirClassGetType(VelmirGetBaseClasses().dateTime);
    // Stays null until LoadGameCenterModule assigns it, because the engine's Object class belongs
    // to the core module, which has to be opened first. Image fields and parameters use this type,
    // so registering them before the assignment would put a null type into their signatures.
    const VelmirType* engineObject = nullptr;
};

// Shortens the signatures below. The class must already be registered: a handle in the module's
// table that no step has assigned yet is still null, and that null would be passed straight on.
// This is why each class is added before the first signature that mentions it.
const VelmirType* TypeOf(VelmirClass* klass)
{
    return VelmirClassGetType(klass);
}

// Gives the type of an array whose elements are klass. The element class has to exist first, as
// with TypeOf, but it need not have its members yet: LocalPlayer can name an array of
// PlayerProfile as soon as that handle is set.
const VelmirType* ArrayOf(VelmirClass* klass)
{
    return VelmirClassGetType(VelmirArrayClassGet(klass, 1));
}

// Adds an ordinary reference class, leaving kind and flags at the descriptor's defaults. The size
// is the sizeof of the C++ counterpart and so covers its base class too; it has to follow that
// struct whenever fields are added. Only LocalPlayer passes a parent; the other callers rely on
// the null default.
VelmirClass* AddSocialClass(VelmirImage* image, const char* nameSpace, const char* name, uint32_t size,
                            VelmirClass* parent = nullptr)
{
    return VelmirImageAddClass(image, {.nameSpace = nameSpace, .name = name, .parent = parent, .size = size});
}

// Adds one of the Gc data structs as a value type, so that arrays of it hold the structs
// themselves and not references. Sealed is set explicitly because CLI value types cannot be
// derived from, and giving flags at all means that public must be stated as well.
VelmirClass* AddInteropRecord(VelmirImage* image, const char* name, uint32_t size)
{
    return VelmirImageAddClass(image, {.nameSpace = kGameCenterNamespace,
                                       .name = name,
                                       .kind = kVelmirClassKindValueType,
                                       .size = size,
                                       .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSealed});
}

// First of the four registration steps, because what it adds appears in the signatures of the
// later ones. It needs nothing from the module's own table at the start, only the shared types.
// Within the function the enums and delegates precede the interfaces that mention them.
void RegisterSocialInterfacesAndCallbacks(VelmirImage* image, GameCenterModuleClasses& g, const SocialTypes& t)
{
    // The names and numbers are written out by hand and must agree with the C++ PlayerPresence
    // enum, since the same stored value is read from both sides. A C++ value of 2 in
    // PlayerProfile::m_Presence, for instance, appears to scripts as Away. Changing a number on
    // one side only would silently relabel profiles.
    g.playerPresence =
        AddModuleEnum(image, kSocialNamespace, "PlayerPresence", {{"Offline", 0}, {"Online", 1}, {"Away", 2}, {"Unknown", 3}});
    // As a property this scope is typed with the enum, but GcLeaderboard::Internal_LoadScores
    // takes its playerScope as a plain int32. The numbers therefore matter beyond the names:
    // FriendsOnly has the value 1.
    g.leaderboardUserScope =
        AddModuleEnum(image, kSocialNamespace, "LeaderboardUserScope", {{"Everyone", 0}, {"FriendsOnly", 1}});
    // The same applies to the time scope, which is an enum on LeaderboardQuery and on
    // ShowSpecificLeaderboard but an int32 in Internal_LoadScores. Week has the value 1 and
    // AllTime 2, so inserting a new entry in the middle would shift the meaning of existing
    // numbers.
    g.leaderboardTimeScope =
        AddModuleEnum(image, kSocialNamespace, "LeaderboardTimeScope", {{"Today", 0}, {"Week", 1}, {"AllTime", 2}});
    // A value type, so a LeaderboardQuery holds its range inline and the getter hands out a copy.
    // It is registered here, ahead of the records, because ILeaderboardQuery returns it.
    g.rankRange = VelmirImageAddClass(
        image,
        {.nameSpace = kSocialNamespace, .name = "RankRange", .kind = kVelmirClassKindValueType, .size = sizeof(RankRange)});
    // No attribute argument is given, unlike for the private fields of the record classes, so
    // these two take the builder's default.
    VelmirClassBuilder(g.rankRange).Field("from", t.int32Type, &RankRange::from).Field("count", t.int32Type, &RankRange::count);

    // The plain outcome callback, taken by authentication, progress, score and friend loading
    // alike. It must come before ILocalPlayer, whose Authenticate method names it in its
    // signature.
    g.successCallback = VelmirDelegateTypeRegister(image, {.nameSpace = kSocialNamespace, .name = "SuccessCallback"}, t.voidType,
                                                   {{t.boolType, "success"}});
    // Carries an error text next to the outcome. It serves the second Authenticate overload of
    // GameCenterPlatform and the type of that class's s_AuthenticateCallback slot; callers holding
    // a SuccessCallback are adapted through AuthenticationForwarder.
    g.authenticationCallback =
        VelmirDelegateTypeRegister(image, {.nameSpace = kSocialNamespace, .name = "AuthenticationCallback"}, t.voidType,
                                   {{t.boolType, "success"}, {t.stringType, "error"}});
    // No size is given for the interface, since it has no instance storage of its own; its objects
    // are those of the implementing class, here LocalPlayer.
    g.iLocalPlayer = VelmirImageAddClass(
        image,
        {.nameSpace = kSocialNamespace, .name = "ILocalPlayer", .kind = kVelmirClassKindInterface, .flags = kSocialInterface});
    // The property names its getter by string, so the text must match the method declared just
    // before it. The null third argument means that there is no setter: code holding the interface
    // can read the state but has to call Authenticate to change it.
    VelmirClassBuilder(g.iLocalPlayer)
        .AbstractMethod("Authenticate", t.voidType, {{TypeOf(g.successCallback), "callback"}})
        .AbstractMethod("get_authenticated", t.boolType, {})
        .Property("authenticated", "get_authenticated", nullptr);
    // The read-only view of a query. GameCenterPlatform accepts this interface, and not the
    // concrete LeaderboardQuery, in LoadScores and GetLoading.
    g.iLeaderboardQuery = VelmirImageAddClass(image, {.nameSpace = kSocialNamespace,
                                                      .name = "ILeaderboardQuery",
                                                      .kind = kVelmirClassKindInterface,
                                                      .flags = kSocialInterface});
    // Only getters are declared, and each has a virtual method of the same name and return type on
    // LeaderboardQuery. Adding one here needs a matching virtual getter there, or the class no
    // longer covers the interface.
    VelmirClassBuilder(g.iLeaderboardQuery)
        .AbstractMethod("get_id", t.stringType, {})
        .AbstractMethod("get_userScope", TypeOf(g.leaderboardUserScope), {})
        .AbstractMethod("get_range", TypeOf(g.rankRange), {})
        .AbstractMethod("get_timeScope", TypeOf(g.leaderboardTimeScope), {});
}

// Second step: the managed classes that scripts receive. It reads the enums, RankRange,
// SuccessCallback and the interfaces from the first step. Inside, an element class always comes
// before the class or delegate that refers to it: PlayerProfile before LocalPlayer, and
// LeaderboardScore before LeaderboardQuery.
void RegisterSocialRecords(VelmirImage* image, GameCenterModuleClasses& g, const SocialTypes& t)
{
    // Registered first among the records because it is both the parent of LocalPlayer and the
    // element type of that class's friend array.
    g.playerProfile = AddSocialClass(image, kSocialNamespace, "PlayerProfile", sizeof(PlayerProfile));
    using ProfileFull = void (PlayerProfile::*)(VelmirString*, VelmirString*, bool, PlayerPresence, Object*);
    // Construct is overloaded, so each registration needs a static_cast to choose one; without it
    // the name would be ambiguous as a template argument. The parameter list must repeat the
    // chosen C++ signature in order and type: the five-argument form is string, string, bool,
    // PlayerPresence, Object. The properties have no setters, so changes go through SetUserName,
    // SetUserID and SetImage; friend flag and presence have no setter registered.
    VelmirClassBuilder(g.playerProfile)
        .Field("m_UserName", t.stringType, &PlayerProfile::m_UserName, kVelmirFieldAttributePrivate)
        .Field("m_ID", t.stringType, &PlayerProfile::m_ID, kVelmirFieldAttributePrivate)
        .Field("m_IsFriend", t.boolType, &PlayerProfile::m_IsFriend, kVelmirFieldAttributePrivate)
        .Field("m_Presence", TypeOf(g.playerPresence), &PlayerProfile::m_Presence, kVelmirFieldAttributePrivate)
        .Field("m_Image", t.engineObject, &PlayerProfile::m_Image, kVelmirFieldAttributePrivate)
        .Method<static_cast<void (PlayerProfile::*)()>(&PlayerProfile::Construct)>(".ctor", t.voidType, {}, kCoreConstructor)
        .Method<static_cast<ProfileFull>(&PlayerProfile::Construct)>(".ctor", t.voidType,
                                                                     {{t.stringType, "name"},
                                                                      {t.stringType, "id"},
                                                                      {t.boolType, "friend"},
                                                                      {TypeOf(g.playerPresence), "state"},
                                                                      {t.engineObject, "image"}},
                                                                     kCoreConstructor)
        .Method<&PlayerProfile::get_userName>("get_userName", t.stringType, {}, kCoreSpecialMethod)
        .Method<&PlayerProfile::get_id>("get_id", t.stringType, {}, kCoreSpecialMethod)
        .Method<&PlayerProfile::get_isFriend>("get_isFriend", t.boolType, {}, kCoreSpecialMethod)
        .Method<&PlayerProfile::get_presence>("get_presence", TypeOf(g.playerPresence), {}, kCoreSpecialMethod)
        .Method<&PlayerProfile::get_image>("get_image", t.engineObject, {}, kCoreSpecialMethod)
        .Method<&PlayerProfile::SetUserName>("SetUserName", t.voidType, {{t.stringType, "name"}})
        .Method<&PlayerProfile::SetUserID>("SetUserID", t.voidType, {{t.stringType, "id"}})
        .Method<&PlayerProfile::SetImage>("SetImage", t.voidType, {{t.engineObject, "image"}})
        .Method<&PlayerProfile::ToString>("ToString", t.stringType, {}, kCoreOverride)
        .Property("userName", "get_userName", nullptr)
        .Property("id", "get_id", nullptr)
        .Property("isFriend", "get_isFriend", nullptr)
        .Property("presence", "get_presence", nullptr)
        .Property("image", "get_image", nullptr);

    // The parent handle makes the metadata follow the C++ inheritance, so the name, ID, presence
    // and image members are not registered a second time. sizeof(LocalPlayer) already includes the
    // PlayerProfile part.
    g.localPlayer = AddSocialClass(image, kSocialNamespace, "LocalPlayer", sizeof(LocalPlayer), g.playerProfile);
    // Authenticate and get_authenticated carry the virtual flag because they fill the two slots of
    // ILocalPlayer; the other getters are not in the interface and stay non-virtual. Implements is
    // the last call in the chain, so both methods are on the class by the time the interface is
    // attached. Construct needs no cast while it names a single function; a second overload would
    // require one, as in PlayerProfile.
    VelmirClassBuilder(g.localPlayer)
        .Field("m_Friends", ArrayOf(g.playerProfile), &LocalPlayer::m_Friends, kVelmirFieldAttributePrivate)
        .Field("m_Authenticated", t.boolType, &LocalPlayer::m_Authenticated, kVelmirFieldAttributePrivate)
        .Field("m_Underage", t.boolType, &LocalPlayer::m_Underage, kVelmirFieldAttributePrivate)
        .Method<&LocalPlayer::Construct>(".ctor", t.voidType, {}, kCoreConstructor)
        .Method<&LocalPlayer::Authenticate>("Authenticate", t.voidType, {{TypeOf(g.successCallback), "callback"}}, kSocialVirtual)
        .Method<&LocalPlayer::get_authenticated>("get_authenticated", t.boolType, {},
                                                 kCoreSpecialMethod | kVelmirMethodAttributeVirtual)
        .Method<&LocalPlayer::get_friends>("get_friends", ArrayOf(g.playerProfile), {}, kCoreSpecialMethod)
        .Method<&LocalPlayer::get_underage>("get_underage", t.boolType, {}, kCoreSpecialMethod)
        .Method<&LocalPlayer::SetFriends>("SetFriends", t.voidType, {{ArrayOf(g.playerProfile), "friends"}})
        .Method<&LocalPlayer::SetAuthenticated>("SetAuthenticated", t.voidType, {{t.boolType, "value"}})
        .Method<&LocalPlayer::SetUnderage>("SetUnderage", t.voidType, {{t.boolType, "value"}})
        .Property("authenticated", "get_authenticated", nullptr)
        .Property("friends", "get_friends", nullptr)
        .Property("underage", "get_underage", nullptr)
        .Implements(g.iLocalPlayer);

    // The two aliases below name the longer Construct signatures so that the casts stay readable.
    // The parameterless overload is cast in place.
    g.achievementProgress = AddSocialClass(image, kSocialNamespace, "AchievementProgress", sizeof(AchievementProgress));
    using ProgressFull = void (AchievementProgress::*)(VelmirString*, double, bool, bool, DateTimeData);
    using ProgressShort = void (AchievementProgress::*)(VelmirString*, double);
    // Three constructors share the managed name .ctor and differ only in their parameters: none,
    // then ID and percentage, then all five values. The cast and the parameter list of each entry
    // must change together. Scripts can set the ID and the percentage through properties, whereas
    // completed, hidden and the date are read-only and come in through the five-argument
    // constructor.
    VelmirClassBuilder(g.achievementProgress)
        .Field("m_Completed", t.boolType, &AchievementProgress::m_Completed, kVelmirFieldAttributePrivate)
        .Field("m_Hidden", t.boolType, &AchievementProgress::m_Hidden, kVelmirFieldAttributePrivate)
        .Field("m_LastReportedDate", t.dateType, &AchievementProgress::m_LastReportedDate, kVelmirFieldAttributePrivate)
        .Field("m_Id", t.stringType, &AchievementProgress::m_Id, kVelmirFieldAttributePrivate)
        .Field("m_PercentCompleted", t.doubleType, &AchievementProgress::m_PercentCompleted, kVelmirFieldAttributePrivate)
        .Method<static_cast<void (AchievementProgress::*)()>(&AchievementProgress::Construct)>(".ctor", t.voidType, {},
                                                                                               kCoreConstructor)
        .Method<static_cast<ProgressShort>(&AchievementProgress::Construct)>(
            ".ctor", t.voidType, {{t.stringType, "id"}, {t.doubleType, "percentCompleted"}}, kCoreConstructor)
        .Method<static_cast<ProgressFull>(&AchievementProgress::Construct)>(".ctor", t.voidType,
                                                                            {{t.stringType, "id"},
                                                                             {t.doubleType, "percentCompleted"},
                                                                             {t.boolType, "completed"},
                                                                             {t.boolType, "hidden"},
                                                                             {t.dateType, "lastReportedDate"}},
                                                                            kCoreConstructor)
        .Method<&AchievementProgress::get_id>("get_id", t.stringType, {}, kCoreSpecialMethod)
        .Method<&AchievementProgress::set_id>("set_id", t.voidType, {{t.stringType, "value"}}, kCoreSpecialMethod)
        .Method<&AchievementProgress::get_percentCompleted>("get_percentCompleted", t.doubleType, {}, kCoreSpecialMethod)
        .Method<&AchievementProgress::set_percentCompleted>("set_percentCompleted", t.voidType, {{t.doubleType, "value"}},
                                                            kCoreSpecialMethod)
        .Method<&AchievementProgress::get_completed>("get_completed", t.boolType, {}, kCoreSpecialMethod)
        .Method<&AchievementProgress::get_hidden>("get_hidden", t.boolType, {}, kCoreSpecialMethod)
        .Method<&AchievementProgress::get_lastReportedDate>("get_lastReportedDate", t.dateType, {}, kCoreSpecialMethod)
        .Method<&AchievementProgress::ToString>("ToString", t.stringType, {}, kCoreOverride)
        .Property("id", "get_id", "set_id")
        .Property("percentCompleted", "get_percentCompleted", "set_percentCompleted")
        .Property("completed", "get_completed", nullptr)
        .Property("hidden", "get_hidden", nullptr)
        .Property("lastReportedDate", "get_lastReportedDate", nullptr);

    // Describes an achievement itself, while AchievementProgress above holds a player's state for
    // one. The two are separate classes without a common parent, each with its own ID field.
    g.achievementInfo = AddSocialClass(image, kSocialNamespace, "AchievementInfo", sizeof(AchievementInfo));
    // The single constructor takes seven values, and four of them are strings. Swapping two of
    // those entries would still register with the same types, so the names must be checked against
    // the C++ parameter order by eye. Of the properties only id has a setter; the image can be
    // replaced through the SetImage method.
    VelmirClassBuilder(g.achievementInfo)
        .Field("m_Title", t.stringType, &AchievementInfo::m_Title, kVelmirFieldAttributePrivate)
        .Field("m_Image", t.engineObject, &AchievementInfo::m_Image, kVelmirFieldAttributePrivate)
        .Field("m_AchievedDescription", t.stringType, &AchievementInfo::m_AchievedDescription, kVelmirFieldAttributePrivate)
        .Field("m_UnachievedDescription", t.stringType, &AchievementInfo::m_UnachievedDescription, kVelmirFieldAttributePrivate)
        .Field("m_Hidden", t.boolType, &AchievementInfo::m_Hidden, kVelmirFieldAttributePrivate)
        .Field("m_Points", t.int32Type, &AchievementInfo::m_Points, kVelmirFieldAttributePrivate)
        .Field("m_Id", t.stringType, &AchievementInfo::m_Id, kVelmirFieldAttributePrivate)
        .Method<&AchievementInfo::Construct>(".ctor", t.voidType,
                                             {{t.stringType, "id"},
                                              {t.stringType, "title"},
                                              {t.engineObject, "image"},
                                              {t.stringType, "achievedDescription"},
                                              {t.stringType, "unachievedDescription"},
                                              {t.boolType, "hidden"},
                                              {t.int32Type, "points"}},
                                             kCoreConstructor)
        .Method<&AchievementInfo::get_id>("get_id", t.stringType, {}, kCoreSpecialMethod)
        .Method<&AchievementInfo::set_id>("set_id", t.voidType, {{t.stringType, "value"}}, kCoreSpecialMethod)
        .Method<&AchievementInfo::get_title>("get_title", t.stringType, {}, kCoreSpecialMethod)
        .Method<&AchievementInfo::get_image>("get_image", t.engineObject, {}, kCoreSpecialMethod)
        .Method<&AchievementInfo::get_achievedDescription>("get_achievedDescription", t.stringType, {}, kCoreSpecialMethod)
        .Method<&AchievementInfo::get_unachievedDescription>("get_unachievedDescription", t.stringType, {}, kCoreSpecialMethod)
        .Method<&AchievementInfo::get_hidden>("get_hidden", t.boolType, {}, kCoreSpecialMethod)
        .Method<&AchievementInfo::get_points>("get_points", t.int32Type, {}, kCoreSpecialMethod)
        .Method<&AchievementInfo::SetImage>("SetImage", t.voidType, {{t.engineObject, "image"}})
        .Method<&AchievementInfo::ToString>("ToString", t.stringType, {}, kCoreOverride)
        .Property("id", "get_id", "set_id")
        .Property("title", "get_title", nullptr)
        .Property("image", "get_image", nullptr)
        .Property("achievedDescription", "get_achievedDescription", nullptr)
        .Property("unachievedDescription", "get_unachievedDescription", nullptr)
        .Property("hidden", "get_hidden", nullptr)
        .Property("points", "get_points", nullptr);

    // Has to precede LeaderboardQuery, which stores both a single score and an array of them.
    g.leaderboardScore = AddSocialClass(image, kSocialNamespace, "LeaderboardScore", sizeof(LeaderboardScore));
    using ScoreFull = void (LeaderboardScore::*)(VelmirString*, int64_t, VelmirString*, DateTimeData, VelmirString*, int32_t);
    using ScoreShort = void (LeaderboardScore::*)(VelmirString*, int64_t);
    // There is no parameterless constructor here, unlike in AchievementProgress: a score starts
    // with at least a leaderboard ID and a value. In the long form the order is ID, value, user,
    // date, formatted text, rank, which differs from the order of the fields. Only the ID and the
    // value are published as properties; date, user, formatted text and rank have private fields
    // but no accessor.
    VelmirClassBuilder(g.leaderboardScore)
        .Field("m_Date", t.dateType, &LeaderboardScore::m_Date, kVelmirFieldAttributePrivate)
        .Field("m_FormattedValue", t.stringType, &LeaderboardScore::m_FormattedValue, kVelmirFieldAttributePrivate)
        .Field("m_UserID", t.stringType, &LeaderboardScore::m_UserID, kVelmirFieldAttributePrivate)
        .Field("m_Rank", t.int32Type, &LeaderboardScore::m_Rank, kVelmirFieldAttributePrivate)
        .Field("m_LeaderboardID", t.stringType, &LeaderboardScore::m_LeaderboardID, kVelmirFieldAttributePrivate)
        .Field("m_Value", t.int64Type, &LeaderboardScore::m_Value, kVelmirFieldAttributePrivate)
        .Method<static_cast<ScoreShort>(&LeaderboardScore::Construct)>(
            ".ctor", t.voidType, {{t.stringType, "leaderboardID"}, {t.int64Type, "value"}}, kCoreConstructor)
        .Method<static_cast<ScoreFull>(&LeaderboardScore::Construct)>(".ctor", t.voidType,
                                                                      {{t.stringType, "leaderboardID"},
                                                                       {t.int64Type, "value"},
                                                                       {t.stringType, "userID"},
                                                                       {t.dateType, "date"},
                                                                       {t.stringType, "formattedValue"},
                                                                       {t.int32Type, "rank"}},
                                                                      kCoreConstructor)
        .Method<&LeaderboardScore::get_leaderboardID>("get_leaderboardID", t.stringType, {}, kCoreSpecialMethod)
        .Method<&LeaderboardScore::set_leaderboardID>("set_leaderboardID", t.voidType, {{t.stringType, "value"}},
                                                      kCoreSpecialMethod)
        .Method<&LeaderboardScore::get_value>("get_value", t.int64Type, {}, kCoreSpecialMethod)
        .Method<&LeaderboardScore::set_value>("set_value", t.voidType, {{t.int64Type, "value"}}, kCoreSpecialMethod)
        .Method<&LeaderboardScore::ToString>("ToString", t.stringType, {}, kCoreOverride)
        .Property("leaderboardID", "get_leaderboardID", "set_leaderboardID")
        .Property("value", "get_value", "set_value");

    // The class behind ILeaderboardQuery. It is also what GcLeaderboard wraps and what
    // NewLeaderboardQuery returns, so both of those are registered in later steps.
    g.leaderboardQuery = AddSocialClass(image, kSocialNamespace, "LeaderboardQuery", sizeof(LeaderboardQuery));
    // The getters of id, userScope, range and timeScope are virtual because they fill the
    // interface's four slots. Their setters and get_loading exist on the class alone and are not
    // virtual. Those four fields have the same names as the properties over them, so a lookup by
    // name must ask for the right kind of member. Scores, title, maximum range and local score are
    // written through Set methods and have no property.
    VelmirClassBuilder(g.leaderboardQuery)
        .Field("m_Loading", t.boolType, &LeaderboardQuery::m_Loading, kVelmirFieldAttributePrivate)
        .Field("m_LocalUserScore", TypeOf(g.leaderboardScore), &LeaderboardQuery::m_LocalUserScore, kVelmirFieldAttributePrivate)
        .Field("m_MaxRange", t.uint32Type, &LeaderboardQuery::m_MaxRange, kVelmirFieldAttributePrivate)
        .Field("m_Scores", ArrayOf(g.leaderboardScore), &LeaderboardQuery::m_Scores, kVelmirFieldAttributePrivate)
        .Field("m_Title", t.stringType, &LeaderboardQuery::m_Title, kVelmirFieldAttributePrivate)
        .Field("m_UserIDs", t.strings, &LeaderboardQuery::m_UserIDs, kVelmirFieldAttributePrivate)
        .Field("id", t.stringType, &LeaderboardQuery::id, kVelmirFieldAttributePrivate)
        .Field("userScope", TypeOf(g.leaderboardUserScope), &LeaderboardQuery::userScope, kVelmirFieldAttributePrivate)
        .Field("range", TypeOf(g.rankRange), &LeaderboardQuery::range, kVelmirFieldAttributePrivate)
        .Field("timeScope", TypeOf(g.leaderboardTimeScope), &LeaderboardQuery::timeScope, kVelmirFieldAttributePrivate)
        .Method<&LeaderboardQuery::Construct>(".ctor", t.voidType, {}, kCoreConstructor)
        .Method<&LeaderboardQuery::SetLocalUserScore>("SetLocalUserScore", t.voidType, {{TypeOf(g.leaderboardScore), "score"}})
        .Method<&LeaderboardQuery::SetMaxRange>("SetMaxRange", t.voidType, {{t.uint32Type, "maxRange"}})
        .Method<&LeaderboardQuery::SetScores>("SetScores", t.voidType, {{ArrayOf(g.leaderboardScore), "scores"}})
        .Method<&LeaderboardQuery::SetTitle>("SetTitle", t.voidType, {{t.stringType, "title"}})
        .Method<&LeaderboardQuery::GetUserFilter>("GetUserFilter", t.strings, {})
        .Method<&LeaderboardQuery::SetUserFilter>("SetUserFilter", t.voidType, {{t.strings, "userIDs"}})
        .Method<&LeaderboardQuery::get_id>("get_id", t.stringType, {}, kCoreSpecialMethod | kVelmirMethodAttributeVirtual)
        .Method<&LeaderboardQuery::set_id>("set_id", t.voidType, {{t.stringType, "value"}}, kCoreSpecialMethod)
        .Method<&LeaderboardQuery::get_userScope>("get_userScope", TypeOf(g.leaderboardUserScope), {},
                                                  kCoreSpecialMethod | kVelmirMethodAttributeVirtual)
        .Method<&LeaderboardQuery::set_userScope>("set_userScope", t.voidType, {{TypeOf(g.leaderboardUserScope), "value"}},
                                                  kCoreSpecialMethod)
        .Method<&LeaderboardQuery::get_range>("get_range", TypeOf(g.rankRange), {},
                                              kCoreSpecialMethod | kVelmirMethodAttributeVirtual)
        .Method<&LeaderboardQuery::set_range>("set_range", t.voidType, {{TypeOf(g.rankRange), "value"}}, kCoreSpecialMethod)
        .Method<&LeaderboardQuery::get_timeScope>("get_timeScope", TypeOf(g.leaderboardTimeScope), {},
                                                  kCoreSpecialMethod | kVelmirMethodAttributeVirtual)
        .Method<&LeaderboardQuery::set_timeScope>("set_timeScope", t.voidType, {{TypeOf(g.leaderboardTimeScope), "value"}},
                                                  kCoreSpecialMethod)
        .Method<&LeaderboardQuery::get_loading>("get_loading", t.boolType, {}, kCoreSpecialMethod)
        .Method<&LeaderboardQuery::ToString>("ToString", t.stringType, {}, kCoreOverride)
        .Property("id", "get_id", "set_id")
        .Property("userScope", "get_userScope", "set_userScope")
        .Property("range", "get_range", "set_range")
        .Property("timeScope", "get_timeScope", "set_timeScope")
        .Property("loading", "get_loading", nullptr)
        .Implements(g.iLeaderboardQuery);

    // These four delegates wait until the end of the step because each takes an array of a record
    // class. Moved up next to SuccessCallback, they would ask for the array of a handle that is
    // still null.
    g.achievementInfoCallback =
        VelmirDelegateTypeRegister(image, {.nameSpace = kSocialNamespace, .name = "AchievementInfoCallback"}, t.voidType,
                                   {{ArrayOf(g.achievementInfo), "descriptions"}});
    g.achievementProgressCallback =
        VelmirDelegateTypeRegister(image, {.nameSpace = kSocialNamespace, .name = "AchievementProgressCallback"}, t.voidType,
                                   {{ArrayOf(g.achievementProgress), "achievements"}});
    g.leaderboardScoresCallback =
        VelmirDelegateTypeRegister(image, {.nameSpace = kSocialNamespace, .name = "LeaderboardScoresCallback"}, t.voidType,
                                   {{ArrayOf(g.leaderboardScore), "scores"}});
    // Receives PlayerProfile objects, although the platform's setters take GcUserProfileData; the
    // conversion method between the two is registered with the interop records.
    g.playerProfilesCallback =
        VelmirDelegateTypeRegister(image, {.nameSpace = kSocialNamespace, .name = "PlayerProfilesCallback"}, t.voidType,
                                   {{ArrayOf(g.playerProfile), "profiles"}});
}

// Third step: the flat structs that carry service data, and the leaderboard wrapper that receives
// scores. Each struct has one method that returns the matching managed record, so the second step
// must have registered the return types. The structs keep flags and dates as integers where the
// managed records use bool and DateTime.
void RegisterInteropRecords(VelmirImage* image, GameCenterModuleClasses& g, const SocialTypes& t)
{
    // Source form of a PlayerProfile. It holds no presence value, although PlayerProfile has one.
    g.gcUserProfileData = AddInteropRecord(image, "GcUserProfileData", sizeof(GcUserProfileData));
    // isFriend is an int32 in the struct but a bool in PlayerProfile. The registered type must
    // describe the struct's own storage: declaring it as bool would make managed readers look at
    // one byte of a four-byte field.
    VelmirClassBuilder(g.gcUserProfileData)
        .Field("userName", t.stringType, &GcUserProfileData::userName)
        .Field("userID", t.stringType, &GcUserProfileData::userID)
        .Field("isFriend", t.int32Type, &GcUserProfileData::isFriend)
        .Field("image", t.engineObject, &GcUserProfileData::image)
        .Method<&GcUserProfileData::ToPlayerProfile>("ToPlayerProfile", TypeOf(g.playerProfile), {});

    // Source form of an AchievementProgress, delivered as an array to AchievementCallbackWrapper.
    g.gcAchievementData = AddInteropRecord(image, "GcAchievementData", sizeof(GcAchievementData));
    // Completed, hidden and the reported date are all 32-bit integers here, whereas the record has
    // two bools and a DateTime. ToAchievementProgress is the place where the two forms meet, so a
    // change to either field set has to be carried through it.
    VelmirClassBuilder(g.gcAchievementData)
        .Field("m_Identifier", t.stringType, &GcAchievementData::m_Identifier)
        .Field("m_PercentCompleted", t.doubleType, &GcAchievementData::m_PercentCompleted)
        .Field("m_Completed", t.int32Type, &GcAchievementData::m_Completed)
        .Field("m_Hidden", t.int32Type, &GcAchievementData::m_Hidden)
        .Field("m_LastReportedDate", t.int32Type, &GcAchievementData::m_LastReportedDate)
        .Method<&GcAchievementData::ToAchievementProgress>("ToAchievementProgress", TypeOf(g.achievementProgress), {});

    // Source form of an AchievementInfo. GameCenterPlatform::SetAchievementDescription takes one
    // at a time, with an index.
    g.gcAchievementDescriptionData =
        AddInteropRecord(image, "GcAchievementDescriptionData", sizeof(GcAchievementDescriptionData));
    // The fields match those of AchievementInfo apart from the hidden flag, which is an int32
    // here. The order differs too: the identifier comes first here and last there, so one layout
    // cannot stand in for the other.
    VelmirClassBuilder(g.gcAchievementDescriptionData)
        .Field("m_Identifier", t.stringType, &GcAchievementDescriptionData::m_Identifier)
        .Field("m_Title", t.stringType, &GcAchievementDescriptionData::m_Title)
        .Field("m_Image", t.engineObject, &GcAchievementDescriptionData::m_Image)
        .Field("m_AchievedDescription", t.stringType, &GcAchievementDescriptionData::m_AchievedDescription)
        .Field("m_UnachievedDescription", t.stringType, &GcAchievementDescriptionData::m_UnachievedDescription)
        .Field("m_Hidden", t.int32Type, &GcAchievementDescriptionData::m_Hidden)
        .Field("m_Points", t.int32Type, &GcAchievementDescriptionData::m_Points)
        .Method<&GcAchievementDescriptionData::ToAchievementInfo>("ToAchievementInfo", TypeOf(g.achievementInfo), {});

    // Must be registered before GcLeaderboard, whose SetScores takes an array of these and whose
    // SetLocalScore takes one by value.
    g.gcScoreData = AddInteropRecord(image, "GcScoreData", sizeof(GcScoreData));
    // The score value is split into an unsigned low word and a signed high word, while
    // LeaderboardScore has a single int64. The signs matter: a low word of 0xFFFFFFFF has to be
    // read as 4294967295, not as -1, or joining the halves gives a wrong number. The sign of the
    // whole value lives in the high word.
    VelmirClassBuilder(g.gcScoreData)
        .Field("m_Category", t.stringType, &GcScoreData::m_Category)
        .Field("m_ValueLow", t.uint32Type, &GcScoreData::m_ValueLow)
        .Field("m_ValueHigh", t.int32Type, &GcScoreData::m_ValueHigh)
        .Field("m_Date", t.int32Type, &GcScoreData::m_Date)
        .Field("m_FormattedValue", t.stringType, &GcScoreData::m_FormattedValue)
        .Field("m_PlayerID", t.stringType, &GcScoreData::m_PlayerID)
        .Field("m_Rank", t.int32Type, &GcScoreData::m_Rank)
        .Method<&GcScoreData::ToLeaderboardScore>("ToLeaderboardScore", TypeOf(g.leaderboardScore), {});

    // A reference class, unlike the four structs before it, because it owns identity and a
    // finalizer. It uses the general helper with the Game Center namespace.
    g.gcLeaderboard = AddSocialClass(image, kGameCenterNamespace, "GcLeaderboard", sizeof(GcLeaderboard));
    // The managed field is called handle although the C++ member is m_Handle; the string is the
    // name that reflection sees. Internal_LoadScores takes the query broken into simple values:
    // the range as from and count, both scopes as int32 and the callback as a plain object.
    // Dispose is an ordinary method that callers invoke themselves, while the finalizer is
    // registered separately for the garbage collector to run.
    VelmirClassBuilder(g.gcLeaderboard)
        .Field("handle", t.intPtrType, &GcLeaderboard::m_Handle, kVelmirFieldAttributePrivate)
        .Field("m_GenericLeaderboard", TypeOf(g.leaderboardQuery), &GcLeaderboard::m_GenericLeaderboard,
               kVelmirFieldAttributePrivate)
        .Method<&GcLeaderboard::Construct>(".ctor", t.voidType, {{TypeOf(g.leaderboardQuery), "query"}}, kCoreConstructor)
        .Method<&GcLeaderboard::Contains>("Contains", t.boolType, {{TypeOf(g.leaderboardQuery), "board"}})
        .Method<&GcLeaderboard::SetScores>("SetScores", t.voidType, {{ArrayOf(g.gcScoreData), "data"}})
        .Method<&GcLeaderboard::SetLocalScore>("SetLocalScore", t.voidType, {{TypeOf(g.gcScoreData), "data"}})
        .Method<&GcLeaderboard::SetMaxRange>("SetMaxRange", t.voidType, {{t.uint32Type, "maxRange"}})
        .Method<&GcLeaderboard::SetTitle>("SetTitle", t.voidType, {{t.stringType, "title"}})
        .Method<&GcLeaderboard::Internal_LoadScores>("Internal_LoadScores", t.voidType,
                                                     {{t.stringType, "category"},
                                                      {t.int32Type, "from"},
                                                      {t.int32Type, "count"},
                                                      {t.strings, "userIDs"},
                                                      {t.int32Type, "playerScope"},
                                                      {t.int32Type, "timeScope"},
                                                      {t.objectType, "callback"}})
        .Method<&GcLeaderboard::Loading>("Loading", t.boolType, {})
        .Method<&GcLeaderboard::Dispose>("Dispose", t.voidType, {})
        .Finalizer(&GcLeaderboard::Finalize);
}

// Last step, because its signatures draw on all the others: callbacks and interfaces, managed
// records and interop structs. It adds the provider interface, then the Game Center
// implementation, then the two static classes through which scripts reach the active provider.
void RegisterSocialPlatform(VelmirImage* image, GameCenterModuleClasses& g, const SocialTypes& t)
{
    // SuccessCallback appears in many of the signatures below, so its type is fetched once. The
    // handle was set in the first step, which makes the lookup valid here.
    const VelmirType* success = TypeOf(g.successCallback);
    const VelmirType* profile = TypeOf(g.gcUserProfileData);
    // The contract that keeps ActiveSocialPlatform and SocialService independent of Game Center:
    // both deal in this interface and not in GameCenterPlatform.
    g.iSocialProvider = VelmirImageAddClass(
        image,
        {.nameSpace = kSocialNamespace, .name = "ISocialProvider", .kind = kVelmirClassKindInterface, .flags = kSocialInterface});
    // The four methods correspond to the four virtual methods of GameCenterPlatform, with the same
    // parameter types in the same order. A changed signature has to be repeated there and in the
    // static forwarding methods of SocialService.
    VelmirClassBuilder(g.iSocialProvider)
        .AbstractMethod("GetLocalPlayer", TypeOf(g.iLocalPlayer), {})
        .AbstractMethod("ReportProgress", t.voidType,
                        {{t.stringType, "achievementID"}, {t.doubleType, "progress"}, {success, "callback"}})
        .AbstractMethod("ReportScore", t.voidType, {{t.int64Type, "score"}, {t.stringType, "board"}, {success, "callback"}})
        .AbstractMethod("ShowLeaderboardUI", t.voidType, {});

    // Adapts between the two callback shapes: it stores a one-argument SuccessCallback, while its
    // Invoke takes the bool and string of an AuthenticationCallback.
    g.authenticationForwarder =
        AddSocialClass(image, kGameCenterNamespace, "AuthenticationForwarder", sizeof(AuthenticationForwarder));
    // Kept in a named variable, unlike the temporary builders elsewhere, because it is needed
    // again after the chain to fetch the method that was just added.
    VelmirClassBuilder forwarder(g.authenticationForwarder);
    // Invoke must keep the parameter types of AuthenticationCallback, bool then string, since it
    // stands in for a delegate of that type.
    forwarder.Field("m_Callback", success, &AuthenticationForwarder::m_Callback, kVelmirFieldAttributePrivate)
        .Method<&AuthenticationForwarder::Invoke>("Invoke", t.voidType, {{t.boolType, "success"}, {t.stringType, "error"}});
    // Takes whichever method was added last, so Invoke must remain the final one in the chain
    // above. Appending another method there would store the wrong one without any compile error.
    g.authenticationForwarderInvoke = forwarder.GetLastMethod();

    // The provider for Game Center. Instances carry the calls made by scripts, while its results
    // are gathered in static slots that all instances share.
    g.gameCenterPlatform = AddSocialClass(image, kGameCenterNamespace, "GameCenterPlatform", sizeof(GameCenterPlatform));
    using P = GameCenterPlatform;
    // The concrete LocalPlayer type, used for the static slot and for the methods that take a
    // user. GetLocalPlayer returns the ILocalPlayer interface instead, as the provider contract
    // demands.
    const VelmirType* localPlayer = TypeOf(g.localPlayer);
    // Two managed names cover two C++ functions each: Authenticate also stands for
    // AuthenticateWithError, and LoadScores for LoadScoresForQuery. The parameter types tell them
    // apart, so they must stay different. The private statics from AuthenticateCallbackWrapper
    // onwards take results in pieces, such as ClearFriends with a size, SetFriends with an index
    // and then a trigger. SafeSetUserImage takes its array by reference, and that type is built
    // from the array class because ArrayOf returns a type, not a class.
    VelmirClassBuilder(g.gameCenterPlatform)
        .StaticField("s_AuthenticateCallback", TypeOf(g.authenticationCallback), &P::s_AuthenticateCallback, kSocialStaticField)
        .StaticField("s_DescriptionCache", ArrayOf(g.achievementInfo), &P::s_DescriptionCache, kSocialStaticField)
        .StaticField("s_FriendCache", ArrayOf(g.playerProfile), &P::s_FriendCache, kSocialStaticField)
        .StaticField("s_UserCache", ArrayOf(g.playerProfile), &P::s_UserCache, kSocialStaticField)
        .StaticField("s_ResetCallback", success, &P::s_ResetCallback, kSocialStaticField)
        .StaticField("s_LocalPlayer", localPlayer, &P::s_LocalPlayer, kSocialStaticField)
        .StaticField("s_LeaderboardHandles", t.objectType, &P::s_LeaderboardHandles, kSocialStaticField)
        .Method<&P::GetLocalPlayer>("GetLocalPlayer", TypeOf(g.iLocalPlayer), {}, kSocialVirtual)
        .Method<&P::ReportProgress>("ReportProgress", t.voidType,
                                    {{t.stringType, "id"}, {t.doubleType, "progress"}, {success, "callback"}}, kSocialVirtual)
        .Method<&P::ReportScore>("ReportScore", t.voidType,
                                 {{t.int64Type, "score"}, {t.stringType, "board"}, {success, "callback"}}, kSocialVirtual)
        .Method<&P::ShowLeaderboardUI>("ShowLeaderboardUI", t.voidType, {}, kSocialVirtual)
        .Method<&P::Authenticate>("Authenticate", t.voidType, {{localPlayer, "user"}, {success, "callback"}})
        .Method<&P::AuthenticateWithError>("Authenticate", t.voidType,
                                           {{localPlayer, "user"}, {TypeOf(g.authenticationCallback), "callback"}})
        .Method<&P::LoadFriends>("LoadFriends", t.voidType, {{localPlayer, "user"}, {success, "callback"}})
        .Method<&P::LoadAchievementDescriptions>("LoadAchievementDescriptions", t.voidType,
                                                 {{TypeOf(g.achievementInfoCallback), "callback"}})
        .Method<&P::LoadAchievements>("LoadAchievements", t.voidType, {{TypeOf(g.achievementProgressCallback), "callback"}})
        .Method<&P::LoadScores>("LoadScores", t.voidType,
                                {{t.stringType, "category"}, {TypeOf(g.leaderboardScoresCallback), "callback"}})
        .Method<&P::LoadScoresForQuery>("LoadScores", t.voidType, {{TypeOf(g.iLeaderboardQuery), "board"}, {success, "callback"}})
        .Method<&P::GetLoading>("GetLoading", t.boolType, {{TypeOf(g.iLeaderboardQuery), "board"}})
        .Method<&P::ShowAchievementsUI>("ShowAchievementsUI", t.voidType, {})
        .Method<&P::LoadUsers>("LoadUsers", t.voidType, {{t.strings, "userIDs"}, {TypeOf(g.playerProfilesCallback), "callback"}})
        .Method<&P::ResetAllAchievements>("ResetAllAchievements", t.voidType, {{success, "callback"}})
        .Method<&P::ShowDefaultAchievementBanner>("ShowDefaultAchievementBanner", t.voidType, {{t.boolType, "value"}},
                                                  kSocialStatic)
        .Method<&P::EnableAchievementBanner>("EnableAchievementBanner", t.voidType, {{t.boolType, "value"}}, kSocialStatic)
        .Method<&P::ShowSpecificLeaderboard>("ShowSpecificLeaderboard", t.voidType,
                                             {{t.stringType, "id"}, {TypeOf(g.leaderboardTimeScope), "timeScope"}}, kSocialStatic)
        .Method<&P::NewLeaderboardQuery>("NewLeaderboardQuery", TypeOf(g.leaderboardQuery), {})
        .Method<&P::NewAchievementProgress>("NewAchievementProgress", TypeOf(g.achievementProgress), {})
        .Method<&P::AuthenticateCallbackWrapper>("AuthenticateCallbackWrapper", t.voidType,
                                                 {{t.int32Type, "result"}, {t.stringType, "error"}}, kSocialInternalStatic)
        .Method<&P::PopulateLocalUser>("PopulateLocalUser", t.voidType, {}, kSocialInternalStatic)
        .Method<&P::ClearAchievementDescriptions>("ClearAchievementDescriptions", t.voidType, {{t.int32Type, "size"}},
                                                  kSocialInternalStatic)
        .Method<&P::SetAchievementDescription>("SetAchievementDescription", t.voidType,
                                               {{TypeOf(g.gcAchievementDescriptionData), "data"}, {t.int32Type, "index"}},
                                               kSocialInternalStatic)
        .Method<&P::SetAchievementDescriptionImage>("SetAchievementDescriptionImage", t.voidType,
                                                    {{t.engineObject, "image"}, {t.int32Type, "index"}}, kSocialInternalStatic)
        .Method<&P::TriggerAchievementDescriptionCallback>("TriggerAchievementDescriptionCallback", t.voidType,
                                                           {{t.objectType, "callback"}}, kSocialInternalStatic)
        .Method<&P::ClearFriends>("ClearFriends", t.voidType, {{t.int32Type, "size"}}, kSocialInternalStatic)
        .Method<&P::ClearUsers>("ClearUsers", t.voidType, {{t.int32Type, "size"}}, kSocialInternalStatic)
        .Method<&P::SetFriends>("SetFriends", t.voidType, {{profile, "data"}, {t.int32Type, "index"}}, kSocialInternalStatic)
        .Method<&P::SetUser>("SetUser", t.voidType, {{profile, "data"}, {t.int32Type, "index"}}, kSocialInternalStatic)
        .Method<&P::SafeSetUserImage>("SafeSetUserImage", t.voidType,
                                      {{VelmirClassGetByRefType(VelmirArrayClassGet(g.playerProfile, 1)), "array"},
                                       {t.engineObject, "image"},
                                       {t.int32Type, "index"}},
                                      kSocialInternalStatic)
        .Method<&P::SetFriendImage>("SetFriendImage", t.voidType, {{t.engineObject, "image"}, {t.int32Type, "index"}},
                                    kSocialInternalStatic)
        .Method<&P::SetUserImage>("SetUserImage", t.voidType, {{t.engineObject, "image"}, {t.int32Type, "index"}},
                                  kSocialInternalStatic)
        .Method<&P::TriggerFriendsCallbackWrapper>("TriggerFriendsCallbackWrapper", t.voidType,
                                                   {{success, "callback"}, {t.int32Type, "result"}}, kSocialInternalStatic)
        .Method<&P::TriggerUsersCallbackWrapper>("TriggerUsersCallbackWrapper", t.voidType,
                                                 {{TypeOf(g.playerProfilesCallback), "callback"}}, kSocialInternalStatic)
        .Method<&P::AchievementCallbackWrapper>(
            "AchievementCallbackWrapper", t.voidType,
            {{TypeOf(g.achievementProgressCallback), "callback"}, {ArrayOf(g.gcAchievementData), "result"}},
            kSocialInternalStatic)
        .Method<&P::ScoreLoaderCallbackWrapper>(
            "ScoreLoaderCallbackWrapper", t.voidType,
            {{TypeOf(g.leaderboardScoresCallback), "callback"}, {ArrayOf(g.gcScoreData), "result"}}, kSocialInternalStatic)
        .Method<&P::ProgressCallbackWrapper>("ProgressCallbackWrapper", t.voidType,
                                             {{success, "callback"}, {t.boolType, "success"}}, kSocialInternalStatic)
        .Method<&P::ScoreCallbackWrapper>("ScoreCallbackWrapper", t.voidType, {{success, "callback"}, {t.boolType, "success"}},
                                          kSocialInternalStatic)
        .Method<&P::LeaderboardCallbackWrapper>("LeaderboardCallbackWrapper", t.voidType,
                                                {{success, "callback"}, {t.boolType, "success"}}, kSocialInternalStatic)
        .Method<&P::TriggerResetAchievementCallback>("TriggerResetAchievementCallback", t.voidType, {{t.boolType, "result"}},
                                                     kSocialInternalStatic)
        .Implements(g.iSocialProvider);

    // Needs no instance storage, so its size is just the object header. The kind of sizeof used
    // for the other classes does not apply, as no managed object of it is ever created.
    g.activeSocialPlatform = VelmirImageAddClass(image, {.nameSpace = kSocialNamespace,
                                                         .name = "ActiveSocialPlatform",
                                                         .size = kVelmirObjectHeaderSize,
                                                         .flags = kSocialStaticClass});
    // The slot is typed as the interface, so a different provider can be stored without changing
    // this metadata. The load resets it to null afterwards. The special-name flag marks
    // get_Instance as an accessor for the property.
    VelmirClassBuilder(g.activeSocialPlatform)
        .StaticField("s_Instance", TypeOf(g.iSocialProvider), &ActiveSocialPlatform::s_Instance, kSocialStaticField)
        .Method<&ActiveSocialPlatform::get_Instance>("get_Instance", TypeOf(g.iSocialProvider), {},
                                                     kSocialStatic | kVelmirMethodAttributeSpecialName)
        .Property("Instance", "get_Instance", nullptr);

    // The one type here in the root KorvaEngine namespace, which is written as a literal because
    // nothing else in the module uses it.
    g.socialService = VelmirImageAddClass(
        image,
        {.nameSpace = "KorvaEngine", .name = "SocialService", .size = kVelmirObjectHeaderSize, .flags = kSocialStaticClass});
    // GetLocalPlayer is registered as get_localUser, so the managed property is localUser even
    // though the C++ function has another name. The Report and Show methods repeat the signatures
    // of ISocialProvider as statics, which lets scripts call them without first fetching a
    // provider.
    VelmirClassBuilder(g.socialService)
        .Method<&SocialService::get_Active>("get_Active", TypeOf(g.iSocialProvider), {},
                                            kSocialStatic | kVelmirMethodAttributeSpecialName)
        .Method<&SocialService::GetLocalPlayer>("get_localUser", TypeOf(g.iLocalPlayer), {},
                                                kSocialStatic | kVelmirMethodAttributeSpecialName)
        .Method<&SocialService::ReportProgress>(
            "ReportProgress", t.voidType, {{t.stringType, "achievementID"}, {t.doubleType, "progress"}, {success, "callback"}},
            kSocialStatic)
        .Method<&SocialService::ReportScore>(
            "ReportScore", t.voidType, {{t.int64Type, "score"}, {t.stringType, "board"}, {success, "callback"}}, kSocialStatic)
        .Method<&SocialService::ShowLeaderboardUI>("ShowLeaderboardUI", t.voidType, {}, kSocialStatic)
        .Property("Active", "get_Active", nullptr)
        .Property("localUser", "get_localUser", nullptr);
}

// Builds the module's metadata in the given image. The order is fixed: clear the handles, open the
// core module, fetch its Object type, run the four steps, then set up the static slots. Each step
// depends on handles stored by an earlier one, and no step checks for a missing handle.
void LoadGameCenterModule(VelmirImage* image)
{
    // Drops the handles of an earlier load before anything new is stored. Otherwise a step run out
    // of order could pick up a class from the previous image and hide the mistake; after the reset
    // it meets a null handle instead.
    s_GameCenterModuleClasses = GameCenterModuleClasses{};
    GameCenterModuleClasses& g = s_GameCenterModuleClasses;
    g.image = image;
    // Must come before GetCoreModuleClasses is read below, since that table describes the core
    // module's own classes.
    VelmirDomainAssemblyOpen(VelmirDomainGet(), kCoreModuleAssembly);
    // Created locally, so the base library lookups are repeated on each load and no type pointer
    // outlives it in this struct.
    SocialTypes t;
    // Fills the one member that has no usable default. It has to happen before the first record
    // with an image, which is PlayerProfile.
    t.engineObject = VelmirClassGetType(GetCoreModuleClasses().object);
    RegisterSocialInterfacesAndCallbacks(image, g, t);
    RegisterSocialRecords(image, g, t);
    RegisterInteropRecords(image, g, t);
    RegisterSocialPlatform(image, g, t);
    // The platform's static initialiser; a new runtime starts from fresh slots.
    ActiveSocialPlatform::s_Instance = nullptr;
    // Runs after the four registration steps, so the class handles are already in place if setting
    // up a slot needs one. Moving it ahead of them would let it see the cleared table.
    GameCenterPlatform::InitializeStatics();
}
} // namespace

// Entry point for making the assembly known to the runtime. It builds no metadata itself; that
// happens when LoadGameCenterModule is called with an image.
void RegisterGameCenterModuleAssembly()
{
    // Passes the loader as a function pointer together with the assembly name, so the name and the
    // loader are tied together here.
    RegisterModuleAssemblyOnce(kGameCenterModuleAssembly, &LoadGameCenterModule);
}

// Returns a reference to the live table, not a snapshot. The handles are unset until the loader
// has run, and a later load replaces them, so callers should read a handle when they need it and
// not keep a copy across a runtime restart.
const GameCenterModuleClasses& GetGameCenterModuleClasses()
{
    return s_GameCenterModuleClasses;
}
} // namespace KorvaEngine
