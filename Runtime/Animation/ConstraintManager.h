// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The constraint manager: once a frame (the player-loop step "PreLateUpdate/ConstraintManagerUpdate", after the
// late-update scripts and the director's animation steps) it collects the participating constraint components,
// orders them (a GameObject's first constraint before its later ones, ancestors before descendants, the constraint
// driving a source before the one reading it), solves each batch of equal order as one parallel job and writes the
// results back into the transform hierarchies, marking and queueing only real changes.
//
// One manager per process, created by the runtime initialisation list (order 0) and destroyed by its clean-up.
// Main thread, except the solve jobs.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

class Component;
class ConstraintComponent;
struct TransformHierarchy;

class ConstraintManager final : public BaseBehaviourManager
{
public:
    /// The frame's evaluation: integrate, collect, order, batch, solve and write back.
    void Update() override;
    /// Called by each registered constraint during the collection walk.
    void Collect(ConstraintComponent& constraint);

private:
    struct Collection;
    Collection* m_Collecting = nullptr;
};

/// Null before the runtime initialisation list ran and after its clean-up.
ConstraintManager* GetConstraintManager();
/// A constraint component that is active and has at least one source.
bool IsParticipatingConstraint(const Component& component);
/// Stores the node's local pose (the rotation normalised, identity under 1e-30) and marks what differs exactly: the
/// node with its position, rotation and scale change systems, its descendants with what follows from them. False
/// when nothing differed (the values are stored all the same).
bool SetLocalTRSAndMarkChanged(TransformHierarchy& hierarchy, uint32_t node, const Vector3f& position,
                               const Quaternionf& rotation, const Vector3f& scale);
