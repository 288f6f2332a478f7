// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/CoreScriptingClasses.h"

#include <cstring>
#include <iterator>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Modules/DefaultPlayerLoopStepTypes.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingClassTables.h"

namespace
{
// Resolves the core module's managed classes and methods into one record of pointers that native
// code can read without searching by name again. A constant table pairs each name with the record
// field it fills, and a build walks that table once. The record is created on the first request,
// and its build and destroy functions are then registered so it can be renewed or dropped with the
// other class tables. While it exists, it also answers the player loop's question of which class
// stands for a step. One static pointer tells whether the record is there.
constexpr const char kPlayerLoopNamespace[] = "KorvaEngine.Experimental.PlayerLoop";

// A row gives the kind, namespace, class name, method name, class field and method field. Class
// rows leave the method name and method field null, and method rows leave the class field null, so
// the kind decides which field may be used. Fields are pointers to members, which need no record
// to exist, so the table can be constant and serve each new record. Nested classes are written
// "Outer/Nested" and generic ones carry their arity, as in "ExposedReference`1". A class and its
// method take separate rows, as AsyncOperation and InvokeCompletionEvent do, and each is looked up
// independently.
const CoreScriptingSlot kCoreSlots[] = {
    {kCoreOptionalClass, "Korva.Collections", "Allocator", nullptr, &CoreScriptingClasses::allocator, nullptr},
    {kCoreRequiredClass, "Korva.Collections", "DeallocateOnJobCompletionAttribute", nullptr, &CoreScriptingClasses::deallocateOnJobCompletionAttribute, nullptr},
    {kCoreRequiredClass, "Korva.Collections", "NativeDisableParallelForRestrictionAttribute", nullptr, &CoreScriptingClasses::nativeDisableParallelForRestrictionAttribute, nullptr},
    {kCoreRequiredClass, "Korva.Collections", "NativeFixedLengthAttribute", nullptr, &CoreScriptingClasses::nativeFixedLengthAttribute, nullptr},
    {kCoreRequiredClass, "Korva.Collections", "NativeMatchesParallelForLengthAttribute", nullptr, &CoreScriptingClasses::nativeMatchesParallelForLengthAttribute, nullptr},
    {kCoreRequiredClass, "Korva.Collections", "ReadOnlyAttribute", nullptr, &CoreScriptingClasses::readOnlyAttribute, nullptr},
    {kCoreRequiredClass, "Korva.Collections", "WriteOnlyAttribute", nullptr, &CoreScriptingClasses::writeOnlyAttribute, nullptr},
    {kCoreRequiredClass, "Korva.Collections.LowLevel.Unsafe", "NativeContainerAttribute", nullptr, &CoreScriptingClasses::nativeContainerAttribute, nullptr},
    {kCoreRequiredClass, "Korva.Collections.LowLevel.Unsafe", "NativeContainerIsAtomicWriteOnlyAttribute", nullptr, &CoreScriptingClasses::nativeContainerIsAtomicWriteOnlyAttribute, nullptr},
    {kCoreRequiredClass, "Korva.Collections.LowLevel.Unsafe", "NativeContainerIsReadOnlyAttribute", nullptr, &CoreScriptingClasses::nativeContainerIsReadOnlyAttribute, nullptr},
    {kCoreRequiredClass, "Korva.Collections.LowLevel.Unsafe", "NativeContainerNeedsThreadIndexAttribute", nullptr, &CoreScriptingClasses::nativeContainerNeedsThreadIndexAttribute, nullptr},
    {kCoreRequiredClass, "Korva.Collections.LowLevel.Unsafe", "NativeContainerSupportsDeallocateOnJobCompletionAttribute", nullptr, &CoreScriptingClasses::nativeContainerSupportsDeallocateOnJobCompletionAttribute, nullptr},
    {kCoreRequiredClass, "Korva.Collections.LowLevel.Unsafe", "NativeContainerSupportsDeferredConvertListToArray", nullptr, &CoreScriptingClasses::nativeContainerSupportsDeferredConvertListToArray, nullptr},
    {kCoreRequiredClass, "Korva.Collections.LowLevel.Unsafe", "NativeContainerSupportsMinMaxWriteRestrictionAttribute", nullptr, &CoreScriptingClasses::nativeContainerSupportsMinMaxWriteRestrictionAttribute, nullptr},
    {kCoreRequiredClass, "Korva.Collections.LowLevel.Unsafe", "NativeDisableContainerSafetyRestrictionAttribute", nullptr, &CoreScriptingClasses::nativeDisableContainerSafetyRestrictionAttribute, nullptr},
    {kCoreRequiredClass, "Korva.Collections.LowLevel.Unsafe", "NativeDisableUnsafePtrRestrictionAttribute", nullptr, &CoreScriptingClasses::nativeDisableUnsafePtrRestrictionAttribute, nullptr},
    {kCoreRequiredClass, "Korva.Collections.LowLevel.Unsafe", "NativeSetClassTypeToNullOnScheduleAttribute", nullptr, &CoreScriptingClasses::nativeSetClassTypeToNullOnScheduleAttribute, nullptr},
    {kCoreRequiredClass, "Korva.Collections.LowLevel.Unsafe", "NativeSetThreadIndexAttribute", nullptr, &CoreScriptingClasses::nativeSetThreadIndexAttribute, nullptr},
    {kCoreRequiredClass, "KorvaEngine", "AnimationCurve", nullptr, &CoreScriptingClasses::animationCurve, nullptr},
    {kCoreRequiredMethod, "KorvaEngine", "Application", "Internal_ApplicationWantsToQuit", nullptr, &CoreScriptingClasses::applicationInternalApplicationWantsToQuit},
    {kCoreRequiredMethod, "KorvaEngine", "Application", "CallLogCallback", nullptr, &CoreScriptingClasses::applicationCallLogCallback},
    {kCoreRequiredMethod, "KorvaEngine", "Application", "CallLowMemory", nullptr, &CoreScriptingClasses::applicationCallLowMemory},
    {kCoreRequiredMethod, "KorvaEngine", "Application", "Internal_ApplicationQuit", nullptr, &CoreScriptingClasses::applicationInternalApplicationQuit},
    {kCoreRequiredMethod, "KorvaEngine", "Application", "InvokeOnBeforeRender", nullptr, &CoreScriptingClasses::applicationInvokeOnBeforeRender},
    {kCoreRequiredClass, "KorvaEngine", "AssemblyIsEditorAssembly", nullptr, &CoreScriptingClasses::assemblyIsEditorAssembly, nullptr},
    {kCoreRequiredClass, "KorvaEngine", "AsyncOperation", nullptr, &CoreScriptingClasses::asyncOperation, nullptr},
    {kCoreRequiredMethod, "KorvaEngine", "AsyncOperation", "InvokeCompletionEvent", nullptr, &CoreScriptingClasses::asyncOperationInvokeCompletionEvent},
    {kCoreRequiredMethod, "KorvaEngine", "AttributeHelperEngine", "CheckIsEditorScript", nullptr, &CoreScriptingClasses::attributeHelperEngineCheckIsEditorScript},
    {kCoreRequiredMethod, "KorvaEngine", "AttributeHelperEngine", "GetDefaultExecutionOrderFor", nullptr, &CoreScriptingClasses::attributeHelperEngineGetDefaultExecutionOrderFor},
    {kCoreRequiredMethod, "KorvaEngine", "AttributeHelperEngine", "GetParentTypeDisallowingMultipleInclusion", nullptr, &CoreScriptingClasses::attributeHelperEngineGetParentTypeDisallowingMultipleInclusion},
    {kCoreRequiredMethod, "KorvaEngine", "AttributeHelperEngine", "GetRequiredComponents", nullptr, &CoreScriptingClasses::attributeHelperEngineGetRequiredComponents},
    {kCoreOptionalClass, "KorvaEngine", "Behaviour", nullptr, &CoreScriptingClasses::behaviour, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "BoneWeight", nullptr, &CoreScriptingClasses::boneWeight, nullptr},
    {kCoreRequiredMethod, "KorvaEngine", "BootConfigData", "WrapBootConfigData", nullptr, &CoreScriptingClasses::bootConfigDataWrapBootConfigData},
    {kCoreOptionalClass, "KorvaEngine", "Bounds", nullptr, &CoreScriptingClasses::bounds, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "BoundsInt", nullptr, &CoreScriptingClasses::boundsInt, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "CachedAssetBundle", nullptr, &CoreScriptingClasses::cachedAssetBundle, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "CacheIndex", nullptr, &CoreScriptingClasses::cacheIndex, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "Camera", nullptr, &CoreScriptingClasses::camera, nullptr},
    {kCoreRequiredMethod, "KorvaEngine", "Camera", "FireOnPostRender", nullptr, &CoreScriptingClasses::cameraFireOnPostRender},
    {kCoreRequiredMethod, "KorvaEngine", "Camera", "FireOnPreCull", nullptr, &CoreScriptingClasses::cameraFireOnPreCull},
    {kCoreRequiredMethod, "KorvaEngine", "Camera", "FireOnPreRender", nullptr, &CoreScriptingClasses::cameraFireOnPreRender},
    {kCoreRequiredMethod, "KorvaEngine", "ClassLibraryInitializer", "Init", nullptr, &CoreScriptingClasses::classLibraryInitializerInit},
    {kCoreOptionalClass, "KorvaEngine", "Color", nullptr, &CoreScriptingClasses::color, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "Color32", nullptr, &CoreScriptingClasses::color32, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "ColorGamut", nullptr, &CoreScriptingClasses::colorGamut, nullptr},
    {kCoreRequiredClass, "KorvaEngine", "Component", nullptr, &CoreScriptingClasses::component, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "ComputeBuffer", nullptr, &CoreScriptingClasses::computeBuffer, nullptr},
    {kCoreRequiredClass, "KorvaEngine", "ContextMenu", nullptr, &CoreScriptingClasses::contextMenu, nullptr},
    {kCoreRequiredClass, "KorvaEngine", "Coroutine", nullptr, &CoreScriptingClasses::coroutine, nullptr},
    {kCoreRequiredMethod, "KorvaEngine", "CullingGroup", "SendEvents", nullptr, &CoreScriptingClasses::cullingGroupSendEvents},
    {kCoreOptionalClass, "KorvaEngine", "CustomRenderTexture", nullptr, &CoreScriptingClasses::customRenderTexture, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "CustomRenderTextureUpdateZone", nullptr, &CoreScriptingClasses::customRenderTextureUpdateZone, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "DefaultExecutionOrder", nullptr, &CoreScriptingClasses::defaultExecutionOrder, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "DiagnosticSwitch", nullptr, &CoreScriptingClasses::diagnosticSwitch, nullptr},
    {kCoreOptionalMethod, "KorvaEngine", "DiagnosticSwitch", "AppendDiagnosticSwitchToList", nullptr, &CoreScriptingClasses::diagnosticSwitchAppendDiagnosticSwitchToList},
    {kCoreOptionalClass, "KorvaEngine", "Display", nullptr, &CoreScriptingClasses::display, nullptr},
    {kCoreRequiredMethod, "KorvaEngine", "Display", "FireDisplaysUpdated", nullptr, &CoreScriptingClasses::displayFireDisplaysUpdated},
    {kCoreRequiredMethod, "KorvaEngine", "Display", "RecreateDisplayList", nullptr, &CoreScriptingClasses::displayRecreateDisplayList},
    {kCoreOptionalMethod, "KorvaEngine", "EnumInfo", "CreateEnumInfoFromNativeEnum", nullptr, &CoreScriptingClasses::enumInfoCreateEnumInfoFromNativeEnum},
    {kCoreOptionalClass, "KorvaEngine.Events", "KorvaEventBase", nullptr, &CoreScriptingClasses::korvaEventBase, nullptr},
    {kCoreOptionalClass, "KorvaEngine.Experimental.GlobalIllumination", "LightDataGI", nullptr, &CoreScriptingClasses::lightDataGI, nullptr},
    {kCoreOptionalMethod, "KorvaEngine.Experimental.GlobalIllumination", "Lightmapping", "RequestLights", nullptr, &CoreScriptingClasses::lightmappingRequestLights},
    {kCoreRequiredClass, "KorvaEngine.Experimental.LowLevel", "PlayerLoopSystemInternal", nullptr, &CoreScriptingClasses::playerLoopSystemInternal, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.Playables", "CameraPlayable", nullptr, &CoreScriptingClasses::cameraPlayable, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.Playables", "MaterialEffectPlayable", nullptr, &CoreScriptingClasses::materialEffectPlayable, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.Playables", "TextureMixerPlayable", nullptr, &CoreScriptingClasses::textureMixerPlayable, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.Playables", "TexturePlayableOutput", nullptr, &CoreScriptingClasses::texturePlayableOutput, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/ClearIntermediateRenderers", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateClearIntermediateRenderers, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/ClearLines", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateClearLines, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/CloudWebServicesUpdate", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateCloudWebServicesUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/DeliverIosPlatformEvents", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateDeliverIosPlatformEvents, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/DirectorSampleTime", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateDirectorSampleTime, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/DispatchEventQueueEvents", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateDispatchEventQueueEvents, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/ExecuteMainThreadJobs", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateExecuteMainThreadJobs, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/GpuTimestamp", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateGpuTimestamp, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/PerformanceAnalyticsUpdate", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdatePerformanceAnalyticsUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/PhysicsResetInterpolatedTransformPosition", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdatePhysicsResetInterpolatedTransformPosition, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/PlayerCleanupCachedData", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdatePlayerCleanupCachedData, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/PollHtcsPlayerConnection", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdatePollHtcsPlayerConnection, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/PollPlayerConnection", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdatePollPlayerConnection, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/PresentBeforeUpdate", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdatePresentBeforeUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/ProcessMouseInWindow", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateProcessMouseInWindow, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/ProcessRemoteInput", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateProcessRemoteInput, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/ProfilerStartFrame", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateProfilerStartFrame, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/RendererNotifyInvisible", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateRendererNotifyInvisible, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/ResetFrameStatsAfterPresent", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateResetFrameStatsAfterPresent, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/ScriptRunDelayedStartupFrame", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateScriptRunDelayedStartupFrame, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/SpriteAtlasManagerUpdate", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateSpriteAtlasManagerUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/TangoUpdate", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateTangoUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/KorvaConnectClientUpdate", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateKorvaConnectClientUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/KorvaWebRequestUpdate", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateKorvaWebRequestUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateAllKorvaWebStreams", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateUpdateAllKorvaWebStreams, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateAsyncReadbackManager", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateUpdateAsyncReadbackManager, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateCanvasRectTransform", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateUpdateCanvasRectTransform, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateInputManager", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateUpdateInputManager, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateKinect", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateUpdateKinect, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateMainGameViewRect", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateUpdateMainGameViewRect, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdatePreloading", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateUpdatePreloading, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateStreamingManager", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateUpdateStreamingManager, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/UpdateTextureStreamingManager", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateUpdateTextureStreamingManager, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "EarlyUpdate/XRUpdate", nullptr, &CoreScriptingClasses::playerLoopEarlyUpdateXRUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "FixedUpdate", nullptr, &CoreScriptingClasses::playerLoopFixedUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "FixedUpdate/AudioFixedUpdate", nullptr, &CoreScriptingClasses::playerLoopFixedUpdateAudioFixedUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "FixedUpdate/ClearLines", nullptr, &CoreScriptingClasses::playerLoopFixedUpdateClearLines, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "FixedUpdate/DirectorFixedSampleTime", nullptr, &CoreScriptingClasses::playerLoopFixedUpdateDirectorFixedSampleTime, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "FixedUpdate/DirectorFixedUpdate", nullptr, &CoreScriptingClasses::playerLoopFixedUpdateDirectorFixedUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "FixedUpdate/DirectorFixedUpdatePostPhysics", nullptr, &CoreScriptingClasses::playerLoopFixedUpdateDirectorFixedUpdatePostPhysics, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "FixedUpdate/LegacyFixedAnimationUpdate", nullptr, &CoreScriptingClasses::playerLoopFixedUpdateLegacyFixedAnimationUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "FixedUpdate/NewInputFixedUpdate", nullptr, &CoreScriptingClasses::playerLoopFixedUpdateNewInputFixedUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "FixedUpdate/Physics2DFixedUpdate", nullptr, &CoreScriptingClasses::playerLoopFixedUpdatePhysics2DFixedUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "FixedUpdate/PhysicsFixedUpdate", nullptr, &CoreScriptingClasses::playerLoopFixedUpdatePhysicsFixedUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "FixedUpdate/ScriptRunBehaviourFixedUpdate", nullptr, &CoreScriptingClasses::playerLoopFixedUpdateScriptRunBehaviourFixedUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "FixedUpdate/ScriptRunDelayedFixedFrameRate", nullptr, &CoreScriptingClasses::playerLoopFixedUpdateScriptRunDelayedFixedFrameRate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "FixedUpdate/XRFixedUpdate", nullptr, &CoreScriptingClasses::playerLoopFixedUpdateXRFixedUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "Initialization", nullptr, &CoreScriptingClasses::playerLoopInitialization, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "Initialization/AsyncUploadTimeSlicedUpdate", nullptr, &CoreScriptingClasses::playerLoopInitializationAsyncUploadTimeSlicedUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "Initialization/PlayerUpdateTime", nullptr, &CoreScriptingClasses::playerLoopInitializationPlayerUpdateTime, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "Initialization/SynchronizeInputs", nullptr, &CoreScriptingClasses::playerLoopInitializationSynchronizeInputs, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "Initialization/SynchronizeState", nullptr, &CoreScriptingClasses::playerLoopInitializationSynchronizeState, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "Initialization/XREarlyUpdate", nullptr, &CoreScriptingClasses::playerLoopInitializationXREarlyUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/BatchModeUpdate", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateBatchModeUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/ClearImmediateRenderers", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateClearImmediateRenderers, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/DirectorLateUpdate", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateDirectorLateUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/DirectorRenderImage", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateDirectorRenderImage, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/EnlightenRuntimeUpdate", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateEnlightenRuntimeUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/ExecuteGameCenterCallbacks", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateExecuteGameCenterCallbacks, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/FinishFrameRendering", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateFinishFrameRendering, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/GUIClearEvents", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateGUIClearEvents, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/InputEndFrame", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateInputEndFrame, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/MemoryFrameMaintenance", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateMemoryFrameMaintenance, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/ParticlesLegacyUpdateAllParticleSystems", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateParticlesLegacyUpdateAllParticleSystems, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/ParticleSystemEndUpdateAll", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateParticleSystemEndUpdateAll, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/PhysicsSkinnedClothBeginUpdate", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdatePhysicsSkinnedClothBeginUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/PhysicsSkinnedClothFinishUpdate", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdatePhysicsSkinnedClothFinishUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/PlayerEmitCanvasGeometry", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdatePlayerEmitCanvasGeometry, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/PlayerSendFrameComplete", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdatePlayerSendFrameComplete, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/PlayerSendFramePostPresent", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdatePlayerSendFramePostPresent, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/PlayerSendFrameStarted", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdatePlayerSendFrameStarted, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/PlayerUpdateCanvases", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdatePlayerUpdateCanvases, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/PresentAfterDraw", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdatePresentAfterDraw, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/ProcessWebSendMessages", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateProcessWebSendMessages, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/ProfilerEndFrame", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateProfilerEndFrame, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/ProfilerSynchronizeStats", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateProfilerSynchronizeStats, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/ResetInputAxis", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateResetInputAxis, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/ScriptRunDelayedDynamicFrameRate", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateScriptRunDelayedDynamicFrameRate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/ShaderHandleErrors", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateShaderHandleErrors, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/SortingGroupsUpdate", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateSortingGroupsUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/ThreadedLoadingDebug", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateThreadedLoadingDebug, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/TriggerEndOfFrameCallbacks", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateTriggerEndOfFrameCallbacks, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateAllRenderers", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateUpdateAllRenderers, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateAllSkinnedMeshes", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateUpdateAllSkinnedMeshes, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateAudio", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateUpdateAudio, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateCanvasRectTransform", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateUpdateCanvasRectTransform, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateCaptureScreenshot", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateUpdateCaptureScreenshot, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateCustomRenderTextures", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateUpdateCustomRenderTextures, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateRectTransform", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateUpdateRectTransform, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateResolution", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateUpdateResolution, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateSubstance", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateUpdateSubstance, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateVideo", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateUpdateVideo, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/UpdateVideoTextures", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateUpdateVideoTextures, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PostLateUpdate/XRPostPresent", nullptr, &CoreScriptingClasses::playerLoopPostLateUpdateXRPostPresent, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PreLateUpdate", nullptr, &CoreScriptingClasses::playerLoopPreLateUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PreLateUpdate/AIUpdatePostScript", nullptr, &CoreScriptingClasses::playerLoopPreLateUpdateAIUpdatePostScript, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PreLateUpdate/ConstraintManagerUpdate", nullptr, &CoreScriptingClasses::playerLoopPreLateUpdateConstraintManagerUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PreLateUpdate/DirectorDeferredEvaluate", nullptr, &CoreScriptingClasses::playerLoopPreLateUpdateDirectorDeferredEvaluate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PreLateUpdate/DirectorUpdateAnimationBegin", nullptr, &CoreScriptingClasses::playerLoopPreLateUpdateDirectorUpdateAnimationBegin, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PreLateUpdate/DirectorUpdateAnimationEnd", nullptr, &CoreScriptingClasses::playerLoopPreLateUpdateDirectorUpdateAnimationEnd, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PreLateUpdate/EndGraphicsJobsLate", nullptr, &CoreScriptingClasses::playerLoopPreLateUpdateEndGraphicsJobsLate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PreLateUpdate/LegacyAnimationUpdate", nullptr, &CoreScriptingClasses::playerLoopPreLateUpdateLegacyAnimationUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PreLateUpdate/ParticleSystemBeginUpdateAll", nullptr, &CoreScriptingClasses::playerLoopPreLateUpdateParticleSystemBeginUpdateAll, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PreLateUpdate/ScriptRunBehaviourLateUpdate", nullptr, &CoreScriptingClasses::playerLoopPreLateUpdateScriptRunBehaviourLateUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PreLateUpdate/TolmekUpdate", nullptr, &CoreScriptingClasses::playerLoopPreLateUpdateTolmekUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PreLateUpdate/UpdateMasterServerInterface", nullptr, &CoreScriptingClasses::playerLoopPreLateUpdateUpdateMasterServerInterface, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PreLateUpdate/UpdateNetworkManager", nullptr, &CoreScriptingClasses::playerLoopPreLateUpdateUpdateNetworkManager, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PreUpdate", nullptr, &CoreScriptingClasses::playerLoopPreUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PreUpdate/AIUpdate", nullptr, &CoreScriptingClasses::playerLoopPreUpdateAIUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PreUpdate/CheckTexFieldInput", nullptr, &CoreScriptingClasses::playerLoopPreUpdateCheckTexFieldInput, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PreUpdate/IMGUISendQueuedEvents", nullptr, &CoreScriptingClasses::playerLoopPreUpdateIMGUISendQueuedEvents, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PreUpdate/NewInputUpdate", nullptr, &CoreScriptingClasses::playerLoopPreUpdateNewInputUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PreUpdate/Physics2DUpdate", nullptr, &CoreScriptingClasses::playerLoopPreUpdatePhysics2DUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PreUpdate/PhysicsUpdate", nullptr, &CoreScriptingClasses::playerLoopPreUpdatePhysicsUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PreUpdate/SendMouseEvents", nullptr, &CoreScriptingClasses::playerLoopPreUpdateSendMouseEvents, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PreUpdate/UpdateVideo", nullptr, &CoreScriptingClasses::playerLoopPreUpdateUpdateVideo, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "PreUpdate/WindUpdate", nullptr, &CoreScriptingClasses::playerLoopPreUpdateWindUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "Update", nullptr, &CoreScriptingClasses::playerLoopUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "Update/DirectorUpdate", nullptr, &CoreScriptingClasses::playerLoopUpdateDirectorUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "Update/ScriptRunBehaviourUpdate", nullptr, &CoreScriptingClasses::playerLoopUpdateScriptRunBehaviourUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "Update/ScriptRunDelayedDynamicFrameRate", nullptr, &CoreScriptingClasses::playerLoopUpdateScriptRunDelayedDynamicFrameRate, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.PlayerLoop", "Update/ScriptRunDelayedTasks", nullptr, &CoreScriptingClasses::playerLoopUpdateScriptRunDelayedTasks, nullptr},
    {kCoreOptionalClass, "KorvaEngine.Experimental.Rendering", "CameraProperties", nullptr, &CoreScriptingClasses::cameraProperties, nullptr},
    {kCoreOptionalClass, "KorvaEngine.Experimental.Rendering", "CoreCameraValues", nullptr, &CoreScriptingClasses::coreCameraValues, nullptr},
    {kCoreOptionalClass, "KorvaEngine.Experimental.Rendering", "CullResults", nullptr, &CoreScriptingClasses::cullResults, nullptr},
    {kCoreOptionalClass, "KorvaEngine.Experimental.Rendering", "DrawShadowsSettings", nullptr, &CoreScriptingClasses::drawShadowsSettings, nullptr},
    {kCoreRequiredMethod, "KorvaEngine.Experimental.Rendering", "RenderPipelineManager", "CleanupRenderPipeline", nullptr, &CoreScriptingClasses::renderPipelineManagerCleanupRenderPipeline},
    {kCoreRequiredMethod, "KorvaEngine.Experimental.Rendering", "RenderPipelineManager", "DoRenderLoop_Internal", nullptr, &CoreScriptingClasses::renderPipelineManagerDoRenderLoopInternal},
    {kCoreOptionalClass, "KorvaEngine.Experimental.Rendering", "ScriptableCullingParameters", nullptr, &CoreScriptingClasses::scriptableCullingParameters, nullptr},
    {kCoreOptionalClass, "KorvaEngine.Experimental.Rendering", "ShadowSplitData", nullptr, &CoreScriptingClasses::shadowSplitData, nullptr},
    {kCoreRequiredMethod, "KorvaEngine.Experimental.Rendering", "SupportedRenderingFeatures", "FallbackMixedLightingModeByRef", nullptr, &CoreScriptingClasses::supportedRenderingFeaturesFallbackMixedLightingModeByRef},
    {kCoreRequiredMethod, "KorvaEngine.Experimental.Rendering", "SupportedRenderingFeatures", "IsLightmapBakeTypeSupportedByRef", nullptr, &CoreScriptingClasses::supportedRenderingFeaturesIsLightmapBakeTypeSupportedByRef},
    {kCoreRequiredMethod, "KorvaEngine.Experimental.Rendering", "SupportedRenderingFeatures", "IsLightmapsModeSupportedByRef", nullptr, &CoreScriptingClasses::supportedRenderingFeaturesIsLightmapsModeSupportedByRef},
    {kCoreRequiredMethod, "KorvaEngine.Experimental.Rendering", "SupportedRenderingFeatures", "IsMixedLightingModeSupportedByRef", nullptr, &CoreScriptingClasses::supportedRenderingFeaturesIsMixedLightingModeSupportedByRef},
    {kCoreOptionalClass, "KorvaEngine.Experimental.Rendering", "VisibleLight", nullptr, &CoreScriptingClasses::visibleLight, nullptr},
    {kCoreOptionalClass, "KorvaEngine.Experimental.Rendering", "VisibleReflectionProbe", nullptr, &CoreScriptingClasses::visibleReflectionProbe, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Experimental.U2D", "SpriteBone", nullptr, &CoreScriptingClasses::spriteBone, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "ExcludeFromObjectFactoryAttribute", nullptr, &CoreScriptingClasses::excludeFromObjectFactoryAttribute, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "ExcludeFromPresetAttribute", nullptr, &CoreScriptingClasses::excludeFromPresetAttribute, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "ExposedReference`1", nullptr, &CoreScriptingClasses::exposedReference, nullptr},
    {kCoreRequiredClass, "KorvaEngine", "FailedToLoadScriptObject", nullptr, &CoreScriptingClasses::failedToLoadScriptObject, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "GameObject", nullptr, &CoreScriptingClasses::gameObject, nullptr},
    {kCoreRequiredClass, "KorvaEngine", "Gradient", nullptr, &CoreScriptingClasses::gradient, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "GradientAlphaKey", nullptr, &CoreScriptingClasses::gradientAlphaKey, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "GradientColorKey", nullptr, &CoreScriptingClasses::gradientColorKey, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "Hash128", nullptr, &CoreScriptingClasses::hash128, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "HelpURLAttribute", nullptr, &CoreScriptingClasses::helpURLAttribute, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "HideInInspector", nullptr, &CoreScriptingClasses::hideInInspector, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "ImageEffectAfterScale", nullptr, &CoreScriptingClasses::imageEffectAfterScale, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "ImageEffectOpaque", nullptr, &CoreScriptingClasses::imageEffectOpaque, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "ImageEffectTransformsToLDR", nullptr, &CoreScriptingClasses::imageEffectTransformsToLDR, nullptr},
    {kCoreRequiredClass, "KorvaEngine.iOS", "LocalNotification", nullptr, &CoreScriptingClasses::localNotification, nullptr},
    {kCoreOptionalClass, "KorvaEngine.iOS", "OnDemandResourcesRequest", nullptr, &CoreScriptingClasses::onDemandResourcesRequest, nullptr},
    {kCoreRequiredClass, "KorvaEngine.iOS", "RemoteNotification", nullptr, &CoreScriptingClasses::remoteNotification, nullptr},
    {kCoreRequiredClass, "KorvaEngine", "ISerializationCallbackReceiver", nullptr, &CoreScriptingClasses::iSerializationCallbackReceiver, nullptr},
    {kCoreRequiredMethod, "KorvaEngine", "ISerializationCallbackReceiver", "OnAfterDeserialize", nullptr, &CoreScriptingClasses::iSerializationCallbackReceiverOnAfterDeserialize},
    {kCoreRequiredMethod, "KorvaEngine", "ISerializationCallbackReceiver", "OnBeforeSerialize", nullptr, &CoreScriptingClasses::iSerializationCallbackReceiverOnBeforeSerialize},
    {kCoreRequiredClass, "KorvaEngine", "Keyframe", nullptr, &CoreScriptingClasses::keyframe, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "LayerMask", nullptr, &CoreScriptingClasses::layerMask, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "LightmapData", nullptr, &CoreScriptingClasses::lightmapData, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "LOD", nullptr, &CoreScriptingClasses::lod, nullptr},
    {kCoreRequiredMethod, "KorvaEngine", "LowerResBlitTexture", "LowerResBlitTextureDontStripMe", nullptr, &CoreScriptingClasses::lowerResBlitTextureLowerResBlitTextureDontStripMe},
    {kCoreRequiredMethod, "KorvaEngine", "ManagedStreamHelpers", "ManagedStreamLength", nullptr, &CoreScriptingClasses::managedStreamHelpersManagedStreamLength},
    {kCoreRequiredMethod, "KorvaEngine", "ManagedStreamHelpers", "ManagedStreamRead", nullptr, &CoreScriptingClasses::managedStreamHelpersManagedStreamRead},
    {kCoreRequiredMethod, "KorvaEngine", "ManagedStreamHelpers", "ManagedStreamSeek", nullptr, &CoreScriptingClasses::managedStreamHelpersManagedStreamSeek},
    {kCoreOptionalClass, "KorvaEngine", "Matrix4x4", nullptr, &CoreScriptingClasses::matrix4x4, nullptr},
    {kCoreRequiredClass, "KorvaEngine", "Mesh", nullptr, &CoreScriptingClasses::mesh, nullptr},
    {kCoreRequiredMethod, "KorvaEngine", "MeshFilter", "DontStripMeshFilter", nullptr, &CoreScriptingClasses::meshFilterDontStripMeshFilter},
    {kCoreRequiredMethod, "KorvaEngine", "MeshRenderer", "DontStripMeshRenderer", nullptr, &CoreScriptingClasses::meshRendererDontStripMeshRenderer},
    {kCoreRequiredClass, "KorvaEngine", "ScriptBehaviour", nullptr, &CoreScriptingClasses::scriptBehaviour, nullptr},
    {kCoreRequiredMethod, "KorvaEngine.Networking.PlayerConnection", "PlayerConnection", "ConnectedCallbackInternal", nullptr, &CoreScriptingClasses::playerConnectionConnectedCallbackInternal},
    {kCoreRequiredMethod, "KorvaEngine.Networking.PlayerConnection", "PlayerConnection", "DisconnectedCallback", nullptr, &CoreScriptingClasses::playerConnectionDisconnectedCallback},
    {kCoreRequiredMethod, "KorvaEngine.Networking.PlayerConnection", "PlayerConnection", "MessageCallbackInternal", nullptr, &CoreScriptingClasses::playerConnectionMessageCallbackInternal},
    {kCoreRequiredClass, "KorvaEngine", "Object", nullptr, &CoreScriptingClasses::object, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "Plane", nullptr, &CoreScriptingClasses::plane, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Playables", "Playable", nullptr, &CoreScriptingClasses::playable, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Playables", "PlayableAsset", nullptr, &CoreScriptingClasses::playableAsset, nullptr},
    {kCoreRequiredMethod, "KorvaEngine.Playables", "PlayableAsset", "Internal_CreatePlayable", nullptr, &CoreScriptingClasses::playableAssetInternalCreatePlayable},
    {kCoreRequiredMethod, "KorvaEngine.Playables", "PlayableAsset", "Internal_GetPlayableAssetDuration", nullptr, &CoreScriptingClasses::playableAssetInternalGetPlayableAssetDuration},
    {kCoreRequiredClass, "KorvaEngine.Playables", "PlayableBehaviour", nullptr, &CoreScriptingClasses::playableBehaviour, nullptr},
    {kCoreOptionalClass, "KorvaEngine.Playables", "PlayableGraph", nullptr, &CoreScriptingClasses::playableGraph, nullptr},
    {kCoreOptionalClass, "KorvaEngine.Playables", "PlayableHandle", nullptr, &CoreScriptingClasses::playableHandle, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Playables", "PlayableOutput", nullptr, &CoreScriptingClasses::playableOutput, nullptr},
    {kCoreOptionalClass, "KorvaEngine.Playables", "PlayableOutputHandle", nullptr, &CoreScriptingClasses::playableOutputHandle, nullptr},
    {kCoreRequiredClass, "KorvaEngine.Playables", "ScriptPlayableOutput", nullptr, &CoreScriptingClasses::scriptPlayableOutput, nullptr},
    {kCoreRequiredClass, "KorvaEngine", "PreferBinarySerialization", nullptr, &CoreScriptingClasses::preferBinarySerialization, nullptr},
    {kCoreRequiredMethod, "KorvaEngine", "PreloadData", "PreloadDataDontStripMe", nullptr, &CoreScriptingClasses::preloadDataPreloadDataDontStripMe},
    {kCoreOptionalClass, "KorvaEngine.Profiling", "CustomSampler", nullptr, &CoreScriptingClasses::customSampler, nullptr},
    {kCoreOptionalClass, "KorvaEngine.Profiling", "Profiler", nullptr, &CoreScriptingClasses::profiler, nullptr},
    {kCoreOptionalClass, "KorvaEngine.Profiling", "Recorder", nullptr, &CoreScriptingClasses::recorder, nullptr},
    {kCoreOptionalClass, "KorvaEngine.Profiling", "Sampler", nullptr, &CoreScriptingClasses::sampler, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "PropertyName", nullptr, &CoreScriptingClasses::propertyName, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "Quaternion", nullptr, &CoreScriptingClasses::quaternion, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "Rect", nullptr, &CoreScriptingClasses::rect, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "RectInt", nullptr, &CoreScriptingClasses::rectInt, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "RectOffset", nullptr, &CoreScriptingClasses::rectOffset, nullptr},
    {kCoreRequiredMethod, "KorvaEngine", "RectTransform", "SendReapplyDrivenProperties", nullptr, &CoreScriptingClasses::rectTransformSendReapplyDrivenProperties},
    {kCoreRequiredMethod, "KorvaEngine", "ReflectionProbe", "CallReflectionProbeEvent", nullptr, &CoreScriptingClasses::reflectionProbeCallReflectionProbeEvent},
    {kCoreRequiredMethod, "KorvaEngine", "ReflectionProbe", "CallSetDefaultReflection", nullptr, &CoreScriptingClasses::reflectionProbeCallSetDefaultReflection},
    {kCoreOptionalClass, "KorvaEngine", "Renderer", nullptr, &CoreScriptingClasses::renderer, nullptr},
    {kCoreOptionalClass, "KorvaEngine.Rendering", "AsyncGPUReadbackRequest", nullptr, &CoreScriptingClasses::asyncGPUReadbackRequest, nullptr},
    {kCoreOptionalClass, "KorvaEngine.Rendering", "CommandBuffer", nullptr, &CoreScriptingClasses::commandBuffer, nullptr},
    {kCoreOptionalClass, "KorvaEngine.Rendering", "GPUFence", nullptr, &CoreScriptingClasses::gpuFence, nullptr},
    {kCoreOptionalClass, "KorvaEngine.Rendering", "GraphicsDeviceType", nullptr, &CoreScriptingClasses::graphicsDeviceType, nullptr},
    {kCoreOptionalClass, "KorvaEngine.Rendering", "PlatformKeywordSet", nullptr, &CoreScriptingClasses::platformKeywordSet, nullptr},
    {kCoreOptionalClass, "KorvaEngine.Rendering", "ReflectionProbeBlendInfo", nullptr, &CoreScriptingClasses::reflectionProbeBlendInfo, nullptr},
    {kCoreOptionalClass, "KorvaEngine.Rendering", "ShaderKeyword", nullptr, &CoreScriptingClasses::shaderKeyword, nullptr},
    {kCoreOptionalClass, "KorvaEngine.Rendering", "ShaderKeywordSet", nullptr, &CoreScriptingClasses::shaderKeywordSet, nullptr},
    {kCoreOptionalClass, "KorvaEngine.Rendering", "SphericalHarmonicsL2", nullptr, &CoreScriptingClasses::sphericalHarmonicsL2, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "RenderTexture", nullptr, &CoreScriptingClasses::renderTexture, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "Resolution", nullptr, &CoreScriptingClasses::resolution, nullptr},
    {kCoreRequiredClass, "KorvaEngine", "ResourceRequest", nullptr, &CoreScriptingClasses::resourceRequest, nullptr},
    {kCoreRequiredClass, "KorvaEngine.SceneManagement", "SceneManager", nullptr, &CoreScriptingClasses::sceneManager, nullptr},
    {kCoreRequiredMethod, "KorvaEngine.SceneManagement", "SceneManager", "Internal_ActiveSceneChanged", nullptr, &CoreScriptingClasses::sceneManagerInternalActiveSceneChanged},
    {kCoreRequiredMethod, "KorvaEngine.SceneManagement", "SceneManager", "Internal_SceneLoaded", nullptr, &CoreScriptingClasses::sceneManagerInternalSceneLoaded},
    {kCoreRequiredMethod, "KorvaEngine.SceneManagement", "SceneManager", "Internal_SceneUnloaded", nullptr, &CoreScriptingClasses::sceneManagerInternalSceneUnloaded},
    {kCoreRequiredClass, "KorvaEngine", "ScriptableObject", nullptr, &CoreScriptingClasses::scriptableObject, nullptr},
    {kCoreRequiredMethod, "KorvaEngine", "SendMouseEvents", "DoSendMouseEvents", nullptr, &CoreScriptingClasses::sendMouseEventsDoSendMouseEvents},
    {kCoreRequiredMethod, "KorvaEngine", "SendMouseEvents", "SetMouseMoved", nullptr, &CoreScriptingClasses::sendMouseEventsSetMouseMoved},
    {kCoreRequiredClass, "KorvaEngine.Serialization", "FormerlySerializedAsAttribute", nullptr, &CoreScriptingClasses::formerlySerializedAsAttribute, nullptr},
    {kCoreRequiredClass, "KorvaEngine", "SerializeField", nullptr, &CoreScriptingClasses::serializeField, nullptr},
    {kCoreRequiredClass, "KorvaEngine", "SerializePrivateVariables", nullptr, &CoreScriptingClasses::serializePrivateVariables, nullptr},
    {kCoreRequiredClass, "KorvaEngine", "SetupCoroutine", nullptr, &CoreScriptingClasses::setupCoroutine, nullptr},
    {kCoreRequiredMethod, "KorvaEngine", "SetupCoroutine", "InvokeMember", nullptr, &CoreScriptingClasses::setupCoroutineInvokeMember},
    {kCoreRequiredMethod, "KorvaEngine", "SetupCoroutine", "InvokeMoveNext", nullptr, &CoreScriptingClasses::setupCoroutineInvokeMoveNext},
    {kCoreRequiredMethod, "KorvaEngine", "StackTraceUtility", "ExtractStackTrace", nullptr, &CoreScriptingClasses::stackTraceUtilityExtractStackTrace},
    {kCoreRequiredMethod, "KorvaEngine", "StackTraceUtility", "PostprocessStacktrace", nullptr, &CoreScriptingClasses::stackTraceUtilityPostprocessStacktrace},
    {kCoreRequiredMethod, "KorvaEngine", "StackTraceUtility", "ExtractStringFromExceptionInternal", nullptr, &CoreScriptingClasses::stackTraceUtilityExtractStringFromExceptionInternal},
    {kCoreRequiredMethod, "KorvaEngine", "StackTraceUtility", "SetProjectFolder", nullptr, &CoreScriptingClasses::stackTraceUtilitySetProjectFolder},
    {kCoreOptionalClass, "KorvaEngine", "Texture", nullptr, &CoreScriptingClasses::texture, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "Texture2D", nullptr, &CoreScriptingClasses::texture2D, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "TrackedReference", nullptr, &CoreScriptingClasses::trackedReference, nullptr},
    {kCoreRequiredClass, "KorvaEngine", "Transform", nullptr, &CoreScriptingClasses::transform, nullptr},
    {kCoreRequiredMethod, "KorvaEngine.U2D", "SpriteAtlasManager", "RequestAtlas", nullptr, &CoreScriptingClasses::spriteAtlasManagerRequestAtlas},
    {kCoreRequiredMethod, "KorvaEngine.U2D", "SpriteAtlasManager", "PostRegisteredAtlas", nullptr, &CoreScriptingClasses::spriteAtlasManagerPostRegisteredAtlas},
    {kCoreRequiredMethod, "KorvaEngine", "UnhandledExceptionHandler", "RegisterUECatcher", nullptr, &CoreScriptingClasses::unhandledExceptionHandlerRegisterUECatcher},
    {kCoreRequiredClass, "KorvaEngine", "KorvaException", nullptr, &CoreScriptingClasses::korvaException, nullptr},
    {kCoreRequiredMethod, "KorvaEngine", "KorvaSynchronizationContext", "ExecuteTasks", nullptr, &CoreScriptingClasses::korvaSynchronizationContextExecuteTasks},
    {kCoreRequiredMethod, "KorvaEngine", "KorvaSynchronizationContext", "InitializeSynchronizationContext", nullptr, &CoreScriptingClasses::korvaSynchronizationContextInitializeSynchronizationContext},
    {kCoreOptionalClass, "KorvaEngine", "Vector2", nullptr, &CoreScriptingClasses::vector2, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "Vector2Int", nullptr, &CoreScriptingClasses::vector2Int, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "Vector3", nullptr, &CoreScriptingClasses::vector3, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "Vector3Int", nullptr, &CoreScriptingClasses::vector3Int, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "Vector4", nullptr, &CoreScriptingClasses::vector4, nullptr},
    {kCoreRequiredClass, "KorvaEngine", "WaitForEndOfFrame", nullptr, &CoreScriptingClasses::waitForEndOfFrame, nullptr},
    {kCoreRequiredClass, "KorvaEngine", "WaitForFixedUpdate", nullptr, &CoreScriptingClasses::waitForFixedUpdate, nullptr},
    {kCoreRequiredClass, "KorvaEngine", "WaitForSeconds", nullptr, &CoreScriptingClasses::waitForSeconds, nullptr},
    {kCoreOptionalClass, "KorvaEngine", "YieldInstruction", nullptr, &CoreScriptingClasses::yieldInstruction, nullptr},
};
// Ties the table to the count that outside readers of GetCoreScriptingSlots rely on, as that
// function returns no length. Adding or removing a row without changing the count stops the build.
// Only the number of rows is checked: a row whose name and field do not belong together, or two
// rows that fill the same field, still compile, so a new row has to be compared with its field by
// eye.
static_assert(std::size(kCoreSlots) == kCoreScriptingClassSlotCount);

// Published while built; null otherwise.
CoreScriptingClasses* s_CoreClasses = nullptr;

// Resolves one row and stores the result in the field the row points at. For the AnimationCurve
// row it asks for "KorvaEngine" and "AnimationCurve" in the core module and writes the answer to
// record.animationCurve. Nothing is returned and no outcome is tested here, so a failed lookup
// shows only as a null field, and code that reads the record has to test a field before using it.
// Rows do not depend on one another, so a missing class does not stop the rows after it.
void FillSlot(CoreScriptingClasses& record, const CoreScriptingSlot& slot)
{
    // There is no default case. A kind outside the four listed here would leave its field at the
    // zero the build wrote, so a new kind needs its own case as well as its rows.
    switch (slot.kind)
    {
    // The kind selects a lookup function, not a different way of storing. Required classes are
    // those such as Object, Component and Transform; the test world's small core module lacks many
    // of them, and their fields then simply stay null.
    case kCoreRequiredClass:
        // The dot binds tighter than the member-pointer operator, so this reads as
        // record.*(slot.classSlot): the row supplies the member pointer and the record supplies
        // the object. The right side uses the class name exactly as the row spells it, including
        // the slash of a nested name, so the lookup has to understand that form.
        record.*slot.classSlot = RequiredScriptingClass(kCoreModuleAssemblyName, slot.nameSpace, slot.className);
        break;
    // Optional rows cover value types such as Vector3 and Color as well as classes such as Camera.
    // Changing a row between required and optional moves it to the other lookup function but keeps
    // its field, so code that reads the field is not affected by the change.
    case kCoreOptionalClass:
        record.*slot.classSlot = OptionalScriptingClass(kCoreModuleAssemblyName, slot.nameSpace, slot.className);
        break;
    // Here classSlot is null and must not be touched; the result goes through methodSlot. A method
    // row does not fill its class's field, even though the lookup needs that class. Application,
    // for instance, has several method rows and no class row, so the record holds its methods but
    // no pointer to the class itself.
    case kCoreRequiredMethod:
        // The method is chosen by namespace, class and name alone. No parameter types or count are
        // passed, so a row cannot say which overload it means, and a changed managed signature
        // goes unnoticed here. Whoever invokes the stored method has to pass the arguments it
        // really takes.
        record.*slot.methodSlot =
            RequiredScriptingMethod(kCoreModuleAssemblyName, slot.nameSpace, slot.className, slot.methodName);
        break;
    // Used by rows such as DiagnosticSwitch's AppendDiagnosticSwitchToList and Lightmapping's
    // RequestLights. A class and its method may differ in kind in this table: Camera is an
    // optional class while its FireOnPreCull is a required method. The kind therefore has to be
    // read per row and not per class.
    case kCoreOptionalMethod:
        record.*slot.methodSlot =
            OptionalScriptingMethod(kCoreModuleAssemblyName, slot.nameSpace, slot.className, slot.methodName);
        break;
    }
}
} // namespace

// Gives other code read access to the same rows the build uses, so names and fields need not be
// listed twice. The pointer leads to the first row, and the reader must stop after
// kCoreScriptingClassSlotCount rows, since there is no end marker. The table has static storage,
// so the pointer stays valid whether or not a record is currently built.
const CoreScriptingSlot* GetCoreScriptingSlots()
{
    return kCoreSlots;
}

// Returns the record and builds it first if there is none. The reference points into a heap block
// that a rebuild or a destroy frees, so callers should ask again after the class tables have been
// renewed and not keep it. Nothing here takes a lock, so a first call, a rebuild and a destroy
// must not overlap with other uses. Code that only wants to look, without causing a build, has
// GetCoreScriptingClassesPtr instead.
CoreScriptingClasses& GetCoreScriptingClasses()
{
    // The pointer doubles as the "is built" flag. After DestroyCoreScriptingClasses it is null
    // again, so the next call comes through here and starts over with a fresh record.
    if (s_CoreClasses == nullptr)
    {
        // Runs the full table of lookups in one go, so the first caller pays for all of them and
        // later calls cost one null test. The core module has to be loaded by then: a call that
        // comes too early finds nothing, and the null fields remain until the record is built
        // again.
        BuildCoreScriptingClasses();
        // Hands over both functions, so the record can later be rebuilt or dropped without passing
        // through this getter. Registration belongs to this lazy path only. A direct call of
        // BuildCoreScriptingClasses sets the pointer without registering anything, and this branch
        // is then skipped for as long as that record exists.
        RegisterScriptingClassTable(&BuildCoreScriptingClasses, &DestroyCoreScriptingClasses);
    }
    // The pointer is set on both paths: it was non-null on entry, or the build above has just
    // stored it. A record being present says nothing about single fields, which can still be null.
    return *s_CoreClasses;
}

// The passive counterpart of GetCoreScriptingClasses: it neither builds nor registers, and returns
// null when no record exists. That suits code which may run before set-up or after teardown, where
// a build would be unwanted. During a build it already returns the new record, with the fields of
// later rows still null.
CoreScriptingClasses* GetCoreScriptingClassesPtr()
{
    return s_CoreClasses;
}

// Throws away an existing record and makes a new one from the table, so classes of a reloaded core
// module replace the old pointers. The order is destroy, allocate, clear, publish, fill, and then
// install the step lookup. The new block may lie at another address, which makes pointers and
// references to the old record invalid. Calling it twice in a row is allowed; the second call
// repeats the lookups.
void BuildCoreScriptingClasses()
{
    // On a first build this returns at once because the pointer is null. On a rebuild it frees the
    // old block, which would otherwise be lost when the pointer is overwritten below. It also
    // takes out the step lookup, so that is not in place while the new fields are being filled.
    DestroyCoreScriptingClasses();
    // Raw memory from the script manager's memory label, aligned to 16 bytes.
    // DestroyCoreScriptingClasses gives it back with KORVA_FREE under the same label, so the two
    // have to be changed together.
    void* memory = KORVA_MALLOC_ALIGNED(kMemScriptManager, sizeof(CoreScriptingClasses), 16);
    // No constructor runs on this block, so clearing it is what gives the fields their null start
    // value. The record must therefore remain a plain structure of pointers. A member with its own
    // constructor or destructor, such as a string or a vector, would be neither set up nor
    // released properly.
    std::memset(memory, 0, sizeof(CoreScriptingClasses));
    // Published before it is filled. If a lookup below led back to GetCoreScriptingClasses, that
    // call would find a non-null pointer and return the partly filled record instead of starting a
    // second build inside the first.
    s_CoreClasses = static_cast<CoreScriptingClasses*>(memory);
    // Fills the fields in table order, one lookup per row. Rows not reached yet read as null
    // because of the clearing above. No row uses the result of another, so the order of the table
    // affects only the order of the lookups and not what ends up in the record.
    for (const CoreScriptingSlot& slot : kCoreSlots)
        FillSlot(*s_CoreClasses, slot);
    // Installed last, so a player loop that asks for a step class through this hook reads fields
    // that have already been looked up. Installing it before the loop could yield null for a class
    // whose row had not been reached.
    SetPlayerLoopStepClassLookup(&FindCorePlayerLoopClass);
}

// Takes the record out of use and frees it. The managed classes and methods it points at are not
// released, as the record only refers to them. References obtained earlier from
// GetCoreScriptingClasses are invalid afterwards, while a new call of that function builds a new
// record.
void DestroyCoreScriptingClasses()
{
    // Makes a repeated call harmless and lets BuildCoreScriptingClasses call this without asking
    // whether a record exists. The step lookup is left alone in that case, since it is set only at
    // the end of a build and removed along with the record.
    if (s_CoreClasses == nullptr)
        return;
    // The hook goes before the memory does. If it stayed installed, a step query after teardown
    // would reach FindCorePlayerLoopClass, whose call of GetCoreScriptingClasses would see a null
    // pointer and quietly build the record again.
    SetPlayerLoopStepClassLookup(nullptr);
    // Frees the block as raw memory without a destructor call, which matches how it was allocated
    // and cleared. This holds only as long as the fields are plain pointers that own nothing.
    KORVA_FREE(kMemScriptManager, s_CoreClasses);
    // Null marks the record as absent for the functions that test it. With the old address left
    // here, GetCoreScriptingClasses would return freed memory, and a second destroy would free the
    // same block again.
    s_CoreClasses = nullptr;
}

// Maps a name such as "EarlyUpdate/ClearLines" to its managed class. The phase is part of the key
// because step names repeat: "FixedUpdate/ClearLines" is another row with another field, and plain
// "ClearLines" matches nothing. A phase alone, such as "EarlyUpdate", is a valid name too.
// Matching is exact and case-sensitive, and the argument must not be null because it goes straight
// to strcmp. A null result can mean that no row has this name, or that the row exists but its
// class was not found.
ScriptingClassPtr FindCorePlayerLoopClass(const char* phaseAndStepName)
{
    // Walks the table from the start and stops at the first match. The namespace is tested as
    // well, so an equal class name elsewhere cannot match. The field is read through classSlot
    // without looking at the kind, which works because the rows in this namespace are class rows;
    // a method row added there would have a null classSlot. The record is requested only after a
    // match, so an unknown name does not cause a build, while a known name can.
    for (const CoreScriptingSlot& slot : kCoreSlots)
        if (std::strcmp(slot.nameSpace, kPlayerLoopNamespace) == 0 && std::strcmp(slot.className, phaseAndStepName) == 0)
            return GetCoreScriptingClasses().*slot.classSlot;
    // Reached when no row fits, for example for a step name without its phase or for a step that
    // has no row. A new player loop step therefore needs a row and a field of its own before this
    // function can find its class.
    return nullptr;
}
