// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The ten module tables as data, one row per slot in record order, and the one builder they share.
#include "Runtime/ScriptComponents/ModuleScriptingClasses.h"

#include <iterator>

#include "Runtime/ScriptComponents/ModuleScriptingTable.h"

namespace
{

// A row holds the kind of lookup, the namespace, the class and, for method kinds, the method name;
// class rows leave the last field null. The position of a row decides which slot of
// PhysicsScriptingClasses it describes, so rows and record fields must be added, removed or moved
// together. Here ContactPoint and RaycastHit are the only optional classes.
constexpr ModuleScriptingSlot kPhysicsSlots[] = {
    {kModuleRequiredClass, "KorvaEngine", "BoxCollider", nullptr},
    {kModuleRequiredClass, "KorvaEngine", "CapsuleCollider", nullptr},
    {kModuleRequiredClass, "KorvaEngine", "Collider", nullptr},
    {kModuleRequiredClass, "KorvaEngine", "Collision", nullptr},
    {kModuleOptionalClass, "KorvaEngine", "ContactPoint", nullptr},
    {kModuleRequiredClass, "KorvaEngine", "ControllerColliderHit", nullptr},
    {kModuleRequiredClass, "KorvaEngine", "MeshCollider", nullptr},
    {kModuleOptionalClass, "KorvaEngine", "RaycastHit", nullptr},
    {kModuleRequiredClass, "KorvaEngine", "SphereCollider", nullptr},
};
// Stops the build when a row is added or dropped without updating this number. It checks the count
// only: two swapped rows still give 9 and would exchange the meaning of two slots.
static_assert(std::size(kPhysicsSlots) == 9);
// Ties the rows to the assembly file they are looked up in. The object has static storage and is a
// template argument of the alias below, so the choice of rows is fixed at compile time and the
// table functions need no parameters.
constexpr ModuleScriptingTableInfo kPhysicsInfo = {"KorvaEngine.PhysicsModule.dll", kPhysicsSlots, std::size(kPhysicsSlots)};
using PhysicsTable = ModuleScriptingTable<PhysicsScriptingClasses, kPhysicsInfo>;

// Rows from three namespaces are mixed here, and their order is that of the record, not of any
// grouping. AnimatorOverrideController takes two neighbouring slots: an optional class, then a
// required method on that class. The method row names its class itself and does not depend on the
// class row before it. The constraint classes are all optional, the playable classes all required.
constexpr ModuleScriptingSlot kAnimationSlots[] = {
    {kModuleRequiredClass, "KorvaEngine", "AnimationEvent", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Animations", "AimConstraint", nullptr},
    {kModuleRequiredClass, "KorvaEngine.Animations", "AnimationClipPlayable", nullptr},
    {kModuleRequiredClass, "KorvaEngine.Animations", "AnimationLayerMixerPlayable", nullptr},
    {kModuleRequiredClass, "KorvaEngine.Animations", "AnimationMixerPlayable", nullptr},
    {kModuleRequiredClass, "KorvaEngine.Animations", "AnimationMotionXToDeltaPlayable", nullptr},
    {kModuleRequiredClass, "KorvaEngine.Animations", "AnimationOffsetPlayable", nullptr},
    {kModuleRequiredClass, "KorvaEngine.Animations", "AnimationPlayableOutput", nullptr},
    {kModuleRequiredClass, "KorvaEngine.Animations", "AnimatorControllerPlayable", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Animations", "ConstraintSource", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Animations", "LookAtConstraint", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Animations", "ParentConstraint", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Animations", "PositionConstraint", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Animations", "RotationConstraint", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Animations", "ScaleConstraint", nullptr},
    {kModuleOptionalClass, "KorvaEngine", "AnimationState", nullptr},
    {kModuleOptionalClass, "KorvaEngine", "Animator", nullptr},
    {kModuleOptionalClass, "KorvaEngine", "AnimatorClipInfo", nullptr},
    {kModuleOptionalClass, "KorvaEngine", "AnimatorControllerParameter", nullptr},
    {kModuleOptionalClass, "KorvaEngine", "AnimatorOverrideController", nullptr},
    {kModuleRequiredMethod, "KorvaEngine", "AnimatorOverrideController", "OnInvalidateOverrideController"},
    {kModuleRequiredClass, "KorvaEngine", "AnimatorStateInfo", nullptr},
    {kModuleRequiredClass, "KorvaEngine", "AnimatorTransitionInfo", nullptr},
    {kModuleOptionalClass, "KorvaEngine", "Avatar", nullptr},
    {kModuleOptionalClass, "KorvaEngine", "AvatarMask", nullptr},
    {kModuleRequiredClass, "KorvaEngine.Experimental.Animations", "AnimationHumanStream", nullptr},
    {kModuleRequiredClass, "KorvaEngine.Experimental.Animations", "AnimationScriptPlayable", nullptr},
    {kModuleRequiredClass, "KorvaEngine.Experimental.Animations", "AnimationStream", nullptr},
    {kModuleRequiredClass, "KorvaEngine", "HumanBone", nullptr},
    {kModuleOptionalClass, "KorvaEngine", "RuntimeAnimatorController", nullptr},
    {kModuleRequiredClass, "KorvaEngine", "SharedBetweenAnimatorsAttribute", nullptr},
    {kModuleRequiredClass, "KorvaEngine", "SkeletonBone", nullptr},
    {kModuleRequiredClass, "KorvaEngine", "StateMachineBehaviour", nullptr},
};
// Both AnimatorOverrideController rows count, since a slot is a row and not a distinct class.
static_assert(std::size(kAnimationSlots) == 33);
constexpr ModuleScriptingTableInfo kAnimationInfo = {"KorvaEngine.AnimationModule.dll", kAnimationSlots,
                                                     std::size(kAnimationSlots)};
using AnimationTable = ModuleScriptingTable<AnimationScriptingClasses, kAnimationInfo>;

// A single method row. Canvas has no class row, so the record carries the method but no class for
// it. Even with one slot the module uses the same table type as the others, which keeps its build
// and destroy calls uniform.
constexpr ModuleScriptingSlot kUISlots[] = {
    {kModuleRequiredMethod, "KorvaEngine", "Canvas", "SendWillRenderCanvases"},
};
static_assert(std::size(kUISlots) == 1);
constexpr ModuleScriptingTableInfo kUIInfo = {"KorvaEngine.UIModule.dll", kUISlots, std::size(kUISlots)};
using UITable = ModuleScriptingTable<UIScriptingClasses, kUIInfo>;

// Seven of the eleven rows are methods, all required. AudioClip, AudioSettings and
// AudioSampleProvider occur only as owners of methods, so their classes have no slots of their
// own. WebCamDevice is the only optional row.
constexpr ModuleScriptingSlot kAudioSlots[] = {
    {kModuleRequiredClass, "KorvaEngine.Audio", "AudioClipPlayable", nullptr},
    {kModuleRequiredClass, "KorvaEngine.Audio", "AudioMixerPlayable", nullptr},
    {kModuleRequiredClass, "KorvaEngine.Audio", "AudioPlayableOutput", nullptr},
    {kModuleRequiredMethod, "KorvaEngine", "AudioClip", "InvokePCMReaderCallback_Internal"},
    {kModuleRequiredMethod, "KorvaEngine", "AudioClip", "InvokePCMSetPositionCallback_Internal"},
    {kModuleRequiredMethod, "KorvaEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged"},
    {kModuleRequiredMethod, "KorvaEngine", "AudioSettings", "InvokeOnAudioManagerUpdate"},
    {kModuleRequiredMethod, "KorvaEngine", "AudioSettings", "InvokeOnAudioSourcePlay"},
    {kModuleRequiredMethod, "KorvaEngine.Experimental.Audio", "AudioSampleProvider", "InvokeSampleFramesAvailable"},
    {kModuleRequiredMethod, "KorvaEngine.Experimental.Audio", "AudioSampleProvider", "InvokeSampleFramesOverflow"},
    {kModuleOptionalClass, "KorvaEngine", "WebCamDevice", nullptr},
};
static_assert(std::size(kAudioSlots) == 11);
constexpr ModuleScriptingTableInfo kAudioInfo = {"KorvaEngine.AudioModule.dll", kAudioSlots, std::size(kAudioSlots)};
using AudioTable = ModuleScriptingTable<AudioScriptingClasses, kAudioInfo>;

// Every row is required. One class row for GameCenterPlatform is followed by 21 of its methods and
// then four data classes, which makes 1 + 21 + 4 = 26 slots.
constexpr ModuleScriptingSlot kGameCenterSlots[] = {
    {kModuleRequiredClass, "KorvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", nullptr},
    {kModuleRequiredMethod, "KorvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "AchievementCallbackWrapper"},
    {kModuleRequiredMethod, "KorvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "AuthenticateCallbackWrapper"},
    {kModuleRequiredMethod, "KorvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ClearAchievementDescriptions"},
    {kModuleRequiredMethod, "KorvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ClearFriends"},
    {kModuleRequiredMethod, "KorvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ClearUsers"},
    {kModuleRequiredMethod, "KorvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "LeaderboardCallbackWrapper"},
    {kModuleRequiredMethod, "KorvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "PopulateLocalUser"},
    {kModuleRequiredMethod, "KorvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ProgressCallbackWrapper"},
    {kModuleRequiredMethod, "KorvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SafeSetUserImage"},
    {kModuleRequiredMethod, "KorvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ScoreCallbackWrapper"},
    {kModuleRequiredMethod, "KorvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "ScoreLoaderCallbackWrapper"},
    {kModuleRequiredMethod, "KorvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetAchievementDescription"},
    {kModuleRequiredMethod, "KorvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetAchievementDescriptionImage"},
    {kModuleRequiredMethod, "KorvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetFriendImage"},
    {kModuleRequiredMethod, "KorvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetFriends"},
    {kModuleRequiredMethod, "KorvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetUser"},
    {kModuleRequiredMethod, "KorvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "SetUserImage"},
    {kModuleRequiredMethod, "KorvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform",
     "TriggerAchievementDescriptionCallback"},
    {kModuleRequiredMethod, "KorvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerFriendsCallbackWrapper"},
    {kModuleRequiredMethod, "KorvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerResetAchievementCallback"},
    {kModuleRequiredMethod, "KorvaEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "TriggerUsersCallbackWrapper"},
    {kModuleRequiredClass, "KorvaEngine.SocialPlatforms.GameCenter", "GcAchievementData", nullptr},
    {kModuleRequiredClass, "KorvaEngine.SocialPlatforms.GameCenter", "GcAchievementDescriptionData", nullptr},
    {kModuleRequiredClass, "KorvaEngine.SocialPlatforms.GameCenter", "GcScoreData", nullptr},
    {kModuleRequiredClass, "KorvaEngine.SocialPlatforms.GameCenter", "GcUserProfileData", nullptr},
};
// With 21 neighbouring rows that differ only in the method name, a lost or doubled row is hard to
// see; the count catches it at compile time.
static_assert(std::size(kGameCenterSlots) == 26);
constexpr ModuleScriptingTableInfo kGameCenterInfo = {"KorvaEngine.GameCenterModule.dll", kGameCenterSlots,
                                                      std::size(kGameCenterSlots)};
using GameCenterTable = ModuleScriptingTable<GameCenterScriptingClasses, kGameCenterInfo>;

// The GUIUtility methods are not in alphabetical order and must not be sorted: BeginGUI would then
// move to the sixth row, the slot that belongs to EndContainerGUIFromException, and the rows after
// it would shift too. GUISkin and GUIStyle are the only required classes, StylePainter the only
// optional one.
constexpr ModuleScriptingSlot kIMGUISlots[] = {
    {kModuleRequiredMethod, "KorvaEngine", "Event", "Internal_MakeMasterEventCurrent"},
    {kModuleRequiredMethod, "KorvaEngine", "GUI", "CallWindowDelegate"},
    {kModuleRequiredClass, "KorvaEngine", "GUISkin", nullptr},
    {kModuleRequiredClass, "KorvaEngine", "GUIStyle", nullptr},
    {kModuleRequiredMethod, "KorvaEngine", "GUITargetAttribute", "GetGUITargetAttrValue"},
    {kModuleRequiredMethod, "KorvaEngine", "GUIUtility", "EndContainerGUIFromException"},
    {kModuleRequiredMethod, "KorvaEngine", "GUIUtility", "EndGUIFromException"},
    {kModuleRequiredMethod, "KorvaEngine", "GUIUtility", "ProcessEvent"},
    {kModuleRequiredMethod, "KorvaEngine", "GUIUtility", "BeginGUI"},
    {kModuleRequiredMethod, "KorvaEngine", "GUIUtility", "EndGUI"},
    {kModuleRequiredMethod, "KorvaEngine", "GUIUtility", "RemoveCapture"},
    {kModuleRequiredMethod, "KorvaEngine", "GUIUtility", "TakeCapture"},
    {kModuleOptionalClass, "KorvaEngine", "StylePainter", nullptr},
};
static_assert(std::size(kIMGUISlots) == 13);
constexpr ModuleScriptingTableInfo kIMGUIInfo = {"KorvaEngine.IMGUIModule.dll", kIMGUISlots, std::size(kIMGUISlots)};
using IMGUITable = ModuleScriptingTable<IMGUIScriptingClasses, kIMGUIInfo>;

// The texture-rebuilt method of Font is the only required row; the five classes around it are
// optional. Font itself has no class slot.
constexpr ModuleScriptingSlot kTextRenderingSlots[] = {
    {kModuleOptionalClass, "KorvaEngine", "CharacterInfo", nullptr},
    {kModuleRequiredMethod, "KorvaEngine", "Font", "InvokeTextureRebuilt_Internal"},
    {kModuleOptionalClass, "KorvaEngine", "TextGenerator", nullptr},
    {kModuleOptionalClass, "KorvaEngine", "UICharInfo", nullptr},
    {kModuleOptionalClass, "KorvaEngine", "UILineInfo", nullptr},
    {kModuleOptionalClass, "KorvaEngine", "UIVertex", nullptr},
};
static_assert(std::size(kTextRenderingSlots) == 6);
constexpr ModuleScriptingTableInfo kTextRenderingInfo = {"KorvaEngine.TextRenderingModule.dll", kTextRenderingSlots,
                                                         std::size(kTextRenderingSlots)};
using TextRenderingTable = ModuleScriptingTable<TextRenderingScriptingClasses, kTextRenderingInfo>;

// All seven rows are required. AnalyticsSessionInfo has a class slot and a method slot, while
// RemoteConfigSettings and RemoteSettings appear only through their methods and live in the plain
// KorvaEngine namespace.
constexpr ModuleScriptingSlot kAnalyticsSlots[] = {
    {kModuleRequiredClass, "KorvaEngine.Analytics", "AnalyticsSessionInfo", nullptr},
    {kModuleRequiredMethod, "KorvaEngine.Analytics", "AnalyticsSessionInfo", "CallSessionStateChanged"},
    {kModuleRequiredClass, "KorvaEngine.Analytics", "AnalyticsSessionState", nullptr},
    {kModuleRequiredMethod, "KorvaEngine", "RemoteConfigSettings", "RemoteConfigSettingsUpdated"},
    {kModuleRequiredMethod, "KorvaEngine", "RemoteSettings", "RemoteSettingsBeforeFetchFromServer"},
    {kModuleRequiredMethod, "KorvaEngine", "RemoteSettings", "RemoteSettingsUpdateCompleted"},
    {kModuleRequiredMethod, "KorvaEngine", "RemoteSettings", "RemoteSettingsUpdated"},
};
static_assert(std::size(kAnalyticsSlots) == 7);
// The file name has an extra Korva before Analytics, unlike the names of the table and its
// functions, so it cannot be derived from them.
constexpr ModuleScriptingTableInfo kAnalyticsInfo = {"KorvaEngine.KorvaAnalyticsModule.dll", kAnalyticsSlots,
                                                     std::size(kAnalyticsSlots)};
using AnalyticsTable = ModuleScriptingTable<AnalyticsScriptingClasses, kAnalyticsInfo>;

// The only table with optional methods: the four of DownloadHandler. The certificate and redirect
// methods are required. RedirectTo belongs to a class in KorvaEngineInternal, a namespace that no
// other table uses.
constexpr ModuleScriptingSlot kWebRequestSlots[] = {
    {kModuleRequiredMethod, "KorvaEngine.Networking", "CertificateHandler", "ValidateCertificateNative"},
    {kModuleOptionalMethod, "KorvaEngine.Networking", "DownloadHandler", "ReceiveData"},
    {kModuleOptionalMethod, "KorvaEngine.Networking", "DownloadHandler", "GetProgress"},
    {kModuleOptionalMethod, "KorvaEngine.Networking", "DownloadHandler", "CompleteContent"},
    {kModuleOptionalMethod, "KorvaEngine.Networking", "DownloadHandler", "ReceiveContentLength"},
    {kModuleOptionalClass, "KorvaEngine.Networking", "KorvaWebRequestAsyncOperation", nullptr},
    {kModuleRequiredMethod, "KorvaEngineInternal", "WebRequestUtils", "RedirectTo"},
};
static_assert(std::size(kWebRequestSlots) == 7);
// As with analytics, the file name carries an extra Korva before the module's name.
constexpr ModuleScriptingTableInfo kWebRequestInfo = {"KorvaEngine.KorvaWebRequestModule.dll", kWebRequestSlots,
                                                      std::size(kWebRequestSlots)};
using WebRequestTable = ModuleScriptingTable<WebRequestScriptingClasses, kWebRequestInfo>;

// A backtick and a number at the end of a class name are the .NET metadata form of a generic type
// with that many type parameters, so the two Subsystem rows name different classes and neither is
// a duplicate. Five subsystem classes, such as XRCameraSubsystem, are optional while their Invoke
// methods are required. InputTracking is the only required class.
constexpr ModuleScriptingSlot kXRSlots[] = {
    {kModuleRequiredMethod, "KorvaEngine.Experimental", "Internal_SubsystemDescriptors", "Internal_ClearManagedDescriptors"},
    {kModuleRequiredMethod, "KorvaEngine.Experimental", "Internal_SubsystemDescriptors", "Internal_InitializeManagedDescriptor"},
    {kModuleRequiredMethod, "KorvaEngine.Experimental", "Internal_SubsystemInstances", "Internal_ClearManagedInstances"},
    {kModuleRequiredMethod, "KorvaEngine.Experimental", "Internal_SubsystemInstances", "Internal_InitializeManagedInstance"},
    {kModuleRequiredMethod, "KorvaEngine.Experimental", "Internal_SubsystemInstances", "Internal_RemoveInstanceByPtr"},
    {kModuleOptionalClass, "KorvaEngine.Experimental", "Subsystem", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Experimental", "Subsystem`1", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Experimental", "SubsystemDescriptor`1", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Experimental", "SubsystemDescriptorBase", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Experimental.XR", "BoundedPlane", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Experimental.XR", "PlaneAlignment", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Experimental.XR", "ReferencePoint", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Experimental.XR", "TrackableId", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Experimental.XR", "TrackableType", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Experimental.XR", "TrackingState", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Experimental.XR", "XRCameraSubsystem", nullptr},
    {kModuleRequiredMethod, "KorvaEngine.Experimental.XR", "XRCameraSubsystem", "InvokeFrameReceivedEvent"},
    {kModuleOptionalClass, "KorvaEngine.Experimental.XR", "XRCameraSubsystemDescriptor", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Experimental.XR", "XRDepthSubsystem", nullptr},
    {kModuleRequiredMethod, "KorvaEngine.Experimental.XR", "XRDepthSubsystem", "InvokePointCloudUpdatedEvent"},
    {kModuleOptionalClass, "KorvaEngine.Experimental.XR", "XRDepthSubsystemDescriptor", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Experimental.XR", "XRExampleSubsystem", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Experimental.XR", "XRExampleSubsystemDescriptor", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Experimental.XR", "XRInputSubsystem", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Experimental.XR", "XRInputSubsystemDescriptor", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Experimental.XR", "XRPlaneSubsystem", nullptr},
    {kModuleRequiredMethod, "KorvaEngine.Experimental.XR", "XRPlaneSubsystem", "InvokePlaneAddedEvent"},
    {kModuleRequiredMethod, "KorvaEngine.Experimental.XR", "XRPlaneSubsystem", "InvokePlaneRemovedEvent"},
    {kModuleRequiredMethod, "KorvaEngine.Experimental.XR", "XRPlaneSubsystem", "InvokePlaneUpdatedEvent"},
    {kModuleOptionalClass, "KorvaEngine.Experimental.XR", "XRPlaneSubsystemDescriptor", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Experimental.XR", "XRRaycastHit", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Experimental.XR", "XRRaycastSubsystem", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Experimental.XR", "XRRaycastSubsystemDescriptor", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Experimental.XR", "XRReferencePointSubsystem", nullptr},
    {kModuleRequiredMethod, "KorvaEngine.Experimental.XR", "XRReferencePointSubsystem", "InvokeReferencePointUpdatedEvent"},
    {kModuleOptionalClass, "KorvaEngine.Experimental.XR", "XRReferencePointSubsystemDescriptor", nullptr},
    {kModuleOptionalClass, "KorvaEngine.Experimental.XR", "XRSessionSubsystem", nullptr},
    {kModuleRequiredMethod, "KorvaEngine.Experimental.XR", "XRSessionSubsystem", "InvokeTrackingStateChangedEvent"},
    {kModuleOptionalClass, "KorvaEngine.Experimental.XR", "XRSessionSubsystemDescriptor", nullptr},
    {kModuleRequiredClass, "KorvaEngine.XR", "InputTracking", nullptr},
    {kModuleRequiredMethod, "KorvaEngine.XR", "InputTracking", "InvokeTrackingEvent"},
    {kModuleOptionalClass, "KorvaEngine.XR", "XRNodeState", nullptr},
};
// 42 slots make this the longest table, and class and method rows alternate irregularly, so keep
// this number and the record in step with any change.
static_assert(std::size(kXRSlots) == 42);
constexpr ModuleScriptingTableInfo kXRInfo = {"KorvaEngine.XRModule.dll", kXRSlots, std::size(kXRSlots)};
using XRTable = ModuleScriptingTable<XRScriptingClasses, kXRInfo>;

} // namespace

// The table aliases and info objects have internal linkage, so code elsewhere can reach the tables
// only through functions like these. The same instantiation cannot be named from another source
// file.
PhysicsScriptingClasses& GetPhysicsScriptingClasses()
{
    return PhysicsTable::Get();
}

// The pointer form can express that there is no record, which the reference returned by the
// function above cannot. Code that may run before the build or after the destruction should use
// this one and check the result.
PhysicsScriptingClasses* GetPhysicsScriptingClassesPtr()
{
    return PhysicsTable::GetPtr();
}

// Takes no arguments because the rows and the assembly name are part of the table's type.
void BuildPhysicsScriptingClasses()
{
    PhysicsTable::Build();
}

// References and pointers obtained from the two getters should not be kept across this call.
void DestroyPhysicsScriptingClasses()
{
    PhysicsTable::Destroy();
}

// Returns a compile-time constant, so it can be called whether or not the table has been built.
const ModuleScriptingTableInfo& GetPhysicsScriptingClassesInfo()
{
    return kPhysicsInfo;
}

// The return type guards against mixing up modules: returning another module's table here would
// not compile, as each alias has its own record type.
AnimationScriptingClasses& GetAnimationScriptingClasses()
{
    return AnimationTable::Get();
}

AnimationScriptingClasses* GetAnimationScriptingClassesPtr()
{
    return AnimationTable::GetPtr();
}

// No type check helps here or in the destroy function: both return void, so naming another
// module's table would compile. Check the alias by eye when copying this group for a new module.
void BuildAnimationScriptingClasses()
{
    AnimationTable::Build();
}

void DestroyAnimationScriptingClasses()
{
    AnimationTable::Destroy();
}

// All info objects share one type, so the compiler does not notice a wrong one here either.
const ModuleScriptingTableInfo& GetAnimationScriptingClassesInfo()
{
    return kAnimationInfo;
}

UIScriptingClasses& GetUIScriptingClasses()
{
    return UITable::Get();
}

UIScriptingClasses* GetUIScriptingClassesPtr()
{
    return UITable::GetPtr();
}

// Separate from the other modules' builds: each alias is its own class type with its own static
// members.
void BuildUIScriptingClasses()
{
    UITable::Build();
}

void DestroyUIScriptingClasses()
{
    UITable::Destroy();
}

// The info's count is 1 here, so code that walks the slots must take the count from the info and
// not assume a common size.
const ModuleScriptingTableInfo& GetUIScriptingClassesInfo()
{
    return kUIInfo;
}

AudioScriptingClasses& GetAudioScriptingClasses()
{
    return AudioTable::Get();
}

AudioScriptingClasses* GetAudioScriptingClassesPtr()
{
    return AudioTable::GetPtr();
}

// Covers eleven slots, of which only the one for WebCamDevice is an optional lookup.
void BuildAudioScriptingClasses()
{
    AudioTable::Build();
}

void DestroyAudioScriptingClasses()
{
    AudioTable::Destroy();
}

const ModuleScriptingTableInfo& GetAudioScriptingClassesInfo()
{
    return kAudioInfo;
}

GameCenterScriptingClasses& GetGameCenterScriptingClasses()
{
    return GameCenterTable::Get();
}

GameCenterScriptingClasses* GetGameCenterScriptingClassesPtr()
{
    return GameCenterTable::GetPtr();
}

// With no optional row in the table, each of the 26 slots goes through one of the required
// lookups.
void BuildGameCenterScriptingClasses()
{
    GameCenterTable::Build();
}

void DestroyGameCenterScriptingClasses()
{
    GameCenterTable::Destroy();
}

const ModuleScriptingTableInfo& GetGameCenterScriptingClassesInfo()
{
    return kGameCenterInfo;
}

IMGUIScriptingClasses& GetIMGUIScriptingClasses()
{
    return IMGUITable::Get();
}

IMGUIScriptingClasses* GetIMGUIScriptingClassesPtr()
{
    return IMGUITable::GetPtr();
}

// The record type must keep the order of the rows in kIMGUISlots, including the unsorted
// GUIUtility part.
void BuildIMGUIScriptingClasses()
{
    IMGUITable::Build();
}

void DestroyIMGUIScriptingClasses()
{
    IMGUITable::Destroy();
}

const ModuleScriptingTableInfo& GetIMGUIScriptingClassesInfo()
{
    return kIMGUIInfo;
}

TextRenderingScriptingClasses& GetTextRenderingScriptingClasses()
{
    return TextRenderingTable::Get();
}

TextRenderingScriptingClasses* GetTextRenderingScriptingClassesPtr()
{
    return TextRenderingTable::GetPtr();
}

// Five of the six slots are optional classes, so only the Font method is a required lookup.
void BuildTextRenderingScriptingClasses()
{
    TextRenderingTable::Build();
}

void DestroyTextRenderingScriptingClasses()
{
    TextRenderingTable::Destroy();
}

const ModuleScriptingTableInfo& GetTextRenderingScriptingClassesInfo()
{
    return kTextRenderingInfo;
}

AnalyticsScriptingClasses& GetAnalyticsScriptingClasses()
{
    return AnalyticsTable::Get();
}

AnalyticsScriptingClasses* GetAnalyticsScriptingClassesPtr()
{
    return AnalyticsTable::GetPtr();
}

void BuildAnalyticsScriptingClasses()
{
    AnalyticsTable::Build();
}

void DestroyAnalyticsScriptingClasses()
{
    AnalyticsTable::Destroy();
}

// Use the assembly name from this info instead of composing one from the module name, which would
// lack the extra Korva.
const ModuleScriptingTableInfo& GetAnalyticsScriptingClassesInfo()
{
    return kAnalyticsInfo;
}

WebRequestScriptingClasses& GetWebRequestScriptingClasses()
{
    return WebRequestTable::Get();
}

WebRequestScriptingClasses* GetWebRequestScriptingClassesPtr()
{
    return WebRequestTable::GetPtr();
}

// This module is the only one whose rows reach the optional-method case of
// LookUpModuleScriptingSlot.
void BuildWebRequestScriptingClasses()
{
    WebRequestTable::Build();
}

void DestroyWebRequestScriptingClasses()
{
    WebRequestTable::Destroy();
}

const ModuleScriptingTableInfo& GetWebRequestScriptingClassesInfo()
{
    return kWebRequestInfo;
}

XRScriptingClasses& GetXRScriptingClasses()
{
    return XRTable::Get();
}

XRScriptingClasses* GetXRScriptingClassesPtr()
{
    return XRTable::GetPtr();
}

// The optional class slot and the required method slot of one subsystem are looked up
// independently; the result of the first does not skip the second.
void BuildXRScriptingClasses()
{
    XRTable::Build();
}

void DestroyXRScriptingClasses()
{
    XRTable::Destroy();
}

const ModuleScriptingTableInfo& GetXRScriptingClassesInfo()
{
    return kXRInfo;
}

// Resolves one row to an untyped pointer, so that class and method slots can be handled by the
// same code. The result does not say which of the two it is: the caller has to know from
// slot.kind, or from the type of the record field. For the Canvas row the kind is a required
// method, so the assembly, namespace, class and method names all go to RequiredScriptingMethod.
void* LookUpModuleScriptingSlot(const char* assemblyFileName, const ModuleScriptingSlot& slot)
{
    // There is no default case, which lets compilers that check switches over enumerations warn
    // when a new kind is not handled here.
    switch (slot.kind)
    {
    case kModuleRequiredClass:
        // Class rows ignore slot.methodName, which is null in the tables above.
        return RequiredScriptingClass(assemblyFileName, slot.nameSpace, slot.className);
    case kModuleOptionalClass:
        // Differs from the required case only in the function called. What that function returns
        // for an absent class is passed on unchanged.
        return OptionalScriptingClass(assemblyFileName, slot.nameSpace, slot.className);
    case kModuleRequiredMethod:
        // A method pointer points to const, so it becomes a const void pointer first and then
        // loses the const to fit the common return type. The object behind it must still be
        // treated as const; convert the slot back to the method pointer type before using it.
        return const_cast<void*>(
            static_cast<const void*>(RequiredScriptingMethod(assemblyFileName, slot.nameSpace, slot.className, slot.methodName)));
    case kModuleOptionalMethod:
        // The same two conversions as for a required method; only the lookup differs.
        return const_cast<void*>(
            static_cast<const void*>(OptionalScriptingMethod(assemblyFileName, slot.nameSpace, slot.className, slot.methodName)));
    }
    // Reached only when slot.kind holds none of the four values. No lookup is made then, and the
    // slot gets null.
    return nullptr;
}
