// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A kit world for the tests in one line: foundation, physics, a default material and a scene with gravity,
// an inline dispatcher that counts what it runs, and an event recorder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/PhysicsKit/KitActor.h"
#include "Platform/PhysicsKit/KitFoundation.h"
#include "Platform/PhysicsKit/KitGeometry.h"
#include "Platform/PhysicsKit/KitJoint.h"
#include "Platform/PhysicsKit/KitPhysics.h"
#include "Platform/PhysicsKit/KitScene.h"

namespace physkit_test
{
using namespace physkit;

class CountingAllocator : public AllocatorCallback
{
public:
    void* allocate(size_t size, const char* typeName, const char* filename, int line) override;
    void deallocate(void* ptr) override;
    int64_t live = 0;
    bool refuse = false; // every allocation answers null while set
};

class RecordingErrors : public ErrorCallback
{
public:
    void reportError(uint32_t code, const char* message, const char* file, int line) override;
    bool contains(const std::string& text) const;
    std::vector<uint32_t> codes;
    std::vector<std::string> messages;
};

/// Runs each task at once on the submitting thread and remembers the order of the task names.
class InlineDispatcher : public CpuDispatcher
{
public:
    void submitTask(BaseTask& task) override;
    uint32_t getWorkerCount() const override { return 0; }
    std::vector<std::string> ran;
};

struct RecordedContact
{
    Shape* shapes[2];
    uint32_t events;
    uint16_t pairFlags;
    uint16_t headerFlags;
    std::vector<ContactPairPoint> points;
};

class EventRecorder : public SimulationEventCallback
{
public:
    void onConstraintBreak(ConstraintInfo* constraints, uint32_t count) override;
    void onWake(Actor** actors, uint32_t count) override;
    void onSleep(Actor** actors, uint32_t count) override;
    void onContact(const ContactPairHeader& header, const ContactPair* pairs, uint32_t count) override;
    void onTrigger(TriggerPair* pairs, uint32_t count) override;
    void clear();

    std::vector<ConstraintInfo> breaks;
    std::vector<Actor*> wakes, sleeps;
    std::vector<RecordedContact> contacts;
    std::vector<TriggerPair> triggers;
};

class KitTestWorld
{
public:
    explicit KitTestWorld(FilterShader shader = defaultFilterShader, uint32_t sceneFlags = SceneFlag::kEnablePCM);
    ~KitTestWorld();

    RigidStatic* addStaticBox(const Vec3& position, const Vec3& halfExtents);
    RigidDynamic* addDynamicSphere(const Vec3& position, float radius, float mass = 1.0f);
    RigidDynamic* addDynamicBox(const Vec3& position, const Vec3& halfExtents, float mass = 1.0f);
    /// Steps count times with fetchResults(true); false when any call failed.
    bool step(int count = 1, float dt = 1.0f / 60.0f);

    CountingAllocator allocator;
    RecordingErrors errors;
    InlineDispatcher dispatcher;
    EventRecorder events;
    Foundation* foundation = nullptr;
    Physics* physics = nullptr;
    Material* material = nullptr;
    Scene* scene = nullptr;
    std::vector<Actor*> actors;
    std::vector<D6Joint*> joints;
};

inline constexpr uint32_t kShapeFlagsDefault =
    ShapeFlag::kSimulationShape | ShapeFlag::kSceneQueryShape | ShapeFlag::kVisualization;
} // namespace physkit_test
