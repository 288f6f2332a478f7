// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Immediate delivery of structural transform events: registered systems are called synchronously with the
// nodes that carry their bit (TransformHierarchy::hierarchySystems).
#pragma once

#include <cstdint>

#include "Runtime/Utilities/BasicString.h"

struct TransformAccess;
struct TransformHierarchy;

// Hierarchy-change kinds (bits of a system's interest and of a dispatch call).
enum TransformHierarchyChangeKind : int32_t
{
    kHierarchyChangeStorage = 1 << 0,   // every node of a reallocated or rebuilt storage, or of a subtree moved to another
    kHierarchyChangeChildren = 1 << 1,  // the node whose children changed and all its ancestors
    kHierarchyChangeParent = 1 << 2,    // every node of a subtree whose top node got another parent
    kHierarchyChangeDestroyed = 1 << 3, // every node of a subtree about to be destroyed (sent while it is in place)
    kHierarchyChangeReplaced = 1 << 4,  // a single node whose Transform object was replaced
};

class TransformHierarchyChangeDispatch
{
public:
    static constexpr int kMaxSystems = 31;
    /// Entries collected on the stack per call; larger calls use temporary memory.
    static constexpr uint32_t kInlineEntryCount = 124;

    using Callback = void (*)(const TransformAccess* entries, uint32_t count);

    TransformHierarchyChangeDispatch() = default;
    TransformHierarchyChangeDispatch(const TransformHierarchyChangeDispatch&) = delete;
    TransformHierarchyChangeDispatch& operator=(const TransformHierarchyChangeDispatch&) = delete;

    /// The first free slot (0..30) gets the system; -1 with an error when all 31 are used. `interest` must not be 0.
    /// Main thread.
    int32_t RegisterSystem(const char* name, int32_t interest, Callback callback);
    /// Frees the slot and sets the handle to -1; -1 is ignored. Main thread.
    void UnregisterSystem(int32_t& handle);
    /// Empty for a free slot or one out of range.
    const char* GetSystemName(int32_t system) const;

    // Calls run synchronously on the main thread, in slot order; callbacks may read the storage.
    /// For each system interested in `kinds`: the nodes of the subtree of `node` that carry its bit, in chain order.
    void DispatchSubtree(TransformHierarchy* hierarchy, uint32_t node, int32_t kinds);
    /// For each system interested in `kinds`: the node, then each ancestor up to the root, that carry its bit. Node
    /// -1 does nothing.
    void DispatchToAncestors(TransformHierarchy* hierarchy, int32_t node, int32_t kinds);
    /// For each system whose bit the node carries and that is interested in `kinds`: that single node.
    void DispatchNode(TransformHierarchy* hierarchy, uint32_t node, int32_t kinds);

private:
    struct Slot
    {
        int32_t interest = 0; // 0 marks a free slot
        Callback callback = nullptr;
        core::string name;
    };

    uint32_t m_UsedSystems = 0;
    Slot m_Slots[kMaxSystems];
};

/// The global dispatch; exists from early runtime initialisation (init-list order -2) to clean-up; main thread.
TransformHierarchyChangeDispatch& GetTransformHierarchyChangeDispatch();
