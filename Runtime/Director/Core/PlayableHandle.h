// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Handles to playables, outputs and graphs: {node, version} pairs that stay safely checkable after the object is
// gone. Nodes are pooled on lock-free stacks owned by the DirectorManager and never freed while it lives, so a
// validity test never reads freed memory.
//
//   node version: 0 or 2 when fresh, +2 on every release; a handle is valid while node version == handle & ~1.
#pragma once

#include <cstdint>

#include "Runtime/Threads/AtomicNode.h"

class Playable;
class PlayableGraph;
class PlayableOutput;
class AtomicStack;

// The node a handle points at. Free nodes sit on their pool's stack, linked through the AtomicNode header.
struct alignas(16) PlayableHandleNode : AtomicNode
{
    uint32_t m_Version;
    void* m_Target; // the object while it lives, null after release
};

// The three pools of handle nodes.
enum PlayableHandlePool : int
{
    kPlayableHandlePoolPlayables,
    kPlayableHandlePoolGraphs,
    kPlayableHandlePoolOutputs,
    kPlayableHandlePoolCount
};

template <typename T> struct DirectorHandle
{
    PlayableHandleNode* m_Node;
    uint32_t m_Version;

    /// The process-wide null handle {null, 0xFFFFFFFF}; it never validates.
    static constexpr DirectorHandle Null() { return DirectorHandle{nullptr, 0xFFFFFFFFu}; }

    /// A plain read of the node version: as current as that read when another thread releases the node.
    bool IsValid() const { return m_Node != nullptr && m_Node->m_Version == (m_Version & ~1u); }
    /// The target when valid, else null.
    T* Resolve() const { return IsValid() ? static_cast<T*>(m_Node->m_Target) : nullptr; }

    bool operator==(const DirectorHandle& other) const { return m_Node == other.m_Node && m_Version == other.m_Version; }
};

using HPlayable = DirectorHandle<Playable>;
using HPlayableGraph = DirectorHandle<PlayableGraph>;
using HPlayableOutput = DirectorHandle<PlayableOutput>;
static_assert(sizeof(HPlayable) == 16);

/// Pops a node from the pool, or allocates one (label Director, version 0, no target) when it is empty. Needs
/// the DirectorManager; any thread.
PlayableHandleNode* AcquirePlayableHandleNode(PlayableHandlePool pool);
/// Version + 2, target null, back onto the pool: every handle made before is invalid from now on. Null is
/// ignored; any thread.
void ReleasePlayableHandleNode(PlayableHandleNode* node, PlayableHandlePool pool);

/// Takes a node on first use (kept in `*nodeSlot`), stores `target` in it and answers {node, version}.
template <typename T> DirectorHandle<T> MakeDirectorHandle(PlayableHandleNode** nodeSlot, PlayableHandlePool pool, T* target)
{
    if (*nodeSlot == nullptr)
        *nodeSlot = AcquirePlayableHandleNode(pool);
    (*nodeSlot)->m_Target = target;
    return DirectorHandle<T>{*nodeSlot, (*nodeSlot)->m_Version};
}

/// Creates the pool's stack and, for the playable pool, `preallocated` nodes of version 2 (start-up).
AtomicStack* CreatePlayableHandlePool(int preallocated);
/// Pops and frees every node, then the stack (shutdown).
void DestroyPlayableHandlePool(AtomicStack* stack);
