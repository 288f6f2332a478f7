// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The classes and methods of the engine's core managed assembly ("KorvaEngine.CoreModule.dll") that native
// code uses: one record of 318 references, built on first use and by a class-table set-up that finds none built
// against the loaded core module. Each slot is found by namespace and class name (method slots also by method
// name); a required one that is missing logs "Unable to find type [%s]%s.%s" or "Unable to find method %s in
// [%s]%s.%s" once per build, an optional one stays null silently. Callers test a slot before using it. Main thread.
#pragma once

#include "Runtime/Utilities/ScriptingTypes.h"

// Gathers native code's handles to managed classes and methods in one flat record, paired with a
// descriptor table that says which names to look up and which member receives each result.
// GetCoreScriptingClasses builds on demand, GetCoreScriptingClassesPtr reports what already
// exists, and FindCorePlayerLoopClass reaches the player-loop part of the same record by name. A
// build publishes the zeroed record before filling it in slot order, so code that runs during the
// fill can get a non-null record whose later slots are still null. A reference to the record
// dangles once DestroyCoreScriptingClasses has freed it, so fetch it again after a tear-down.
inline constexpr const char kCoreModuleAssemblyName[] = "KorvaEngine.CoreModule.dll";
// The record's members, the descriptions behind GetCoreScriptingSlots and this number must change
// together. Adding one slot means a new member, a new description at the same position, and 319
// here.
inline constexpr int kCoreScriptingClassSlotCount = 318;

// The slots in their fixed order. Player-loop steps are classes nested in their phase ("EarlyUpdate/ClearLines").
struct CoreScriptingClasses
{
    // Korva.Collections
    ScriptingClassPtr allocator;
    // Member names are plain C++ identifiers and take no part in the lookup, which uses the
    // strings held in CoreScriptingSlot. Renaming a member therefore changes no search, while a
    // class renamed on the managed side needs its string changed, whatever the member is called.
    ScriptingClassPtr deallocateOnJobCompletionAttribute;
    ScriptingClassPtr nativeDisableParallelForRestrictionAttribute;
    ScriptingClassPtr nativeFixedLengthAttribute;
    ScriptingClassPtr nativeMatchesParallelForLengthAttribute;
    ScriptingClassPtr readOnlyAttribute;
    ScriptingClassPtr writeOnlyAttribute;
    // Korva.Collections.LowLevel.Unsafe
    ScriptingClassPtr nativeContainerAttribute;
    ScriptingClassPtr nativeContainerIsAtomicWriteOnlyAttribute;
    ScriptingClassPtr nativeContainerIsReadOnlyAttribute;
    ScriptingClassPtr nativeContainerNeedsThreadIndexAttribute;
    ScriptingClassPtr nativeContainerSupportsDeallocateOnJobCompletionAttribute;
    // Unlike its neighbours, this member has no Attribute ending. Take the managed name from the
    // slot's className and do not derive it from the pattern of the surrounding members.
    ScriptingClassPtr nativeContainerSupportsDeferredConvertListToArray;
    ScriptingClassPtr nativeContainerSupportsMinMaxWriteRestrictionAttribute;
    ScriptingClassPtr nativeDisableContainerSafetyRestrictionAttribute;
    ScriptingClassPtr nativeDisableUnsafePtrRestrictionAttribute;
    ScriptingClassPtr nativeSetClassTypeToNullOnScheduleAttribute;
    ScriptingClassPtr nativeSetThreadIndexAttribute;
    // KorvaEngine
    ScriptingClassPtr animationCurve;
    // Method slots sit among the class slots, next to other slots of their class, and are not kept
    // in a separate block. The application methods have no class slot beside them: the record
    // holds handles to these methods, but code that needs the class itself cannot take it from
    // here.
    ScriptingMethodPtr applicationInternalApplicationWantsToQuit;
    ScriptingMethodPtr applicationCallLogCallback;
    ScriptingMethodPtr applicationCallLowMemory;
    ScriptingMethodPtr applicationInternalApplicationQuit;
    ScriptingMethodPtr applicationInvokeOnBeforeRender;
    ScriptingClassPtr assemblyIsEditorAssembly;
    ScriptingClassPtr asyncOperation;
    // A class slot and the method slots next to it are separate entries with separate results. A
    // non-null asyncOperation does not show that this method was found, so test the very slot that
    // is about to be used.
    ScriptingMethodPtr asyncOperationInvokeCompletionEvent;
    ScriptingMethodPtr attributeHelperEngineCheckIsEditorScript;
    ScriptingMethodPtr attributeHelperEngineGetDefaultExecutionOrderFor;
    ScriptingMethodPtr attributeHelperEngineGetParentTypeDisallowingMultipleInclusion;
    ScriptingMethodPtr attributeHelperEngineGetRequiredComponents;
    ScriptingClassPtr behaviour;
    ScriptingClassPtr boneWeight;
    ScriptingMethodPtr bootConfigDataWrapBootConfigData;
    ScriptingClassPtr bounds;
    ScriptingClassPtr boundsInt;
    ScriptingClassPtr cachedAssetBundle;
    ScriptingClassPtr cacheIndex;
    ScriptingClassPtr camera;
    // These three camera methods follow the camera class slot but are filled after it, one by one.
    // Any of them can be null while the others are set, so each call site needs its own test.
    ScriptingMethodPtr cameraFireOnPostRender;
    ScriptingMethodPtr cameraFireOnPreCull;
    ScriptingMethodPtr cameraFireOnPreRender;
    ScriptingMethodPtr classLibraryInitializerInit;
    ScriptingClassPtr color;
    ScriptingClassPtr color32;
    ScriptingClassPtr colorGamut;
    ScriptingClassPtr component;
    ScriptingClassPtr computeBuffer;
    ScriptingClassPtr contextMenu;
    ScriptingClassPtr coroutine;
    ScriptingMethodPtr cullingGroupSendEvents;
    ScriptingClassPtr customRenderTexture;
    ScriptingClassPtr customRenderTextureUpdateZone;
    ScriptingClassPtr defaultExecutionOrder;
    ScriptingClassPtr diagnosticSwitch;
    ScriptingMethodPtr diagnosticSwitchAppendDiagnosticSwitchToList;
    ScriptingClassPtr display;
    ScriptingMethodPtr displayFireDisplaysUpdated;
    ScriptingMethodPtr displayRecreateDisplayList;
    ScriptingMethodPtr enumInfoCreateEnumInfoFromNativeEnum;
    // KorvaEngine.Events
    ScriptingClassPtr korvaEventBase;
    // KorvaEngine.Experimental.GlobalIllumination
    ScriptingClassPtr lightDataGI;
    // The namespace heading above applies to method slots too: the class that holds this method is
    // searched for in KorvaEngine.Experimental.GlobalIllumination, not in plain KorvaEngine.
    ScriptingMethodPtr lightmappingRequestLights;
    // KorvaEngine.Experimental.LowLevel
    ScriptingClassPtr playerLoopSystemInternal;
    // KorvaEngine.Experimental.Playables
    ScriptingClassPtr cameraPlayable;
    ScriptingClassPtr materialEffectPlayable;
    ScriptingClassPtr textureMixerPlayable;
    ScriptingClassPtr texturePlayableOutput;
    // KorvaEngine.Experimental.PlayerLoop
    ScriptingClassPtr playerLoopEarlyUpdate;
    // The first step slot. Its member name joins the prefix playerLoop, the phase EarlyUpdate and
    // the step ClearIntermediateRenderers, and the matching lookup name is
    // "EarlyUpdate/ClearIntermediateRenderers". The player-loop block holds 124 slots, 7 phases
    // and 117 steps, at zero-based positions 68 to 191 of the record.
    ScriptingClassPtr playerLoopEarlyUpdateClearIntermediateRenderers;
    ScriptingClassPtr playerLoopEarlyUpdateClearLines;
    ScriptingClassPtr playerLoopEarlyUpdateCloudWebServicesUpdate;
    ScriptingClassPtr playerLoopEarlyUpdateDeliverIosPlatformEvents;
    ScriptingClassPtr playerLoopEarlyUpdateDirectorSampleTime;
    ScriptingClassPtr playerLoopEarlyUpdateDispatchEventQueueEvents;
    ScriptingClassPtr playerLoopEarlyUpdateExecuteMainThreadJobs;
    ScriptingClassPtr playerLoopEarlyUpdateGpuTimestamp;
    ScriptingClassPtr playerLoopEarlyUpdatePerformanceAnalyticsUpdate;
    ScriptingClassPtr playerLoopEarlyUpdatePhysicsResetInterpolatedTransformPosition;
    ScriptingClassPtr playerLoopEarlyUpdatePlayerCleanupCachedData;
    ScriptingClassPtr playerLoopEarlyUpdatePollHtcsPlayerConnection;
    ScriptingClassPtr playerLoopEarlyUpdatePollPlayerConnection;
    ScriptingClassPtr playerLoopEarlyUpdatePresentBeforeUpdate;
    ScriptingClassPtr playerLoopEarlyUpdateProcessMouseInWindow;
    ScriptingClassPtr playerLoopEarlyUpdateProcessRemoteInput;
    ScriptingClassPtr playerLoopEarlyUpdateProfilerStartFrame;
    ScriptingClassPtr playerLoopEarlyUpdateRendererNotifyInvisible;
    ScriptingClassPtr playerLoopEarlyUpdateResetFrameStatsAfterPresent;
    ScriptingClassPtr playerLoopEarlyUpdateScriptRunDelayedStartupFrame;
    ScriptingClassPtr playerLoopEarlyUpdateSpriteAtlasManagerUpdate;
    ScriptingClassPtr playerLoopEarlyUpdateTangoUpdate;
    ScriptingClassPtr playerLoopEarlyUpdateKorvaConnectClientUpdate;
    ScriptingClassPtr playerLoopEarlyUpdateKorvaWebRequestUpdate;
    // The doubled Update is no slip: the first belongs to the phase and the second to the step,
    // giving "EarlyUpdate/UpdateAllKorvaWebStreams". Dropping one of them would name a different
    // phase or step.
    ScriptingClassPtr playerLoopEarlyUpdateUpdateAllKorvaWebStreams;
    ScriptingClassPtr playerLoopEarlyUpdateUpdateAsyncReadbackManager;
    ScriptingClassPtr playerLoopEarlyUpdateUpdateCanvasRectTransform;
    ScriptingClassPtr playerLoopEarlyUpdateUpdateInputManager;
    ScriptingClassPtr playerLoopEarlyUpdateUpdateKinect;
    ScriptingClassPtr playerLoopEarlyUpdateUpdateMainGameViewRect;
    ScriptingClassPtr playerLoopEarlyUpdateUpdatePreloading;
    ScriptingClassPtr playerLoopEarlyUpdateUpdateStreamingManager;
    ScriptingClassPtr playerLoopEarlyUpdateUpdateTextureStreamingManager;
    ScriptingClassPtr playerLoopEarlyUpdateXRUpdate;
    // A phase class has a slot of its own ahead of its steps and is asked for without a slash, as
    // "FixedUpdate". Its steps are the slots from here up to the next phase slot,
    // playerLoopInitialization.
    ScriptingClassPtr playerLoopFixedUpdate;
    ScriptingClassPtr playerLoopFixedUpdateAudioFixedUpdate;
    // ClearLines is a step of EarlyUpdate as well, so a step name alone does not identify a slot.
    // The phase has to be part of the name: "FixedUpdate/ClearLines" and "EarlyUpdate/ClearLines"
    // are two classes with two slots.
    ScriptingClassPtr playerLoopFixedUpdateClearLines;
    ScriptingClassPtr playerLoopFixedUpdateDirectorFixedSampleTime;
    ScriptingClassPtr playerLoopFixedUpdateDirectorFixedUpdate;
    ScriptingClassPtr playerLoopFixedUpdateDirectorFixedUpdatePostPhysics;
    ScriptingClassPtr playerLoopFixedUpdateLegacyFixedAnimationUpdate;
    ScriptingClassPtr playerLoopFixedUpdateNewInputFixedUpdate;
    ScriptingClassPtr playerLoopFixedUpdatePhysics2DFixedUpdate;
    ScriptingClassPtr playerLoopFixedUpdatePhysicsFixedUpdate;
    ScriptingClassPtr playerLoopFixedUpdateScriptRunBehaviourFixedUpdate;
    ScriptingClassPtr playerLoopFixedUpdateScriptRunDelayedFixedFrameRate;
    ScriptingClassPtr playerLoopFixedUpdateXRFixedUpdate;
    // The phases stand in alphabetical order, from EarlyUpdate to Update, with PostLateUpdate
    // ahead of PreLateUpdate. Position in the record therefore says nothing about when a phase
    // runs within a frame.
    ScriptingClassPtr playerLoopInitialization;
    ScriptingClassPtr playerLoopInitializationAsyncUploadTimeSlicedUpdate;
    ScriptingClassPtr playerLoopInitializationPlayerUpdateTime;
    ScriptingClassPtr playerLoopInitializationSynchronizeInputs;
    ScriptingClassPtr playerLoopInitializationSynchronizeState;
    // The phase here is Initialization and the step is XREarlyUpdate, so the lookup name is
    // "Initialization/XREarlyUpdate". The words EarlyUpdate inside the member name do not make it
    // a step of the EarlyUpdate phase.
    ScriptingClassPtr playerLoopInitializationXREarlyUpdate;
    ScriptingClassPtr playerLoopPostLateUpdate;
    ScriptingClassPtr playerLoopPostLateUpdateBatchModeUpdate;
    ScriptingClassPtr playerLoopPostLateUpdateClearImmediateRenderers;
    ScriptingClassPtr playerLoopPostLateUpdateDirectorLateUpdate;
    ScriptingClassPtr playerLoopPostLateUpdateDirectorRenderImage;
    ScriptingClassPtr playerLoopPostLateUpdateEnlightenRuntimeUpdate;
    ScriptingClassPtr playerLoopPostLateUpdateExecuteGameCenterCallbacks;
    ScriptingClassPtr playerLoopPostLateUpdateFinishFrameRendering;
    ScriptingClassPtr playerLoopPostLateUpdateGUIClearEvents;
    ScriptingClassPtr playerLoopPostLateUpdateInputEndFrame;
    ScriptingClassPtr playerLoopPostLateUpdateMemoryFrameMaintenance;
    ScriptingClassPtr playerLoopPostLateUpdateParticlesLegacyUpdateAllParticleSystems;
    ScriptingClassPtr playerLoopPostLateUpdateParticleSystemEndUpdateAll;
    ScriptingClassPtr playerLoopPostLateUpdatePhysicsSkinnedClothBeginUpdate;
    ScriptingClassPtr playerLoopPostLateUpdatePhysicsSkinnedClothFinishUpdate;
    ScriptingClassPtr playerLoopPostLateUpdatePlayerEmitCanvasGeometry;
    ScriptingClassPtr playerLoopPostLateUpdatePlayerSendFrameComplete;
    ScriptingClassPtr playerLoopPostLateUpdatePlayerSendFramePostPresent;
    ScriptingClassPtr playerLoopPostLateUpdatePlayerSendFrameStarted;
    ScriptingClassPtr playerLoopPostLateUpdatePlayerUpdateCanvases;
    ScriptingClassPtr playerLoopPostLateUpdatePresentAfterDraw;
    ScriptingClassPtr playerLoopPostLateUpdateProcessWebSendMessages;
    ScriptingClassPtr playerLoopPostLateUpdateProfilerEndFrame;
    ScriptingClassPtr playerLoopPostLateUpdateProfilerSynchronizeStats;
    ScriptingClassPtr playerLoopPostLateUpdateResetInputAxis;
    // ScriptRunDelayedDynamicFrameRate occurs under both PostLateUpdate and Update. Code that
    // installs or searches for the step must pick the slot of the phase it means, because the two
    // handles stand for different nested classes.
    ScriptingClassPtr playerLoopPostLateUpdateScriptRunDelayedDynamicFrameRate;
    ScriptingClassPtr playerLoopPostLateUpdateShaderHandleErrors;
    ScriptingClassPtr playerLoopPostLateUpdateSortingGroupsUpdate;
    ScriptingClassPtr playerLoopPostLateUpdateThreadedLoadingDebug;
    ScriptingClassPtr playerLoopPostLateUpdateTriggerEndOfFrameCallbacks;
    ScriptingClassPtr playerLoopPostLateUpdateUpdateAllRenderers;
    ScriptingClassPtr playerLoopPostLateUpdateUpdateAllSkinnedMeshes;
    ScriptingClassPtr playerLoopPostLateUpdateUpdateAudio;
    // The counterpart of the EarlyUpdate step with the same name.
    // "PostLateUpdate/UpdateCanvasRectTransform" fills this slot, and
    // "EarlyUpdate/UpdateCanvasRectTransform" fills the earlier one.
    ScriptingClassPtr playerLoopPostLateUpdateUpdateCanvasRectTransform;
    ScriptingClassPtr playerLoopPostLateUpdateUpdateCaptureScreenshot;
    ScriptingClassPtr playerLoopPostLateUpdateUpdateCustomRenderTextures;
    ScriptingClassPtr playerLoopPostLateUpdateUpdateRectTransform;
    ScriptingClassPtr playerLoopPostLateUpdateUpdateResolution;
    ScriptingClassPtr playerLoopPostLateUpdateUpdateSubstance;
    ScriptingClassPtr playerLoopPostLateUpdateUpdateVideo;
    ScriptingClassPtr playerLoopPostLateUpdateUpdateVideoTextures;
    ScriptingClassPtr playerLoopPostLateUpdateXRPostPresent;
    // PreLateUpdate, PostLateUpdate and PreUpdate are three separate phases with similar names. A
    // lookup has to match the whole phase part up to the slash, since a shortened or loosely
    // compared name could land in the wrong group.
    ScriptingClassPtr playerLoopPreLateUpdate;
    ScriptingClassPtr playerLoopPreLateUpdateAIUpdatePostScript;
    ScriptingClassPtr playerLoopPreLateUpdateConstraintManagerUpdate;
    ScriptingClassPtr playerLoopPreLateUpdateDirectorDeferredEvaluate;
    ScriptingClassPtr playerLoopPreLateUpdateDirectorUpdateAnimationBegin;
    ScriptingClassPtr playerLoopPreLateUpdateDirectorUpdateAnimationEnd;
    ScriptingClassPtr playerLoopPreLateUpdateEndGraphicsJobsLate;
    ScriptingClassPtr playerLoopPreLateUpdateLegacyAnimationUpdate;
    ScriptingClassPtr playerLoopPreLateUpdateParticleSystemBeginUpdateAll;
    ScriptingClassPtr playerLoopPreLateUpdateScriptRunBehaviourLateUpdate;
    ScriptingClassPtr playerLoopPreLateUpdateTolmekUpdate;
    ScriptingClassPtr playerLoopPreLateUpdateUpdateMasterServerInterface;
    ScriptingClassPtr playerLoopPreLateUpdateUpdateNetworkManager;
    ScriptingClassPtr playerLoopPreUpdate;
    ScriptingClassPtr playerLoopPreUpdateAIUpdate;
    ScriptingClassPtr playerLoopPreUpdateCheckTexFieldInput;
    ScriptingClassPtr playerLoopPreUpdateIMGUISendQueuedEvents;
    ScriptingClassPtr playerLoopPreUpdateNewInputUpdate;
    ScriptingClassPtr playerLoopPreUpdatePhysics2DUpdate;
    ScriptingClassPtr playerLoopPreUpdatePhysicsUpdate;
    ScriptingClassPtr playerLoopPreUpdateSendMouseEvents;
    // This reads as phase PreUpdate and step UpdateVideo. PostLateUpdate has an UpdateVideo step
    // too, with its own slot.
    ScriptingClassPtr playerLoopPreUpdateUpdateVideo;
    ScriptingClassPtr playerLoopPreUpdateWindUpdate;
    // The shortest phase name, "Update", is also the tail of other phase names such as FixedUpdate
    // and PreUpdate. It has to be matched from the start of the text and not as an ending.
    ScriptingClassPtr playerLoopUpdate;
    ScriptingClassPtr playerLoopUpdateDirectorUpdate;
    ScriptingClassPtr playerLoopUpdateScriptRunBehaviourUpdate;
    ScriptingClassPtr playerLoopUpdateScriptRunDelayedDynamicFrameRate;
    ScriptingClassPtr playerLoopUpdateScriptRunDelayedTasks;
    // KorvaEngine.Experimental.Rendering
    ScriptingClassPtr cameraProperties;
    ScriptingClassPtr coreCameraValues;
    ScriptingClassPtr cullResults;
    ScriptingClassPtr drawShadowsSettings;
    // This method and the next are reached through their own slots, with no class slot for their
    // holder in the record. A null here means that the class or the method was not found; the slot
    // does not tell which.
    ScriptingMethodPtr renderPipelineManagerCleanupRenderPipeline;
    ScriptingMethodPtr renderPipelineManagerDoRenderLoopInternal;
    ScriptingClassPtr scriptableCullingParameters;
    ScriptingClassPtr shadowSplitData;
    ScriptingMethodPtr supportedRenderingFeaturesFallbackMixedLightingModeByRef;
    ScriptingMethodPtr supportedRenderingFeaturesIsLightmapBakeTypeSupportedByRef;
    ScriptingMethodPtr supportedRenderingFeaturesIsLightmapsModeSupportedByRef;
    ScriptingMethodPtr supportedRenderingFeaturesIsMixedLightingModeSupportedByRef;
    ScriptingClassPtr visibleLight;
    ScriptingClassPtr visibleReflectionProbe;
    // KorvaEngine.Experimental.U2D
    ScriptingClassPtr spriteBone;
    // KorvaEngine
    ScriptingClassPtr excludeFromObjectFactoryAttribute;
    // The KorvaEngine heading returns several times because its sub-namespaces are listed in
    // between. The nearest heading above a member gives its namespace, so a member moved past a
    // heading would be documented under the wrong one.
    ScriptingClassPtr excludeFromPresetAttribute;
    ScriptingClassPtr exposedReference;
    ScriptingClassPtr failedToLoadScriptObject;
    ScriptingClassPtr gameObject;
    ScriptingClassPtr gradient;
    ScriptingClassPtr gradientAlphaKey;
    ScriptingClassPtr gradientColorKey;
    ScriptingClassPtr hash128;
    ScriptingClassPtr helpURLAttribute;
    ScriptingClassPtr hideInInspector;
    ScriptingClassPtr imageEffectAfterScale;
    ScriptingClassPtr imageEffectOpaque;
    ScriptingClassPtr imageEffectTransformsToLDR;
    // KorvaEngine.iOS
    ScriptingClassPtr localNotification;
    ScriptingClassPtr onDemandResourcesRequest;
    ScriptingClassPtr remoteNotification;
    // KorvaEngine
    ScriptingClassPtr iSerializationCallbackReceiver;
    ScriptingMethodPtr iSerializationCallbackReceiverOnAfterDeserialize;
    ScriptingMethodPtr iSerializationCallbackReceiverOnBeforeSerialize;
    ScriptingClassPtr keyframe;
    ScriptingClassPtr layerMask;
    ScriptingClassPtr lightmapData;
    ScriptingClassPtr lod;
    ScriptingMethodPtr lowerResBlitTextureLowerResBlitTextureDontStripMe;
    ScriptingMethodPtr managedStreamHelpersManagedStreamLength;
    ScriptingMethodPtr managedStreamHelpersManagedStreamRead;
    ScriptingMethodPtr managedStreamHelpersManagedStreamSeek;
    ScriptingClassPtr matrix4x4;
    ScriptingClassPtr mesh;
    ScriptingMethodPtr meshFilterDontStripMeshFilter;
    ScriptingMethodPtr meshRendererDontStripMeshRenderer;
    ScriptingClassPtr scriptBehaviour;
    // KorvaEngine.Networking.PlayerConnection
    ScriptingMethodPtr playerConnectionConnectedCallbackInternal;
    ScriptingMethodPtr playerConnectionDisconnectedCallback;
    ScriptingMethodPtr playerConnectionMessageCallbackInternal;
    // KorvaEngine
    ScriptingClassPtr object;
    ScriptingClassPtr plane;
    // KorvaEngine.Playables
    ScriptingClassPtr playable;
    ScriptingClassPtr playableAsset;
    // The two playableAsset methods are looked up by class name and method name, not through the
    // playableAsset handle above. Their descriptions must therefore repeat the namespace and class
    // name in full.
    ScriptingMethodPtr playableAssetInternalCreatePlayable;
    ScriptingMethodPtr playableAssetInternalGetPlayableAssetDuration;
    ScriptingClassPtr playableBehaviour;
    ScriptingClassPtr playableGraph;
    ScriptingClassPtr playableHandle;
    ScriptingClassPtr playableOutput;
    ScriptingClassPtr playableOutputHandle;
    ScriptingClassPtr scriptPlayableOutput;
    // KorvaEngine
    ScriptingClassPtr preferBinarySerialization;
    ScriptingMethodPtr preloadDataPreloadDataDontStripMe;
    // KorvaEngine.Profiling
    ScriptingClassPtr customSampler;
    ScriptingClassPtr profiler;
    ScriptingClassPtr recorder;
    ScriptingClassPtr sampler;
    // KorvaEngine
    ScriptingClassPtr propertyName;
    ScriptingClassPtr quaternion;
    ScriptingClassPtr rect;
    ScriptingClassPtr rectInt;
    ScriptingClassPtr rectOffset;
    ScriptingMethodPtr rectTransformSendReapplyDrivenProperties;
    ScriptingMethodPtr reflectionProbeCallReflectionProbeEvent;
    ScriptingMethodPtr reflectionProbeCallSetDefaultReflection;
    ScriptingClassPtr renderer;
    // KorvaEngine.Rendering
    ScriptingClassPtr asyncGPUReadbackRequest;
    ScriptingClassPtr commandBuffer;
    ScriptingClassPtr gpuFence;
    ScriptingClassPtr graphicsDeviceType;
    ScriptingClassPtr platformKeywordSet;
    ScriptingClassPtr reflectionProbeBlendInfo;
    ScriptingClassPtr shaderKeyword;
    ScriptingClassPtr shaderKeywordSet;
    ScriptingClassPtr sphericalHarmonicsL2;
    // KorvaEngine
    ScriptingClassPtr renderTexture;
    ScriptingClassPtr resolution;
    ScriptingClassPtr resourceRequest;
    // KorvaEngine.SceneManagement
    ScriptingClassPtr sceneManager;
    ScriptingMethodPtr sceneManagerInternalActiveSceneChanged;
    ScriptingMethodPtr sceneManagerInternalSceneLoaded;
    ScriptingMethodPtr sceneManagerInternalSceneUnloaded;
    // KorvaEngine
    ScriptingClassPtr scriptableObject;
    ScriptingMethodPtr sendMouseEventsDoSendMouseEvents;
    ScriptingMethodPtr sendMouseEventsSetMouseMoved;
    // KorvaEngine.Serialization
    ScriptingClassPtr formerlySerializedAsAttribute;
    // KorvaEngine
    ScriptingClassPtr serializeField;
    ScriptingClassPtr serializePrivateVariables;
    ScriptingClassPtr setupCoroutine;
    // Both setupCoroutine methods are filled after their class slot and can be null independently
    // of it and of each other.
    ScriptingMethodPtr setupCoroutineInvokeMember;
    ScriptingMethodPtr setupCoroutineInvokeMoveNext;
    ScriptingMethodPtr stackTraceUtilityExtractStackTrace;
    ScriptingMethodPtr stackTraceUtilityPostprocessStacktrace;
    // This slot follows the Postprocess one although its name would sort before it. The order is
    // fixed rather than sorted, so keep record and descriptions in the same sequence and do not
    // re-sort one of them alone.
    ScriptingMethodPtr stackTraceUtilityExtractStringFromExceptionInternal;
    ScriptingMethodPtr stackTraceUtilitySetProjectFolder;
    ScriptingClassPtr texture;
    ScriptingClassPtr texture2D;
    ScriptingClassPtr trackedReference;
    ScriptingClassPtr transform;
    // KorvaEngine.U2D
    ScriptingMethodPtr spriteAtlasManagerRequestAtlas;
    ScriptingMethodPtr spriteAtlasManagerPostRegisteredAtlas;
    // KorvaEngine
    ScriptingMethodPtr unhandledExceptionHandlerRegisterUECatcher;
    ScriptingClassPtr korvaException;
    ScriptingMethodPtr korvaSynchronizationContextExecuteTasks;
    ScriptingMethodPtr korvaSynchronizationContextInitializeSynchronizationContext;
    ScriptingClassPtr vector2;
    ScriptingClassPtr vector2Int;
    ScriptingClassPtr vector3;
    ScriptingClassPtr vector3Int;
    ScriptingClassPtr vector4;
    ScriptingClassPtr waitForEndOfFrame;
    ScriptingClassPtr waitForFixedUpdate;
    ScriptingClassPtr waitForSeconds;
    // The last slot, at zero-based position 317. In a build it is also the last to be filled, so
    // it stays null until every other lookup has been made.
    ScriptingClassPtr yieldInstruction;
};
// Stops compilation when the member total and the constant disagree. With 8-byte pointers the
// record must be 318 * 8 = 2544 bytes, with 4-byte pointers 1272. It also requires both handle
// types to be pointer-sized and leaves no room for a member of another kind, such as a flag. It
// compares sizes alone, so swapping two members passes unnoticed.
static_assert(sizeof(CoreScriptingClasses) == kCoreScriptingClassSlotCount * sizeof(void*));

// How a slot is looked up.
enum CoreScriptingLookupKind : int
{
    // Required governs reporting, not a guarantee: after the message is logged the slot is still
    // null, and callers have to cope with that. As the first enumerator it has the value 0, so a
    // zero-initialised description reads as a required class.
    kCoreRequiredClass,
    // Suits a class that the loaded module may lack. Nothing is logged, so the null slot is the
    // sole sign of its absence.
    kCoreOptionalClass,
    // The method kinds need methodName in addition to the namespace and class name, and their
    // result goes through methodSlot instead of classSlot.
    kCoreRequiredMethod,
    // A null result stays silent whether the method or its whole class is absent, so a misspelt
    // name in such a description leaves no trace in the log.
    kCoreOptionalMethod,
};

// One slot: its lookup and the member it fills (a class member or a method member).
struct CoreScriptingSlot
{
    // Decides how the other fields are read: the class kinds use classSlot, the method kinds use
    // methodName and methodSlot. A kind that does not fit the filled fields would send the result
    // through the wrong member pointer.
    CoreScriptingLookupKind kind;
    // The full dotted namespace without the class, such as "KorvaEngine.SceneManagement" for the
    // sceneManager slots. It corresponds to the heading above the member in the record.
    const char* nameSpace;
    // A nested class is written with its outer class and a slash, as in "EarlyUpdate/ClearLines";
    // the slash belongs to this string and not to nameSpace. For a method slot this names the
    // class that holds the method, whether or not that class has a slot too.
    const char* className;
    // The description carries no parameter count or signature, so the name is all it offers to
    // tell one method of a class from another.
    const char* methodName; // null for class slots
    // A pointer to member holds no address of a particular record; it is applied to one, as in
    // record.*classSlot. The same descriptions therefore serve each rebuilt record. Test it
    // against nullptr and do not treat it as an offset: allocator lies at offset 0 and is still a
    // valid target.
    ScriptingClassPtr CoreScriptingClasses::*classSlot;
    // Kept apart from classSlot because a pointer to member is typed by what it points to:
    // &CoreScriptingClasses::applicationCallLowMemory fits here, &CoreScriptingClasses::camera
    // fits the field above.
    ScriptingMethodPtr CoreScriptingClasses::*methodSlot;
};

/// The 318 slot descriptions in slot order.
const CoreScriptingSlot* GetCoreScriptingSlots();

/// The core record, built (and its builder and destroyer registered with the class tables) on first use.
/// Main thread.
CoreScriptingClasses& GetCoreScriptingClasses();
/// The core record when it is built, else null; never builds. Main thread.
CoreScriptingClasses* GetCoreScriptingClassesPtr();
/// Builds the record afresh: allocates, zeroes, publishes, then fills every slot in order.
void BuildCoreScriptingClasses();
/// The set-up list's builder: builds the record unless one built while the core module was loaded (its Object
/// slot filled) exists, so a start-up builds it once.
void SetUpCoreScriptingClasses();
/// Frees the record and clears the pointer (the tear-down list's destroyer).
void DestroyCoreScriptingClasses();
/// The player-loop class of "Phase" or "Phase/Step" from the core record (built on demand); null when the
/// name is no player-loop slot or its class is missing. Installed as the player loop's step-class lookup.
ScriptingClassPtr FindCorePlayerLoopClass(const char* phaseAndStepName);
