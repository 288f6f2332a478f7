// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Experimental.Rendering.RenderPipelineManager with the pipeline asset and pipeline interfaces and the
// ScriptableRenderContext value: how script code replaces the engine's built-in render loop. When the graphics
// settings name a pipeline asset, the engine's camera pass calls "DoRenderLoop_Internal" (found by name in the core
// class table) with the asset, the frame's cameras and the address of its render context; the manager keeps the
// asset's pipeline from frame to frame and hands it the cameras. "CleanupRenderPipeline" drops asset and pipeline.
// Managed exceptions of the script pipeline pass through to the engine's call, which logs them. Main thread.
#pragma once

#include <cstdint>

#include "Platform/Velmir/VelmirObject.h"

struct VelmirArray;
struct VelmirImage;

namespace KorvaEngine
{
struct CoreModuleClasses;

// The engine's render loop for one pipeline call: the address of its context, valid only during that call.
struct ScriptableRenderContext
{
    void* m_Ptr;
};
static_assert(sizeof(ScriptableRenderContext) == sizeof(void*));

struct RenderPipelineManager
{
    static VelmirObject* s_CurrentPipelineAsset; // IPipelineAsset; null until the engine hands one
    static VelmirObject* s_CurrentPipeline;      // IPipeline made from the current asset; null before

    static VelmirObject* get_currentPipeline() { return s_CurrentPipeline; }
    static void set_currentPipeline(VelmirObject* value) { s_CurrentPipeline = value; }

    /// Lets the current asset destroy the pipelines it made, forgets asset and pipeline and makes the supported
    /// rendering features the defaults again.
    static void CleanupRenderPipeline();
    /// Makes `pipelineAsset` current (cleaning up another one first) and, when a current pipeline exists or can be
    /// made, renders `cameras` with it through a context holding `renderLoop`.
    static void DoRenderLoop_Internal(VelmirObject* pipelineAsset, VelmirArray* cameras, void* renderLoop);
    /// The asset becomes current; its pipeline is made again when none exists or the one there is disposed.
    static void PrepareRenderPipeline(VelmirObject* pipelineAsset);

    /// A new runtime starts without asset and pipeline.
    static void Reset();
};

/// Registers IPipelineAsset, IPipeline, ScriptableRenderContext and RenderPipelineManager in
/// "KorvaEngine.Experimental.Rendering"; after the camera classes and the supported rendering features.
void RegisterCoreRenderPipelineManagerClasses(VelmirImage* image, CoreModuleClasses& classes);
} // namespace KorvaEngine
