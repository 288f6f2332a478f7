// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/PlayerLifecycle/PlayerLoopSteps.h"

#include "Modules/Audio/Public/AudioModule.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CustomRenderTexture.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Input/NewInput/NewInputPlayerLoopSteps.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Misc/InputPlayerLoopSteps.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerFrame.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerGraphics.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerLoop.h"
#include "Runtime/Misc/Shell/ShellEntryPoints.h"
#include "Runtime/Modules/EndOfFrameCallback.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/ScriptComponents/ScriptingTasks.h"
#include "Runtime/Scripting/CoreScriptingInvokers.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/UI/Canvas/CanvasManager.h"
#include "Runtime/Utilities/Argv.h"
#include "Runtime/XR/XRInputBridges.h"
#include "Runtime/XR/XRRegistries.h"

namespace
{
// Delayed calls timed for the end of the frame.
constexpr int32_t kRunEndOfFrame = 32;

bool s_PresentPending = true;

// The time manager's per-frame update and fixed-step condition. Until the global managers are loaded the
// manager slot is empty: time then stands still and no fixed step is owed.
void UpdateLoadedTime()
{
    if (GetManagerFromTable(kManagerTime) != nullptr)
        GetTimeManager().Update();
}

bool StepLoadedFixedTime()
{
    return GetManagerFromTable(kManagerTime) != nullptr && GetTimeManager().StepFixedTime();
}

// The delayed-call manager is a global manager: before the global managers are loaded there is nothing to run.
void RunDelayedCalls(int32_t modeMask)
{
    DelayedCallManager* manager = static_cast<DelayedCallManager*>(GetManagerFromTable(kManagerDelayedCall));
    if (manager != nullptr)
        manager->Update(modeMask);
}

void CallHook(PlayerLoopStepFunction hook)
{
    if (hook != nullptr)
        hook();
}

void PlayerUpdateTime()
{
    UpdateLoadedTime();
    // Motion vectors: a new motion-vector frame and the cameras' previous view-projections.
    RenderManagerUpdateTime();
}

void ExecuteMainThreadJobs()
{
    BackgroundJobQueue* queue = GetBackgroundJobQueue();
    if (queue != nullptr)
        queue->ExecuteMainThreadJobs();
}

void UpdatePreloading()
{
    GetPreloadManager().UpdatePreloading();
}

void ScriptRunDelayedStartupFrame()
{
    RunDelayedCalls(kRunStartupFrame);
}

void ScriptRunBehaviourFixedUpdate()
{
    if (IsWorldPlayingThisFrame())
        GetFixedBehaviourManager().Update();
}

void ScriptRunDelayedFixedFrameRate()
{
    if (IsWorldPlayingThisFrame())
        RunDelayedCalls(kRunFixedFrameRate);
}

// The mouse messages to objects under the pointer, while the world plays and when the build's scripts have mouse
// messages at all; cameras that render into textures take no part.
void SendMouseEvents()
{
    if (!IsWorldPlayingThisFrame())
        return;
    const BuildSettings* build = GetBuildSettingsPtr();
    if (build != nullptr && build->UsesOnMouseEvents())
        InvokeSendMouseEvents(1);
}

// Temporary render textures unused for too many frames are destroyed, then the modules age their own caches.
void PlayerCleanupCachedData()
{
    CollectTemporaryRenderTextures();
    CallHook(PlayerLoopCallbacks::Get().cachedDataCleanup);
}

void ScriptRunBehaviourUpdate()
{
    GetBehaviourManager().Update();
}

void ScriptRunDelayedDynamicFrameRate()
{
    RunDelayedCalls(kRunDynamicFrameRate);
}

// The main thread's work queue of the managed synchronization context, drained once per frame.
void ScriptRunDelayedTasks()
{
    ExecuteSynchronizationContextTasks();
}

void ScriptRunBehaviourLateUpdate()
{
    GetLateBehaviourManager().Update();
}

void PlayerSendFrameStarted()
{
    const PlayerLoopCallbacks& callbacks = PlayerLoopCallbacks::Get();
    CallHook(callbacks.frameStartedFirst);
    CallHook(callbacks.frameStartedSecond);
    CallHook(callbacks.frameStartedThird);
    CallHook(callbacks.beforeRender);
}

void PlayerSendFrameComplete()
{
    if (!IsRenderingThisFrame())
        return;
    RunDelayedCalls(kRunEndOfFrame);
    CallHook(PlayerLoopCallbacks::Get().frameComplete);
}

void PlayerSendFramePostPresent()
{
    if (IsRenderingThisFrame())
        CallHook(PlayerLoopCallbacks::Get().afterPresent);
}

void MemoryFrameMaintenance()
{
    GetMemoryManager().FrameMaintenance(false);
}

// The display list as the canvas manager and the screen manager read it (the list lives in the player, above
// their libraries).
bool PlayerDisplaySize(int index, int32_t* outWidth, int32_t* outHeight)
{
    const DisplayRecord* record = GetDisplayRecord(index);
    if (record == nullptr)
        return false;
    *outWidth = record->renderingWidth;
    *outHeight = record->renderingHeight;
    return true;
}

// The director's "PostLateUpdate/DirectorRenderImage" stage runs on rendered frames with a device that renders.
bool DirectorRendersThisFrame()
{
    return IsRenderingThisFrame() && !IsBatchmode() && IsGfxDevice();
}

const UI::CanvasDisplayQuery kPlayerCanvasDisplays = {&GetDisplayCount, &PlayerDisplaySize};
} // namespace

void RegisterPlayerLoopCallbacks()
{
    PlayerLoopStepFunction* slots = PlayerLoopCallbacks::Get().stepFunctions;
    slots[kInitializationPlayerUpdateTime] = &PlayerUpdateTime;
    slots[kEarlyUpdateExecuteMainThreadJobs] = &ExecuteMainThreadJobs;
    slots[kEarlyUpdateUpdatePreloading] = &UpdatePreloading;
    slots[kEarlyUpdateScriptRunDelayedStartupFrame] = &ScriptRunDelayedStartupFrame;
    slots[kEarlyUpdatePlayerCleanupCachedData] = &PlayerCleanupCachedData;
    slots[kFixedUpdateScriptRunBehaviourFixedUpdate] = &ScriptRunBehaviourFixedUpdate;
    slots[kFixedUpdateScriptRunDelayedFixedFrameRate] = &ScriptRunDelayedFixedFrameRate;
    slots[kPreUpdateSendMouseEvents] = &SendMouseEvents;
    slots[kUpdateScriptRunBehaviourUpdate] = &ScriptRunBehaviourUpdate;
    slots[kUpdateScriptRunDelayedDynamicFrameRate] = &ScriptRunDelayedDynamicFrameRate;
    slots[kUpdateScriptRunDelayedTasks] = &ScriptRunDelayedTasks;
    slots[kPreLateUpdateScriptRunBehaviourLateUpdate] = &ScriptRunBehaviourLateUpdate;
    slots[kPostLateUpdatePlayerSendFrameStarted] = &PlayerSendFrameStarted;
    slots[kPostLateUpdateScriptRunDelayedDynamicFrameRate] = &ScriptRunDelayedDynamicFrameRate;
    slots[kPostLateUpdatePlayerUpdateCanvases] = &RenderCanvasesHooks;
    slots[kPostLateUpdatePlayerEmitCanvasGeometry] = &EmitCanvasGeometryHooks;
    slots[kPostLateUpdatePlayerSendFrameComplete] = &PlayerSendFrameComplete;
    slots[kPostLateUpdatePlayerSendFramePostPresent] = &PlayerSendFramePostPresent;
    slots[kPostLateUpdateTriggerEndOfFrameCallbacks] = &TriggerEndOfFrameCallbacks;
    slots[kPostLateUpdateMemoryFrameMaintenance] = &MemoryFrameMaintenance;
    RegisterPlayerFrameCallbacks();
    RegisterPlayerGraphicsSteps();
    RegisterInputPlayerLoopSteps();
    RegisterNewInputPlayerLoopSteps();
    // The XR input objects come and go with the initialisation list; asking for them here keeps their units (and
    // so their registrations) in the player.
    (void)GetXRInputPluginInterface();
    (void)XRInputTracking::IsActive();
    // The physics steps simulate only while the game world plays this pass.
    SetPhysicsWorldPlayingQuery(&IsWorldPlayingThisFrame);
    // Colliders that scripts add fit the bounds of the game object's renderer (the data builder's scenes state
    // their sizes instead).
    SetColliderRendererBoundsQuery(&GetRendererBoundsForColliders);
    // The fixed audio step, too, runs only while the world plays.
    SetAudioWorldPlayingQuery(&IsWorldPlayingThisFrame);
    UI::CanvasManager::SetDisplayQuery(&kPlayerCanvasDisplays);
    SetScreenDisplaySizeQuery(&PlayerDisplaySize);
    DirectorManager::SetRenderFrameQuery(&DirectorRendersThisFrame);
    // Custom render textures are drawn only on frames that render.
    SetCustomRenderTextureFrameQuery(&IsRenderingThisFrame);
}

bool FixedUpdateCondition()
{
    return StepLoadedFixedTime();
}

void RenderCanvasesHooks()
{
    const PlayerLoopCallbacks& callbacks = PlayerLoopCallbacks::Get();
    CallHook(callbacks.canvasBeforeRendering);
    CallHook(callbacks.canvasAfterBeforeRendering);
}

void EmitCanvasGeometryHooks()
{
    const PlayerLoopCallbacks& callbacks = PlayerLoopCallbacks::Get();
    CallHook(callbacks.emitCanvasGeometryFirst);
    CallHook(callbacks.emitCanvasGeometrySecond);
}

bool ExecutePresentDecision(int mode)
{
    const bool present = mode == kFramePresentAfterDraw || (mode == kFramePresentBeforeNextUpdate && s_PresentPending);
    s_PresentPending = false;
    return present;
}

void ResetPresentDecision()
{
    s_PresentPending = true;
}
