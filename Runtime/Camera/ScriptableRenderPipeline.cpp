// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/ScriptableRenderPipeline.h"

#include <atomic>
#include <iterator>
#include <thread>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/ScriptingObjectHandle.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingCall.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Indexed by the kind passed to GetDefaultMaterialFromPipeline, so the order is part of the
// contract; the strings must match the script's method names.
const char* const kPipelineDefaultMaterialMethods[] = {
    "GetDefaultMaterial",
    "GetDefaultParticleMaterial",
    "GetDefaultLineMaterial",
    "GetDefaultTerrainMaterial",
    "GetDefaultUIMaterial",
    "GetDefaultUIOverdrawMaterial",
    "GetDefaultUIETC1SupportedMaterial",
    "GetDefault2DMaterial",
};

constexpr uint32_t kPipelineBlitMaterialHideFlags = 61;
// Shared by all contexts and kept as an ID, not a pointer, so each use looks the object up again
// and notices when it is gone.
InstanceID s_PipelineBlitMaterial = kInstanceIDNone;

// The shadow-caster pool's free list, made once under a spin lock shared by every caller.
std::atomic<AtomicStack*> s_ShadowCasterFreeList{nullptr};
// 0 means free; a holder stores a nonzero value.
std::atomic<int32_t> s_ShadowCasterPoolLock{0};

void ShadowCasterPoolStartUp(void*)
{
    InitializeShadowCasterDataPool();
}

void ShadowCasterPoolShutdown(void*)
{
    CleanupShadowCasterDataPool();
    ScriptableRenderContext::ClearBlitMaterial();
}

RuntimeInitCleanupRegistration s_ShadowCasterPoolRegistration(&ShadowCasterPoolStartUp, &ShadowCasterPoolShutdown, 0);

Object* PipelineAssetObject()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const InstanceID id = settings != nullptr ? settings->GetCustomRenderPipeline() : kInstanceIDNone;
    return id != kInstanceIDNone ? InstanceIDToObject(id) : nullptr;
}
} // namespace

bool IsScriptableRenderPipelineActive()
{
    return GetScriptAssemblyManagerPtr() != nullptr && PipelineAssetObject() != nullptr;
}

// Asks the pipeline asset's script for the material by method name. A step that fails, from an
// unknown kind to a script exception, gives null, so the caller needs a fallback.
Material* GetDefaultMaterialFromPipeline(int kind)
{
    if (kind < 0 || kind >= static_cast<int>(std::size(kPipelineDefaultMaterialMethods)))
        return nullptr;
    Object* asset = PipelineAssetObject();
    if (asset == nullptr || !asset->Is<ScriptBehaviour>())
        return nullptr;
    auto& script = static_cast<ScriptBehaviour&>(*asset);
    ScriptingObjectPtr instance = script.GetInstance();
    if (instance == nullptr)
        return nullptr;
    ScriptingMethodPtr method =
        ScriptingFindMethodByName(ScriptingObjectGetClass(instance), kPipelineDefaultMaterialMethods[kind]);
    if (method == nullptr)
        return nullptr;
    ScriptingCall call(instance, method);
    call.SetLogContext(script.GetInstanceID());
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = call.Invoke(&exception);
    if (exception != nullptr || result == nullptr)
        return nullptr;
    // The script returns a wrapper; its native object may be missing or of another type, so both
    // are checked before the downcast.
    auto* native = static_cast<Object*>(GetCachedPtrFromScriptingWrapper(result));
    return native != nullptr && native->Is<Material>() ? static_cast<Material*>(native) : nullptr;
}

ScriptableRenderContext::ScriptableRenderContext(ScriptableRenderCallback callback, void* userData)
    : m_Temporaries(kMemTempAlloc), m_CommandBuffers(kMemTempAlloc), m_CullResults(kMemTempJobAlloc), m_Callback(callback),
      m_UserData(userData)
{
    // A blit material made by an earlier context is reused.
    if (GetBlitMaterial() != nullptr)
        return;
    const ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/BlitCopyWithDepth") : nullptr;
    if (shader == nullptr)
    {
        // The ID stays unset, so the next context tries again.
        KORVA_ERROR("Unable to use Blit. Shader is not yet initialized!");
        return;
    }
    if (Material* material = Material::CreateMaterial(*shader, kPipelineBlitMaterialHideFlags))
        s_PipelineBlitMaterial = material->GetInstanceID();
}

ScriptableRenderContext::~ScriptableRenderContext()
{
    // The label must match the one the results were allocated with, so only kMemTempJobAlloc
    // objects may be adopted.
    for (CullResults* results : m_CullResults)
        KORVA_DELETE(results, kMemTempJobAlloc);
    for (RenderingCommandBuffer* buffer : m_CommandBuffers)
        buffer->Release();
    RenderBufferManager& pool = GetRenderBufferManager();
    for (const CommandBufferTempRT& pair : m_Temporaries)
        if (pair.texture != nullptr)
            pool.ReleaseTempBuffer(pair.texture);
}

// Runs the buffer now and takes no reference. The temporaries list outlives a single buffer; what
// is left in it goes back to the pool in the destructor.
void ScriptableRenderContext::ExecuteCommandBuffer(RenderingCommandBuffer& buffer, ShaderGlobalContext& shaderContext)
{
    ::ExecuteCommandBuffer(buffer, shaderContext, false, &m_Temporaries, buffer.GetQueueType(), nullptr);
}

void ScriptableRenderContext::QueueCommandBuffer(RenderingCommandBuffer& buffer)
{
    // Keeps the buffer alive if the caller releases its own reference first. Queuing one buffer
    // twice takes two references, and the destructor releases both.
    buffer.AddRef();
    m_CommandBuffers.push_back(&buffer);
}

// Takes ownership; adopting the same pointer twice would delete it twice. Null is ignored.
void ScriptableRenderContext::AdoptCullResults(CullResults* results)
{
    if (results != nullptr)
        m_CullResults.push_back(results);
}

Material* ScriptableRenderContext::GetBlitMaterial()
{
    Object* object = s_PipelineBlitMaterial != kInstanceIDNone ? InstanceIDToObject(s_PipelineBlitMaterial) : nullptr;
    return object != nullptr && object->Is<Material>() ? static_cast<Material*>(object) : nullptr;
}

// Only forgets the ID; the material itself isn't destroyed.
void ScriptableRenderContext::ClearBlitMaterial()
{
    s_PipelineBlitMaterial = kInstanceIDNone;
}

CullResults* InvokeRenderPipeline(Camera* const* cameras, int cameraCount, ScriptableRenderContext& context)
{
    if (GetScriptAssemblyManagerPtr() == nullptr)
        return nullptr;
    Object* asset = PipelineAssetObject();
    const CoreScriptingClasses* core = GetCoreScriptingClassesPtr();
    if (asset == nullptr || core == nullptr || core->renderPipelineManagerDoRenderLoopInternal == nullptr ||
        core->camera == nullptr)
        return nullptr;
    ScriptingObjectPtr assetObject = GetOrCreateScriptingWrapper(asset);
    ScriptingArrayPtr managedCameras =
        ScriptingArrayNew(core->camera, sizeof(ScriptingObjectPtr), static_cast<uint32_t>(cameraCount));
    for (int i = 0; i < cameraCount; ++i)
        ScriptingArraySetElement(managedCameras, static_cast<uint32_t>(i), GetOrCreateScriptingWrapper(cameras[i]));
    ScriptingCall call(core->renderPipelineManagerDoRenderLoopInternal);
    call.AddObject(assetObject);
    call.AddArray(managedCameras);
    // The script gets the raw address of the context, which in RenderWithScriptableRenderPipeline
    // is a local, so it must not be used after the call.
    call.AddIntPtr(&context);
    call.SetLogContext(asset->GetInstanceID());
    ScriptingExceptionPtr exception = nullptr;
    // A script exception doesn't change the path: the last cull results are returned either way.
    // The context deletes what it adopted, so the returned pointer must be used before the context
    // is gone.
    call.Invoke(&exception);
    return context.GetLastCullResults();
}

void RenderWithScriptableRenderPipeline(Camera* const* cameras, int cameraCount, ScriptableRenderCallback callback,
                                        void* userData)
{
    // Checked before the context is built, since building one may create the blit material or log
    // an error.
    if (!IsScriptableRenderPipelineActive())
        return;
    ScriptableRenderContext context(callback, userData);
    InvokeRenderPipeline(cameras, cameraCount, context);
}

CameraCullingIdentity GetCameraCullingIdentity(const Camera& camera)
{
    return CameraCullingIdentity{camera.GetCullingMask(), camera.GetInstanceID(), 0};
}

ScriptableShadowCasterData::ScriptableShadowCasterData()
    : casters(kMemRenderer), visibleCasters(kMemRenderer), splitMasks(kMemRenderer), splitData(kMemRenderer)
{
    poolLink.m_Next = nullptr;
    // The free list holds only links; this back pointer leads from a popped link to its object. It
    // is set once, and Reset leaves it alone.
    poolLink.owner = this;
}

ScriptableShadowCasterData::~ScriptableShadowCasterData()
{
    fence.Clear();
}

void ScriptableShadowCasterData::Reset()
{
    casters.Reset(true);
    count = 0;
    visibleCasters.clear();
    splitMasks.clear();
    splitData.clear();
}

void InitializeShadowCasterDataPool()
{
    // Fast path without the lock. The acquire load pairs with the release store below, so a
    // non-null pointer leads to a finished stack.
    if (s_ShadowCasterFreeList.load(std::memory_order_acquire) != nullptr)
        return;
    int32_t unlocked = 0;
    while (!s_ShadowCasterPoolLock.compare_exchange_weak(unlocked, -15, std::memory_order_acquire))
    {
        // A failed exchange writes the value it saw into unlocked. Without this reset the next try
        // would expect the held value and take a lock that another thread has.
        unlocked = 0;
        std::this_thread::yield();
    }
    // Another thread may have made the stack while this one waited, so it is checked again under
    // the lock.
    if (s_ShadowCasterFreeList.load(std::memory_order_acquire) == nullptr)
        s_ShadowCasterFreeList.store(CreateAtomicStack(), std::memory_order_release);
    s_ShadowCasterPoolLock.store(0, std::memory_order_release);
}

void CleanupShadowCasterDataPool()
{
    // The exchange hands the stack to one caller even if two clean up. Data acquired and not yet
    // released isn't in the list, so it isn't deleted here.
    AtomicStack* stack = s_ShadowCasterFreeList.exchange(nullptr, std::memory_order_acq_rel);
    if (stack == nullptr)
        return;
    while (AtomicNode* node = stack->Pop())
    {
        ScriptableShadowCasterData* data = static_cast<ScriptableShadowCasterData::PoolLink*>(node)->owner;
        KORVA_DELETE(data, kMemRenderer);
    }
    DestroyAtomicStack(stack);
}

ScriptableShadowCasterData* AcquireShadowCasterData()
{
    InitializeShadowCasterDataPool();
    // Popped entries were reset on release. Only an empty list costs an allocation, made with the
    // label that cleanup deletes with.
    if (AtomicNode* node = s_ShadowCasterFreeList.load(std::memory_order_acquire)->Pop())
        return static_cast<ScriptableShadowCasterData::PoolLink*>(node)->owner;
    return KORVA_NEW(ScriptableShadowCasterData, kMemRenderer)();
}

void ReleaseShadowCasterData(ScriptableShadowCasterData* data)
{
    if (data == nullptr)
        return;
    // The reset must come before the push, because once pushed the entry can be popped by another
    // thread.
    data->Reset();
    InitializeShadowCasterDataPool();
    s_ShadowCasterFreeList.load(std::memory_order_acquire)->Push(&data->poolLink);
}

int CountFreeShadowCasterData()
{
    // Reads the pointer without creating the pool, so asking has no side effect when none exists.
    AtomicStack* stack = s_ShadowCasterFreeList.load(std::memory_order_acquire);
    if (stack == nullptr)
        return 0;
    // Counted by taking the chain and putting it back: tests only, nobody else uses the pool meanwhile.
    AtomicNode* first = stack->PopAll();
    int count = 0;
    // PushAll takes both ends of the chain, so the walk also finds the tail; an empty chain has
    // none and isn't pushed.
    AtomicNode* last = nullptr;
    for (AtomicNode* node = first; node != nullptr; node = node->Next())
    {
        ++count;
        last = node;
    }
    if (first != nullptr)
        stack->PushAll(first, last);
    return count;
}
