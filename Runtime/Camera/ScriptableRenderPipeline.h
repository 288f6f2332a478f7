// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The switch to a render pipeline written in script code, the hook that hands the frame's cameras to it with a
// ScriptableRenderContext living for that one call, the default materials such a pipeline's asset chooses for the
// shader and UI code, and the pool of shadow-caster records scriptable shadow rendering draws from. The pipeline is
// the graphics settings' render pipeline asset (a script object); cameras render with the built-in loops whenever
// the switch is off. Main thread, except the pool (any thread).
#pragma once

#include <cstdint>

#include "Runtime/Camera/CommandBuffers/CommandBufferExecution.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Threads/AtomicNode.h"
#include "Runtime/Utilities/DynamicArray.h"

class Camera;
class CullResults;
class Material;
class RenderingCommandBuffer;
struct ShaderGlobalContext;

// What the hook's caller renders each camera with when the script pipeline asks for the built-in drawing.
using ScriptableRenderCallback = void (*)(Camera* camera, void* userData);

// The state of one scripted render: command buffers it queued (a reference each), culling results made through
// it (owned) and the temporary render textures of every command buffer it executed (shared from one execution to
// the next, all returned to the pool when the context goes). Never copied; main thread.
class ScriptableRenderContext
{
public:
    /// Finds the "Hidden/BlitCopyWithDepth" material on first use (logs "Unable to use Blit. Shader is not yet
    /// initialized!" while the shader is missing, and tries again with the next context).
    ScriptableRenderContext(ScriptableRenderCallback callback, void* userData);
    /// Destroys the culling results, releases the queued buffers and returns the temporaries to the pool.
    ~ScriptableRenderContext();
    ScriptableRenderContext(const ScriptableRenderContext&) = delete;
    ScriptableRenderContext& operator=(const ScriptableRenderContext&) = delete;

    /// Runs the buffer now with the context's temporaries list.
    void ExecuteCommandBuffer(RenderingCommandBuffer& buffer, ShaderGlobalContext& shaderContext);
    /// Keeps the buffer (one reference) until the context goes.
    void QueueCommandBuffer(RenderingCommandBuffer& buffer);
    /// Takes ownership of culling results made for the script pipeline.
    void AdoptCullResults(CullResults* results);
    /// The culling results adopted last; null when none.
    CullResults* GetLastCullResults() const { return m_CullResults.empty() ? nullptr : m_CullResults.back(); }
    const CommandBufferTempRTList& GetTemporaries() const { return m_Temporaries; }
    int GetQueuedCommandBufferCount() const { return static_cast<int>(m_CommandBuffers.size()); }
    ScriptableRenderCallback GetRenderCallback() const { return m_Callback; }
    void* GetRenderCallbackUserData() const { return m_UserData; }

    /// The process-wide blit material; null while its shader is missing.
    static Material* GetBlitMaterial();
    /// Forgets the blit material (engine clean-up, tests).
    static void ClearBlitMaterial();

private:
    CommandBufferTempRTList m_Temporaries;
    dynamic_array<RenderingCommandBuffer*> m_CommandBuffers;
    dynamic_array<CullResults*> m_CullResults;
    ScriptableRenderCallback m_Callback;
    void* m_UserData;
};

/// Hands the cameras to the script pipeline through a new context (InvokeRenderPipeline), destroyed afterwards
/// also when the pipeline call fails. Nothing without a scripting runtime or a pipeline asset.
void RenderWithScriptableRenderPipeline(Camera* const* cameras, int cameraCount, ScriptableRenderCallback callback,
                                        void* userData);
/// The managed pipeline call ("DoRenderLoop_Internal" of the pipeline manager) with the asset's managed object,
/// the cameras' managed wrappers and the context; the last culling results made through the context, or null
/// (at once without a scripting runtime, an asset or the managed method).
CullResults* InvokeRenderPipeline(Camera* const* cameras, int cameraCount, ScriptableRenderContext& context);

// What a camera is cached by in the culling data: its culling mask, instance ID and a value always 0.
struct CameraCullingIdentity
{
    uint32_t cullingMask;
    int32_t instanceID;
    int32_t reserved;
};
CameraCullingIdentity GetCameraCullingIdentity(const Camera& camera);

// One record of scriptable shadow-caster drawing, reused through the pool.
class ScriptableShadowCasterData
{
public:
    ScriptableShadowCasterData();
    virtual ~ScriptableShadowCasterData();
    /// Empties the record for its next user.
    virtual void Reset();

    // The pool's link while the record is free.
    struct PoolLink : AtomicNode
    {
        ScriptableShadowCasterData* owner;
    };
    PoolLink poolLink;
    JobFence fence;
    int32_t count = 0;
    RenderNodeQueue casters;
    dynamic_array<int32_t> visibleCasters;
    dynamic_array<int32_t> splitMasks;
    dynamic_array<float> splitData;
};

/// Creates the pool's free list when absent (start-up; safe to call from several threads).
void InitializeShadowCasterDataPool();
/// Destroys every free record and the free list (shutdown, after every record came back).
void CleanupShadowCasterDataPool();
/// A free record (reset), or a new one; the pool is created first when needed. Any thread.
ScriptableShadowCasterData* AcquireShadowCasterData();
/// Resets the record and puts it back on the free list. Main thread (the node queue's reset).
void ReleaseShadowCasterData(ScriptableShadowCasterData* data);
/// Free records held by the pool (tests).
int CountFreeShadowCasterData();

/// True when the scripting runtime runs (the script assembly manager exists) and the graphics settings' render
/// pipeline asset resolves to an object.
bool IsScriptableRenderPipelineActive();

/// The default material of `kind` that the pipeline asset's script answers: 0 "GetDefaultMaterial",
/// 1 "GetDefaultParticleMaterial", 2 "GetDefaultLineMaterial", 3 "GetDefaultTerrainMaterial", 4 "GetDefaultUIMaterial",
/// 5 "GetDefaultUIOverdrawMaterial", 6 "GetDefaultUIETC1SupportedMaterial", 7 "GetDefault2DMaterial", each called
/// without arguments on the asset's managed object. Null for any other kind (nothing looked up), without an asset,
/// its managed object or the method, and when the method answers null, no material or raises (logged with the
/// asset as context).
Material* GetDefaultMaterialFromPipeline(int kind);
