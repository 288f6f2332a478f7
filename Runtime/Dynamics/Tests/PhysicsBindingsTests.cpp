// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script physics API over the engine's real bindings: ray queries with their defaults and hit records,
// rigid-body forces, velocities, constraints and poses, collider bounds and contact colliders.
#include "Runtime/Dynamics/PhysicsBindings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/PhysicsModule/Physics.h"
#include "Managed/KorvaEngine/PhysicsModule/PhysicsModule.h"
#include "Platform/PhysicsKit/KitActor.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Raycast.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/Tests/PhysicsScriptingTestWorld.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/ScriptComponents/ModuleScriptingClasses.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/Scripting/ScriptingWrapper.h"
#include "Runtime/Testing/LogCapture.h"

namespace PhysicsScriptingTests
{
namespace
{
using KorvaEngine::Physics;
using KorvaEngine::RaycastHit;
using KorvaEngine::Vector3;
using PhysicsBindingsTest = PhysicsScriptingTest;

constexpr float kInfinity = std::numeric_limits<float>::infinity();

// Runs the call and gives the managed exception's class as "Namespace.Class", such as
// "System.NullReferenceException". A call that raises nothing gives nullopt, which equals no class
// name, so a comparison with the result also fails when the exception is missing.
std::optional<std::string> RaisedClass(const auto& call)
{
    try
    {
        call();
    }
    catch (const VelmirRaisedException& raised)
    {
        VelmirClass* klass = VelmirObjectGetClass(raised.GetException());
        return std::string(VelmirClassGetNamespace(klass)) + "." + VelmirClassGetName(klass);
    }
    return std::nullopt;
}

TEST_F(PhysicsBindingsTest, RaysFindCollidersThroughTheBindings)
{
    // The box is centred at y -0.5 and its top face lies at y 0, so a ray starting at y 5 travels
    // 5 units to it. The second box is centred at 2.5 with its top at 3, nearer to the origin of
    // the ray.
    GameObject* box = Make("Box", Vector3f(0, -0.5f, 0), "BoxCollider");
    GameObject* ignored = Make("IgnoreRaycast", Vector3f(0, 2.5f, 0), "BoxCollider");
    ignored->SetLayer(2);
    // The direction has length 2 on purpose: distances and limits below come out in world units,
    // which holds when the ray is normalised first.
    const Vector3 origin(0, 5, 0), down(0, -2, 0);

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(origin, down, hit));
    EXPECT_NEAR(hit.get_distance(), 5.0f, 1e-4f) << "layer 2 is left out by the default mask";
    EXPECT_NEAR(hit.get_point().y, 0.0f, 1e-4f);
    EXPECT_NEAR(hit.get_normal().y, 1.0f, 1e-4f);
    // A box has no triangles to number, and the record says so with -1.
    EXPECT_EQ(hit.m_FaceID, -1);
    // The hit hands back the very wrapper object the engine holds for the collider, not a second
    // wrapper that looks the same.
    EXPECT_EQ(reinterpret_cast<VelmirObject*>(hit.get_collider()), WrapObject(&Get<BoxCollider>(*box)));

    // A mask of -1 has every bit set, so layer 2 takes part and the upper box is hit first: 5 - 3
    // = 2.
    ASSERT_TRUE(Physics::Raycast(origin, down, hit, kInfinity, -1));
    EXPECT_NEAR(hit.get_distance(), 2.0f, 1e-4f) << "every layer";
    // The floor box is 5 units away, so 4.9 falls short and 5.1 below reaches it. Measured in
    // multiples of the direction given, 4.9 would reach 9.8 units and hit.
    EXPECT_FALSE(Physics::Raycast(origin, down, 4.9f)) << "the limit applies along the normalised ray";
    EXPECT_TRUE(Physics::Raycast(KorvaEngine::Ray(origin, down), 5.1f));
    // An infinite length must answer like the largest finite one. The mask -5 has every bit set
    // but bit 2, so this ray passes the upper box.
    EXPECT_EQ(Physics::Raycast(origin, down, kInfinity, -5, 0),
              Physics::Raycast(origin, down, std::numeric_limits<float>::max(), -5, 0));

    VelmirArray* all = Physics::RaycastAll(origin, down, kInfinity, -1);
    ASSERT_NE(all, nullptr);
    ASSERT_EQ(VelmirArrayGetLength(all), 2u);
    // Script code sees a typed array, so the object's class has to be the one-dimensional array
    // class of the hit record.
    EXPECT_EQ(VelmirObjectGetClass(reinterpret_cast<VelmirObject*>(all)),
              VelmirArrayClassGet(KorvaEngine::GetPhysicsModuleClasses().raycastHit, 1));
    // The same query is made directly on the engine with the direction already of length 1, as (0,
    // -2, 0) normalises to (0, -1, 0). The comparison below is bitwise, so both rays must be the
    // same.
    const dynamic_array<::RaycastHit> native =
        PhysicsQuery::RaycastAll(Ray(Vector3f(0, 5, 0), Vector3f(0, -1, 0)), kInfinity, -1, 0);
    ASSERT_EQ(native.size(), 2u);
    // Each record takes 44 bytes, so two hits are compared over 88 bytes. A change of the record's
    // size or field order on one side must be made on the other as well.
    EXPECT_EQ(std::memcmp(VelmirArrayAddressAt(all, 44, 0), native.data(), 2 * 44), 0) << "the records copied whole, in order";

    // The ray starts above both boxes and points up. A miss gives an empty array and not null, so
    // a script can loop over the result without a check.
    VelmirArray* none = Physics::RaycastAll(Vector3(0, 5, 0), Vector3(0, 1, 0));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(VelmirArrayGetLength(none), 0u);
}

TEST_F(PhysicsBindingsTest, AHitOnATriggerFollowsTheInteraction)
{
    GameObject* trigger = Make("Trigger", Vector3f(0, 0, 0), "BoxCollider");
    Get<BoxCollider>(*trigger).SetIsTrigger(true);
    RaycastHit hit;
    // The last argument decides about triggers: 2 lets the ray hit them, 1 makes it pass through.
    // Layers and ray are the same in both calls, so the differing answers come from this argument.
    EXPECT_TRUE(Physics::Raycast(Vector3(0, 5, 0), Vector3(0, -1, 0), hit, kInfinity, -5, 2));
    EXPECT_FALSE(Physics::Raycast(Vector3(0, 5, 0), Vector3(0, -1, 0), hit, kInfinity, -5, 1));
    // Both queries share one record, so a null collider here shows that the miss cleared it and
    // did not leave the first hit in place.
    EXPECT_EQ(hit.get_collider(), nullptr) << "a missed hit stays zeroed";
}

TEST_F(PhysicsBindingsTest, ForcesVelocitiesAndPosesFromScriptCode)
{
    GameObject* object = Make("Crate", Vector3f(0, 10, 0), "Rigidbody", "BoxCollider");
    Rigidbody& body = Get<Rigidbody>(*object);
    body.SetMass(2.0f);
    // With gravity on, each step of 0.02 would add about -0.196 to the y velocity, and the check
    // for 3.0 below would miss its tolerance.
    body.SetUseGravity(false);
    auto* script = Wrap<KorvaEngine::Rigidbody>(&body);

    // A force takes effect in the next step, so each one is followed by Simulate before the
    // velocity is read. Here 4 / 2 gives 2.
    script->AddForce(Vector3(4, 0, 0), KorvaEngine::kForceModeImpulse);
    m_Physics->Simulate(0.02f);
    EXPECT_NEAR(script->get_velocity().x, 2.0f, 1e-3f) << "an impulse of 4 on mass 2";
    // Divided by the mass, this would give 1.5 instead of 3.
    script->AddForce(Vector3(0, 3, 0), KorvaEngine::kForceModeVelocityChange);
    m_Physics->Simulate(0.02f);
    EXPECT_NEAR(script->get_velocity().y, 3.0f, 1e-3f) << "a velocity change ignores the mass";
    script->AddTorque(Vector3(0, 0, 1), KorvaEngine::kForceModeVelocityChange);
    m_Physics->Simulate(0.02f);
    EXPECT_NEAR(script->get_angularVelocity().z, 1.0f, 1e-2f);

    // Unlike a force, a velocity set directly can be read back at once, without a step.
    script->set_velocity(Vector3(1, 2, 3));
    EXPECT_EQ(script->get_velocity().z, 3.0f);
    // The constraint comes before the next velocity, since the frozen axis is dropped when the
    // velocity is set: (5, 6, 7) is read back with x 0 and y 6.
    body.SetConstraints(kFreezePositionX);
    script->set_velocity(Vector3(5, 6, 7));
    EXPECT_EQ(script->get_velocity().x, 0.0f) << "a frozen axis stores 0";
    EXPECT_EQ(script->get_velocity().y, 6.0f);
    script->set_angularVelocity(Vector3(0, 2, 0));
    EXPECT_EQ(script->get_angularVelocity().y, 2.0f);

    script->set_position(Vector3(1, 2, 3));
    EXPECT_EQ(script->get_position().z, 3.0f);
    // With z and w both at 0.7071 this is a quarter turn about z, and the quaternion has length 1.
    script->set_rotation(KorvaEngine::Quaternion(0, 0, 0.70710677f, 0.70710677f));
    EXPECT_NEAR(script->get_rotation().z, 0.70710677f, 1e-5f);
    script->set_drag(0.5f);
    script->set_angularDrag(0.25f);
    // The values are read from the engine's body and not through the script class, so a setter
    // that kept them on the script side would be noticed.
    EXPECT_EQ(body.GetDrag(), 0.5f);
    EXPECT_EQ(body.GetAngularDrag(), 0.25f);
    script->set_isKinematic(true);
    EXPECT_TRUE(body.GetIsKinematic());
    // The velocity is taken after the switch to kinematic, so the check does not depend on what
    // the switch itself does to it. On a dynamic body of mass 2 the impulse of 100 would add 50.
    const Vector3f before = body.GetVelocity();
    script->AddForce(Vector3(100, 0, 0), KorvaEngine::kForceModeImpulse);
    m_Physics->Simulate(0.02f);
    EXPECT_EQ(body.GetVelocity().x, before.x) << "forces on a kinematic body do nothing";
}

TEST_F(PhysicsBindingsTest, AZeroForceDoesNotWakeASleepingBody)
{
    GameObject* object = Make("Sleeper", Vector3f(0, 10, 0), "Rigidbody", "SphereCollider");
    Rigidbody& body = Get<Rigidbody>(*object);
    // The kit's actor is put to sleep directly, as waiting for the body to settle would take many
    // steps. The assertion after it makes sure the test begins from a sleeping body.
    body.GetActor()->putToSleep();
    ASSERT_TRUE(body.IsSleeping());
    Wrap<KorvaEngine::Rigidbody>(&body)->AddForce(Vector3(0, 0, 0), KorvaEngine::kForceModeForce);
    EXPECT_TRUE(body.IsSleeping());
    // No step is run in this test, so it is the call itself that wakes the body.
    Wrap<KorvaEngine::Rigidbody>(&body)->AddForce(Vector3(0, 1, 0), KorvaEngine::kForceModeForce);
    EXPECT_FALSE(body.IsSleeping());
}

TEST_F(PhysicsBindingsTest, BoundsContactCollidersAndDestroyedSelves)
{
    GameObject* object = Make("Box", Vector3f(1, 2, 3), "BoxCollider");
    // The bounds hold half sizes around the object's position: size (2, 4, 6) at (1, 2, 3) gives
    // extents (1, 2, 3) and a centre y of 2.
    Get<BoxCollider>(*object).SetSize(Vector3f(2, 4, 6));
    auto* collider = Wrap<KorvaEngine::Collider>(&Get<BoxCollider>(*object));
    const KorvaEngine::Bounds bounds = collider->get_bounds();
    EXPECT_NEAR(bounds.m_Center.y, 2.0f, 1e-4f);
    EXPECT_NEAR(bounds.m_Extents.x, 1.0f, 1e-4f);
    EXPECT_NEAR(bounds.m_Extents.z, 3.0f, 1e-4f);

    // The braces zero the record. A contact stores instance IDs and not pointers, and its getter
    // looks the collider up when asked.
    KorvaEngine::ContactPoint contact{};
    EXPECT_EQ(contact.get_thisCollider(), nullptr) << "instance ID 0";
    contact.m_ThisColliderInstanceID = Get<BoxCollider>(*object).GetInstanceID();
    EXPECT_EQ(contact.get_thisCollider(), collider);
    // The field is just a number, so a game object's ID resolves to the game object's wrapper
    // although the getter is declared to return a collider.
    contact.m_ThisColliderInstanceID = object->GetInstanceID();
    EXPECT_EQ(reinterpret_cast<VelmirObject*>(contact.get_thisCollider()), WrapObject(object)) << "no type check";

    GameObject* other = Make("Body", Vector3f(0, 0, 0), "Rigidbody");
    // The wrapper is taken while the component is alive. It outlives the engine object, which is
    // the state the calls below need.
    auto* body = Wrap<KorvaEngine::Rigidbody>(&Get<Rigidbody>(*other));
    DestroyObjectWithRules(other, false);
    EXPECT_EQ(RaisedClass([&] { body->get_velocity(); }), "System.NullReferenceException");
    EXPECT_EQ(RaisedClass([&] { body->AddForce(Vector3(1, 0, 0), 0); }), "System.NullReferenceException");
    // The box goes last, because the contact checks above still look it up by its ID.
    DestroyObjectWithRules(object, false);
    EXPECT_EQ(RaisedClass([&] { collider->get_bounds(); }), "System.NullReferenceException");
}
TEST_F(PhysicsBindingsTest, AMeshColliderTakesItsMeshAndFormFromScriptCode)
{
    GameObject* object = Make("Shell", Vector3f(0, 0, 0), "MeshCollider");
    MeshCollider& native = Get<MeshCollider>(*object);
    auto* collider = Wrap<KorvaEngine::MeshCollider>(&native);
    // The wrapper's class at run time is compared by name, as the C++ cast alone says nothing
    // about which managed class was created.
    EXPECT_STREQ(VelmirClassGetName(VelmirObjectGetClass(reinterpret_cast<VelmirObject*>(collider))), "MeshCollider");
    EXPECT_EQ(collider->get_sharedMesh(), nullptr);
    EXPECT_FALSE(collider->get_convex());

    // Set through the script class and read on both sides, so setter and getter are each checked
    // against the engine's own value.
    collider->set_convex(true);
    EXPECT_TRUE(native.GetConvex());
    EXPECT_TRUE(collider->get_convex());
    // Any engine object may be handed in; one that is no mesh gives no shape.
    GameObject* other = Make("Other", Vector3f(0, 0, 0), "BoxCollider");
    auto* otherWrapper = Wrap<KorvaEngine::Object>(other);
    collider->set_sharedMesh(otherWrapper);
    // The reference is stored by instance ID, so the setter keeps the ID of this game object and
    // the getter returns its wrapper, even though no shape can be built from it.
    EXPECT_EQ(native.GetSharedMesh().GetInstanceID(), other->GetInstanceID());
    EXPECT_EQ(collider->get_sharedMesh(), otherWrapper);
    EXPECT_EQ(native.GetShape(), nullptr);
    // A null from script code clears the reference: the stored ID becomes the one for no object.
    collider->set_sharedMesh(nullptr);
    EXPECT_EQ(native.GetSharedMesh().GetInstanceID(), kInstanceIDNone);
}

TEST_F(PhysicsBindingsTest, EveryPhysicsClassTheEngineLooksUpIsInTheAssembly)
{
    // The classes found earlier are dropped first, so the next request looks them up again while
    // the log is captured.
    DestroyPhysicsScriptingClasses();
    LogCapture log;
    const PhysicsScriptingClasses& classes = GetPhysicsScriptingClasses();
    EXPECT_FALSE(log.Contains("Unable to find type")) << log.Text();
    for (ScriptingClassPtr klass : {classes.boxCollider, classes.sphereCollider, classes.capsuleCollider, classes.meshCollider})
    {
        // An assertion and not an expectation, so the loop does not go on to ask a null class for
        // its parent.
        ASSERT_NE(klass, nullptr);
        EXPECT_EQ(VelmirClassGetParent(klass), classes.collider) << VelmirClassGetName(klass);
    }
    EXPECT_NE(classes.controllerColliderHit, nullptr);
}
} // namespace
} // namespace PhysicsScriptingTests

namespace PhysicsScriptingTests
{
namespace
{
TEST_F(PhysicsBindingsTest, AllHitsCannotBeHandedOutWithoutTheHitClass)
{
    Make("Box", Vector3f(0, 0, 0), "BoxCollider");
    // A scripting manager whose assemblies leave out the physics module.
    dynamic_array<core::string> names(kMemTempAlloc);
    // Names and types are parallel lists, with one type for each assembly name, so both get
    // exactly one entry here.
    names.push_back(core::string(KorvaEngine::kCoreModuleAssembly));
    dynamic_array<int32_t> types(kMemTempAlloc);
    types.push_back(2);
    m_Scripts->SetAssemblyList(names, types);
    {
        // This capture ends with the block, before the one whose text is checked below begins, so
        // the reload and the call are logged apart.
        LogCapture quiet;
        m_Scripts->AwakeAfterLoad(0);
    }
    using RaycastAllNative = ScriptingArrayPtr (*)(const Ray*, float, int32_t, int32_t);
    // The engine function is fetched by its registered name and called directly. The cast is not
    // checked by the compiler, so the pointer type must be kept in step with the function's real
    // parameters.
    const auto native =
        reinterpret_cast<RaycastAllNative>(VelmirLookupInternalCall("KorvaEngine.Physics::Internal_RaycastAll_Injected"));
    ASSERT_NE(native, nullptr);
    // This call skips the script class, so the direction is given with length 1. The ray meets the
    // box, so there is a hit to be handed out.
    const Ray ray(Vector3f(0, 5, 0), Vector3f(0, -1, 0));
    LogCapture log;
    // Stays empty when nothing is raised. The comparison after the catch then fails, which is how
    // a missing exception is noticed although the class check sits inside the handler.
    std::string message;
    try
    {
        native(&ray, kInfinity, -1, 0);
    }
    catch (const VelmirRaisedException& raised)
    {
        message = VelmirStringToUTF8(raised.GetException()->m_Message);
        EXPECT_EQ(std::string(VelmirClassGetName(VelmirObjectGetClass(raised.GetException()))), "ArgumentException");
    }
    EXPECT_EQ(message, "Cannot unmarshal. No scripting class type for element!");
    EXPECT_TRUE(log.Contains("Unable to find type [KorvaEngine.PhysicsModule.dll]KorvaEngine.RaycastHit")) << log.Text();
}
} // namespace
} // namespace PhysicsScriptingTests
