// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The class tables of the engine modules: for each of ten modules, a record of the managed classes and methods
// its native code needs, looked up by name in the module's own assembly. A table is built on its accessor's
// first call (which also registers its builder and destroyer with the class tables, once), built afresh by
// every later set-up of the class tables and freed by their tear-down. Required lookups that fail log "Unable
// to find type [%s]%s.%s" or "Unable to find method %s in [%s]%s.%s" and leave the slot null; optional ones are
// silent. Readers test a slot before using it.
//
// Threads: builds are guarded by one lock per table, since a first accessor call may come from a thread
// attached to the runtime (audio, Game Center callbacks); set-up and tear-down run on the main thread.
//
// The static members of the records are the invokers of the modules' notification methods
// (ModuleScriptingInvokers.cpp): each builds its table if needed and calls the method statically. Given an
// exception slot, a managed exception is left there unlogged; without one it is logged (no context object) and
// dropped. A null method slot (reported when the table was built) answers null, false or 0 without a call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Utilities/ScriptingTypes.h"

enum ModuleScriptingLookupKind : uint8_t
{
    kModuleRequiredClass,
    kModuleOptionalClass,
    kModuleRequiredMethod,
    kModuleOptionalMethod,
};

// One slot of a module table: its lookup in the module's assembly.
struct ModuleScriptingSlot
{
    ModuleScriptingLookupKind kind;
    const char* nameSpace;
    const char* className;
    const char* methodName; // null for class slots
};

// A module table's description: its assembly and its slots in record order.
struct ModuleScriptingTableInfo
{
    const char* assemblyFileName;
    const ModuleScriptingSlot* slots;
    size_t slotCount;
};

// "KorvaEngine.PhysicsModule.dll", 9 slots.
struct PhysicsScriptingClasses
{
    ScriptingClassPtr boxCollider;           // KorvaEngine.BoxCollider
    ScriptingClassPtr capsuleCollider;       // KorvaEngine.CapsuleCollider
    ScriptingClassPtr collider;              // KorvaEngine.Collider
    ScriptingClassPtr collision;             // KorvaEngine.Collision
    ScriptingClassPtr contactPoint;          // KorvaEngine.ContactPoint
    ScriptingClassPtr controllerColliderHit; // KorvaEngine.ControllerColliderHit
    ScriptingClassPtr meshCollider;          // KorvaEngine.MeshCollider
    ScriptingClassPtr raycastHit;            // KorvaEngine.RaycastHit
    ScriptingClassPtr sphereCollider;        // KorvaEngine.SphereCollider
};
static_assert(sizeof(PhysicsScriptingClasses) == 9 * sizeof(void*));
/// The record, built on first use; never null.
PhysicsScriptingClasses& GetPhysicsScriptingClasses();
/// The record when built, else null; never builds.
PhysicsScriptingClasses* GetPhysicsScriptingClassesPtr();
/// Builds the record afresh (the set-up list's builder); frees it (the tear-down list's destroyer).
void BuildPhysicsScriptingClasses();
void DestroyPhysicsScriptingClasses();
const ModuleScriptingTableInfo& GetPhysicsScriptingClassesInfo();

// "KorvaEngine.AnimationModule.dll", 33 slots.
struct AnimationScriptingClasses
{
    ScriptingClassPtr animationEvent;                  // KorvaEngine.AnimationEvent
    ScriptingClassPtr aimConstraint;                   // KorvaEngine.Animations.AimConstraint
    ScriptingClassPtr animationClipPlayable;           // KorvaEngine.Animations.AnimationClipPlayable
    ScriptingClassPtr animationLayerMixerPlayable;     // KorvaEngine.Animations.AnimationLayerMixerPlayable
    ScriptingClassPtr animationMixerPlayable;          // KorvaEngine.Animations.AnimationMixerPlayable
    ScriptingClassPtr animationMotionXToDeltaPlayable; // KorvaEngine.Animations.AnimationMotionXToDeltaPlayable
    ScriptingClassPtr animationOffsetPlayable;         // KorvaEngine.Animations.AnimationOffsetPlayable
    ScriptingClassPtr animationPlayableOutput;         // KorvaEngine.Animations.AnimationPlayableOutput
    ScriptingClassPtr animatorControllerPlayable;      // KorvaEngine.Animations.AnimatorControllerPlayable
    ScriptingClassPtr constraintSource;                // KorvaEngine.Animations.ConstraintSource
    ScriptingClassPtr lookAtConstraint;                // KorvaEngine.Animations.LookAtConstraint
    ScriptingClassPtr parentConstraint;                // KorvaEngine.Animations.ParentConstraint
    ScriptingClassPtr positionConstraint;              // KorvaEngine.Animations.PositionConstraint
    ScriptingClassPtr rotationConstraint;              // KorvaEngine.Animations.RotationConstraint
    ScriptingClassPtr scaleConstraint;                 // KorvaEngine.Animations.ScaleConstraint
    ScriptingClassPtr animationState;                  // KorvaEngine.AnimationState
    ScriptingClassPtr animator;                        // KorvaEngine.Animator
    ScriptingClassPtr animatorClipInfo;                // KorvaEngine.AnimatorClipInfo
    ScriptingClassPtr animatorControllerParameter;     // KorvaEngine.AnimatorControllerParameter
    ScriptingClassPtr animatorOverrideController;      // KorvaEngine.AnimatorOverrideController
    ScriptingMethodPtr
        animatorOverrideControllerOnInvalidateOverrideController; // KorvaEngine.AnimatorOverrideController::OnInvalidateOverrideController
    ScriptingClassPtr animatorStateInfo;                          // KorvaEngine.AnimatorStateInfo
    ScriptingClassPtr animatorTransitionInfo;                     // KorvaEngine.AnimatorTransitionInfo
    ScriptingClassPtr avatar;                                     // KorvaEngine.Avatar
    ScriptingClassPtr avatarMask;                                 // KorvaEngine.AvatarMask
    ScriptingClassPtr animationHumanStream;                       // KorvaEngine.Experimental.Animations.AnimationHumanStream
    ScriptingClassPtr animationScriptPlayable;                    // KorvaEngine.Experimental.Animations.AnimationScriptPlayable
    ScriptingClassPtr animationStream;                            // KorvaEngine.Experimental.Animations.AnimationStream
    ScriptingClassPtr humanBone;                                  // KorvaEngine.HumanBone
    ScriptingClassPtr runtimeAnimatorController;                  // KorvaEngine.RuntimeAnimatorController
    ScriptingClassPtr sharedBetweenAnimatorsAttribute;            // KorvaEngine.SharedBetweenAnimatorsAttribute
    ScriptingClassPtr skeletonBone;                               // KorvaEngine.SkeletonBone
    ScriptingClassPtr stateMachineBehaviour;                      // KorvaEngine.StateMachineBehaviour
};
static_assert(sizeof(AnimationScriptingClasses) == 33 * sizeof(void*));
/// The record, built on first use; never null.
AnimationScriptingClasses& GetAnimationScriptingClasses();
/// The record when built, else null; never builds.
AnimationScriptingClasses* GetAnimationScriptingClassesPtr();
/// Builds the record afresh (the set-up list's builder); frees it (the tear-down list's destroyer).
void BuildAnimationScriptingClasses();
void DestroyAnimationScriptingClasses();
const ModuleScriptingTableInfo& GetAnimationScriptingClassesInfo();

// "KorvaEngine.UIModule.dll", 1 slots.
struct UIScriptingClasses
{
    ScriptingMethodPtr canvasSendWillRenderCanvases; // KorvaEngine.Canvas::SendWillRenderCanvases
};
static_assert(sizeof(UIScriptingClasses) == 1 * sizeof(void*));
/// The record, built on first use; never null.
UIScriptingClasses& GetUIScriptingClasses();
/// The record when built, else null; never builds.
UIScriptingClasses* GetUIScriptingClassesPtr();
/// Builds the record afresh (the set-up list's builder); frees it (the tear-down list's destroyer).
void BuildUIScriptingClasses();
void DestroyUIScriptingClasses();
const ModuleScriptingTableInfo& GetUIScriptingClassesInfo();

// "KorvaEngine.AudioModule.dll", 11 slots.
struct AudioScriptingClasses
{
    ScriptingClassPtr audioClipPlayable;                         // KorvaEngine.Audio.AudioClipPlayable
    ScriptingClassPtr audioMixerPlayable;                        // KorvaEngine.Audio.AudioMixerPlayable
    ScriptingClassPtr audioPlayableOutput;                       // KorvaEngine.Audio.AudioPlayableOutput
    ScriptingMethodPtr audioClipInvokePCMReaderCallbackInternal; // KorvaEngine.AudioClip::InvokePCMReaderCallback_Internal
    ScriptingMethodPtr
        audioClipInvokePCMSetPositionCallbackInternal; // KorvaEngine.AudioClip::InvokePCMSetPositionCallback_Internal
    ScriptingMethodPtr
        audioSettingsInvokeOnAudioConfigurationChanged;         // KorvaEngine.AudioSettings::InvokeOnAudioConfigurationChanged
    ScriptingMethodPtr audioSettingsInvokeOnAudioManagerUpdate; // KorvaEngine.AudioSettings::InvokeOnAudioManagerUpdate
    ScriptingMethodPtr audioSettingsInvokeOnAudioSourcePlay;    // KorvaEngine.AudioSettings::InvokeOnAudioSourcePlay
    ScriptingMethodPtr
        audioSampleProviderInvokeSampleFramesAvailable; // KorvaEngine.Experimental.Audio.AudioSampleProvider::InvokeSampleFramesAvailable
    ScriptingMethodPtr
        audioSampleProviderInvokeSampleFramesOverflow; // KorvaEngine.Experimental.Audio.AudioSampleProvider::InvokeSampleFramesOverflow
    ScriptingClassPtr webCamDevice;                    // KorvaEngine.WebCamDevice

    /// KorvaEngine.AudioSettings::InvokeOnAudioManagerUpdate.
    static ScriptingObjectPtr InvokeOnAudioManagerUpdate(ScriptingExceptionPtr* exception = nullptr);
    /// KorvaEngine.AudioSettings::InvokeOnAudioSourcePlay with the playing audio source's wrapper.
    static ScriptingObjectPtr InvokeOnAudioSourcePlay(ScriptingObjectPtr audioSource, ScriptingExceptionPtr* exception = nullptr);
};
static_assert(sizeof(AudioScriptingClasses) == 11 * sizeof(void*));
/// The record, built on first use; never null.
AudioScriptingClasses& GetAudioScriptingClasses();
/// The record when built, else null; never builds.
AudioScriptingClasses* GetAudioScriptingClassesPtr();
/// Builds the record afresh (the set-up list's builder); frees it (the tear-down list's destroyer).
void BuildAudioScriptingClasses();
void DestroyAudioScriptingClasses();
const ModuleScriptingTableInfo& GetAudioScriptingClassesInfo();

// "KorvaEngine.GameCenterModule.dll", 26 slots.
struct GameCenterScriptingClasses
{
    ScriptingClassPtr gameCenterPlatform; // KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform
    ScriptingMethodPtr
        gameCenterPlatformAchievementCallbackWrapper; // KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::AchievementCallbackWrapper
    ScriptingMethodPtr
        gameCenterPlatformAuthenticateCallbackWrapper; // KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::AuthenticateCallbackWrapper
    ScriptingMethodPtr
        gameCenterPlatformClearAchievementDescriptions; // KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ClearAchievementDescriptions
    ScriptingMethodPtr gameCenterPlatformClearFriends; // KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ClearFriends
    ScriptingMethodPtr gameCenterPlatformClearUsers;   // KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ClearUsers
    ScriptingMethodPtr
        gameCenterPlatformLeaderboardCallbackWrapper; // KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::LeaderboardCallbackWrapper
    ScriptingMethodPtr
        gameCenterPlatformPopulateLocalUser; // KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::PopulateLocalUser
    ScriptingMethodPtr
        gameCenterPlatformProgressCallbackWrapper; // KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ProgressCallbackWrapper
    ScriptingMethodPtr
        gameCenterPlatformSafeSetUserImage; // KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::SafeSetUserImage
    ScriptingMethodPtr
        gameCenterPlatformScoreCallbackWrapper; // KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ScoreCallbackWrapper
    ScriptingMethodPtr
        gameCenterPlatformScoreLoaderCallbackWrapper; // KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ScoreLoaderCallbackWrapper
    ScriptingMethodPtr
        gameCenterPlatformSetAchievementDescription; // KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::SetAchievementDescription
    ScriptingMethodPtr
        gameCenterPlatformSetAchievementDescriptionImage; // KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::SetAchievementDescriptionImage
    ScriptingMethodPtr
        gameCenterPlatformSetFriendImage;            // KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::SetFriendImage
    ScriptingMethodPtr gameCenterPlatformSetFriends; // KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::SetFriends
    ScriptingMethodPtr gameCenterPlatformSetUser;    // KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::SetUser
    ScriptingMethodPtr gameCenterPlatformSetUserImage; // KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::SetUserImage
    ScriptingMethodPtr
        gameCenterPlatformTriggerAchievementDescriptionCallback; // KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::TriggerAchievementDescriptionCallback
    ScriptingMethodPtr
        gameCenterPlatformTriggerFriendsCallbackWrapper; // KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::TriggerFriendsCallbackWrapper
    ScriptingMethodPtr
        gameCenterPlatformTriggerResetAchievementCallback; // KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::TriggerResetAchievementCallback
    ScriptingMethodPtr
        gameCenterPlatformTriggerUsersCallbackWrapper; // KorvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::TriggerUsersCallbackWrapper
    ScriptingClassPtr gcAchievementData;               // KorvaEngine.SocialPlatforms.GameCenter.GcAchievementData
    ScriptingClassPtr gcAchievementDescriptionData; // KorvaEngine.SocialPlatforms.GameCenter.GcAchievementDescriptionData
    ScriptingClassPtr gcScoreData;                  // KorvaEngine.SocialPlatforms.GameCenter.GcScoreData
    ScriptingClassPtr gcUserProfileData;            // KorvaEngine.SocialPlatforms.GameCenter.GcUserProfileData
};
static_assert(sizeof(GameCenterScriptingClasses) == 26 * sizeof(void*));
/// The record, built on first use; never null.
GameCenterScriptingClasses& GetGameCenterScriptingClasses();
/// The record when built, else null; never builds.
GameCenterScriptingClasses* GetGameCenterScriptingClassesPtr();
/// Builds the record afresh (the set-up list's builder); frees it (the tear-down list's destroyer).
void BuildGameCenterScriptingClasses();
void DestroyGameCenterScriptingClasses();
const ModuleScriptingTableInfo& GetGameCenterScriptingClassesInfo();

// "KorvaEngine.IMGUIModule.dll", 13 slots.
struct IMGUIScriptingClasses
{
    ScriptingMethodPtr eventInternalMakeMasterEventCurrent;     // KorvaEngine.Event::Internal_MakeMasterEventCurrent
    ScriptingMethodPtr guiCallWindowDelegate;                   // KorvaEngine.GUI::CallWindowDelegate
    ScriptingClassPtr guiSkin;                                  // KorvaEngine.GUISkin
    ScriptingClassPtr guiStyle;                                 // KorvaEngine.GUIStyle
    ScriptingMethodPtr guiTargetAttributeGetGUITargetAttrValue; // KorvaEngine.GUITargetAttribute::GetGUITargetAttrValue
    ScriptingMethodPtr guiUtilityEndContainerGUIFromException;  // KorvaEngine.GUIUtility::EndContainerGUIFromException
    ScriptingMethodPtr guiUtilityEndGUIFromException;           // KorvaEngine.GUIUtility::EndGUIFromException
    ScriptingMethodPtr guiUtilityProcessEvent;                  // KorvaEngine.GUIUtility::ProcessEvent
    ScriptingMethodPtr guiUtilityBeginGUI;                      // KorvaEngine.GUIUtility::BeginGUI
    ScriptingMethodPtr guiUtilityEndGUI;                        // KorvaEngine.GUIUtility::EndGUI
    ScriptingMethodPtr guiUtilityRemoveCapture;                 // KorvaEngine.GUIUtility::RemoveCapture
    ScriptingMethodPtr guiUtilityTakeCapture;                   // KorvaEngine.GUIUtility::TakeCapture
    ScriptingClassPtr stylePainter;                             // KorvaEngine.StylePainter

    /// KorvaEngine.Event::Internal_MakeMasterEventCurrent.
    static ScriptingObjectPtr Internal_MakeMasterEventCurrent(int32_t displayIndex, ScriptingExceptionPtr* exception = nullptr);
    /// KorvaEngine.GUI::CallWindowDelegate.
    static ScriptingObjectPtr CallWindowDelegate(ScriptingObjectPtr callback, int32_t id, int32_t instanceID,
                                                 ScriptingObjectPtr skin, int32_t forceRect, float width, float height,
                                                 ScriptingObjectPtr style, ScriptingExceptionPtr* exception = nullptr);
    /// KorvaEngine.GUIUtility::EndGUIFromException: true only when the method returned true without raising.
    static bool EndGUIFromException(ScriptingObjectPtr exceptionObject, ScriptingExceptionPtr* exception = nullptr);
    /// KorvaEngine.GUIUtility::BeginGUI.
    static ScriptingObjectPtr BeginGUI(int32_t skinMode, int32_t instanceID, int32_t useGUILayout,
                                       ScriptingExceptionPtr* exception = nullptr);
    /// KorvaEngine.GUIUtility::EndGUI.
    static ScriptingObjectPtr EndGUI(int32_t layoutType, ScriptingExceptionPtr* exception = nullptr);
};
static_assert(sizeof(IMGUIScriptingClasses) == 13 * sizeof(void*));
/// The record, built on first use; never null.
IMGUIScriptingClasses& GetIMGUIScriptingClasses();
/// The record when built, else null; never builds.
IMGUIScriptingClasses* GetIMGUIScriptingClassesPtr();
/// Builds the record afresh (the set-up list's builder); frees it (the tear-down list's destroyer).
void BuildIMGUIScriptingClasses();
void DestroyIMGUIScriptingClasses();
const ModuleScriptingTableInfo& GetIMGUIScriptingClassesInfo();

// "KorvaEngine.TextRenderingModule.dll", 6 slots.
struct TextRenderingScriptingClasses
{
    ScriptingClassPtr characterInfo;                     // KorvaEngine.CharacterInfo
    ScriptingMethodPtr fontInvokeTextureRebuiltInternal; // KorvaEngine.Font::InvokeTextureRebuilt_Internal
    ScriptingClassPtr textGenerator;                     // KorvaEngine.TextGenerator
    ScriptingClassPtr uiCharInfo;                        // KorvaEngine.UICharInfo
    ScriptingClassPtr uiLineInfo;                        // KorvaEngine.UILineInfo
    ScriptingClassPtr uiVertex;                          // KorvaEngine.UIVertex
};
static_assert(sizeof(TextRenderingScriptingClasses) == 6 * sizeof(void*));
/// The record, built on first use; never null.
TextRenderingScriptingClasses& GetTextRenderingScriptingClasses();
/// The record when built, else null; never builds.
TextRenderingScriptingClasses* GetTextRenderingScriptingClassesPtr();
/// Builds the record afresh (the set-up list's builder); frees it (the tear-down list's destroyer).
void BuildTextRenderingScriptingClasses();
void DestroyTextRenderingScriptingClasses();
const ModuleScriptingTableInfo& GetTextRenderingScriptingClassesInfo();

// "KorvaEngine.KorvaAnalyticsModule.dll", 7 slots.
struct AnalyticsScriptingClasses
{
    ScriptingClassPtr analyticsSessionInfo; // KorvaEngine.Analytics.AnalyticsSessionInfo
    ScriptingMethodPtr
        analyticsSessionInfoCallSessionStateChanged; // KorvaEngine.Analytics.AnalyticsSessionInfo::CallSessionStateChanged
    ScriptingClassPtr analyticsSessionState;         // KorvaEngine.Analytics.AnalyticsSessionState
    ScriptingMethodPtr
        remoteConfigSettingsRemoteConfigSettingsUpdated; // KorvaEngine.RemoteConfigSettings::RemoteConfigSettingsUpdated
    ScriptingMethodPtr
        remoteSettingsRemoteSettingsBeforeFetchFromServer; // KorvaEngine.RemoteSettings::RemoteSettingsBeforeFetchFromServer
    ScriptingMethodPtr remoteSettingsRemoteSettingsUpdateCompleted; // KorvaEngine.RemoteSettings::RemoteSettingsUpdateCompleted
    ScriptingMethodPtr remoteSettingsRemoteSettingsUpdated;         // KorvaEngine.RemoteSettings::RemoteSettingsUpdated

    /// KorvaEngine.Analytics.AnalyticsSessionInfo::CallSessionStateChanged.
    static ScriptingObjectPtr CallSessionStateChanged(int32_t sessionState, int64_t sessionId, int64_t sessionElapsedTime,
                                                      bool sessionChanged, ScriptingExceptionPtr* exception = nullptr);
    /// KorvaEngine.RemoteSettings::RemoteSettingsBeforeFetchFromServer.
    static ScriptingObjectPtr RemoteSettingsBeforeFetchFromServer(ScriptingExceptionPtr* exception = nullptr);
    /// KorvaEngine.RemoteSettings::RemoteSettingsUpdateCompleted.
    static ScriptingObjectPtr RemoteSettingsUpdateCompleted(bool wasLastUpdatedFromServer, bool settingsChanged,
                                                            int32_t serverResponse, ScriptingExceptionPtr* exception = nullptr);
    /// KorvaEngine.RemoteSettings::RemoteSettingsUpdated.
    static ScriptingObjectPtr RemoteSettingsUpdated(bool wasLastUpdatedFromServer, ScriptingExceptionPtr* exception = nullptr);
};
static_assert(sizeof(AnalyticsScriptingClasses) == 7 * sizeof(void*));
/// The record, built on first use; never null.
AnalyticsScriptingClasses& GetAnalyticsScriptingClasses();
/// The record when built, else null; never builds.
AnalyticsScriptingClasses* GetAnalyticsScriptingClassesPtr();
/// Builds the record afresh (the set-up list's builder); frees it (the tear-down list's destroyer).
void BuildAnalyticsScriptingClasses();
void DestroyAnalyticsScriptingClasses();
const ModuleScriptingTableInfo& GetAnalyticsScriptingClassesInfo();

// "KorvaEngine.KorvaWebRequestModule.dll", 7 slots.
struct WebRequestScriptingClasses
{
    ScriptingMethodPtr
        certificateHandlerValidateCertificateNative;   // KorvaEngine.Networking.CertificateHandler::ValidateCertificateNative
    ScriptingMethodPtr downloadHandlerReceiveData;     // KorvaEngine.Networking.DownloadHandler::ReceiveData
    ScriptingMethodPtr downloadHandlerGetProgress;     // KorvaEngine.Networking.DownloadHandler::GetProgress
    ScriptingMethodPtr downloadHandlerCompleteContent; // KorvaEngine.Networking.DownloadHandler::CompleteContent
    ScriptingMethodPtr downloadHandlerReceiveContentLength; // KorvaEngine.Networking.DownloadHandler::ReceiveContentLength
    ScriptingClassPtr korvaWebRequestAsyncOperation;        // KorvaEngine.Networking.KorvaWebRequestAsyncOperation
    ScriptingMethodPtr webRequestUtilsRedirectTo;           // KorvaEngineInternal.WebRequestUtils::RedirectTo
};
static_assert(sizeof(WebRequestScriptingClasses) == 7 * sizeof(void*));
/// The record, built on first use; never null.
WebRequestScriptingClasses& GetWebRequestScriptingClasses();
/// The record when built, else null; never builds.
WebRequestScriptingClasses* GetWebRequestScriptingClassesPtr();
/// Builds the record afresh (the set-up list's builder); frees it (the tear-down list's destroyer).
void BuildWebRequestScriptingClasses();
void DestroyWebRequestScriptingClasses();
const ModuleScriptingTableInfo& GetWebRequestScriptingClassesInfo();

// "KorvaEngine.XRModule.dll", 42 slots.
struct XRScriptingClasses
{
    ScriptingMethodPtr
        internalSubsystemDescriptorsInternalClearManagedDescriptors; // KorvaEngine.Experimental.Internal_SubsystemDescriptors::Internal_ClearManagedDescriptors
    ScriptingMethodPtr
        internalSubsystemDescriptorsInternalInitializeManagedDescriptor; // KorvaEngine.Experimental.Internal_SubsystemDescriptors::Internal_InitializeManagedDescriptor
    ScriptingMethodPtr
        internalSubsystemInstancesInternalClearManagedInstances; // KorvaEngine.Experimental.Internal_SubsystemInstances::Internal_ClearManagedInstances
    ScriptingMethodPtr
        internalSubsystemInstancesInternalInitializeManagedInstance; // KorvaEngine.Experimental.Internal_SubsystemInstances::Internal_InitializeManagedInstance
    ScriptingMethodPtr
        internalSubsystemInstancesInternalRemoveInstanceByPtr; // KorvaEngine.Experimental.Internal_SubsystemInstances::Internal_RemoveInstanceByPtr
    ScriptingClassPtr subsystem;                               // KorvaEngine.Experimental.Subsystem
    ScriptingClassPtr subsystem1;                              // KorvaEngine.Experimental.Subsystem`1
    ScriptingClassPtr subsystemDescriptor1;                    // KorvaEngine.Experimental.SubsystemDescriptor`1
    ScriptingClassPtr subsystemDescriptorBase; // KorvaEngine.Experimental.SubsystemDescriptorBase
    ScriptingClassPtr boundedPlane;            // KorvaEngine.Experimental.XR.BoundedPlane
    ScriptingClassPtr planeAlignment;          // KorvaEngine.Experimental.XR.PlaneAlignment
    ScriptingClassPtr referencePoint;          // KorvaEngine.Experimental.XR.ReferencePoint
    ScriptingClassPtr trackableId;             // KorvaEngine.Experimental.XR.TrackableId
    ScriptingClassPtr trackableType;           // KorvaEngine.Experimental.XR.TrackableType
    ScriptingClassPtr trackingState;           // KorvaEngine.Experimental.XR.TrackingState
    ScriptingClassPtr xrCameraSubsystem;       // KorvaEngine.Experimental.XR.XRCameraSubsystem
    ScriptingMethodPtr
        xrCameraSubsystemInvokeFrameReceivedEvent; // KorvaEngine.Experimental.XR.XRCameraSubsystem::InvokeFrameReceivedEvent
    ScriptingClassPtr xrCameraSubsystemDescriptor; // KorvaEngine.Experimental.XR.XRCameraSubsystemDescriptor
    ScriptingClassPtr xrDepthSubsystem;            // KorvaEngine.Experimental.XR.XRDepthSubsystem
    ScriptingMethodPtr
        xrDepthSubsystemInvokePointCloudUpdatedEvent; // KorvaEngine.Experimental.XR.XRDepthSubsystem::InvokePointCloudUpdatedEvent
    ScriptingClassPtr xrDepthSubsystemDescriptor;     // KorvaEngine.Experimental.XR.XRDepthSubsystemDescriptor
    ScriptingClassPtr xrExampleSubsystem;             // KorvaEngine.Experimental.XR.XRExampleSubsystem
    ScriptingClassPtr xrExampleSubsystemDescriptor;   // KorvaEngine.Experimental.XR.XRExampleSubsystemDescriptor
    ScriptingClassPtr xrInputSubsystem;               // KorvaEngine.Experimental.XR.XRInputSubsystem
    ScriptingClassPtr xrInputSubsystemDescriptor;     // KorvaEngine.Experimental.XR.XRInputSubsystemDescriptor
    ScriptingClassPtr xrPlaneSubsystem;               // KorvaEngine.Experimental.XR.XRPlaneSubsystem
    ScriptingMethodPtr
        xrPlaneSubsystemInvokePlaneAddedEvent; // KorvaEngine.Experimental.XR.XRPlaneSubsystem::InvokePlaneAddedEvent
    ScriptingMethodPtr
        xrPlaneSubsystemInvokePlaneRemovedEvent; // KorvaEngine.Experimental.XR.XRPlaneSubsystem::InvokePlaneRemovedEvent
    ScriptingMethodPtr
        xrPlaneSubsystemInvokePlaneUpdatedEvent;    // KorvaEngine.Experimental.XR.XRPlaneSubsystem::InvokePlaneUpdatedEvent
    ScriptingClassPtr xrPlaneSubsystemDescriptor;   // KorvaEngine.Experimental.XR.XRPlaneSubsystemDescriptor
    ScriptingClassPtr xrRaycastHit;                 // KorvaEngine.Experimental.XR.XRRaycastHit
    ScriptingClassPtr xrRaycastSubsystem;           // KorvaEngine.Experimental.XR.XRRaycastSubsystem
    ScriptingClassPtr xrRaycastSubsystemDescriptor; // KorvaEngine.Experimental.XR.XRRaycastSubsystemDescriptor
    ScriptingClassPtr xrReferencePointSubsystem;    // KorvaEngine.Experimental.XR.XRReferencePointSubsystem
    ScriptingMethodPtr
        xrReferencePointSubsystemInvokeReferencePointUpdatedEvent; // KorvaEngine.Experimental.XR.XRReferencePointSubsystem::InvokeReferencePointUpdatedEvent
    ScriptingClassPtr xrReferencePointSubsystemDescriptor; // KorvaEngine.Experimental.XR.XRReferencePointSubsystemDescriptor
    ScriptingClassPtr xrSessionSubsystem;                  // KorvaEngine.Experimental.XR.XRSessionSubsystem
    ScriptingMethodPtr
        xrSessionSubsystemInvokeTrackingStateChangedEvent; // KorvaEngine.Experimental.XR.XRSessionSubsystem::InvokeTrackingStateChangedEvent
    ScriptingClassPtr xrSessionSubsystemDescriptor;      // KorvaEngine.Experimental.XR.XRSessionSubsystemDescriptor
    ScriptingClassPtr inputTracking;                     // KorvaEngine.XR.InputTracking
    ScriptingMethodPtr inputTrackingInvokeTrackingEvent; // KorvaEngine.XR.InputTracking::InvokeTrackingEvent
    ScriptingClassPtr xrNodeState;                       // KorvaEngine.XR.XRNodeState

    /// KorvaEngine.Experimental.Internal_SubsystemInstances::Internal_ClearManagedInstances.
    static ScriptingObjectPtr Internal_ClearManagedInstances(ScriptingExceptionPtr* exception = nullptr);
    /// KorvaEngine.Experimental.Internal_SubsystemDescriptors::Internal_ClearManagedDescriptors.
    static ScriptingObjectPtr Internal_ClearManagedDescriptors(ScriptingExceptionPtr* exception = nullptr);
};
static_assert(sizeof(XRScriptingClasses) == 42 * sizeof(void*));
/// The record, built on first use; never null.
XRScriptingClasses& GetXRScriptingClasses();
/// The record when built, else null; never builds.
XRScriptingClasses* GetXRScriptingClassesPtr();
/// Builds the record afresh (the set-up list's builder); frees it (the tear-down list's destroyer).
void BuildXRScriptingClasses();
void DestroyXRScriptingClasses();
const ModuleScriptingTableInfo& GetXRScriptingClassesInfo();
