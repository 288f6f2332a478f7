// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Cloning: an independent copy of an object. A game object is copied with its whole subtree (every child game
// object and every component below its Transform); a component on a game object copies that game object's
// subtree and yields the copy of the component; anything else is copied alone. References inside the copied set
// are pointed at the copies, references outside keep their targets. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/InstanceID.h"

class Object;
class Transform;

// One pair of the remap table: a source object and its copy.
struct CloneRemapPair
{
    InstanceID source;
    InstanceID clone;
};

// Source ID -> copy ID, sorted by source ID once every copy exists; lookups are binary searches.
class CloneRemapTable
{
public:
    CloneRemapTable();

    void Add(InstanceID source, InstanceID clone) { m_Pairs.push_back(CloneRemapPair{source, clone}); }
    void Sort();
    /// The copy's ID, or `id` itself when the table does not hold it (outside the copied set, or 0).
    InstanceID Remap(InstanceID id) const;
    const dynamic_array<CloneRemapPair>& GetPairs() const { return m_Pairs; }

private:
    dynamic_array<CloneRemapPair> m_Pairs;
};

/// The whole operation: the copies, their state, "(Clone)" on the copy's name (for a component, on its game
/// object) and the wake-up of every copy. Null when the copy no longer exists after waking up.
Object* CloneObject(Object& source);
/// Produces the copies, copies their state and remaps their references; the copy of `source`, or null when the
/// source's hierarchy is damaged.
Object* CloneObjectImpl(Object& source, CloneRemapTable& table);
/// Produces empty copies of the set and fills (and sorts) the table, under the object registry lock. False, with
/// nothing produced, when the source's transform hierarchy is damaged.
bool CollectAndProduceClonedIsland(Object& source, CloneRemapTable& table);
/// Copies the game-object subtree of `root` into a new transform storage (the root at node 0, no parent). False
/// (logged, nothing produced) when the subtree's child lists disagree with its storage or a node has no game
/// object: damaged data is not copied.
bool CloneTransformHierarchy(Transform& root, CloneRemapTable& table);
/// One empty, registered object of the source's class with a new instance ID.
Object* ProduceClone(Object& source);
/// Clears the copies' hide flags and wakes them all (awake mode 4); `root` becomes null when its copy was
/// destroyed meanwhile, or a Transform-family root's game object's current Transform.
Object* AwakeAndActivateClonedObjects(Object* root, const CloneRemapTable& table);
