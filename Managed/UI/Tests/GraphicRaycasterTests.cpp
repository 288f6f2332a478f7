// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The graphic raycaster's defaults and event camera per render mode; on an overlay canvas: hits front-most first
// with their index, depth, canvas sorting and screen position, facing, culling, depth -1 and the raycast flag,
// transparent graphics, the viewport's borders and the overlay priorities; on a world-space
// canvas seen by a camera: distances along the camera's ray, graphics behind the camera and blocking colliders on
// the blocker layers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/Color.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/Graphic.h"
#include "Managed/UI/GraphicRaycaster.h"
#include "Managed/UI/Tests/UITestWorld.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/CanvasRenderer/CanvasRenderer.h"

namespace UITests
{
namespace
{
using KorvaUI::GraphicRaycaster;
using KorvaUI::RaycastResult;
using KorvaUI::UiGraphic;

class GraphicRaycasterTest : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        m_Canvas = MakeCanvas("Canvas");
        m_Raycaster = Add<GraphicRaycaster>(*m_Canvas, UITestClass(KorvaUI::kUINamespace, "GraphicRaycaster"));
        // Three overlapping 100 x 100 graphics around the screen's centre: depths 0, 1 and 2.
        for (const char* name : {"Back", "Middle", "Front"})
            m_Graphics.push_back(MakeGraphic(name, m_Canvas));
    }
    UI::Canvas* NativeCanvas() { return static_cast<UI::Canvas*>(m_Canvas->FindComponentOfType(TypeOf<UI::Canvas>())); }
    static GameObject* NativeObject(UiGraphic* graphic)
    {
        return static_cast<GameObject*>(graphic->get_gameObject()->GetCachedPtr());
    }
    // The names of the hit objects with their index and depth, after gathering the canvas.
    std::vector<std::string> Hits(KorvaEngine::Vector2 position) { return HitsWithDistances(position, nullptr); }
    // Hits as above; `distances` receives each hit's distance (null: every distance must be 0, as on an overlay).
    std::vector<std::string> HitsWithDistances(KorvaEngine::Vector2 position, std::vector<float>* distances)
    {
        NativeCanvas()->UpdateCanvas(false);
        KorvaUI::PointerEvent* record = KorvaUI::PointerEvent::New(nullptr);
        record->position = position;
        VelmirList* results = VelmirListNew(
            VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirClassGetType(KorvaUI::GetUIClasses().raycastResult)}));
        m_Raycaster->Raycast(record, results);
        std::vector<std::string> hits;
        for (int32_t i = 0; i < results->_size; ++i)
        {
            const auto* hit = static_cast<RaycastResult*>(VelmirListAddressAt(results, i));
            if (distances != nullptr)
                distances->push_back(hit->distance);
            else
                EXPECT_EQ(hit->distance, 0.0f);
            EXPECT_EQ(hit->module, m_Raycaster);
            hits.push_back(std::string(static_cast<GameObject*>(hit->m_GameObject->GetCachedPtr())->GetName()) + "@" +
                           std::to_string(static_cast<int>(hit->index)) + "/" + std::to_string(hit->depth));
        }
        return hits;
    }
    // The canvas in world space at (0, 0, z), seen by a camera at the origin looking along +z over the whole screen.
    void SeeTheCanvasInTheWorldAt(float z)
    {
        GameObject* object = Make("Camera");
        AddComponentsByName(*object, "Camera", nullptr);
        ::Camera* camera = static_cast<::Camera*>(object->FindComponentOfType(TypeOf<::Camera>()));
        NativeCanvas()->SetRenderMode(UI::kRenderModeWorldSpace);
        NativeCanvas()->SetWorldCamera(camera);
        static_cast<Transform*>(m_Canvas->FindComponentOfType(TypeOf<Transform>()))->SetPosition(Vector3f(0, 0, z));
    }
    // A camera on a new object; tagged as the main camera when asked.
    ::Camera* MakeCamera(bool main)
    {
        GameObject* object = Make(main ? "Main" : "Camera");
        if (main)
            object->SetTag(TagManager::kMainCameraTag);
        AddComponentsByName(*object, "Camera", nullptr);
        return static_cast<::Camera*>(object->FindComponentOfType(TypeOf<::Camera>()));
    }
    static Transform* TransformOf(UiGraphic* graphic)
    {
        return static_cast<Transform*>(NativeObject(graphic)->FindComponentOfType(TypeOf<Transform>()));
    }
    // A wall of a box collider across the view at depth z.
    GameObject* WallAt(float z)
    {
        GameObject* object = Make("Wall");
        auto* transform = static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>()));
        transform->SetPosition(Vector3f(0, 0, z));
        transform->SetLocalScale(Vector3f(10000, 10000, 1));
        AddComponentsByName(*object, "BoxCollider", nullptr);
        return object;
    }
    const KorvaEngine::Vector2 m_Centre{500.0f, 400.0f};
    GameObject* m_Canvas = nullptr;
    GraphicRaycaster* m_Raycaster = nullptr;
    std::vector<UiGraphic*> m_Graphics;
};

TEST_F(GraphicRaycasterTest, ANewRaycasterSkipsReversedGraphicsAndIsNotBlocked)
{
    auto* fresh = Add<GraphicRaycaster>(*MakeCanvas("Other"), UITestClass(KorvaUI::kUINamespace, "GraphicRaycaster"));
    EXPECT_TRUE(fresh->get_ignoreReversedGraphics());
    EXPECT_EQ(fresh->get_blockingObjects(), KorvaUI::kBlockerNone);
    EXPECT_EQ(fresh->m_BlockerLayers, -1);
}

TEST_F(GraphicRaycasterTest, TheEventCameraFollowsTheRenderMode)
{
    ::Camera* main = MakeCamera(true);
    ::Camera* own = MakeCamera(false);
    struct Case
    {
        const char* name;
        int32_t mode;
        ::Camera* worldCamera;
        ::Camera* expected;
    };
    const Case cases[] = {
        {"overlay ignores its world camera", UI::kRenderModeScreenSpaceOverlay, own, nullptr},
        {"screen space without a camera has none", UI::kRenderModeScreenSpaceCamera, nullptr, nullptr},
        {"screen space with its camera", UI::kRenderModeScreenSpaceCamera, own, own},
        {"world space with its camera", UI::kRenderModeWorldSpace, own, own},
        {"world space falls back to the main camera", UI::kRenderModeWorldSpace, nullptr, main},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NativeCanvas()->SetRenderMode(c.mode);
        NativeCanvas()->SetWorldCamera(c.worldCamera);
        EXPECT_EQ(m_Raycaster->get_raycastCamera(), c.expected != nullptr ? Wrap(c.expected) : nullptr);
    }
}

TEST_F(GraphicRaycasterTest, AHitCarriesTheCanvasSortingAndTheScreenPosition)
{
    NativeCanvas()->SetSortingOrder(3);
    NativeCanvas()->UpdateCanvas(false);
    KorvaUI::PointerEvent* record = KorvaUI::PointerEvent::New(nullptr);
    record->position = m_Centre;
    VelmirList* results = VelmirListNew(
        VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirClassGetType(KorvaUI::GetUIClasses().raycastResult)}));
    m_Raycaster->Raycast(record, results);
    ASSERT_EQ(results->_size, 3);
    const auto* hit = static_cast<RaycastResult*>(VelmirListAddressAt(results, 0));
    EXPECT_EQ(hit->sortingOrder, 3);
    EXPECT_EQ(hit->sortingLayer, NativeCanvas()->GetSortingLayerID());
    EXPECT_EQ(hit->screenPoint, m_Centre);
    EXPECT_EQ(hit->worldPosition, (KorvaEngine::Vector3{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(hit->worldNormal, (KorvaEngine::Vector3{0.0f, 0.0f, 0.0f}));
}

TEST_F(GraphicRaycasterTest, TheViewportBordersAreInside)
{
    // The back graphic moved over the screen's left edge, the middle one over its right edge.
    TransformOf(m_Graphics[0])->SetLocalPosition(Vector3f(-500.0f, 0.0f, 0.0f));
    TransformOf(m_Graphics[1])->SetLocalPosition(Vector3f(500.0f, 0.0f, 0.0f));
    EXPECT_EQ(Hits(KorvaEngine::Vector2{0.0f, 400.0f}), (std::vector<std::string>{"Back@0/0"}));
    EXPECT_EQ(Hits(KorvaEngine::Vector2{1000.0f, 400.0f}), (std::vector<std::string>{"Middle@0/1"}));
    EXPECT_TRUE(Hits(KorvaEngine::Vector2{1001.0f, 400.0f}).empty());
}

TEST_F(GraphicRaycasterTest, HitsComeFrontMostFirstWithoutReversedOrCulledGraphics)
{
    // The middle graphic faces away, the front one is culled.
    static_cast<Transform*>(NativeObject(m_Graphics[1])->FindComponentOfType(TypeOf<Transform>()))
        ->SetLocalRotation(Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    NativeObject(m_Graphics[2])->FindComponentOfType(TypeOf<UI::CanvasRenderer>());
    static_cast<UI::CanvasRenderer*>(NativeObject(m_Graphics[2])->FindComponentOfType(TypeOf<UI::CanvasRenderer>()))
        ->SetCull(true);
    // A transparent graphic is still hit.
    m_Graphics[0]->set_TintColor(KorvaEngine::Color(1.0f, 1.0f, 1.0f, 0.0f));
    EXPECT_EQ(Hits(m_Centre), (std::vector<std::string>{"Back@0/0"}));

    m_Raycaster->set_ignoreReversedGraphics(false);
    EXPECT_EQ(Hits(m_Centre), (std::vector<std::string>{"Middle@0/1", "Back@1/0"}));

    // Outside the graphics, and outside the viewport: nothing.
    EXPECT_TRUE(Hits(KorvaEngine::Vector2{10.0f, 10.0f}).empty());
    EXPECT_TRUE(Hits(KorvaEngine::Vector2{-1.0f, 400.0f}).empty());
}

TEST_F(GraphicRaycasterTest, GraphicsNotGatheredOrNotReceivingRaycastsAreNeverHit)
{
    m_Graphics[2]->set_ReceivesRaycasts(false);
    EXPECT_EQ(Hits(m_Centre), (std::vector<std::string>{"Middle@0/1", "Back@1/0"}));
    // A graphic added after the canvas gathered has depth -1 until the next gathering.
    UiGraphic* late = MakeGraphic("Late", m_Canvas);
    KorvaUI::PointerEvent* record = KorvaUI::PointerEvent::New(nullptr);
    record->position = m_Centre;
    EXPECT_EQ(late->get_RenderDepth(), -1);
    VelmirList* hits = KorvaUI::NewUiList(KorvaUI::GetUIClasses().uiGraphic);
    GraphicRaycaster::RaycastGraphics(nullptr, nullptr, m_Centre,
                                      KorvaUI::CanvasGraphicRegistry::GraphicsOf(m_Raycaster->get_canvas()), hits);
    for (int32_t i = 0; i < hits->_size; ++i)
        EXPECT_NE(KorvaUI::UiListItem(hits, i), late);
    EXPECT_EQ(hits->_size, 2);
}

TEST_F(GraphicRaycasterTest, OverlayPrioritiesAreTheCanvasSortingOrderAndItsRootsRenderOrder)
{
    NativeCanvas()->SetSortingOrder(7);
    NativeCanvas()->UpdateCanvas(false);
    EXPECT_EQ(m_Raycaster->get_sortOrderPriority(), 7);
    EXPECT_EQ(m_Raycaster->get_renderOrderPriority(), NativeCanvas()->GetRenderOrder());
    EXPECT_EQ(m_Raycaster->get_raycastCamera(), nullptr);
}
TEST_F(GraphicRaycasterTest, ThroughACameraHitsLieAlongItsRayAndPointsBesideOrBeyondHitNothing)
{
    SeeTheCanvasInTheWorldAt(500.0f);
    std::vector<float> distances;
    EXPECT_EQ(HitsWithDistances(m_Centre, &distances), (std::vector<std::string>{"Front@0/2", "Middle@1/1", "Back@2/0"}));
    ASSERT_EQ(distances.size(), 3u);
    // Measured from the ray's origin, on the camera's near plane (0.3).
    for (float distance : distances)
        EXPECT_NEAR(distance, 499.7f, 1e-2f);
    // A corner of the viewport, beside the graphics, and a point beyond the viewport.
    EXPECT_TRUE(HitsWithDistances(KorvaEngine::Vector2{0.0f, 0.0f}, &distances).empty());
    EXPECT_TRUE(HitsWithDistances(KorvaEngine::Vector2{1001.0f, 400.0f}, &distances).empty());
}

TEST_F(GraphicRaycasterTest, AGraphicBehindTheCameraIsNotHit)
{
    SeeTheCanvasInTheWorldAt(500.0f);
    // The front graphic sits 600 behind the canvas plane: 100 behind the camera.
    TransformOf(m_Graphics[2])->SetLocalPosition(Vector3f(0.0f, 0.0f, -600.0f));
    std::vector<float> distances;
    EXPECT_EQ(HitsWithDistances(m_Centre, &distances), (std::vector<std::string>{"Middle@0/1", "Back@1/0"}));
}

TEST_F(GraphicRaycasterTest, ABlockingColliderBeforeTheCanvasHidesItsGraphicsAndOneBehindItDoesNot)
{
    SeeTheCanvasInTheWorldAt(500.0f);
    struct Case
    {
        int32_t blocking;
        float wallZ;
        size_t hits;
    };
    const Case cases[] = {
        {KorvaUI::kBlockerNone, 100.0f, 3},       {KorvaUI::kBlockerObjects3D, 100.0f, 0},
        {KorvaUI::kBlockerAllObjects, 100.0f, 0}, {KorvaUI::kBlockerObjects2D, 100.0f, 3},
        {KorvaUI::kBlockerObjects3D, 800.0f, 3},
    };
    GameObject* wall = nullptr;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.blocking) + " at " + std::to_string(c.wallZ));
        if (wall != nullptr)
            Destroy(wall);
        wall = WallAt(c.wallZ);
        m_Raycaster->set_blockingObjects(c.blocking);
        std::vector<float> distances;
        EXPECT_EQ(HitsWithDistances(m_Centre, &distances).size(), c.hits);
    }
}

TEST_F(GraphicRaycasterTest, OnlyCollidersOnTheBlockerLayersBlock)
{
    SeeTheCanvasInTheWorldAt(500.0f);
    WallAt(100.0f)->SetLayer(8);
    m_Raycaster->set_blockingObjects(KorvaUI::kBlockerObjects3D);
    m_Raycaster->m_BlockerLayers = ~(1 << 8);
    std::vector<float> distances;
    EXPECT_EQ(HitsWithDistances(m_Centre, &distances).size(), 3u);
    m_Raycaster->m_BlockerLayers = 1 << 8;
    EXPECT_TRUE(HitsWithDistances(m_Centre, &distances).empty());
}

} // namespace
} // namespace UITests
