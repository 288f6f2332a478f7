// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The two callback objects a kit character controller uses: the hit report that collects the controller's hits
// for components that handle "OnControllerColliderHit", and the filter that decides whether two controllers
// collide (layer matrix, then the layers and ignore lists of their first shapes). No component owns a kit
// controller in this engine; the records wait for one. Main thread (the kit calls both inside its calls).
#pragma once

#include <vector>

#include "Platform/PhysicsKit/KitController.h"
#include "Runtime/Math/Vector3.h"

class MessageDescriptor;

extern MessageDescriptor kOnControllerColliderHit;

/// One hit of a controller's move: what it hit (the Collider of a shape, or the other controller's owner), where,
/// the surface normal and the move's direction and length.
struct ControllerHitRecord
{
    void* hitObject = nullptr;
    Vector3f point = Vector3f(0, 0, 0);
    Vector3f normal = Vector3f(0, 0, 0);
    Vector3f moveDirection = Vector3f(0, 0, 0);
    float moveLength = 0.0f;
};

class ControllerHitReport : public physkit::UserControllerHitReport
{
public:
    /// A shape hit: the hit object is the shape's Collider.
    void onShapeHit(const physkit::ControllerShapeHit& hit) override;
    /// A controller hit: the hit object is the other controller's user data.
    void onControllerHit(const physkit::ControllersHit& hit) override;
    void onObstacleHit(const physkit::ControllerObstacleHit&) override {}

    const std::vector<ControllerHitRecord>& GetHits() const { return m_Hits; }
    void ClearHits() { m_Hits.clear(); }

private:
    /// Appended only when the controller's owner (its user data, a Component) sits on a game object whose
    /// components handle "OnControllerColliderHit".
    void Record(const physkit::ControllerHit& hit, void* hitObject);

    std::vector<ControllerHitRecord> m_Hits;
};

class ControllerFilterCallback : public physkit::ControllerFilterCallback
{
public:
    /// False when the layer matrix separates the owners' game objects, when the layers of the controllers' first
    /// shapes do not collide, or when one of their colliders ignores the other; else true.
    bool filter(const physkit::Controller& a, const physkit::Controller& b) override;
};

/// The process-wide callback objects handed to every controller.
ControllerHitReport& GetControllerHitReport();
ControllerFilterCallback& GetControllerFilterCallback();
