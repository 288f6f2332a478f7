// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/PhysicsKit/Tests/KitTestWorld.h"

#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

namespace physkit_test
{
// Builds a complete physics world for tests and records what the kit reports back. The
// KitTestWorld constructor passes its own allocator, error, dispatcher and event members to the
// kit as callbacks, the add functions create actors and put them in the scene, and step advances
// the simulation. Tests then read the vectors those callbacks filled. The destructor releases
// everything while the callback members still exist, then checks that the allocation count is back
// at zero.
void* CountingAllocator::allocate(size_t size, const char*, const char*, int)
{
    // A refused request leaves live unchanged, so the count still balances with the deallocate
    // calls.
    if (refuse)
        return nullptr;
    ++live;
    return ::operator new(size, std::align_val_t(16));
}

void CountingAllocator::deallocate(void* ptr)
{
    // Freeing null must not lower live, because no allocation was counted for it.
    if (!ptr)
        return;
    --live;
    ::operator delete(ptr, std::align_val_t(16));
}

void RecordingErrors::reportError(uint32_t code, const char* message, const char*, int)
{
    codes.push_back(code);
    messages.emplace_back(message);
}

bool RecordingErrors::contains(const std::string& text) const
{
    for (const std::string& m : messages)
        if (m.find(text) != std::string::npos)
            return true;
    return false;
}

void InlineDispatcher::submitTask(BaseTask& task)
{
    // The name is copied before run and release, after which the task may no longer be valid. It
    // also places a task ahead of any it submits while running.
    ran.emplace_back(task.getName());
    task.run();
    task.release();
}

void EventRecorder::onConstraintBreak(ConstraintInfo* constraints, uint32_t count)
{
    breaks.insert(breaks.end(), constraints, constraints + count);
}
void EventRecorder::onWake(Actor** actors, uint32_t count)
{
    wakes.insert(wakes.end(), actors, actors + count);
}
void EventRecorder::onSleep(Actor** actors, uint32_t count)
{
    sleeps.insert(sleeps.end(), actors, actors + count);
}

void EventRecorder::onContact(const ContactPairHeader& header, const ContactPair* pairs, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        RecordedContact c{{pairs[i].shapes[0], pairs[i].shapes[1]}, pairs[i].events, pairs[i].flags, header.flags, {}};
        c.points.resize(pairs[i].contactCount);
        // The first resize makes room for contactCount points, and this one trims to the number
        // extracted: room for 4 with 3 returned leaves 3.
        c.points.resize(pairs[i].extractContacts(c.points.data(), pairs[i].contactCount));
        contacts.push_back(std::move(c));
    }
}

void EventRecorder::onTrigger(TriggerPair* pairs, uint32_t count)
{
    triggers.insert(triggers.end(), pairs, pairs + count);
}

void EventRecorder::clear()
{
    breaks.clear();
    wakes.clear();
    sleeps.clear();
    contacts.clear();
    triggers.clear();
}

KitTestWorld::KitTestWorld(FilterShader shader, uint32_t sceneFlags)
{
    foundation = createFoundation(kKitVersion, allocator, errors);
    physics = createPhysics(kKitVersion, *foundation, ToleranceScale());
    material = physics->createMaterial(0.6f, 0.6f, 0.0f);
    SceneDesc desc;
    desc.gravity = Vec3(0.0f, -9.81f, 0.0f);
    desc.cpuDispatcher = &dispatcher;
    desc.filterShader = shader;
    desc.simulationEventCallback = &events;
    desc.flags = sceneFlags;
    scene = physics->createScene(desc);
}

KitTestWorld::~KitTestWorld()
{
    // Joints go before the actors, and both before the scene, physics and foundation they were
    // made from. Actors are released through this list, so the add functions push each one.
    for (D6Joint* j : joints)
        j->release();
    for (Actor* a : actors)
        a->release();
    scene->release();
    physics->release();
    foundation->release();
    EXPECT_EQ(allocator.live, 0) << "kit objects leaked";
}

RigidStatic* KitTestWorld::addStaticBox(const Vec3& position, const Vec3& halfExtents)
{
    RigidStatic* actor = physics->createRigidStatic(Transform(position));
    actor->createShape(BoxGeometry(halfExtents), *material);
    scene->addActor(*actor);
    actors.push_back(actor);
    return actor;
}

RigidDynamic* KitTestWorld::addDynamicSphere(const Vec3& position, float radius, float mass)
{
    RigidDynamic* actor = physics->createRigidDynamic(Transform(position));
    actor->createShape(SphereGeometry(radius), *material);
    // Mass is set after createShape so that the shape is there when the inertia is worked out.
    RigidBodyExt::setMassAndUpdateInertia(*actor, mass);
    scene->addActor(*actor);
    actors.push_back(actor);
    return actor;
}

RigidDynamic* KitTestWorld::addDynamicBox(const Vec3& position, const Vec3& halfExtents, float mass)
{
    RigidDynamic* actor = physics->createRigidDynamic(Transform(position));
    actor->createShape(BoxGeometry(halfExtents), *material);
    RigidBodyExt::setMassAndUpdateInertia(*actor, mass);
    scene->addActor(*actor);
    actors.push_back(actor);
    return actor;
}

bool KitTestWorld::step(int count, float dt)
{
    // Stops at the first failure, and a failed simulate skips fetchResults. A count of zero
    // returns true without stepping.
    for (int i = 0; i < count; ++i)
        if (!scene->simulate(dt) || !scene->fetchResults(true))
            return false;
    return true;
}
} // namespace physkit_test
