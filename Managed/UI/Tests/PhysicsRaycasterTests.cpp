// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The physics query delegates and the physics raycaster over real cameras and the built physics API.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/EventSystem.h"
#include "Managed/UI/PhysicsQueryDelegates.h"
#include "Managed/UI/PhysicsRaycasters.h"
#include "Managed/UI/Tests/UITestWorld.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

namespace UITests
{
namespace
{
using KorvaUI::PhysicsQueryDelegates;
using KorvaUI::PhysicsRaycaster;
using KorvaUI::RaycastResult;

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
        return Add<PhysicsRaycaster>(*object, KorvaUI::GetUIClasses().physicsRaycaster);
    }
    // A box collider centred at (0, 0, z), scaled to `size`.
    GameObject* Box(const char* name, float z, float size)
    {
        GameObject* object = Make(name);
        auto* transform = static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()));
        transform->SetPosition(Vector3f(0, 0, z));
        transform->SetLocalScale(Vector3f(size, size, 1));
        AddComponentsByName(*object, "BoxCollider", nullptr);
        return object;
    }
    std::vector<RaycastResult> Cast(PhysicsRaycaster* raycaster, float x, float y)
    {
        KorvaUI::PointerEvent* record = KorvaUI::PointerEvent::New(nullptr);
        record->position = {x, y};
        VelmirList* results = KorvaUI::NewUiList(KorvaUI::GetUIClasses().raycastResult);
        raycaster->Raycast(record, results);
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
    Box("Wall", 10.0f, 1000.0f);
    struct Case
    {
        float x, y;
        size_t hits;
    };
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
    EXPECT_EQ(all[1].index, 1.0f);
    raycaster->set_maxHits(2);
    std::vector<RaycastResult> two = Cast(raycaster, 350, 280);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_LE(two[0].distance, two[1].distance);
    VelmirArray* buffer = raycaster->m_Hits;
    Cast(raycaster, 350, 280);
    EXPECT_EQ(raycaster->m_Hits, buffer); // reused while the size stays
    // A new size replaces the array once.
    raycaster->set_maxHits(5);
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
    queries->RayAllHits3D = nullptr;
    queries->RayHitsIntoBuffer3D = nullptr;
    LogCapture log;
    EXPECT_TRUE(Cast(raycaster, 350, 280).empty());
    raycaster->set_maxHits(4);
    EXPECT_TRUE(Cast(raycaster, 350, 280).empty());
    EXPECT_EQ(log.Text(), "");
}

TEST_F(PhysicsRaycasterTest, TheDelegatesAreLookedUpOnceAndThe2DQueriesAreAbsent)
{
    PhysicsQueryDelegates* first = PhysicsQueryDelegates::Instance();
    EXPECT_EQ(PhysicsQueryDelegates::Instance(), first);
    EXPECT_EQ(PhysicsQueryDelegates::LookupRuns(), 1);
    EXPECT_NE(first->RayFirstHit3D, nullptr);
    EXPECT_NE(first->RayAllHits3D, nullptr);
    EXPECT_NE(first->RayHitsIntoBuffer3D, nullptr);
    EXPECT_EQ(first->RayCast2D, nullptr);
    EXPECT_EQ(first->RayAllIntersections2D, nullptr);
    EXPECT_EQ(first->RayIntersectionsIntoBuffer2D, nullptr);
}

TEST_F(PhysicsRaycasterTest, EnablingTwiceRegistersOnce)
{
    PhysicsRaycaster* raycaster = CameraWithRaycaster();
    raycaster->OnEnable();
    VelmirList* raycasters = KorvaUI::RaycasterRegistry::Raycasters();
    EXPECT_EQ(raycasters->_size, 1);
    raycaster->set_enabled(false);
    EXPECT_EQ(raycasters->_size, 0);
}

TEST_F(PhysicsRaycasterTest, TheCastReachesTheFarPlaneAlongTheRay)
{
    ::Camera* camera = nullptr;
    PhysicsRaycaster* raycaster = CameraWithRaycaster(0.0f, &camera);
    camera->SetNear(0.5f);
    camera->SetFar(100.5f);
    KorvaUI::PointerEvent* record = KorvaUI::PointerEvent::New(nullptr);
    record->position = {350, 280}; // the centre of the pixel rectangle: the ray runs along +z
    KorvaEngine::Ray ray;
    float distance = 0.0f;
    raycaster->RayForPointer(record, &ray, &distance);
    EXPECT_NEAR(ray.m_Direction.z, 1.0f, 1e-5f);
    EXPECT_NEAR(distance, 100.0f / ray.m_Direction.z, 1e-3f);
}

TEST_F(PhysicsRaycasterTest, TheDeeperCameraSortsFirstWhateverTheDistance)
{
    PhysicsRaycaster* front = CameraWithRaycaster(1.0f);
    PhysicsRaycaster* back = CameraWithRaycaster(0.0f);
    RaycastResult far{};
    far.module = front;
    far.distance = 100.0f;
    RaycastResult near{};
    near.module = back;
    near.distance = 1.0f;
    near.index = 1.0f;
    EXPECT_LT(KorvaUI::EventSystem::CompareHits(far, near), 0);
    EXPECT_GT(KorvaUI::EventSystem::CompareHits(near, far), 0);
}
} // namespace
} // namespace UITests
