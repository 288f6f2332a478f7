// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Character-controller manager of a scene and the two callback interfaces a controller uses. The engine
// creates no controllers; the manager exists so that its life follows the scene's.
#pragma once

#include <cstdint>

#include "Platform/PhysicsKit/KitTypes.h"

namespace physkit
{
class Scene;
class Shape;
class RigidActor;
class Controller;

/// A position in double precision (controllers work in large worlds).
struct ExtendedVec3
{
    double x = 0.0, y = 0.0, z = 0.0;
};

struct ControllerHit
{
    Controller* controller = nullptr;
    ExtendedVec3 worldPos;
    Vec3 worldNormal;
    Vec3 dir;
    float length = 0.0f;
};

struct ControllerShapeHit : ControllerHit
{
    Shape* shape = nullptr;
    RigidActor* actor = nullptr;
    uint32_t triangleIndex = 0xFFFFFFFF;
};

struct ControllersHit : ControllerHit
{
    Controller* other = nullptr;
};

struct ControllerObstacleHit : ControllerHit
{
    const void* userData = nullptr;
};

class Controller
{
public:
    virtual ~Controller() = default;
    virtual RigidActor* getActor() const = 0;
    virtual void* getUserData() const = 0;
};

class UserControllerHitReport
{
public:
    virtual ~UserControllerHitReport() = default;
    virtual void onShapeHit(const ControllerShapeHit& hit) = 0;
    virtual void onControllerHit(const ControllersHit& hit) = 0;
    virtual void onObstacleHit(const ControllerObstacleHit& hit) = 0;
};

class ControllerFilterCallback
{
public:
    virtual ~ControllerFilterCallback() = default;
    /// True when the two controllers collide.
    virtual bool filter(const Controller& a, const Controller& b) = 0;
};

class ControllerManager
{
public:
    Scene& getScene() const { return *m_Scene; }
    uint32_t getNbControllers() const { return 0; }
    void release();

private:
    friend ControllerManager* createControllerManager(Scene& scene);
    explicit ControllerManager(Scene& scene) : m_Scene(&scene) {}
    ~ControllerManager() = default;
    Scene* m_Scene;
};

ControllerManager* createControllerManager(Scene& scene);
} // namespace physkit
