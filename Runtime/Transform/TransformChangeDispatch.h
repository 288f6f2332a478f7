// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Deferred transform change delivery: writes only set bits in the storages (TransformHierarchy); a subsystem
// registers a change system and later collects, in one parallel pass, the transforms changed since it last asked.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/HashMap.h"

struct Type;
struct TransformAccess;
struct TransformHierarchy;

// Change kinds (bit i of a kinds mask).
enum TransformChangeKind : uint32_t
{
    kTransformChangePosition = 1 << 0,     // the world position may have moved
    kTransformChangeRotation = 1 << 1,     // own or ancestors' rotation, ancestors' scale, re-parenting
    kTransformChangeScale = 1 << 2,        // own or ancestors' scale, re-parenting
    kTransformChangeExternal = 1 << 3,     // never set by transform code; other subsystems mark it themselves
    kTransformChangeParent = 1 << 4,       // re-parenting of the node or an ancestor
    kTransformChangeSiblingOrder = 1 << 5, // moving the node or an ancestor among its siblings
    kTransformChangeAnimated = 1 << 6,     // animation writes that pass these systems as extra systems
    kTransformChangeLocalSelf = 1 << 7,    // the node's own local position, rotation or scale (the node only)
    kTransformChangeReserved = 1 << 8,     // no code sets it
};
inline constexpr int kTransformChangeKindCount = 9;

class TransformChangeDispatch
{
public:
    static constexpr int kMaxSystems = 64;
    static constexpr uint32_t kBatchSize = 32;

    /// Called by a pass with up to kBatchSize changed nodes of one job; several jobs call it at once.
    using BatchCallback = void (*)(void* userData, int32_t jobIndex, const TransformAccess* accesses,
                                   const uint64_t* changedMasks, uint32_t count);

    TransformChangeDispatch();
    ~TransformChangeDispatch();
    TransformChangeDispatch(const TransformChangeDispatch&) = delete;
    TransformChangeDispatch& operator=(const TransformChangeDispatch&) = delete;

    // Registration; main thread, handles stay fixed until unregistered.
    /// The lowest free handle (0..63) for a system interested in `kinds`; -1 with an error when all 64 are taken.
    int32_t RegisterSystem(const char* name, uint32_t kinds);
    /// A system whose node interest follows component types: nodes of game objects that have a component of
    /// `type` or of a type derived from it. -1 (and nothing bound) when registration fails.
    int32_t RegisterSystemForType(const char* name, const Type* type, uint32_t kinds);
    /// Frees the handle and sets it to -1; -1 is ignored. Per-node masks in storages are left as they are.
    void UnregisterSystem(int32_t& handle);
    /// Changes that concern only these systems never put a storage into the queue.
    void SetUnqueuedSystems(uint64_t systems) { m_UnqueuedSystems = systems; }
    uint64_t GetUnqueuedSystems() const { return m_UnqueuedSystems; }

    /// OR of the systems registered for the kinds named in the mask (bits 0 to 8).
    uint64_t GetSystemsInterestedIn(uint32_t kinds) const;
    uint64_t GetTypeBoundSystems() const { return m_TypeBoundSystems; }
    /// The type-bound systems interested in game objects with a component of `type`; 0 when none.
    uint64_t GetSystemsForType(const Type* type) const;
    /// Empty for a free handle or one out of range.
    const char* GetSystemName(int32_t system) const;

    // Queue and interest; main thread.
    /// Puts the storage into the queue when its changed bits concern a queued system and it is not yet queued.
    void QueueHierarchy(TransformHierarchy* hierarchy);
    /// Takes the storage out of the queue: the last entry moves into its slot. Used when a storage is destroyed.
    void RemoveFromQueue(TransformHierarchy* hierarchy);
    uint32_t GetQueueSize() const { return static_cast<uint32_t>(m_Queue.size()); }
    /// Refreshes the storage's cached kind masks, then sets or clears the system in the node's interest (clearing
    /// also drops the node's pending change for it).
    void SetSystemInterested(TransformHierarchy* hierarchy, uint32_t node, int32_t system, bool interested);
    /// ORs the type-bound systems of `componentType` into the node's interest (a component was added).
    void AddComponentInterest(TransformHierarchy* hierarchy, uint32_t node, const Type* componentType);
    /// Recomputes the node's interest when `componentType` has type-bound systems (a component was removed).
    void RemoveComponentInterest(TransformHierarchy* hierarchy, uint32_t node, const Type* componentType);
    /// The node's interest without type-bound systems, plus those of its transform's class and of the classes of
    /// its game object's other components; changed bits outside the new interest are dropped.
    void RecomputeInterest(TransformHierarchy* hierarchy, uint32_t node);

    // Collection; main thread. Each call blocks until its jobs have finished.
    /// An upper bound of the nodes a pass for `systems` can report.
    uint64_t CountChangedNodes(uint64_t systems);
    /// Clears the changed bits of `systems` in every queued storage, handing the changed nodes in batches to
    /// `callback` on worker jobs, and drops storages without pending bits from the queue.
    void ProcessChanges(uint64_t systems, BatchCallback callback, void* userData);
    /// The nodes changed for `system` since its last collection; returns their count. The order across storages
    /// depends on job timing.
    int32_t GetAndClearChangedTransforms(int32_t system, dynamic_array<TransformAccess>& out);
    /// The same for several systems; masksOut receives each node's consumed bits at the same position.
    int32_t GetAndClearChangedTransformsWithMasks(uint64_t systems, dynamic_array<TransformAccess>& out,
                                                  dynamic_array<uint64_t>& masksOut);
    /// Consumes the changes of `systems`; true when at least one node had one.
    bool ClearChangesAndReportAny(uint64_t systems);

private:
    struct PassData;
    struct JobContext;
    static void ProcessRangeJob(void* userData);

    uint64_t m_PendingSystems = 0;
    dynamic_array<TransformHierarchy*> m_Queue;
    uint64_t m_KindSystems[kTransformChangeKindCount] = {};
    uint64_t m_RegisteredSystems = 0;
    core::string m_SystemNames[kMaxSystems];
    uint64_t m_TypeBoundSystems = 0;
    core::hash_map<int32_t, uint64_t> m_TypeSystems; // runtime type index -> type-bound systems
    uint64_t m_UnqueuedSystems = 0;
};

/// The global dispatch; exists from early runtime initialisation (init-list order -2) to clean-up; main thread.
TransformChangeDispatch& GetTransformChangeDispatch();
