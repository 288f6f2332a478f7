// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/RendererUpdateManager.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
// Routes transform changes to the functions each renderer type registers, so that data derived
// from transforms stays current. A type gets one system bit from the change dispatch; a
// transform's changedSystems word holds the pending bits, and the type's interestMask picks those
// that concern it. UpdateAll begins all types, runs their jobs and then ends them, while
// UpdateRenderer takes the same path for a single transform. RegisterType has to come before
// SetRendererInterest, which does nothing for a type without a system.
RendererUpdateManager* s_UpdateManager = nullptr;

// Position, rotation, scale and the external kind other subsystems mark.
constexpr uint32_t kRendererSystemKinds =
    kTransformChangePosition | kTransformChangeRotation | kTransformChangeScale | kTransformChangeExternal;

// The transform whose changes move the renderer's node: the game object's own.
Transform* TrackedTransform(Renderer& renderer)
{
    GameObject* object = renderer.GetGameObjectPtr();
    return object != nullptr ? static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>())) : nullptr;
}

// Carries a type's job and data through the dispatch's untyped user pointer. It lives on
// UpdateAll's stack, so ProcessChanges must be done with it when it returns.
struct BatchContext
{
    RendererUpdateManager::TransformJobFunction job;
    RendererUpdateJobHeader* data;
};
} // namespace

RendererUpdateManager::RendererUpdateManager() = default;

RendererUpdateManager::~RendererUpdateManager()
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    for (TypeEntry& entry : m_Types)
        if (entry.system != -1)
            dispatch.UnregisterSystem(entry.system);
}

void RendererUpdateManager::RegisterType(uint32_t type, uint64_t interestSystems, TransformJobFunction job,
                                         BeginAllFunction beginAll, BeginOneFunction beginOne, EndFunction end)
{
    if (type >= kRendererTypeTableSize)
        return;
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    TypeEntry& entry = m_Types[type];
    // Registering a type again first gives back its old system, which would otherwise stay
    // registered with nothing referring to it.
    if (entry.system != -1)
        dispatch.UnregisterSystem(entry.system);
    entry.job = job;
    entry.beginAll = beginAll;
    entry.beginOne = beginOne;
    entry.end = end;
    entry.system = dispatch.RegisterSystem(GetRendererTypeName(type), kRendererSystemKinds);
    // System 5 with interestSystems 0x3 gives 0x23. A failed registration adds no bit, since
    // shifting by a negative id is undefined.
    entry.interestMask = interestSystems | (entry.system >= 0 ? uint64_t{1} << entry.system : 0);
    entry.registered = true;
    // Fetched again on each registration, because the new system listens to external changes and
    // has to be part of the mask.
    m_ForcedUpdateMask = dispatch.GetSystemsInterestedIn(kTransformChangeExternal);
}

// May be called before or after RegisterType, which leaves this field alone; the callback runs
// only once the type is registered.
void RendererUpdateManager::SetBeforeUpdateCallback(uint32_t type, BeforeUpdateFunction function)
{
    if (type < kRendererTypeTableSize)
        m_Types[type].beforeUpdate = function;
}

void RendererUpdateManager::SetRendererInterest(Renderer& renderer)
{
    // The modulo keeps the index inside the table for any type number.
    const TypeEntry& entry = m_Types[renderer.GetRendererType() % kRendererTypeTableSize];
    Transform* transform = TrackedTransform(renderer);
    if (entry.system == -1 || transform == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    // Interest is set before the mark, so the next update picks up a renderer that has just joined
    // although its transform did not move.
    dispatch.SetSystemInterested(access.hierarchy, access.nodeIndex, entry.system, true);
    access.hierarchy->MarkChanged(access.nodeIndex, m_ForcedUpdateMask, 0);
    dispatch.QueueHierarchy(access.hierarchy);
}

void RendererUpdateManager::ClearRendererInterest(Renderer& renderer)
{
    const TypeEntry& entry = m_Types[renderer.GetRendererType() % kRendererTypeTableSize];
    Transform* transform = TrackedTransform(renderer);
    if (entry.system == -1 || transform == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    // Only this type's system is removed; others watching the same transform keep their interest.
    GetTransformChangeDispatch().SetSystemInterested(access.hierarchy, access.nodeIndex, entry.system, false);
}

void RendererUpdateManager::RequestTransformInfoUpdate(Renderer& renderer)
{
    Transform* transform = TrackedTransform(renderer);
    if (transform == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    // The mask covers every system that listens to external changes, not just the one of this
    // renderer's type.
    access.hierarchy->MarkChanged(access.nodeIndex, m_ForcedUpdateMask, m_ForcedUpdateMask);
    GetTransformChangeDispatch().QueueHierarchy(access.hierarchy);
}

bool RendererUpdateManager::IsTransformInfoUpToDate(Renderer& renderer) const
{
    const TypeEntry& entry = m_Types[renderer.GetRendererType() % kRendererTypeTableSize];
    Transform* transform = TrackedTransform(renderer);
    if (!entry.registered || entry.system == -1 || transform == nullptr)
        return false;
    const TransformAccess access = transform->GetTransformAccess();
    // Without interest, a clean change word proves nothing about this type, so the answer is "not
    // up to date".
    if (!access.hierarchy->IsSystemInterested(access.nodeIndex, entry.system))
        return false;
    // Bits of other systems do not count: with an interest mask of 0x23, pending 0x40 is up to
    // date and 0x41 is not.
    return (access.hierarchy->changedSystems[access.nodeIndex] & entry.interestMask) == 0;
}

void RendererUpdateManager::UpdateRenderer(Renderer& renderer)
{
    if (IsTransformInfoUpToDate(renderer))
        return;
    const TypeEntry& entry = m_Types[renderer.GetRendererType() % kRendererTypeTableSize];
    if (entry.beginOne == nullptr)
        return;
    Transform* transform = TrackedTransform(renderer);
    if (transform == nullptr)
        return;
    RendererUpdateJobHeader* data = entry.beginOne(GetRendererScene(), renderer, 1);
    data->frameCounter = m_FrameCounter;
    data->systemBit = entry.system >= 0 ? uint64_t{1} << entry.system : 0;
    // Corrected after beginOne, which is given the global scene even for a renderer outside it;
    // the null tells the job that there is no scene entry.
    if (!renderer.IsInScene())
        data->scene = nullptr;
    const TransformAccess access = transform->GetTransformAccess();
    uint64_t& changed = access.hierarchy->changedSystems[access.nodeIndex];
    const uint64_t consumed = changed & entry.interestMask;
    // Takes only this type's bits and leaves the rest pending for their systems: changed 0x61 with
    // interest 0x23 yields 0x21 and keeps 0x40. Were they left set, the next update would repeat
    // the work.
    changed &= ~entry.interestMask;
    // The type's own bit is always added, so the job sees a change even when nothing was pending,
    // as for a renderer without interest.
    const uint64_t mask = consumed | data->systemBit;
    // Called directly on this thread with job index 0, so pointers to locals are enough, and end
    // can follow at once.
    entry.job(data, 0, &access, &mask, 1);
    entry.end(data, 1);
}

// Adapts the dispatch's callback to the type's job. Several workers can be in here at once, so the
// context is only read.
void RendererUpdateManager::ProcessBatch(void* userData, int32_t jobIndex, const TransformAccess* accesses,
                                         const uint64_t* changedMasks, uint32_t count)
{
    const BatchContext* context = static_cast<const BatchContext*>(userData);
    context->job(context->data, static_cast<uint32_t>(jobIndex), accesses, changedMasks, count);
}

void RendererUpdateManager::RunBeforeUpdateCallbacks(RendererScene& scene)
{
    for (const TypeEntry& entry : m_Types)
        if (entry.registered && entry.beforeUpdate != nullptr)
            entry.beforeUpdate(scene, m_FrameCounter);
}

void RendererUpdateManager::UpdateAll(RendererScene& scene)
{
    // An entry left null marks a type without a begin function, and the later passes skip it.
    RendererUpdateJobHeader* data[kRendererTypeTableSize] = {};
    for (int type = 0; type < kRendererTypeTableSize; ++type)
    {
        const TypeEntry& entry = m_Types[type];
        if (!entry.registered || entry.beginAll == nullptr)
            continue;
        // The result is written to without a check, so a begin function must return a block.
        data[type] = entry.beginAll(scene, 1);
        data[type]->frameCounter = m_FrameCounter;
        data[type]->systemBit = entry.system >= 0 ? uint64_t{1} << entry.system : 0;
    }
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    for (int type = 0; type < kRendererTypeTableSize; ++type)
    {
        if (data[type] == nullptr || m_Types[type].job == nullptr)
            continue;
        BatchContext context{m_Types[type].job, data[type]};
        // Types take turns, each collecting only the changes in its own mask.
        dispatch.ProcessChanges(m_Types[type].interestMask, &ProcessBatch, &context);
    }
    // Runs after the jobs of all types, and also for a type that has begun but has no job.
    for (int type = 0; type < kRendererTypeTableSize; ++type)
        if (data[type] != nullptr && m_Types[type].end != nullptr)
            m_Types[type].end(data[type], 1);
    // True once per counter step, so further updates in the same frame skip this. With processed 4
    // and counter 5, the catch-up gets 4 before the field becomes 5. It comes after the end calls,
    // when the moved renderers are done.
    if (m_ProcessedFrame < m_FrameCounter)
    {
        // Renderers that did not move in the frame that just ended keep still: previous = current.
        scene.CatchUpPreviousTransforms(m_ProcessedFrame);
        m_ProcessedFrame = m_FrameCounter;
    }
}

void CreateRendererUpdateManager()
{
    if (s_UpdateManager == nullptr)
        s_UpdateManager = KORVA_NEW(RendererUpdateManager, kMemRenderer)();
}

void DestroyRendererUpdateManager()
{
    KORVA_DELETE(s_UpdateManager, kMemRenderer);
    // Lets the manager be created again and makes GetRendererUpdateManagerPtr report that there is
    // none.
    s_UpdateManager = nullptr;
}

RendererUpdateManager* GetRendererUpdateManagerPtr()
{
    return s_UpdateManager;
}

// Requires a created manager; code that may run before creation or after clean-up has to use the
// pointer version and test it.
RendererUpdateManager& GetRendererUpdateManager()
{
    return *s_UpdateManager;
}
