// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Modules/DefaultPlayerLoopStepTypes.h"

#include <iterator>

namespace
{
// Lookup names in loop order. Four step names occur in two phases and are distinct types there, since the
// phase is part of the name: ClearLines, UpdateCanvasRectTransform, ScriptRunDelayedDynamicFrameRate, UpdateVideo.
const char* const kStepNames[] = {
    // Initialization: 0..4
    "Initialization/PlayerUpdateTime",
    "Initialization/AsyncUploadTimeSlicedUpdate",
    "Initialization/SynchronizeInputs",
    "Initialization/SynchronizeState",
    "Initialization/XREarlyUpdate",
    // EarlyUpdate: 5..37
    "EarlyUpdate/PollPlayerConnection",
    "EarlyUpdate/ProfilerStartFrame",
    "EarlyUpdate/GpuTimestamp",
    "EarlyUpdate/KorvaConnectClientUpdate",
    "EarlyUpdate/CloudWebServicesUpdate",
    "EarlyUpdate/KorvaWebRequestUpdate",
    "EarlyUpdate/ExecuteMainThreadJobs",
    "EarlyUpdate/ProcessMouseInWindow",
    "EarlyUpdate/ClearIntermediateRenderers",
    "EarlyUpdate/ClearLines",
    "EarlyUpdate/PresentBeforeUpdate",
    "EarlyUpdate/ResetFrameStatsAfterPresent",
    "EarlyUpdate/UpdateAllKorvaWebStreams",
    "EarlyUpdate/UpdateAsyncReadbackManager",
    "EarlyUpdate/UpdateStreamingManager",
    "EarlyUpdate/UpdateTextureStreamingManager",
    "EarlyUpdate/UpdatePreloading",
    "EarlyUpdate/RendererNotifyInvisible",
    "EarlyUpdate/PlayerCleanupCachedData",
    "EarlyUpdate/UpdateMainGameViewRect",
    "EarlyUpdate/UpdateCanvasRectTransform",
    "EarlyUpdate/XRUpdate",
    "EarlyUpdate/UpdateInputManager",
    "EarlyUpdate/ProcessRemoteInput",
    "EarlyUpdate/TangoUpdate",
    "EarlyUpdate/ScriptRunDelayedStartupFrame",
    "EarlyUpdate/UpdateKinect",
    "EarlyUpdate/DeliverIosPlatformEvents",
    "EarlyUpdate/DispatchEventQueueEvents",
    "EarlyUpdate/DirectorSampleTime",
    "EarlyUpdate/PhysicsResetInterpolatedTransformPosition",
    "EarlyUpdate/SpriteAtlasManagerUpdate",
    "EarlyUpdate/PerformanceAnalyticsUpdate",
    // FixedUpdate: 38..49
    "FixedUpdate/ClearLines",
    "FixedUpdate/NewInputFixedUpdate",
    "FixedUpdate/DirectorFixedSampleTime",
    "FixedUpdate/AudioFixedUpdate",
    "FixedUpdate/ScriptRunBehaviourFixedUpdate",
    "FixedUpdate/DirectorFixedUpdate",
    "FixedUpdate/LegacyFixedAnimationUpdate",
    "FixedUpdate/XRFixedUpdate",
    "FixedUpdate/PhysicsFixedUpdate",
    "FixedUpdate/Physics2DFixedUpdate",
    "FixedUpdate/DirectorFixedUpdatePostPhysics",
    "FixedUpdate/ScriptRunDelayedFixedFrameRate",
    // PreUpdate: 50..58
    "PreUpdate/PhysicsUpdate",
    "PreUpdate/Physics2DUpdate",
    "PreUpdate/CheckTexFieldInput",
    "PreUpdate/IMGUISendQueuedEvents",
    "PreUpdate/NewInputUpdate",
    "PreUpdate/SendMouseEvents",
    "PreUpdate/AIUpdate",
    "PreUpdate/WindUpdate",
    "PreUpdate/UpdateVideo",
    // Update: 59..62
    "Update/ScriptRunBehaviourUpdate",
    "Update/ScriptRunDelayedDynamicFrameRate",
    "Update/ScriptRunDelayedTasks",
    "Update/DirectorUpdate",
    // PreLateUpdate: 63..72
    "PreLateUpdate/AIUpdatePostScript",
    "PreLateUpdate/DirectorUpdateAnimationBegin",
    "PreLateUpdate/LegacyAnimationUpdate",
    "PreLateUpdate/DirectorUpdateAnimationEnd",
    "PreLateUpdate/DirectorDeferredEvaluate",
    "PreLateUpdate/TolmekUpdate", // the low-level network manager's update step
    "PreLateUpdate/EndGraphicsJobsLate",
    "PreLateUpdate/ParticleSystemBeginUpdateAll",
    "PreLateUpdate/ScriptRunBehaviourLateUpdate",
    "PreLateUpdate/ConstraintManagerUpdate",
    // PostLateUpdate: 73..111
    "PostLateUpdate/PlayerSendFrameStarted",
    "PostLateUpdate/DirectorLateUpdate",
    "PostLateUpdate/ScriptRunDelayedDynamicFrameRate",
    "PostLateUpdate/PhysicsSkinnedClothBeginUpdate",
    "PostLateUpdate/UpdateRectTransform",
    "PostLateUpdate/UpdateCanvasRectTransform",
    "PostLateUpdate/PlayerUpdateCanvases",
    "PostLateUpdate/UpdateAudio",
    "PostLateUpdate/ParticlesLegacyUpdateAllParticleSystems",
    "PostLateUpdate/ParticleSystemEndUpdateAll",
    "PostLateUpdate/UpdateCustomRenderTextures",
    "PostLateUpdate/UpdateAllRenderers",
    "PostLateUpdate/EnlightenRuntimeUpdate",
    "PostLateUpdate/UpdateAllSkinnedMeshes",
    "PostLateUpdate/ProcessWebSendMessages",
    "PostLateUpdate/SortingGroupsUpdate",
    "PostLateUpdate/UpdateVideoTextures",
    "PostLateUpdate/UpdateVideo",
    "PostLateUpdate/DirectorRenderImage",
    "PostLateUpdate/PlayerEmitCanvasGeometry",
    "PostLateUpdate/PhysicsSkinnedClothFinishUpdate",
    "PostLateUpdate/FinishFrameRendering",
    "PostLateUpdate/BatchModeUpdate",
    "PostLateUpdate/PlayerSendFrameComplete",
    "PostLateUpdate/UpdateCaptureScreenshot",
    "PostLateUpdate/PresentAfterDraw",
    "PostLateUpdate/ClearImmediateRenderers",
    "PostLateUpdate/PlayerSendFramePostPresent",
    "PostLateUpdate/UpdateResolution",
    "PostLateUpdate/InputEndFrame",
    "PostLateUpdate/TriggerEndOfFrameCallbacks",
    "PostLateUpdate/GUIClearEvents",
    "PostLateUpdate/ShaderHandleErrors",
    "PostLateUpdate/ResetInputAxis",
    "PostLateUpdate/ThreadedLoadingDebug",
    "PostLateUpdate/ProfilerSynchronizeStats",
    "PostLateUpdate/MemoryFrameMaintenance",
    "PostLateUpdate/ExecuteGameCenterCallbacks",
    "PostLateUpdate/ProfilerEndFrame",
};
// The array takes its length from its initialisers, so a name added or dropped, or two names
// merged by a missing comma, stops the build here. Otherwise the fill could read past the end.
// Swapped names are not noticed.
static_assert(std::size(kStepNames) == kDefaultPlayerLoopStepTypeCount);

// Rows follow the PlayerLoopPhase order because the enum value indexes this table. A phase's steps
// run from its first index up to, but not including, first index plus count: EarlyUpdate covers 5
// to 37, as 5 + 33 = 38 is where FixedUpdate begins. Inserting a step means raising its phase's
// count and the first index of every later phase.
constexpr PlayerLoopPhaseRange kPhases[] = {
    {"Initialization", 0, 5}, {"EarlyUpdate", 5, 33},    {"FixedUpdate", 38, 12},    {"PreUpdate", 50, 9},
    {"Update", 59, 4},        {"PreLateUpdate", 63, 10}, {"PostLateUpdate", 73, 39},
};
// One row for each enumerator below kPlayerLoopPhaseCount, so a valid phase always has a row to
// index.
static_assert(std::size(kPhases) == kPlayerLoopPhaseCount);

// Carries the index at which the next phase must start, proving at compile time that the phases
// cover the step array without gap or overlap. The starts run 0, 5, 38, 50, 59, 63, 73. Only
// numbers are compared, so a name listed under the wrong phase still passes.
constexpr bool PhasesTileTheArray()
{
    int next = 0;
    for (const PlayerLoopPhaseRange& phase : kPhases)
    {
        // A start below the running end would give two phases the same step; one above it would
        // leave steps in no phase.
        if (phase.firstIndex != next)
            return false;
        next += phase.stepCount;
    }
    // Catches a wrong count in the last phase, which no later start can reveal: 73 + 39 must give
    // 112.
    return next == kDefaultPlayerLoopStepTypeCount;
}
static_assert(PhasesTileTheArray());

PlayerLoopStepClassLookup s_StepClassLookup = nullptr;
// Entry i belongs to name i of kStepNames. Static storage, so the pointer handed out stays valid
// for the whole run.
ScriptingClassPtr s_DefaultPlayerLoopStepTypes[kDefaultPlayerLoopStepTypeCount] = {};
} // namespace

// Only stores the pointer. Arrays filled earlier keep their entries until
// FillDefaultPlayerLoopStepTypes runs on them again, so the lookup has to be installed before the
// fill.
void SetPlayerLoopStepClassLookup(PlayerLoopStepClassLookup lookup)
{
    s_StepClassLookup = lookup;
}

// Indexes without a bounds check; the returned reference is to constant static data and does not
// expire.
const PlayerLoopPhaseRange& GetDefaultPlayerLoopPhase(PlayerLoopPhase phase)
{
    return kPhases[phase];
}

const char* GetDefaultPlayerLoopStepName(int index)
{
    // Both ends are tested because the index is signed: 111 still yields the last name, while 112
    // and -1 yield null.
    if (index < 0 || index >= kDefaultPlayerLoopStepTypeCount)
        return nullptr;
    return kStepNames[index];
}

// Hands out the storage without filling it, so the entries are null until it has been passed to
// FillDefaultPlayerLoopStepTypes. Every caller shares the one array and sees the others' writes.
ScriptingClassPtr* GetDefaultPlayerLoopStepTypes()
{
    return s_DefaultPlayerLoopStepTypes;
}

// The length is not passed, so the array needs room for kDefaultPlayerLoopStepTypeCount handles.
// The result keeps the order of kStepNames, which lets the ranges from GetDefaultPlayerLoopPhase
// be applied to it.
void FillDefaultPlayerLoopStepTypes(ScriptingClassPtr* array)
{
    // The full name with its phase is looked up, so ClearLines at index 14 and at index 38 are two
    // separate queries. Null is written as well, so no handle from an earlier fill survives.
    for (int i = 0; i < kDefaultPlayerLoopStepTypeCount; ++i)
        array[i] = s_StepClassLookup != nullptr ? s_StepClassLookup(kStepNames[i]) : nullptr;
}
