// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The slots through which modules put their per-frame work into the player loop: one plain function per step
// of the default loop, in loop order, plus the hooks that the player's own steps call.
#pragma once

/// The work of one player-loop step; main thread.
using PlayerLoopStepFunction = void (*)();
/// A hook that runs once per display.
using PlayerLoopDisplayHook = void (*)(int displayIndex);

// The steps of the default loop in loop order: the position of a step's slot in stepFunctions and of its
// managed type in the step-type array. Names are phase and step name joined.
enum PlayerLoopStep : int
{
    // Initialization
    kInitializationPlayerUpdateTime,
    kInitializationAsyncUploadTimeSlicedUpdate,
    kInitializationSynchronizeInputs,
    kInitializationSynchronizeState,
    kInitializationXREarlyUpdate,
    // EarlyUpdate
    kEarlyUpdatePollPlayerConnection,
    kEarlyUpdateProfilerStartFrame,
    kEarlyUpdateGpuTimestamp,
    kEarlyUpdateKorvaConnectClientUpdate,
    kEarlyUpdateCloudWebServicesUpdate,
    kEarlyUpdateKorvaWebRequestUpdate,
    kEarlyUpdateExecuteMainThreadJobs,
    kEarlyUpdateProcessMouseInWindow,
    kEarlyUpdateClearIntermediateRenderers,
    kEarlyUpdateClearLines,
    kEarlyUpdatePresentBeforeUpdate,
    kEarlyUpdateResetFrameStatsAfterPresent,
    kEarlyUpdateUpdateAllKorvaWebStreams,
    kEarlyUpdateUpdateAsyncReadbackManager,
    kEarlyUpdateUpdateStreamingManager,
    kEarlyUpdateUpdateTextureStreamingManager,
    kEarlyUpdateUpdatePreloading,
    kEarlyUpdateRendererNotifyInvisible,
    kEarlyUpdatePlayerCleanupCachedData,
    kEarlyUpdateUpdateMainGameViewRect,
    kEarlyUpdateUpdateCanvasRectTransform,
    kEarlyUpdateXRUpdate,
    kEarlyUpdateUpdateInputManager,
    kEarlyUpdateProcessRemoteInput,
    kEarlyUpdateTangoUpdate,
    kEarlyUpdateScriptRunDelayedStartupFrame,
    kEarlyUpdateUpdateKinect,
    kEarlyUpdateDeliverIosPlatformEvents,
    kEarlyUpdateDispatchEventQueueEvents,
    kEarlyUpdateDirectorSampleTime,
    kEarlyUpdatePhysicsResetInterpolatedTransformPosition,
    kEarlyUpdateSpriteAtlasManagerUpdate,
    kEarlyUpdatePerformanceAnalyticsUpdate,
    // FixedUpdate
    kFixedUpdateClearLines,
    kFixedUpdateNewInputFixedUpdate,
    kFixedUpdateDirectorFixedSampleTime,
    kFixedUpdateAudioFixedUpdate,
    kFixedUpdateScriptRunBehaviourFixedUpdate,
    kFixedUpdateDirectorFixedUpdate,
    kFixedUpdateLegacyFixedAnimationUpdate,
    kFixedUpdateXRFixedUpdate,
    kFixedUpdatePhysicsFixedUpdate,
    kFixedUpdatePhysics2DFixedUpdate,
    kFixedUpdateDirectorFixedUpdatePostPhysics,
    kFixedUpdateScriptRunDelayedFixedFrameRate,
    // PreUpdate
    kPreUpdatePhysicsUpdate,
    kPreUpdatePhysics2DUpdate,
    kPreUpdateCheckTexFieldInput,
    kPreUpdateIMGUISendQueuedEvents,
    kPreUpdateNewInputUpdate,
    kPreUpdateSendMouseEvents,
    kPreUpdateAIUpdate,
    kPreUpdateWindUpdate,
    kPreUpdateUpdateVideo,
    // Update
    kUpdateScriptRunBehaviourUpdate,
    kUpdateScriptRunDelayedDynamicFrameRate,
    kUpdateScriptRunDelayedTasks,
    kUpdateDirectorUpdate,
    // PreLateUpdate
    kPreLateUpdateAIUpdatePostScript,
    kPreLateUpdateDirectorUpdateAnimationBegin,
    kPreLateUpdateLegacyAnimationUpdate,
    kPreLateUpdateDirectorUpdateAnimationEnd,
    kPreLateUpdateDirectorDeferredEvaluate,
    kPreLateUpdateTolmekUpdate,
    kPreLateUpdateEndGraphicsJobsLate,
    kPreLateUpdateParticleSystemBeginUpdateAll,
    kPreLateUpdateScriptRunBehaviourLateUpdate,
    kPreLateUpdateConstraintManagerUpdate,
    // PostLateUpdate
    kPostLateUpdatePlayerSendFrameStarted,
    kPostLateUpdateDirectorLateUpdate,
    kPostLateUpdateScriptRunDelayedDynamicFrameRate,
    kPostLateUpdatePhysicsSkinnedClothBeginUpdate,
    kPostLateUpdateUpdateRectTransform,
    kPostLateUpdateUpdateCanvasRectTransform,
    kPostLateUpdatePlayerUpdateCanvases,
    kPostLateUpdateUpdateAudio,
    kPostLateUpdateParticlesLegacyUpdateAllParticleSystems,
    kPostLateUpdateParticleSystemEndUpdateAll,
    kPostLateUpdateUpdateCustomRenderTextures,
    kPostLateUpdateUpdateAllRenderers,
    kPostLateUpdateEnlightenRuntimeUpdate,
    kPostLateUpdateUpdateAllSkinnedMeshes,
    kPostLateUpdateProcessWebSendMessages,
    kPostLateUpdateSortingGroupsUpdate,
    kPostLateUpdateUpdateVideoTextures,
    kPostLateUpdateUpdateVideo,
    kPostLateUpdateDirectorRenderImage,
    kPostLateUpdatePlayerEmitCanvasGeometry,
    kPostLateUpdatePhysicsSkinnedClothFinishUpdate,
    kPostLateUpdateFinishFrameRendering,
    kPostLateUpdateBatchModeUpdate,
    kPostLateUpdatePlayerSendFrameComplete,
    kPostLateUpdateUpdateCaptureScreenshot,
    kPostLateUpdatePresentAfterDraw,
    kPostLateUpdateClearImmediateRenderers,
    kPostLateUpdatePlayerSendFramePostPresent,
    kPostLateUpdateUpdateResolution,
    kPostLateUpdateInputEndFrame,
    kPostLateUpdateTriggerEndOfFrameCallbacks,
    kPostLateUpdateGUIClearEvents,
    kPostLateUpdateShaderHandleErrors,
    kPostLateUpdateResetInputAxis,
    kPostLateUpdateThreadedLoadingDebug,
    kPostLateUpdateProfilerSynchronizeStats,
    kPostLateUpdateMemoryFrameMaintenance,
    kPostLateUpdateExecuteGameCenterCallbacks,
    kPostLateUpdateProfilerEndFrame,
    kPlayerLoopStepCount
};

// One process-wide record, zero at program load. Modules fill their slots during start-up, before the first
// loop pass, and may clear them when they shut down; an empty slot or hook is skipped. Main thread only.
struct PlayerLoopCallbacks
{
    PlayerLoopStepFunction stepFunctions[kPlayerLoopStepCount];

    // Hooks, in this order; each caller checks for null.
    PlayerLoopStepFunction canvasBeforeRendering;      // 1: canvases, before rendering (first)
    PlayerLoopStepFunction canvasAfterBeforeRendering; // 2: canvases, after hook 1
    PlayerLoopStepFunction emitCanvasGeometrySecond;   // 3: canvas geometry, called after hook 4
    PlayerLoopStepFunction emitCanvasGeometryFirst;    // 4: canvas geometry, called first
    PlayerLoopDisplayHook afterDisplayCameras;         // 5: after the cameras of one display
    PlayerLoopDisplayHook displayOverlay;              // 6: the overlay of one display
    PlayerLoopStepFunction frameStartedFirst;          // 7: frame started, called first
    PlayerLoopStepFunction frameComplete;              // 8: frame complete
    PlayerLoopStepFunction afterPresent;               // 9: after the frame was presented
    PlayerLoopStepFunction frameStartedThird;          // 10: frame started, called third
    PlayerLoopStepFunction beforeRender;               // 11: before rendering, called last at frame start
    PlayerLoopStepFunction frameStartedSecond;         // 12: frame started, called second
    PlayerLoopStepFunction cachedDataCleanup;          // 13: release of cached data, early in the frame

    /// The process-wide record; main thread.
    static PlayerLoopCallbacks& Get();
};
