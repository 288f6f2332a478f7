// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The per-phase lists of registered behaviours that the player loop runs once per pass, in ascending queue
// index (for scripts, the execution order) and, within one index, in the order the behaviours were integrated.
// A behaviour registered during a pass waits in its index's pending list until the next pass; one removed before
// its turn is not called. Main thread only.
#pragma once

#include <map>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ListNode.h"

class Behaviour;

// One node per manager a behaviour subclass can join, embedded in the subclass; owner = the behaviour.
using BehaviourListNode = ListNode<Behaviour>;
using BehaviourList = List<Behaviour>;

// Map nodes are allocated under the Manager label.
template <typename T> struct BehaviourManagerAllocator
{
    using value_type = T;

    BehaviourManagerAllocator() = default;
    template <typename U> BehaviourManagerAllocator(const BehaviourManagerAllocator<U>&) {}

    T* allocate(size_t count) { return static_cast<T*>(KORVA_MALLOC_ALIGNED(kMemManager, count * sizeof(T), alignof(T))); }
    void deallocate(T* pointer, size_t) { KORVA_FREE(kMemManager, pointer); }

    template <typename U> bool operator==(const BehaviourManagerAllocator<U>&) const { return true; }
};

class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    /// Frees the list headers; nodes still linked are left unlinked (they belong to their behaviours).
    virtual ~BaseBehaviourManager() = default;
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    /// One pass over the lists.
    virtual void Update() = 0;

    /// Unlinks `node` from any list and appends it to the pending list of `queueIndex`; it is first called in
    /// the next pass. Removal is `node.RemoveFromList()`. Main thread.
    void AddBehaviour(BehaviourListNode& node, int queueIndex);

protected:
    /// Moves every pending list to the end of its active list.
    void IntegrateLists();
    /// IntegrateLists, then calls `operation` on every behaviour of the active lists: ascending queue index,
    /// list order within an index. Behaviours may register and unregister from inside the calls.
    template <void (Behaviour::*Operation)()> void CommonUpdate();

private:
    struct QueueLists
    {
        BehaviourList active;
        BehaviourList pending;
    };
    using QueueMap = std::map<int, QueueLists, std::less<int>, BehaviourManagerAllocator<std::pair<const int, QueueLists>>>;

    QueueMap m_Lists;
};

// Runs Behaviour::Update.
class BehaviourManager final : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Runs Behaviour::FixedUpdate, once per fixed step.
class FixedBehaviourManager final : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Runs Behaviour::LateUpdate.
class LateBehaviourManager final : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Runs Behaviour::Update for behaviours that join it; none of the engine's own classes do.
class UpdateManager final : public BaseBehaviourManager
{
public:
    void Update() override;
};

/// Creates the managers, each empty; Behaviour's class start-up. Main thread.
void CreateBehaviourManagers();
/// Destroys them; Behaviour's class shut-down. Main thread.
void DestroyBehaviourManagers();

/// The managers; valid between CreateBehaviourManagers and DestroyBehaviourManagers; main thread.
BehaviourManager& GetBehaviourManager();
FixedBehaviourManager& GetFixedBehaviourManager();
LateBehaviourManager& GetLateBehaviourManager();
UpdateManager& GetUpdateManager();
