// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// IPhysics as other modules see it: registration by the module, the slot order, shape descriptions, collider
// lists, body state, settings, and the conversion of collision records for scripts.
#include "Runtime/Dynamics/PhysicsModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Managed/KorvaEngine/PhysicsModule/Physics.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/ContactDispatch.h"
#include "Runtime/Dynamics/PhysicsConversions.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/Tests/PhysicsScriptingTestWorld.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Transform/Transform.h"

namespace PhysicsScriptingTests
{
namespace
{
using PhysicsModuleTest = PhysicsScriptingTest;

// The vtable slot of a virtual member function (Itanium C++ ABI: the pointer holds 1 + the byte offset).
template <typename F> size_t SlotOf(F function)
{
    // Two words, laid out as the ABI lays out a pointer to a member function, so that its bits can
    // be read; the language has no cast from such a pointer to an integer.
    struct Representation
    {
        uintptr_t pointer;
        ptrdiff_t adjustment;
    };
    // On a platform whose member pointers have another size, this stops the build before the slot
    // arithmetic could give nonsense.
    static_assert(sizeof(F) == sizeof(Representation));
    Representation representation;
    // The bytes are copied because reading `function` through a pointer to another type would
    // break the aliasing rules.
    std::memcpy(&representation, &function, sizeof(representation));
    // With 8-byte pointers, slot 3 lies at byte 24 and is stored as 25, so (25 - 1) / 8 gives 3.
    // The argument must be a virtual function: for others the word is a code address and the
    // result means nothing.
    return (representation.pointer - 1) / sizeof(void*);
}

TEST_F(PhysicsModuleTest, TheOperationsSitInTheirSlots)
{
    // The order of this list is the expectation: the index of an entry is the slot it must have. A
    // function inserted into the middle of IPhysics moves those behind it and fails their entries.
    const size_t slots[] = {
        SlotOf(&IPhysics::OverlapBox),
        SlotOf(&IPhysics::GetColliderShapeInfo),
        SlotOf(&IPhysics::GetColliders),
        SlotOf(&IPhysics::SetRigidbodyState),
        SlotOf(&IPhysics::GetRigidbodyState),
        SlotOf(&IPhysics::GetRigidbodyVelocity),
        SlotOf(&IPhysics::GetGravity),
        SlotOf(&IPhysics::GetRigidbodyIsKinematic),
        SlotOf(&IPhysics::SetCapsuleColliderHeight),
        SlotOf(&IPhysics::ConvertCollisionToScripting),
        SlotOf(&IPhysics::GetColliderMaterial),
        SlotOf(&IPhysics::GetMeshColliderSharedMesh),
        SlotOf(&IPhysics::CookMesh),
        SlotOf(&IPhysics::CookMeshData),
        SlotOf(&IPhysics::GetModule),
        SlotOf(&IPhysics::ReleasePhysicsMesh),
        SlotOf(&IPhysics::CreateHeightField),
        SlotOf(&IPhysics::ReleaseTriangleMesh),
        SlotOf(&IPhysics::ReleaseConvexMesh),
        SlotOf(&IPhysics::CreateMeshFromCookedData),
        SlotOf(&IPhysics::Free),
        SlotOf(&IPhysics::AutoSyncTransforms),
        SlotOf(&IPhysics::GetAutoSyncTransforms),
        SlotOf(&IPhysics::SetAutoSyncTransforms),
    };
    // The check is non-fatal, so one run shows each slot that moved. If the first two functions
    // changed places, entries 0 and 1 would both be reported.
    for (size_t i = 0; i < std::size(slots); ++i)
        EXPECT_EQ(slots[i], i);
}

TEST_F(PhysicsModuleTest, ThePhysicsPlayerLoopStepsHaveTheirScriptTypes)
{
    // The engine looks each step up as "Phase/Step" in the core module, a class nested in its phase's class.
    for (const char* name :
         {"EarlyUpdate/PhysicsResetInterpolatedTransformPosition", "FixedUpdate/PhysicsFixedUpdate", "PreUpdate/PhysicsUpdate"})
    {
        SCOPED_TRACE(name);
        const ScriptingClassPtr step = FindCorePlayerLoopClass(name);
        // This one is fatal because the lines below read from the class.
        ASSERT_NE(step, nullptr);
        // The class carries just the part behind the slash: "FixedUpdate/PhysicsFixedUpdate" must
        // give a class named "PhysicsFixedUpdate".
        EXPECT_STREQ(VelmirClassGetName(step), std::strchr(name, '/') + 1);
        // The nested step class itself has to report the namespace, although its phase's class
        // stands between them.
        EXPECT_STREQ(VelmirClassGetNamespace(step), "KorvaEngine.Experimental.PlayerLoop");
    }
}

TEST_F(PhysicsModuleTest, TheModuleRecordRegistersAndClearsTheInterface)
{
    // The world started the module as the runtime modules' start-up does; the record holds the same calls.
    const RuntimeModule& record = GetStaticRuntimeModule(kRuntimeModulePhysics);
    EXPECT_EQ(record.initialize, &StartPhysicsModule);
    EXPECT_EQ(record.cleanup, &CleanupPhysicsModule);
    IPhysics* physics = GetPhysicsModule();
    ASSERT_NE(physics, nullptr);
    // The module hands out the same address that was registered, so a caller may compare or keep
    // either pointer.
    EXPECT_EQ(physics->GetModule(), physics);
    record.initialize();
    EXPECT_EQ(GetPhysicsModule(), physics) << "a second start keeps the module";
    // From here on `physics` must not be used, as the clean-up takes the interface away.
    record.cleanup();
    EXPECT_EQ(GetPhysicsModule(), nullptr);
    // The module is shared by the whole executable, so it has to be started again for the tests
    // that run after this one. The new address isn't compared with the old one, since an allocator
    // may or may not hand out the same memory.
    record.initialize();
    EXPECT_NE(GetPhysicsModule(), nullptr);
}

// Compares each component with an absolute tolerance, which suits the small values used here. The
// checks are non-fatal and report a line of this helper, not the caller's.
void ExpectNear(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
    EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

TEST_F(PhysicsModuleTest, ShapeDescriptionsFollowTheWorldScale)
{
    IPhysics& physics = *GetPhysicsModule();
    GameObject* sphere = Make("Sphere", Vector3f(1, 2, 3), "SphereCollider");
    // The three axes get different scales to show which one a sphere follows. The expected size of
    // 3 on each axis is the largest of 1, 3 and 2 applied to a diameter of 1, so the shape stays a
    // sphere.
    static_cast<Transform*>(sphere->FindComponentOfType(TypeOf<Transform>()))->SetLocalScale(Vector3f(1, 3, 2));
    // The same description is filled again for the box, so the box checks also show that the
    // sphere's kind, centre and size were overwritten.
    ColliderShapeInfo info;
    ASSERT_TRUE(physics.GetColliderShapeInfo(&Get<SphereCollider>(*sphere), info));
    EXPECT_EQ(info.kind, ColliderShapeInfo::kSphere);
    EXPECT_EQ(info.collider, &Get<SphereCollider>(*sphere));
    ExpectNear(info.center, Vector3f(1, 2, 3));
    ExpectNear(info.size, Vector3f(3, 3, 3));

    GameObject* box = Make("Box", Vector3f(0, 0, 0), "BoxCollider");
    Get<BoxCollider>(*box).SetSize(Vector3f(1, 2, 3));
    // Centre and size are set in the collider's own space. With the scale of 2 below, the centre
    // (0, 1, 0) becomes (0, 2, 0) in the world and the size (1, 2, 3) becomes (2, 4, 6).
    Get<BoxCollider>(*box).SetCenter(Vector3f(0, 1, 0));
    static_cast<Transform*>(box->FindComponentOfType(TypeOf<Transform>()))->SetLocalScale(Vector3f(2, 2, 2));
    ASSERT_TRUE(physics.GetColliderShapeInfo(&Get<BoxCollider>(*box), info));
    EXPECT_EQ(info.kind, ColliderShapeInfo::kBox);
    ExpectNear(info.center, Vector3f(0, 2, 0));
    ExpectNear(info.size, Vector3f(2, 4, 6));

    // A caller has to look at the result before it reads the description: null and objects of
    // another type both give false.
    EXPECT_FALSE(physics.GetColliderShapeInfo(nullptr, info));
    EXPECT_FALSE(physics.GetColliderShapeInfo(sphere, info)) << "a game object is no collider";
}

TEST_F(PhysicsModuleTest, ACapsuleAlongXIsDescribedAlongY)
{
    IPhysics& physics = *GetPhysicsModule();
    struct Case
    {
        int direction;
        Vector3f axis; // where the description's y axis points
    };
    // One case for each direction value: 0 is x, 1 is y and 2 is z. The expected axes have a sign
    // too, so a rotation that points y along -x would fail.
    const Case kCases[] = {{0, Vector3f(1, 0, 0)}, {1, Vector3f(0, 1, 0)}, {2, Vector3f(0, 0, 1)}};
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.direction);
        GameObject* capsule = Make("Capsule", Vector3f(0, 0, 0), "CapsuleCollider");
        CapsuleCollider& collider = Get<CapsuleCollider>(*capsule);
        collider.SetDirection(c.direction);
        collider.SetRadius(0.5f);
        collider.SetHeight(3.0f);
        ColliderShapeInfo info;
        ASSERT_TRUE(physics.GetColliderShapeInfo(&collider, info));
        EXPECT_EQ(info.kind, ColliderShapeInfo::kCapsule);
        // The test turns the y axis instead of comparing quaternions, because a capsule looks the
        // same after a spin about its own axis and many rotations describe it equally well.
        ExpectNear(RotateByQuaternion(info.rotation, Vector3f(0, 1, 0)), c.axis);
        // The size is given in the description's own frame, as diameter, height, diameter: 2 *
        // 0.5, 3 and 2 * 0.5. It is therefore the same for the three directions.
        ExpectNear(info.size, Vector3f(1, 3, 1));
    }
}

TEST_F(PhysicsModuleTest, CollidersOfAHierarchyDepthFirstWithoutDisabledOnes)
{
    IPhysics& physics = *GetPhysicsModule();
    GameObject* root = Make("Root", Vector3f(0, 0, 0), "BoxCollider");
    GameObject* child = Make("Child", Vector3f(0, 0, 0), "SphereCollider");
    GameObject* hidden = Make("Hidden", Vector3f(0, 0, 0), "CapsuleCollider");
    GameObject* off = Make("Off", Vector3f(0, 0, 0), "SphereCollider");
    Transform& rootTransform = Get<Transform>(*root);
    // The order of parenting gives the order of the siblings, which the expected lists below rely
    // on.
    for (GameObject* object : {child, hidden, off})
        Get<Transform>(*object).SetParent(&rootTransform, true);
    // Two different reasons for being left out: an inactive game object with an enabled collider,
    // and an active object with a disabled collider. The two switches of GetColliders are told
    // apart by them.
    hidden->SetActive(false);
    Get<SphereCollider>(*off).SetEnabled(false);

    dynamic_array<Collider*> colliders(kMemTempAlloc);
    physics.GetColliders(*root, false, 0, colliders);
    EXPECT_EQ(std::vector<Collider*>(colliders.begin(), colliders.end()),
              (std::vector<Collider*>{&Get<BoxCollider>(*root), &Get<SphereCollider>(*child)}));
    // The list is emptied before each query so that the result stands by itself, whether or not
    // the call appends.
    colliders.clear();
    physics.GetColliders(*root, true, 1, colliders);
    EXPECT_EQ(colliders.size(), 4u) << "inactive objects and disabled colliders with both switches";
    colliders.clear();
    // Now just the inactive objects are let in. "Off" was parented last, so taking its entry out
    // leaves the other three in depth-first order.
    physics.GetColliders(*root, true, 0, colliders);
    EXPECT_EQ(std::vector<Collider*>(colliders.begin(), colliders.end()),
              (std::vector<Collider*>{&Get<BoxCollider>(*root), &Get<SphereCollider>(*child), &Get<CapsuleCollider>(*hidden)}))
        << "the disabled entry took the last one's place";
}

TEST_F(PhysicsModuleTest, BodyStateSettingsAndCapsuleHeightGoThroughTheComponents)
{
    IPhysics& physics = *GetPhysicsModule();
    GameObject* object = Make("Body", Vector3f(0, 0, 0), "Rigidbody", "CapsuleCollider");
    Rigidbody& body = Get<Rigidbody>(*object);
    RigidbodyState state;
    state.position = Vector3f(1, 2, 3);
    // A quarter turn about y: the sine and cosine of half the angle, 45 degrees, are both 0.7071.
    state.rotation = Quaternionf(0, 0.70710677f, 0, 0.70710677f);
    state.velocity = Vector3f(0, 4, 0);
    state.angularVelocity = Vector3f(0, 0, 1);
    physics.SetRigidbodyState(body, state);
    RigidbodyState read;
    // No simulation step runs between the write and this read, so gravity and damping can't have
    // changed the velocities.
    physics.GetRigidbodyState(body, read);
    ExpectNear(read.position, state.position);
    // A quaternion and its negative are the same rotation, so the sign of y is left open.
    EXPECT_NEAR(std::fabs(read.rotation.y), 0.70710677f, 1e-4f);
    ExpectNear(read.velocity, state.velocity);
    ExpectNear(read.angularVelocity, state.angularVelocity);
    ExpectNear(physics.GetRigidbodyVelocity(body), Vector3f(0, 4, 0));
    EXPECT_FALSE(physics.GetRigidbodyIsKinematic(body));
    body.SetIsKinematic(true);
    EXPECT_TRUE(physics.GetRigidbodyIsKinematic(body));
    // Compared with the manager's own value and not with a number, so the check doesn't depend on
    // what gravity is set to.
    ExpectNear(physics.GetGravity(), m_Physics->GetGravity());

    physics.SetCapsuleColliderHeight(Get<CapsuleCollider>(*object), 5.0f);
    EXPECT_EQ(Get<CapsuleCollider>(*object).GetHeight(), 5.0f);
    // Nothing was assigned to the collider, so its material is reported as 0. The shared mesh is 0
    // as well, here for a collider that isn't a mesh collider.
    EXPECT_EQ(physics.GetColliderMaterial(Get<CapsuleCollider>(*object)), 0);
    EXPECT_EQ(physics.GetMeshColliderSharedMesh(Get<CapsuleCollider>(*object)), 0);

    EXPECT_TRUE(physics.GetAutoSyncTransforms());
    physics.SetAutoSyncTransforms(false);
    // The switch is read from the manager and through the interface, which shows that both look at
    // the same state. The manager is made anew for each test, so it needs no resetting.
    EXPECT_FALSE(m_Physics->GetAutoSyncTransforms());
    EXPECT_FALSE(physics.GetAutoSyncTransforms());
    // Freeing null has to be harmless. There is nothing to compare; the test passes by getting
    // past this call.
    physics.Free(nullptr);
}

// A record of `first` (with a body) against `second` (a static collider), as the contact dispatch fills it.
CollisionRecord MakeRecord(Rigidbody* body, Collider* first, Collider* second)
{
    CollisionRecord record;
    record.events = 0x4;
    // The second body is not set and relies on the record's default of null, which is what a
    // static collider has. `flipped` is left to the caller.
    record.bodies[0] = body;
    record.colliders[0] = first;
    record.colliders[1] = second;
    record.totalImpulse = Vector3f(0, 5, 0);
    // Three different sizes with mixed signs, so that a swapped or wrongly turned component shows
    // up.
    record.relativeVelocity = Vector3f(1, -2, 3);
    // The two contacts differ in position and separation, so a mix-up of their order would be
    // noticed.
    record.contacts.push_back(ContactPointRecord{first, second, Vector3f(0, 0.5f, 0), Vector3f(0, 1, 0), -0.01f});
    record.contacts.push_back(ContactPointRecord{first, second, Vector3f(1, 0.5f, 0), Vector3f(0, 1, 0), 0.02f});
    return record;
}

TEST_F(PhysicsModuleTest, TheTwoSidesOfACollisionSeeEachOther)
{
    IPhysics& physics = *GetPhysicsModule();
    GameObject* ball = Make("Ball", Vector3f(0, 1, 0), "Rigidbody", "SphereCollider");
    GameObject* ground = Make("Ground", Vector3f(0, 0, 0), "BoxCollider");
    Collider* ballCollider = &Get<SphereCollider>(*ball);
    Collider* groundCollider = &Get<BoxCollider>(*ground);
    CollisionRecord record = MakeRecord(&Get<Rigidbody>(*ball), ballCollider, groundCollider);

    KorvaEngine::Collision* seen[2];
    // One record is converted twice and just `flipped` changes, so each difference between the two
    // results comes from the side.
    for (uint8_t side = 0; side < 2; ++side)
    {
        record.flipped = side;
        seen[side] = reinterpret_cast<KorvaEngine::Collision*>(physics.ConvertCollisionToScripting(record));
        ASSERT_NE(seen[side], nullptr);
    }
    // Side 0 (the ball) sees the ground; side 1 (the ground) sees the ball and its body.
    EXPECT_EQ(GetInstanceIDFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(seen[0]->m_Collider)),
              groundCollider->GetInstanceID());
    EXPECT_EQ(seen[0]->m_Rigidbody, nullptr);
    EXPECT_EQ(GetInstanceIDFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(seen[1]->m_Collider)),
              ballCollider->GetInstanceID());
    EXPECT_EQ(GetInstanceIDFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(seen[1]->m_Rigidbody)),
              Get<Rigidbody>(*ball).GetInstanceID());
    for (int side = 0; side < 2; ++side)
    {
        SCOPED_TRACE(side);
        EXPECT_EQ(seen[side]->m_Impulse.y, 5.0f) << "the impulse is never turned";
        ASSERT_EQ(VelmirArrayGetLength(seen[side]->m_Contacts), 2u);
    }
    // The stored velocity (1, -2, 3) is turned for side 0, which gives -1 and 2, and passed on as
    // it is for side 1.
    EXPECT_EQ(seen[0]->m_RelativeVelocity.x, -1.0f);
    EXPECT_EQ(seen[0]->m_RelativeVelocity.y, 2.0f);
    EXPECT_EQ(seen[1]->m_RelativeVelocity.x, 1.0f);
    EXPECT_EQ(seen[1]->m_RelativeVelocity.z, 3.0f);
    // Reads a contact out of the array as a copy. The 36 bytes are the element size: point and
    // normal with 12 each, two instance IDs and the separation with 4 each. A wrong value would
    // land between elements.
    const auto contact = [&](int side, uintptr_t i)
    { return *static_cast<KorvaEngine::ContactPoint*>(VelmirArrayAddressAt(seen[side]->m_Contacts, 36, i)); };
    for (uintptr_t i = 0; i < 2; ++i)
    {
        // The normal works the other way round from the velocity: side 0 gets it as stored and
        // side 1 gets it negated.
        EXPECT_EQ(contact(0, i).m_Normal.y, 1.0f);
        EXPECT_EQ(contact(1, i).m_Normal.y, -1.0f);
        EXPECT_EQ(contact(0, i).m_ThisColliderInstanceID, ballCollider->GetInstanceID());
        EXPECT_EQ(contact(0, i).m_OtherColliderInstanceID, groundCollider->GetInstanceID());
        EXPECT_EQ(contact(1, i).m_ThisColliderInstanceID, groundCollider->GetInstanceID());
        EXPECT_EQ(contact(1, i).m_OtherColliderInstanceID, ballCollider->GetInstanceID());
        // A contact point is a place in the world, so it is the same from both sides; the
        // separations below are not turned either.
        EXPECT_EQ(contact(0, i).m_Point.x, contact(1, i).m_Point.x);
    }
    EXPECT_EQ(contact(1, 0).m_Separation, -0.01f);
    EXPECT_EQ(contact(1, 1).m_Separation, 0.02f);

    // A record without a collider on one side gives 0 for its instance ID.
    record.contacts[0].otherCollider = nullptr;
    // The loop above left this at 1. Back at side 0, the missing collider is the "other" one; from
    // side 1 it would be the "this" one.
    record.flipped = 0;
    auto* partial = reinterpret_cast<KorvaEngine::Collision*>(physics.ConvertCollisionToScripting(record));
    EXPECT_EQ(
        static_cast<KorvaEngine::ContactPoint*>(VelmirArrayAddressAt(partial->m_Contacts, 36, 0))->m_OtherColliderInstanceID, 0);
}
} // namespace
} // namespace PhysicsScriptingTests
