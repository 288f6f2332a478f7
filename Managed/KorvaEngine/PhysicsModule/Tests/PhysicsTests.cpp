// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script physics API over stand-in bindings that record what reaches the engine: defaults of the shorter
// overloads, direction normalisation, zeroed hits, zero directions that send nothing, and the object rules of
// hits and collisions.
#include "Managed/KorvaEngine/PhysicsModule/Physics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Managed/KorvaEngine/PhysicsModule/PhysicsModule.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRuntime.h"

namespace
{
using KorvaEngine::Ray;
using KorvaEngine::RaycastHit;
using KorvaEngine::Vector3;

// One query as the engine received it.
struct Sent
{
    char kind; // 't' test, 'h' hit, 'a' all
    Ray ray;
    float maxDistance;
    int32_t layerMask;
    int32_t interaction;
};
// Queries in the order they arrived. Tests index into it, and an empty list proves that a call
// ended before reaching the engine.
std::vector<Sent> s_Sent;
// Instance id that FakeHit writes into the hit record.
int32_t s_ReportedCollider = 0;
// The answer of Find whatever id is asked for; null plays the part of an object that no longer
// exists.
KorvaEngine::Object* s_FoundObject = nullptr;
std::vector<int32_t> s_LookedUp;
VelmirObject* s_GameObjectOf = nullptr;
// Components passed to get_gameObject, in call order. Their addresses show whether the body or the
// collider was chosen.
std::vector<KorvaEngine::Component*> s_GameObjectAskedOf;

// Answers true for whatever it receives, so a false result from Raycast must come from the script
// side.
bool FakeTest(const Ray* ray, float maxDistance, int32_t layerMask, int32_t interaction)
{
    s_Sent.push_back({'t', *ray, maxDistance, layerMask, interaction});
    return true;
}

// Fills just two fields of the record. What the other fields hold afterwards shows what the caller
// did to the record before the call.
bool FakeHit(const Ray* ray, float maxDistance, RaycastHit* hit, int32_t layerMask, int32_t interaction)
{
    s_Sent.push_back({'h', *ray, maxDistance, layerMask, interaction});
    hit->m_Distance = 3.0f;
    hit->m_Collider = s_ReportedCollider;
    return true;
}

VelmirArray* FakeAll(const Ray* ray, float maxDistance, int32_t layerMask, int32_t interaction)
{
    s_Sent.push_back({'a', *ray, maxDistance, layerMask, interaction});
    // Two elements, so this answer cannot be mistaken for the empty array that a zero direction
    // gives.
    return VelmirArrayNew(KorvaEngine::GetPhysicsModuleClasses().raycastHit, 2);
}

KorvaEngine::Object* Find(int32_t instanceID)
{
    // Records every lookup, including repeated ones, so a test can tell whether a result was
    // cached.
    s_LookedUp.push_back(instanceID);
    return s_FoundObject;
}

VelmirObject* GameObjectOf(KorvaEngine::Component* component)
{
    s_GameObjectAskedOf.push_back(component);
    return s_GameObjectOf;
}

class PhysicsApiTest : public CoreModuleTests::CoreModuleTest
{
protected:
    // Opens the physics assembly, replaces the engine calls by the fakes and resets the recorded
    // state. A failed ASSERT here makes the test framework skip the test body.
    void SetUp() override
    {
        KorvaEngine::RegisterPhysicsModuleAssembly();
        CoreModuleTest::SetUp();
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kPhysicsModuleAssembly), nullptr);
        // The cast to const void* drops the function type, so the compiler cannot compare a fake
        // with the wrapper that calls it. Each fake's parameter list has to be kept in step by
        // hand.
        VelmirAddInternalCall("KorvaEngine.Physics::Query_RaycastTest_Injected", reinterpret_cast<const void*>(&FakeTest));
        VelmirAddInternalCall("KorvaEngine.Physics::Internal_Raycast_Injected", reinterpret_cast<const void*>(&FakeHit));
        VelmirAddInternalCall("KorvaEngine.Physics::Internal_RaycastAll_Injected", reinterpret_cast<const void*>(&FakeAll));
        VelmirAddInternalCall("KorvaEngine.Object::FindObjectFromInstanceID", reinterpret_cast<const void*>(&Find));
        VelmirAddInternalCall("KorvaEngine.Component::get_gameObject", reinterpret_cast<const void*>(&GameObjectOf));
        // These are globals and outlive the fixture object; without the reset, one test's queries
        // would be counted in the next.
        s_Sent.clear();
        s_LookedUp.clear();
        s_GameObjectAskedOf.clear();
        s_FoundObject = nullptr;
        s_ReportedCollider = 0;
    }
    const KorvaEngine::PhysicsModuleClasses& Classes() { return KorvaEngine::GetPhysicsModuleClasses(); }
};

constexpr float kInfinity = std::numeric_limits<float>::infinity();
const Vector3 kOrigin(1, 2, 3);
const Vector3 kDirection(0, -2, 0); // length 2: sent as (0, -1, 0)

// Checks one recorded query against the shared origin and direction. Exact float comparison works
// because kDirection has length 2 and -2 / 2 is exactly -1.
void ExpectSent(const Sent& sent, char kind, float maxDistance, int32_t layerMask, int32_t interaction)
{
    EXPECT_EQ(sent.kind, kind);
    EXPECT_EQ(sent.ray.m_Origin.x, 1.0f);
    EXPECT_EQ(sent.ray.m_Origin.z, 3.0f);
    EXPECT_EQ(sent.ray.m_Direction.y, -1.0f) << "the direction is normalised";
    EXPECT_EQ(sent.maxDistance, maxDistance);
    EXPECT_EQ(sent.layerMask, layerMask);
    EXPECT_EQ(sent.interaction, interaction);
}

// Six families of overloads, each called four times with one argument fewer every time, give 24
// recorded queries. The order of the calls matters, because the loop below finds each query by its
// position.
TEST_F(PhysicsApiTest, ShorterOverloadsFillTheirDefaults)
{
    using KorvaEngine::Physics;
    RaycastHit hit;
    const Ray ray(kOrigin, kDirection);
    Physics::Raycast(kOrigin, kDirection, 5.0f, 8, 2);
    Physics::Raycast(kOrigin, kDirection, 5.0f, 8);
    Physics::Raycast(kOrigin, kDirection, 5.0f);
    Physics::Raycast(kOrigin, kDirection);
    Physics::Raycast(kOrigin, kDirection, hit, 5.0f, 8, 2);
    Physics::Raycast(kOrigin, kDirection, hit, 5.0f, 8);
    Physics::Raycast(kOrigin, kDirection, hit, 5.0f);
    Physics::Raycast(kOrigin, kDirection, hit);
    Physics::Raycast(ray, 5.0f, 8, 2);
    Physics::Raycast(ray, 5.0f, 8);
    Physics::Raycast(ray, 5.0f);
    Physics::Raycast(ray);
    Physics::Raycast(ray, hit, 5.0f, 8, 2);
    Physics::Raycast(ray, hit, 5.0f, 8);
    Physics::Raycast(ray, hit, 5.0f);
    Physics::Raycast(ray, hit);
    Physics::RaycastAll(kOrigin, kDirection, 5.0f, 8, 2);
    Physics::RaycastAll(kOrigin, kDirection, 5.0f, 8);
    Physics::RaycastAll(kOrigin, kDirection, 5.0f);
    Physics::RaycastAll(kOrigin, kDirection);
    Physics::RaycastAll(ray, 5.0f, 8, 2);
    Physics::RaycastAll(ray, 5.0f, 8);
    Physics::RaycastAll(ray, 5.0f);
    Physics::RaycastAll(ray);
    ASSERT_EQ(s_Sent.size(), 24u);
    // One kind per family in call order: origin and direction without and with a hit, ray without
    // and with a hit, then the two RaycastAll forms.
    const char kinds[] = {'t', 'h', 't', 'h', 'a', 'a'};
    for (size_t family = 0; family < 6; ++family)
    {
        SCOPED_TRACE(family);
        // Family f starts at index f * 4; family 2, for example, covers queries 8 to 11. Within a
        // family the interaction drops to 0 first, then the mask to -5 (all bits set but bit 2),
        // then the distance to infinity.
        ExpectSent(s_Sent[family * 4 + 0], kinds[family], 5.0f, 8, 2);
        ExpectSent(s_Sent[family * 4 + 1], kinds[family], 5.0f, 8, 0);
        ExpectSent(s_Sent[family * 4 + 2], kinds[family], 5.0f, -5, 0);
        ExpectSent(s_Sent[family * 4 + 3], kinds[family], kInfinity, -5, 0);
    }
}

// A direction without usable length must give false, or an empty array, and leave s_Sent empty. As
// the fakes answer true or two elements, a query that slipped through would show in the results
// too.
TEST_F(PhysicsApiTest, AZeroDirectionSendsNothingAndAnswersEmpty)
{
    using KorvaEngine::Physics;
    RaycastHit hit;
    // Fills the record with non-zero bytes, so that the later comparison with a zeroed one can
    // succeed only if the call cleared it.
    std::memset(&hit, 0x5A, sizeof(hit));
    EXPECT_FALSE(Physics::Raycast(kOrigin, Vector3(0, 0, 0)));
    EXPECT_FALSE(Physics::Raycast(kOrigin, Vector3(0, 0, 0), hit));
    EXPECT_FALSE(Physics::Raycast(Ray{Vector3(0, 0, 0), Vector3(0, 0, 0)}, hit, 3.0f));
    VelmirArray* all = Physics::RaycastAll(kOrigin, Vector3(0, 0, 0));
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(VelmirArrayGetLength(all), 0u);
    // The empty answer still has the proper array class, so script code can use it like any other
    // result.
    EXPECT_EQ(VelmirObjectGetClass(reinterpret_cast<VelmirObject*>(all)), VelmirArrayClassGet(Classes().raycastHit, 1));
    EXPECT_TRUE(s_Sent.empty());
    const RaycastHit zero{};
    // Compares the whole record bytewise, which covers every field without naming each.
    EXPECT_EQ(std::memcmp(&hit, &zero, sizeof(hit)), 0) << "the hit is cleared first";
    EXPECT_EQ(hit.get_collider(), nullptr);

    // The smallest positive float is still too short; a tiny but measurable direction is sent.
    EXPECT_FALSE(Physics::Raycast(kOrigin, Vector3(1.401298e-45f, 0, 0)));
    EXPECT_TRUE(s_Sent.empty());
    EXPECT_TRUE(Physics::Raycast(kOrigin, Vector3(1e-10f, 0, 0)));
    ASSERT_EQ(s_Sent.size(), 1u);
}

// Starts from a dirty record. The distance must be the fake's 3, while the face id and the point,
// which FakeHit never touches, must read zero.
TEST_F(PhysicsApiTest, TheHitRecordIsClearedThenFilledByTheEngine)
{
    RaycastHit hit;
    std::memset(&hit, 0x5A, sizeof(hit));
    s_ReportedCollider = 77;
    ASSERT_TRUE(KorvaEngine::Physics::Raycast(kOrigin, kDirection, hit));
    EXPECT_EQ(hit.get_distance(), 3.0f);
    EXPECT_EQ(hit.m_FaceID, 0) << "fields the engine leaves alone stay zero";
    EXPECT_EQ(hit.get_point().x, 0.0f);
}

// The stored id stays 12 while the object behind it changes, so the three answers depend on the
// lookup and on the class of what it finds.
TEST_F(PhysicsApiTest, AHitsColliderIsTheObjectOnlyWhenItIsACollider)
{
    RaycastHit hit{};
    hit.m_Collider = 12;
    s_FoundObject = NewLiveWrapper(Classes().collider);
    EXPECT_EQ(hit.get_collider(), static_cast<KorvaEngine::Collider*>(s_FoundObject));
    s_FoundObject = NewLiveWrapper(Classes().rigidbody);
    EXPECT_EQ(hit.get_collider(), nullptr) << "a rigid body is no collider";
    s_FoundObject = nullptr;
    EXPECT_EQ(hit.get_collider(), nullptr) << "a destroyed collider is not found";
    // Three reads, three lookups: the collider is resolved anew each time and not remembered in
    // the hit.
    EXPECT_EQ(s_LookedUp, (std::vector<int32_t>{12, 12, 12}));

    // The same 3D collider that satisfied RaycastHit is refused here, so the check is for the
    // specific class and not just for a live object.
    KorvaEngine::RaycastHit2D hit2D{};
    s_FoundObject = NewLiveWrapper(Classes().collider);
    EXPECT_EQ(hit2D.get_collider(), nullptr) << "only a 2D collider counts";
}

// Walks through four states of one collision: live body, destroyed body, null body, and neither
// side present. The first three must ask body, collider and collider; the last must raise.
TEST_F(PhysicsApiTest, ACollisionsGameObjectFallsBackToTheColliderWhenTheBodyIsGone)
{
    auto* collision = static_cast<KorvaEngine::Collision*>(VelmirObjectNew(Classes().collision));
    auto* body = static_cast<KorvaEngine::Rigidbody*>(NewLiveWrapper(Classes().rigidbody));
    auto* collider = static_cast<KorvaEngine::Collider*>(NewLiveWrapper(Classes().collider));
    collision->m_Rigidbody = body;
    collision->m_Collider = collider;
    s_GameObjectOf = NewLiveWrapper(KorvaEngine::GetCoreModuleClasses().object);
    EXPECT_EQ(collision->get_gameObject(), s_GameObjectOf);
    // The wrapper still exists and m_Rigidbody still points at it; clearing the native pointer
    // alone makes it count as destroyed.
    body->m_CachedPtr = nullptr; // destroyed
    collision->get_gameObject();
    collision->m_Rigidbody = nullptr;
    collision->get_gameObject();
    EXPECT_EQ(s_GameObjectAskedOf, (std::vector<KorvaEngine::Component*>{body, collider, collider}));
    // m_Rigidbody is already null, so no component is left to ask.
    collision->m_Collider = nullptr;
    const auto raised = CoreModuleTests::CatchManaged([&] { collision->get_gameObject(); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.NullReferenceException");
}

// Guards the declared layout: the value sizes must stay at 44 and 36 bytes, and the collision
// fields must be findable by name. A field added, removed or renamed on one side shows up here.
TEST_F(PhysicsApiTest, TheAssemblyDeclaresTheValueTypesWithTheEngineLayout)
{
    EXPECT_EQ(VelmirClassValueSize(Classes().raycastHit), 44u);
    EXPECT_EQ(VelmirClassValueSize(Classes().contactPoint), 36u);
    ASSERT_NE(Classes().collision, nullptr);
    for (const char* field : {"m_Impulse", "m_RelativeVelocity", "m_Rigidbody", "m_Collider", "m_Contacts"})
        EXPECT_NE(VelmirClassGetFieldFromName(Classes().collision, field), nullptr) << field;
    EXPECT_TRUE(VelmirClassIsSubclassOf(Classes().rigidbody, KorvaEngine::GetCoreModuleClasses().component, false));
    EXPECT_NE(VelmirClassFromName(Classes().image, "KorvaEngine", "Physics"), nullptr);
}
} // namespace
