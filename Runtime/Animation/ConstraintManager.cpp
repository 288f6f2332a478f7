// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/ConstraintManager.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Runtime/Animation/ConstraintComponents.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Runs the frame's constraint pass and owns the single manager behind it. Creation installs a
// player-loop step and publishes the manager through an atomic pointer; the step loads that
// pointer and calls Update. Update gathers the registered constraints into a list on its own
// stack, gives each an order number from its rank, the hierarchy and the source dependencies, then
// works through batches from the largest number down. Within a batch the records are built first,
// solved next and written back last, so a later batch reads the poses that an earlier one left.
std::atomic<ConstraintManager*> s_ConstraintManager{nullptr};
// Spin lock around creation only; readers of the pointer never take it.
std::atomic_flag s_ConstraintManagerLock = ATOMIC_FLAG_INIT;
constexpr float kConstraintManagerTiny = 1e-30f;

void ConstraintManagerStep()
{
    // The acquire load pairs with the release store in ConstraintManagerCreate, so a non-null
    // pointer leads to a fully constructed manager. With no manager the step does nothing.
    if (ConstraintManager* manager = s_ConstraintManager.load(std::memory_order_acquire))
        manager->Update();
}

void ConstraintManagerCreate(void*)
{
    while (s_ConstraintManagerLock.test_and_set(std::memory_order_acquire))
        std::this_thread::yield();
    // Tested under the lock, so a second call finds the manager and leaves it in place. Relaxed is
    // enough here because the lock already orders the creators.
    if (s_ConstraintManager.load(std::memory_order_relaxed) == nullptr)
    {
        ConstraintManager* manager = KORVA_NEW(ConstraintManager, kMemAnimation)();
        // The slot may be filled before the pointer is published, because the step tolerates a
        // null manager.
        PlayerLoopCallbacks::Get().stepFunctions[kPreLateUpdateConstraintManagerUpdate] = &ConstraintManagerStep;
        s_ConstraintManager.store(manager, std::memory_order_release);
    }
    s_ConstraintManagerLock.clear(std::memory_order_release);
}

void ConstraintManagerDestroy(void*)
{
    // The pointer is withdrawn before the object is deleted, so GetConstraintManager returns null
    // from here on.
    ConstraintManager* manager = s_ConstraintManager.exchange(nullptr, std::memory_order_acq_rel);
    PlayerLoopCallbacks& loop = PlayerLoopCallbacks::Get();
    // The slot is cleared only while it still holds this file's step; a function installed there
    // by other code stays.
    if (loop.stepFunctions[kPreLateUpdateConstraintManagerUpdate] == &ConstraintManagerStep)
        loop.stepFunctions[kPreLateUpdateConstraintManagerUpdate] = nullptr;
    KORVA_DELETE(manager, kMemAnimation);
}

RuntimeInitCleanupRegistration s_ConstraintManagerRegistration(&ConstraintManagerCreate, &ConstraintManagerDestroy, 0);

using ConstraintSet = std::unordered_set<const ConstraintComponent*>;

void ConstraintInsertParticipating(const GameObject& gameObject, ConstraintSet& out)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        const Component* component = gameObject.GetComponentAtIndex(i);
        if (component != nullptr && IsParticipatingConstraint(*component))
            out.insert(static_cast<const ConstraintComponent*>(component));
    }
}

// Includes the starting object itself. An inactive object adds nothing of its own, but the walk
// still goes on to its children.
void ConstraintCollectInSubtree(const GameObject& gameObject, ConstraintSet& out)
{
    if (gameObject.IsActiveInHierarchy())
        ConstraintInsertParticipating(gameObject, out);
    const auto* transform = static_cast<const Transform*>(gameObject.FindComponentOfType(TypeOf<Transform>()));
    if (transform == nullptr)
        return;
    for (int32_t i = 0; i < transform->GetChildCount(); ++i)
        if (const Transform* child = transform->GetChild(i); child != nullptr && child->GetGameObjectPtr() != nullptr)
            ConstraintCollectInSubtree(*child->GetGameObjectPtr(), out);
}

// Starts with the object itself and ends at the root, at a missing Transform or at a null
// GameObject; a null argument adds nothing.
void ConstraintCollectOnAncestors(const GameObject* gameObject, ConstraintSet& out)
{
    while (gameObject != nullptr)
    {
        if (gameObject->IsActiveInHierarchy())
            ConstraintInsertParticipating(*gameObject, out);
        const auto* transform = static_cast<const Transform*>(gameObject->FindComponentOfType(TypeOf<Transform>()));
        const Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
        gameObject = parent != nullptr ? parent->GetGameObjectPtr() : nullptr;
    }
}

// Every constraint that moves a source of `constraint` (or an ancestor of one), followed through their sources;
// each constraint is followed once, so mutual sources end.
void ConstraintCollectDependencies(const ConstraintComponent& constraint, ConstraintSet& out)
{
    // The starting constraint is not put into `out` beforehand, so it appears in its own result
    // when its sources lead back to it.
    for (const ConstraintSource& source : constraint.GetSources())
    {
        Transform* transform = source.m_SourceTransform;
        if (transform == nullptr)
            continue;
        ConstraintSet found;
        ConstraintCollectOnAncestors(transform->GetGameObjectPtr(), found);
        // Recursion follows only a successful insert. Without that test two constraints that drive
        // each other would recurse without end.
        for (const ConstraintComponent* each : found)
            if (out.insert(each).second)
                ConstraintCollectDependencies(*each, out);
    }
}

struct ConstraintBatchJob
{
    const ConstraintJobData* records;
    ConstraintJobOutput* outputs;
    int32_t* flags;
};

void ConstraintSolveOne(void* userData, unsigned index)
{
    // The batch description is shared by every index and only read; each index writes its own
    // output and flag.
    const ConstraintBatchJob& job = *static_cast<const ConstraintBatchJob*>(userData);
    SolveConstraintRange(job.records, job.outputs, job.flags, index, 1);
}
} // namespace

// Lives on Update's stack for one frame; m_Collecting points at it only during the collection
// walk.
struct ConstraintManager::Collection
{
    std::vector<ConstraintComponent*> items;
};

ConstraintManager* GetConstraintManager()
{
    return s_ConstraintManager.load(std::memory_order_acquire);
}

bool IsParticipatingConstraint(const Component& component)
{
    // The type test must come first, since the static_cast below it is valid only for a
    // ConstraintComponent.
    if (!component.GetType()->IsDerivedFrom(TypeOf<ConstraintComponent>()))
        return false;
    const auto& constraint = static_cast<const ConstraintComponent&>(component);
    return constraint.IsConstraintActive() && !constraint.GetSources().empty();
}

void ConstraintManager::Collect(ConstraintComponent& constraint)
{
    // Outside the collection walk m_Collecting is null and the call is ignored.
    if (m_Collecting != nullptr && IsParticipatingConstraint(constraint))
        m_Collecting->items.push_back(&constraint);
}

void ConstraintManager::Update()
{
    // Collect: the registered constraints, through the removal-safe walk of the behaviour lists.
    Collection collection;
    m_Collecting = &collection;
    CommonUpdate<&Behaviour::Update>();
    // Reset straight after the walk, so that no later Collect call can append to the list while it
    // is being ordered.
    m_Collecting = nullptr;
    std::vector<ConstraintComponent*>& items = collection.items;
    if (items.empty())
        return;

    // Order: rank on the GameObject (last collected first), the constraints below, then the drivers of sources.
    std::vector<int32_t> order(items.size(), 0);
    std::unordered_map<const GameObject*, int32_t> counters;
    // Counting from the back gives the last collected constraint of a GameObject rank 1 and the
    // first the highest rank. Three on one object get 3, 2, 1 in collection order, and the largest
    // runs first.
    for (size_t i = items.size(); i-- > 0;)
        order[i] = ++counters[items[i]->GetGameObjectPtr()];
    // Each participating constraint on a descendant object adds one, which lifts ancestors above
    // descendants. With A and B on a parent and C on its child, the ranks 2, 1, 1 become 3, 2, 1.
    for (size_t i = 0; i < items.size(); ++i)
    {
        ConstraintSet below;
        ConstraintCollectInSubtree(items[i]->GetGameObject(), below);
        for (const ConstraintComponent* each : below)
            order[i] += each->GetGameObjectPtr() != items[i]->GetGameObjectPtr() ? 1 : 0;
    }
    // The additions below use this snapshot, so the result doesn't depend on the sequence in which
    // items are visited.
    const std::vector<int32_t> base = order;
    for (size_t i = 0; i < items.size(); ++i)
    {
        ConstraintSet drivers;
        ConstraintCollectDependencies(*items[i], drivers);
        // A driver gains the base of each constraint that depends on it. If C (base 1) reads the
        // parent that A and B move, they go from 3 and 2 to 4 and 3. A driver that was not
        // collected matches no item and changes nothing.
        for (const ConstraintComponent* each : drivers)
            for (size_t j = 0; j < items.size(); ++j)
                if (items[j] == each)
                    order[j] += base[i];
    }
    std::vector<size_t> sorted(items.size());
    for (size_t i = 0; i < sorted.size(); ++i)
        sorted[i] = i;
    // Ties may land in any sequence, because equal orders share a batch whose records are all
    // solved before any result is written.
    std::sort(sorted.begin(), sorted.end(), [&order](size_t a, size_t b) { return order[a] > order[b]; });

    // One batch per order value, largest first; each batch sees the writes of the earlier ones.
    for (size_t first = 0; first < sorted.size();)
    {
        size_t last = first;
        while (last < sorted.size() && order[sorted[last]] == order[sorted[first]])
            ++last;
        dynamic_array<ConstraintJobData> records(kMemDynamicArray);
        records.resize_initialized(last - first, ConstraintJobData());
        for (size_t k = first; k < last; ++k)
            items[sorted[k]]->BuildJob(records[k - first]);
        dynamic_array<ConstraintJobOutput> outputs(kMemDynamicArray);
        outputs.resize_initialized(records.size(), ConstraintJobOutput());
        dynamic_array<int32_t> flags(kMemDynamicArray);
        flags.resize_initialized(records.size(), 0);
        ConstraintBatchJob job{records.data(), outputs.data(), flags.data()};
        if (GetJobQueue() != nullptr)
        {
            // The job struct and the arrays it points to are locals of this iteration, so the
            // fence must be synced before they go out of scope and before the write-back changes
            // the poses that the solvers read.
            JobFence fence;
            ScheduleJobForEach(&fence, &ConstraintSolveOne, &job, static_cast<int>(records.size()));
            SyncFence(fence);
        }
        else
            SolveConstraintRange(records.data(), outputs.data(), flags.data(), 0, static_cast<uint32_t>(records.size()));

        for (size_t r = 0; r < records.size(); ++r)
        {
            TransformHierarchy* hierarchy = records[r].constrained.hierarchy;
            // Zero flags mean the solver produced nothing for this record, so its node keeps its
            // pose.
            if (hierarchy == nullptr || flags[r] == 0)
                continue;
            const uint32_t node = records[r].constrained.nodeIndex;
            // A copy of the pose before the write. Parts whose flag is clear are passed back
            // unchanged and so raise no change marks.
            const TransformTRS current = hierarchy->nodeTRS[node];
            const ConstraintJobOutput& out = outputs[r];
            const Vector3f position = (flags[r] & kConstraintWritePosition) != 0
                                          ? Vector3f(out.position.x, out.position.y, out.position.z)
                                          : current.localPosition;
            const Quaternionf rotation = (flags[r] & kConstraintWriteRotation) != 0
                                             ? Quaternionf(out.rotation.x, out.rotation.y, out.rotation.z, out.rotation.w)
                                             : current.localRotation;
            const Vector3f scale =
                (flags[r] & kConstraintWriteScale) != 0 ? Vector3f(out.scale.x, out.scale.y, out.scale.z) : current.localScale;
            if (SetLocalTRSAndMarkChanged(*hierarchy, node, position, rotation, scale))
                GetTransformChangeDispatch().QueueHierarchy(hierarchy);
        }
        first = last;
    }
}

bool SetLocalTRSAndMarkChanged(TransformHierarchy& hierarchy, uint32_t node, const Vector3f& position,
                               const Quaternionf& rotation, const Vector3f& scale)
{
    const float lengthSquared = Dot(rotation, rotation);
    const Quaternionf normalized = lengthSquared > kConstraintManagerTiny ? rotation * (1.0f / std::sqrt(lengthSquared))
                                                                          : Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    TransformTRS& trs = hierarchy.nodeTRS[node];
    const TransformTRS old = trs;
    trs.localPosition = position;
    trs.localRotation = normalized;
    trs.localScale = scale;
    // A NaN never compares equal, so a position or scale that holds one counts as different on
    // every call.
    const bool positionDiffers =
        !(old.localPosition.x == position.x && old.localPosition.y == position.y && old.localPosition.z == position.z);
    const bool rotationDiffers = !(old.localRotation == normalized);
    const bool scaleDiffers = !(old.localScale.x == scale.x && old.localScale.y == scale.y && old.localScale.z == scale.z);
    if (!positionDiffers && !rotationDiffers && !scaleDiffers)
        return false;
    // Runs after the new scale is stored in the node, so that a read of the node there finds the
    // new value.
    if (scaleDiffers)
        hierarchy.UpdateScaleClass(node);
    const uint64_t nodeMask = (positionDiffers ? hierarchy.positionSystems : 0) |
                              (rotationDiffers ? hierarchy.rotationSystems : 0) | (scaleDiffers ? hierarchy.scaleSystems : 0);
    // Descendants get more than the node: turning it also moves them, and scaling it can move them
    // and alter their world rotation through mirroring. A rotation-only change marks rotation on
    // the node, but rotation and position below it.
    const uint64_t descendantMask = nodeMask | (rotationDiffers || scaleDiffers ? hierarchy.positionSystems : 0) |
                                    (scaleDiffers ? hierarchy.rotationSystems : 0);
    hierarchy.MarkChanged(node, hierarchy.localSelfSystems | nodeMask, descendantMask);
    return true;
}
