// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The physics query delegates and the physics raycaster over real cameras and the built physics API.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/PhysicsModule/Physics.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/EventSystem.h"
#include "Managed/UI/PhysicsQueryDelegates.h"
#include "Managed/UI/PhysicsRaycasters.h"
#include "Managed/UI/Tests/UITestWorld.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace UITests
{
namespace
{
using KorvaUI::Physics2DRaycaster;
using KorvaUI::PhysicsQueryDelegates;
using KorvaUI::PhysicsRaycaster;
using KorvaUI::RaycastResult;

// The tests build cameras and box colliders, send a pointer position through Cast and inspect the
// copied results. The camera's pixel rectangle runs from (100, 80) to (600, 480), so its centre
// (350, 280) looks straight along the z axis, where Box places its colliders. That is why most
// casts use this position. Cast goes through the base class's dispatch, so the 2D fixture further
// down can use it unchanged.
class PhysicsRaycasterTest : public UITest
{
protected:
    // A camera at the origin looking along +z over the part (0.1, 0.1)-(0.6, 0.6) of the 1000 x 800 screen: pixel
    // rectangle (100, 80, 500, 400), with a physics raycaster on it.
    PhysicsRaycaster* CameraWithRaycaster(float depth = 0.0f, ::Camera** outCamera = nullptr)
    {
        GameObject* object = Make("Camera");
        AddComponentsByName(*object, "Camera", nullptr);
        ::Camera* camera = static_cast<::Camera*>(object->FindComponentOfType(TypeOf<::Camera>()));
        camera->SetNormalizedViewportRect(Rectf(0.1f, 0.1f, 0.5f, 0.5f));
        camera->SetDepth(depth);
        if (outCamera != nullptr)
            *outCamera = camera;
        // The raycaster sits on the camera's own object and takes its camera from there; the
        // object named "Alone" in a later test shows what happens without one.
        return Add<PhysicsRaycaster>(*object, KorvaUI::GetUIClasses().physicsRaycaster);
    }
    // A box collider centred at (0, 0, z), scaled to `size`.
    GameObject* Box(const char* name, float z, float size)
    {
        GameObject* object = Make(name);
        auto* transform = static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()));
        transform->SetPosition(Vector3f(0, 0, z));
        // Only the width and height follow `size`. The depth stays 1, so boxes placed ten units
        // apart never overlap and their distances stay distinct.
        transform->SetLocalScale(Vector3f(size, size, 1));
        AddComponentsByName(*object, "BoxCollider", nullptr);
        return object;
    }
    std::vector<RaycastResult> Cast(PhysicsRaycaster* raycaster, float x, float y)
    {
        KorvaUI::PointerEvent* record = KorvaUI::PointerEvent::New(nullptr);
        record->position = {x, y};
        // A new list for each cast, so results do not pile up when a test casts several times.
        VelmirList* results = KorvaUI::NewUiList(KorvaUI::GetUIClasses().raycastResult);
        KorvaUI::RaycasterBase::CallRaycast(raycaster, record, results); // the 2D raycaster's override runs too
        std::vector<RaycastResult> copied;
        for (int32_t i = 0; i < results->_size; ++i)
            copied.push_back(*static_cast<RaycastResult*>(VelmirListAddressAt(results, i)));
        return copied;
    }
    static std::string NameOf(const RaycastResult& result) { return KorvaUI::EventObjectText(result.m_GameObject); }
};

TEST_F(PhysicsRaycasterTest, ThePixelRectangleHoldsItsLeftAndBottomEdgesButNotItsRightAndTop)
{
    PhysicsRaycaster* raycaster = CameraWithRaycaster();
    // The wall is large enough to fill the camera's view, so a miss in the cases below can only
    // come from the pixel rectangle.
    Box("Wall", 10.0f, 1000.0f);
    struct Case
    {
        float x, y;
        size_t hits;
    };
    // The edges 100 (left) and 80 (bottom) belong to the rectangle. The edges 100 + 500 = 600 and
    // 80 + 400 = 480 do not, so two cameras side by side would never both claim a pixel. The 99.5
    // case shows that the position is not rounded up to 100 before the test.
    const Case cases[] = {{100, 280, 1}, {350, 80, 1}, {600, 280, 0}, {350, 480, 0}, {99.5f, 280, 0}, {350, 280, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        EXPECT_EQ(Cast(raycaster, c.x, c.y).size(), c.hits);
    }
}

TEST_F(PhysicsRaycasterTest, AHitBufferOfTwoKeepsTwoHitsInDistanceOrder)
{
    PhysicsRaycaster* raycaster = CameraWithRaycaster();
    // The boxes are created out of distance order, so a result that merely followed creation order
    // would fail.
    Box("Far", 30.0f, 2.0f);
    Box("Near", 10.0f, 2.0f);
    Box("Middle", 20.0f, 2.0f);
    // All hits first: three, nearest first.
    std::vector<RaycastResult> all = Cast(raycaster, 350, 280);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(NameOf(all[0]), "Near");
    EXPECT_EQ(NameOf(all[1]), "Middle");
    EXPECT_EQ(NameOf(all[2]), "Far");
    EXPECT_LT(all[0].distance, all[1].distance);
    EXPECT_EQ(all[0].module, raycaster);
    // The index is the result's place in the sorted hits, kept as a float: the second hit has 1.
    EXPECT_EQ(all[1].index, 1.0f);
    raycaster->set_maxHits(2);
    std::vector<RaycastResult> two = Cast(raycaster, 350, 280);
    ASSERT_EQ(two.size(), 2u);
    // Which two of the three boxes land in the buffer is left open. Only the order between the two
    // is required.
    EXPECT_LE(two[0].distance, two[1].distance);
    // The array's address is remembered, since a second allocation would show up as a different
    // pointer.
    VelmirArray* buffer = raycaster->m_Hits;
    Cast(raycaster, 350, 280);
    EXPECT_EQ(raycaster->m_Hits, buffer); // reused while the size stays
    // A new size replaces the array once.
    raycaster->set_maxHits(5);
    // Three hits in five slots give three results: the unused tail of the buffer must not turn
    // into results.
    EXPECT_EQ(Cast(raycaster, 350, 280).size(), 3u);
    VelmirArray* larger = raycaster->m_Hits;
    EXPECT_NE(larger, buffer);
    EXPECT_EQ(VelmirArrayGetLength(larger), 5u);
    Cast(raycaster, 350, 280);
    EXPECT_EQ(raycaster->m_Hits, larger);
}

TEST_F(PhysicsRaycasterTest, WithoutQueriesNothingIsCastAndNothingLogged)
{
    PhysicsRaycaster* raycaster = CameraWithRaycaster();
    Box("Wall", 10.0f, 1000.0f);
    PhysicsQueryDelegates* queries = PhysicsQueryDelegates::Instance();
    // The delegates are cleared on the shared instance, the one the raycaster asks. Both 3D forms
    // have to go, because the maximum number of hits decides which of them is used: without a
    // maximum the query for all hits, with one the query into a buffer.
    queries->RayAllHits3D = nullptr;
    queries->RayHitsIntoBuffer3D = nullptr;
    LogCapture log;
    EXPECT_TRUE(Cast(raycaster, 350, 280).empty());
    // The second cast takes the path through the buffer.
    raycaster->set_maxHits(4);
    EXPECT_TRUE(Cast(raycaster, 350, 280).empty());
    EXPECT_EQ(log.Text(), "");
}

TEST_F(PhysicsRaycasterTest, TheDelegatesAreLookedUpOnceAndThe2DQueriesAreAbsent)
{
    PhysicsQueryDelegates* first = PhysicsQueryDelegates::Instance();
    EXPECT_EQ(PhysicsQueryDelegates::Instance(), first);
    // The count stays at one although Instance has been called twice, so the lookup does not run
    // again on later calls.
    EXPECT_EQ(PhysicsQueryDelegates::LookupRuns(), 1);
    EXPECT_NE(first->RayFirstHit3D, nullptr);
    EXPECT_NE(first->RayAllHits3D, nullptr);
    EXPECT_NE(first->RayHitsIntoBuffer3D, nullptr);
    // A query that is not found leaves its field null, and callers have to check for that before
    // casting. The 2D tests below fill these fields with their own queries.
    EXPECT_EQ(first->RayCast2D, nullptr);
    EXPECT_EQ(first->RayAllIntersections2D, nullptr);
    EXPECT_EQ(first->RayIntersectionsIntoBuffer2D, nullptr);
}

TEST_F(PhysicsRaycasterTest, EnablingTwiceRegistersOnce)
{
    PhysicsRaycaster* raycaster = CameraWithRaycaster();
    // Adding the component has already enabled it, so this direct call is the second enabling.
    raycaster->OnEnable();
    VelmirList* raycasters = KorvaUI::RaycasterRegistry::Raycasters();
    EXPECT_EQ(raycasters->_size, 1);
    raycaster->set_enabled(false);
    // One disabling empties the registry. A duplicate entry would survive it and leave a size of
    // 1.
    EXPECT_EQ(raycasters->_size, 0);
}

TEST_F(PhysicsRaycasterTest, TheCastReachesTheFarPlaneAlongTheRay)
{
    ::Camera* camera = nullptr;
    PhysicsRaycaster* raycaster = CameraWithRaycaster(0.0f, &camera);
    // The planes are 100.5 - 0.5 = 100 apart along z. The cast distance is that depth divided by
    // the z part of the ray's direction, because a slanted ray travels further to reach the far
    // plane; a z part of 0.5 would give 200.
    camera->SetNear(0.5f);
    camera->SetFar(100.5f);
    KorvaUI::PointerEvent* record = KorvaUI::PointerEvent::New(nullptr);
    record->position = {350, 280}; // the centre of the pixel rectangle: the ray runs along +z
    KorvaEngine::Ray ray;
    float distance = 0.0f;
    raycaster->RayForPointer(record, &ray, &distance);
    EXPECT_NEAR(ray.m_Direction.z, 1.0f, 1e-5f);
    EXPECT_NEAR(distance, 100.0f / ray.m_Direction.z, 1e-3f);
    // A view that looks along +x (camera x = world z, y = y, z = -x): the centre ray has no z and reaches infinity.
    Matrix4x4f view;
    // All elements are zeroed first, so only the four set below are different from zero.
    for (float& element : view.m_Data)
        element = 0.0f;
    view.Get(0, 2) = 1.0f;
    view.Get(1, 1) = 1.0f;
    // A view space looks along its negative z axis, so mapping world x to -z puts world +x in
    // front of the camera.
    view.Get(2, 0) = -1.0f;
    view.Get(3, 3) = 1.0f;
    camera->SetWorldToCameraMatrix(view);
    raycaster->RayForPointer(record, &ray, &distance);
    EXPECT_NEAR(ray.m_Direction.x, 1.0f, 1e-5f);
    // The zero has to be exact. Even a tiny z part would give a huge but finite distance, and the
    // next check would fail.
    EXPECT_EQ(ray.m_Direction.z, 0.0f);
    EXPECT_TRUE(std::isinf(distance));
}

TEST_F(PhysicsRaycasterTest, TheCameraGivesTheDepthAndTheMaskAndTheBaseTheLowestPriorities)
{
    ::Camera* camera = nullptr;
    PhysicsRaycaster* raycaster = CameraWithRaycaster(2.7f, &camera);
    // The effective mask is the bitwise and of the camera's mask and the raycaster's own: 1110 and
    // 0111 leave 0110.
    camera->SetCullingMask(0b1110);
    raycaster->set_eventMask(0b0111);
    // The camera's depth of 2.7 is cut to a whole number, not rounded to 3.
    EXPECT_EQ(raycaster->get_depth(), 2);
    EXPECT_EQ(raycaster->get_effectiveMask(), 0b0110);
    EXPECT_EQ(raycaster->get_priority(), 0);
    EXPECT_EQ(KorvaUI::RaycasterBase::CallSortOrderPriority(raycaster), INT32_MIN);
    EXPECT_EQ(KorvaUI::RaycasterBase::CallRenderOrderPriority(raycaster), INT32_MIN);
    // The priorities appear in the text as -2147483648, the decimal form of INT32_MIN.
    const std::string expected = "Name: " + KorvaUI::EventObjectText(raycaster->get_gameObject()) +
                                 "\neventCamera: " + KorvaUI::EventObjectText(raycaster->get_raycastCamera()) +
                                 "\nsortOrderPriority: -2147483648\nrenderOrderPriority: -2147483648";
    EXPECT_EQ(VelmirStringToUTF8(raycaster->ToString()), expected);

    // Without a camera on its object and without a main camera nothing is cast.
    auto* alone = Add<PhysicsRaycaster>(*Make("Alone"), KorvaUI::GetUIClasses().physicsRaycaster);
    // With a collider in the world, the empty result below is owed to the absent camera. The
    // camera made earlier in this test still exists but is not picked up.
    Box("Box", 5.0f, 1.0f);
    EXPECT_EQ(alone->get_raycastCamera(), nullptr);
    // Without a camera the depth falls back to this fixed large value, and the mask is -1, which
    // has every bit set.
    EXPECT_EQ(alone->get_depth(), 0xFFFFFF);
    EXPECT_EQ(alone->get_effectiveMask(), -1);
    EXPECT_TRUE(Cast(alone, 350, 280).empty());
}

// These tests use no 2D colliders. UITest2DHits holds the hits to be returned, and
// UseUITest2DQueries installs queries that return them. Cast and the camera rectangle are the same
// as in the 3D tests.
class Physics2DRaycasterTest : public PhysicsRaycasterTest
{
protected:
    Physics2DRaycaster* CameraWith2DRaycaster()
    {
        GameObject* object = Make("Camera2D");
        AddComponentsByName(*object, "Camera", nullptr);
        auto* camera = static_cast<::Camera*>(object->FindComponentOfType(TypeOf<::Camera>()));
        camera->SetNormalizedViewportRect(Rectf(0.1f, 0.1f, 0.5f, 0.5f));
        return Add<Physics2DRaycaster>(*object, KorvaUI::GetUIClasses().physics2DRaycaster);
    }
    // Everything but the point and the normal stays zero. A result's distance therefore has to be
    // worked out from the point, and its object stays null.
    static KorvaEngine::RaycastHit2D Hit(float x, float y)
    {
        KorvaEngine::RaycastHit2D hit{};
        hit.m_Point = {x, y};
        hit.m_Normal = {0.0f, 1.0f};
        return hit;
    }
};

TEST_F(Physics2DRaycasterTest, HitsKeepTheQueryOrderLieInThePlaneAndNeedNoPixelRectangle)
{
    Physics2DRaycaster* raycaster = CameraWith2DRaycaster();
    // The farther hit comes first on purpose: if the raycaster sorted by distance, the two would
    // change places.
    UITest2DHits() = {Hit(6.0f, 8.0f), Hit(3.0f, 4.0f)};
    EXPECT_TRUE(Cast(raycaster, 350, 280).empty()); // this system's physics has no 2D queries
    // Installed only after the first cast, which has to cope with null query fields.
    UseUITest2DQueries();
    // (50, 50) lies outside the camera's pixel rectangle; the 2D raycaster casts all the same.
    const std::vector<RaycastResult> results = Cast(raycaster, 50, 50);
    ASSERT_EQ(results.size(), 2u);
    // The square root of 36 + 64 is 10, and for the second hit that of 9 + 16 is 5.
    EXPECT_FLOAT_EQ(results[0].distance, 10.0f); // from the camera at the origin to (6, 8, 0)
    EXPECT_FLOAT_EQ(results[1].distance, 5.0f);
    EXPECT_EQ(results[1].index, 1.0f);
    // The 2D point and normal are widened with z = 0.
    EXPECT_EQ(results[0].worldPosition, KorvaEngine::Vector3(6.0f, 8.0f, 0.0f));
    EXPECT_EQ(results[0].worldNormal, KorvaEngine::Vector3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(results[0].screenPoint, KorvaEngine::Vector2(50.0f, 50.0f));
    EXPECT_EQ(results[0].module, raycaster);
    // A hit without a collider object has no renderer: layer 0, order 0.
    EXPECT_EQ(results[0].m_GameObject, nullptr);
    EXPECT_EQ(results[0].sortingLayer, 0);
    EXPECT_EQ(results[0].sortingOrder, 0);
}

TEST_F(Physics2DRaycasterTest, AHitBufferOfTwoKeepsTwoHitsAndIsReplacedOnlyWhenTheSizeChanges)
{
    Physics2DRaycaster* raycaster = CameraWith2DRaycaster();
    UseUITest2DQueries();
    // Three hits are on offer for a buffer of two, so the third is dropped.
    UITest2DHits() = {Hit(1.0f, 0.0f), Hit(2.0f, 0.0f), Hit(3.0f, 0.0f)};
    raycaster->set_maxHits(2);
    EXPECT_EQ(Cast(raycaster, 350, 280).size(), 2u);
    VelmirArray* buffer = raycaster->m_Hits2D;
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(VelmirArrayGetLength(buffer), 2u);
    EXPECT_EQ(raycaster->m_Hits, nullptr); // the 3D array stays unused
    EXPECT_EQ(Cast(raycaster, 350, 280).size(), 2u);
    EXPECT_EQ(raycaster->m_Hits2D, buffer);
    raycaster->set_maxHits(5);
    EXPECT_EQ(Cast(raycaster, 350, 280).size(), 3u);
    EXPECT_EQ(VelmirArrayGetLength(raycaster->m_Hits2D), 5u);
}

TEST_F(Physics2DRaycasterTest, AHitObjectSortsByItsRenderer)
{
    GameObject* drawn = Make("Drawn");
    AddComponentsByName(*drawn, "MeshRenderer", nullptr);
    auto* renderer = static_cast<::Renderer*>(drawn->FindComponentOfType(TypeOf<::Renderer>()));
    // The layer reported has to be the first argument, 4242. The second one differs from it so
    // that a mix-up would be noticed.
    renderer->SetSortingLayer(4242, 3);
    renderer->SetSortingOrder(7);
    struct Case
    {
        const char* what;
        KorvaEngine::GameObject* target;
        int32_t layer;
        int32_t order;
    };
    const Case cases[] = {
        {"with a renderer", reinterpret_cast<KorvaEngine::GameObject*>(Wrap(drawn)), 4242, 7},
        {"without a renderer", reinterpret_cast<KorvaEngine::GameObject*>(Wrap(Make("Plain"))), 0, 0},
        {"no object", nullptr, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starting from -1 shows that SortingOf writes both values even when the answer is 0.
        int32_t layer = -1;
        int32_t order = -1;
        Physics2DRaycaster::SortingOf(c.target, &layer, &order);
        EXPECT_EQ(layer, c.layer);
        EXPECT_EQ(order, c.order);
    }
}

TEST_F(PhysicsRaycasterTest, TheDeeperCameraSortsFirstWhateverTheDistance)
{
    PhysicsRaycaster* front = CameraWithRaycaster(1.0f);
    PhysicsRaycaster* back = CameraWithRaycaster(0.0f);
    RaycastResult far{};
    far.module = front;
    // Going by distance alone, 100 against 1, this hit would come last. The depth of its camera, 1
    // against 0, has to be compared first.
    far.distance = 100.0f;
    RaycastResult near{};
    near.module = back;
    near.distance = 1.0f;
    near.index = 1.0f;
    EXPECT_LT(KorvaUI::EventSystem::CompareHits(far, near), 0);
    // Swapping the arguments must flip the sign, since sorting relies on a consistent order.
    EXPECT_GT(KorvaUI::EventSystem::CompareHits(near, far), 0);
}
} // namespace
} // namespace UITests
