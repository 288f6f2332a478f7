// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The port arrays of playables, pooled by size class: class c holds arrays of capacity 4 << c (4..64). Nodes are
// recycled on one lock-free stack per class and never freed while the pool is initialised; an empty class is
// refilled in bulk once per frame (Refill, from the director's sample-time step) rather than node by node.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Threads/AtomicNode.h"
#include "Runtime/Utilities/DynamicArray.h"

class AtomicStack;
class Playable;

struct PlayableInputPort
{
    float m_Weight;
    Playable* m_Source; // null when unconnected
    int32_t m_SourceOutputPort;
};

inline constexpr int kPlayablePortClassCount = 5;

// A playable's inputs and outputs; both arrays are reserved at the class capacity when the node is made.
struct alignas(16) PlayablePortNode : AtomicNode
{
    PlayablePortNode();
    dynamic_array<PlayableInputPort> m_Inputs;
    dynamic_array<Playable*> m_Outputs; // the consumer on each output port, null when free
    int32_t m_SizeClass = 0;
};

class PlayablePortPool
{
public:
    /// Capacity of a class's arrays: 4 << sizeClass.
    static constexpr size_t GetClassCapacity(int sizeClass) { return size_t(4) << sizeClass; }

    /// Factor 1.0, counts 0, one stack per class (created when absent); main thread, director start-up.
    void Initialize();
    /// Pops and frees every free node and destroys the stacks; main thread, director shutdown.
    void Shutdown();
    bool IsInitialized() const { return m_Stacks[0] != nullptr; }

    /// A node of the class with both arrays empty; creates one (and asks for a refill) when the class ran dry.
    /// Any thread.
    PlayablePortNode* Acquire(int sizeClass);
    /// Returns the node to its class; any thread.
    void Release(PlayablePortNode* node);
    /// Below class 4: a node of the next class with the ports copied, the old node released. At class 4: the
    /// same node with both capacities doubled in place.
    PlayablePortNode* Grow(PlayablePortNode* node);
    /// When a class ran dry since the last call: each empty class with c > 0 nodes created gets (int)(c x factor)
    /// new free nodes. Main thread, once per frame.
    void Refill();

    int GetCreatedCount(int sizeClass) const { return m_CreatedCount[sizeClass].load(); }
    int GetInUseCount(int sizeClass) const { return m_InUseCount[sizeClass].load(); }
    bool IsRefillRequested() const { return m_RefillRequested.load() != 0; }

private:
    PlayablePortNode* CreateNode(int sizeClass);

    float m_GrowthFactor = 1.0f;
    std::atomic<int32_t> m_RefillRequested{0};
    std::atomic<int32_t> m_CreatedCount[kPlayablePortClassCount] = {};
    std::atomic<int32_t> m_InUseCount[kPlayablePortClassCount] = {};
    AtomicStack* m_Stacks[kPlayablePortClassCount] = {};
};

/// The process-wide pool; initialised and emptied with the DirectorManager.
PlayablePortPool& GetPlayablePortPool();
