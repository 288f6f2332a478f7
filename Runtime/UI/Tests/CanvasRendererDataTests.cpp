// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The renderer registry of a canvas: gathering in drawing order, nested canvases at the place of their first
// renderer, the child canvas order and the absolute depths across a sorting canvas's tree.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/Canvas/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer/CanvasRenderer.h"
#include "Runtime/UI/Tests/UITestEnvironment.h"

namespace
{
UI::CanvasRenderer* MakeRendererObject(const char* name, GameObject* parent)
{
    return AddTestCanvasRenderer(CreateUITestObject(name, parent));
}

void UpdateFromTheManager(UI::Canvas* root)
{
    root->UpdateCanvas(false);
}
} // namespace

// Root: R1, nested canvas N (N1, N2), R2.
TEST(CanvasRendererData, AbsoluteDepthsFollowTheDrawingOrderAcrossNestedCanvases)
{
    UI::Canvas* root = CreateTestCanvas("Root", UI::kRenderModeScreenSpaceOverlay);
    UI::CanvasRenderer* r1 = MakeRendererObject("R1", root->GetGameObjectPtr());
    UI::Canvas* nested = CreateTestCanvas("N", UI::kRenderModeWorldSpace, root->GetGameObjectPtr());
    UI::CanvasRenderer* n1 = MakeRendererObject("N1", nested->GetGameObjectPtr());
    UI::CanvasRenderer* n2 = MakeRendererObject("N2", nested->GetGameObjectPtr());
    UI::CanvasRenderer* r2 = MakeRendererObject("R2", root->GetGameObjectPtr());
    EXPECT_EQ(r1->GetAbsoluteDepth(), -1); // nothing gathered yet

    UpdateFromTheManager(root);
    EXPECT_EQ(r1->GetAbsoluteDepth(), 0);
    EXPECT_EQ(n1->GetAbsoluteDepth(), 1);
    EXPECT_EQ(n2->GetAbsoluteDepth(), 2);
    EXPECT_EQ(r2->GetAbsoluteDepth(), 3);
    // The root's elements: R1, the nested canvas's placeholder, R2.
    const UI::CanvasRendererData& data = root->GetRendererData();
    ASSERT_EQ(data.elements.size(), 3u);
    EXPECT_EQ(data.elements[1].nestedCanvas, 1);
    EXPECT_EQ(nested->GetNestedOrder(), 0.0f);
    EXPECT_EQ(data.handles.size(), 2u);

    // A removed renderer leaves its slot empty until the next gathering.
    DestroyUITestObject(r1->GetGameObjectPtr());
    ASSERT_EQ(data.handles.size(), 2u);
    EXPECT_EQ(data.handles[0], nullptr);
    EXPECT_EQ(data.handles[1]->elementIndex, 2);
    UpdateFromTheManager(root);
    EXPECT_EQ(data.handles.size(), 1u);
    EXPECT_EQ(n1->GetAbsoluteDepth(), 0);
    EXPECT_EQ(r2->GetAbsoluteDepth(), 2);
    DestroyUITestObject(root->GetGameObjectPtr());
}

// Root: C1 (C2 (L2), L1), L0. The nested canvases have no renderer of their own: C1 takes its place in the root at
// the first renderer found below it, L2 of C2, and every deeper canvas is gathered by its own parent.
TEST(CanvasRendererData, ANestedCanvasWithoutItsOwnRendererIsPlacedAtTheFirstRendererBelowIt)
{
    UI::Canvas* root = CreateTestCanvas("Root", UI::kRenderModeScreenSpaceOverlay);
    UI::Canvas* c1 = CreateTestCanvas("C1", UI::kRenderModeWorldSpace, root->GetGameObjectPtr());
    UI::Canvas* c2 = CreateTestCanvas("C2", UI::kRenderModeWorldSpace, c1->GetGameObjectPtr());
    UI::CanvasRenderer* l2 = MakeRendererObject("L2", c2->GetGameObjectPtr());
    UI::CanvasRenderer* l1 = MakeRendererObject("L1", c1->GetGameObjectPtr());
    UI::CanvasRenderer* l0 = MakeRendererObject("L0", root->GetGameObjectPtr());
    ASSERT_EQ(c2->GetParentCanvas(), c1);

    UpdateFromTheManager(root);
    const UI::CanvasRendererData& rootData = root->GetRendererData();
    ASSERT_EQ(rootData.elements.size(), 2u);
    EXPECT_EQ(rootData.elements[0].nestedCanvas, 1);
    EXPECT_EQ(rootData.handles.size(), 1u) << "L0 only";
    ASSERT_EQ(c1->GetRendererData().elements.size(), 2u) << "C2's place, then L1";
    EXPECT_EQ(c1->GetRendererData().elements[0].nestedCanvas, 1);
    EXPECT_EQ(c2->GetRendererData().handles.size(), 1u);
    EXPECT_EQ(l2->GetAbsoluteDepth(), 0);
    EXPECT_EQ(l1->GetAbsoluteDepth(), 1);
    EXPECT_EQ(l0->GetAbsoluteDepth(), 2);
    DestroyUITestObject(root->GetGameObjectPtr());
}

// B's object comes first in the hierarchy although A registered first; C has no renderer.
TEST(CanvasRendererData, ChildCanvasesSortByTheirFirstRenderer)
{
    UI::Canvas* root = CreateTestCanvas("Root", UI::kRenderModeScreenSpaceOverlay);
    GameObject* holderB = CreateUITestObject("B", root->GetGameObjectPtr());
    UI::Canvas* a = CreateTestCanvas("A", UI::kRenderModeWorldSpace, root->GetGameObjectPtr());
    UI::CanvasRenderer* ra = MakeRendererObject("RA", a->GetGameObjectPtr());
    UI::Canvas* c = CreateTestCanvas("C", UI::kRenderModeWorldSpace, root->GetGameObjectPtr());
    UI::Canvas* b = static_cast<UI::Canvas*>(AddComponentByName(*holderB, "Canvas", nullptr));
    UI::CanvasRenderer* rb = MakeRendererObject("RB", holderB);
    // Registration order before the gathering.
    ASSERT_EQ(root->GetChildCanvases().size(), 3u);
    EXPECT_EQ(root->GetChildCanvases()[0], a);

    UpdateFromTheManager(root);
    EXPECT_EQ(b->GetNestedOrder(), 0.0f);
    EXPECT_EQ(a->GetNestedOrder(), 1.0f);
    EXPECT_EQ(c->GetNestedOrder(), -1.0f);
    const std::vector<UI::Canvas*> order(root->GetChildCanvases().begin(), root->GetChildCanvases().end());
    EXPECT_EQ(order, (std::vector<UI::Canvas*>{b, a, c}));
    EXPECT_LT(rb->GetAbsoluteDepth(), ra->GetAbsoluteDepth());
    DestroyUITestObject(root->GetGameObjectPtr());
}

// Moving a nested canvas among its siblings re-orders it in its parent at the next update.
TEST(CanvasRendererData, ANestedCanvasMovedAmongItsSiblingsIsDrawnAtItsNewPlace)
{
    UI::Canvas* root = CreateTestCanvas("Root", UI::kRenderModeScreenSpaceOverlay);
    UI::Canvas* a = CreateTestCanvas("A", UI::kRenderModeWorldSpace, root->GetGameObjectPtr());
    UI::CanvasRenderer* ra = MakeRendererObject("RA", a->GetGameObjectPtr());
    UI::Canvas* b = CreateTestCanvas("B", UI::kRenderModeWorldSpace, root->GetGameObjectPtr());
    UI::CanvasRenderer* rb = MakeRendererObject("RB", b->GetGameObjectPtr());
    UI::GetCanvasManagerPtr()->WillRenderAndUpdateCanvases();
    ASSERT_LT(ra->GetAbsoluteDepth(), rb->GetAbsoluteDepth());

    TransformOf(b->GetGameObjectPtr())->SetSiblingIndex(0, true);
    UI::GetCanvasManagerPtr()->WillRenderAndUpdateCanvases();
    const std::vector<UI::Canvas*> order(root->GetChildCanvases().begin(), root->GetChildCanvases().end());
    EXPECT_EQ(order, (std::vector<UI::Canvas*>{b, a}));
    EXPECT_EQ(b->GetNestedOrder(), 0.0f);
    EXPECT_EQ(rb->GetAbsoluteDepth(), 0);
    EXPECT_EQ(ra->GetAbsoluteDepth(), 1);
    DestroyUITestObject(root->GetGameObjectPtr());
}

// The root matrices follow transform changes of canvases only: an untouched canvas is not marked, a moved root
// refreshes itself and every canvas below it in one go.
TEST(CanvasRendererData, AMovedRootCanvasRefreshesTheRootMatricesBelowIt)
{
    bool registered = false;
    for (int32_t system = 0; system < TransformChangeDispatch::kMaxSystems; ++system)
        registered |= std::string(GetTransformChangeDispatch().GetSystemName(system)) == "gTransformGlobalTRSChangeSystem";
    EXPECT_TRUE(registered);

    UI::Canvas* root = CreateTestCanvas("Root", UI::kRenderModeWorldSpace);
    UI::Canvas* nested = CreateTestCanvas("Nested", UI::kRenderModeWorldSpace, root->GetGameObjectPtr());
    MakeRendererObject("Image", nested->GetGameObjectPtr());
    UI::GetCanvasManagerPtr()->WillRenderAndUpdateCanvases();
    ASSERT_EQ(root->GetDirtyBits(), 0);
    ASSERT_EQ(nested->GetDirtyBits(), 0);

    root->RefreshRootMatrices();
    EXPECT_EQ(root->GetDirtyBits(), 0);

    TransformOf(root->GetGameObjectPtr())->SetPosition(Vector3f(5, -3, 2));
    nested->RefreshRootMatrices();
    const int16_t both = UI::kCanvasGeometryDirty | UI::kCanvasRenderersDirty;
    for (UI::Canvas* canvas : {root, nested})
    {
        EXPECT_EQ(canvas->GetDirtyBits(), both);
        const Matrix4x4f& matrix = canvas->GetRendererData().rootWorldToLocal;
        EXPECT_EQ(Vector3f(matrix.Get(0, 3), matrix.Get(1, 3), matrix.Get(2, 3)), Vector3f(-5, 3, -2));
    }
    DestroyUITestObject(root->GetGameObjectPtr());
}

TEST(CanvasRendererData, RendererOutsideAnyCanvasHasNoDepth)
{
    GameObject* loose = CreateUITestObject("Loose");
    UI::CanvasRenderer* renderer = AddTestCanvasRenderer(loose);
    EXPECT_EQ(renderer->GetCanvas(), nullptr);
    EXPECT_EQ(renderer->GetAbsoluteDepth(), -1);
    DestroyUITestObject(loose);
}

// Transform changes reach the canvases through the loop's will-render step.
TEST(CanvasRendererData, MovedAndReparentedRenderersAreTakenUp)
{
    UI::Canvas* left = CreateTestCanvas("Left", UI::kRenderModeScreenSpaceOverlay);
    UI::Canvas* right = CreateTestCanvas("Right", UI::kRenderModeScreenSpaceOverlay);
    UI::CanvasRenderer* renderer = MakeRendererObject("Image", left->GetGameObjectPtr());
    UI::GetCanvasManagerPtr()->WillRenderAndUpdateCanvases();
    ASSERT_EQ(renderer->GetMainElement().owner, &left->GetRendererData());

    // Moved: its element's matrix follows.
    TransformOf(renderer->GetGameObjectPtr())->SetPosition(Vector3f(600, 400, 0));
    UI::GetCanvasManagerPtr()->WillRenderAndUpdateCanvases();
    const UI::CanvasElementHandle& handle = renderer->GetMainElement();
    EXPECT_NEAR(handle.owner->elements[handle.elementIndex].matrix.Get(0, 3), 600.0f - 512.0f, 1e-3f);

    // Re-parented under the other canvas: gathered there.
    TransformOf(renderer->GetGameObjectPtr())->SetParent(right->GetTransformPtr(), true);
    UI::GetCanvasManagerPtr()->WillRenderAndUpdateCanvases();
    EXPECT_EQ(renderer->GetCanvas(), right);
    EXPECT_EQ(renderer->GetMainElement().owner, &right->GetRendererData());
    EXPECT_TRUE(left->GetRendererData().handles.empty());

    // Under a pixel-perfect screen-space canvas a move tells the renderer's object; under a world-space one not.
    right->SetPixelPerfect(true);
    ClearUITestMessages();
    TransformOf(renderer->GetGameObjectPtr())->SetPosition(Vector3f(10, 10, 0));
    UI::GetCanvasManagerPtr()->WillRenderAndUpdateCanvases();
    EXPECT_EQ(CountUITestMessages("Image.OnRectTransformDimensionsChange"), 1);
    right->SetRenderMode(UI::kRenderModeWorldSpace);
    ClearUITestMessages();
    TransformOf(renderer->GetGameObjectPtr())->SetPosition(Vector3f(20, 10, 0));
    UI::GetCanvasManagerPtr()->WillRenderAndUpdateCanvases();
    EXPECT_EQ(CountUITestMessages("Image.OnRectTransformDimensionsChange"), 0);

    // A canvas re-parented under another canvas becomes its child.
    TransformOf(left->GetGameObjectPtr())->SetParent(right->GetTransformPtr(), true);
    UI::GetCanvasManagerPtr()->WillRenderAndUpdateCanvases();
    EXPECT_EQ(left->GetParentCanvas(), right);
    DestroyUITestObject(right->GetGameObjectPtr());
}

// While its object is inactive a renderer hears nothing of moves; a move still pending when it is switched off is
// taken up at once; active again, its element follows where it went.
TEST(CanvasRendererData, AnInactiveRendererHearsOfNoMoveAndFollowsItOnceActive)
{
    UI::Canvas* canvas = CreateTestCanvas("Canvas", UI::kRenderModeScreenSpaceOverlay);
    canvas->SetPixelPerfect(true);
    GameObject* group = CreateUITestObject("Group", canvas->GetGameObjectPtr());
    UI::CanvasRenderer* renderer = MakeRendererObject("Image", group);
    UI::GetCanvasManagerPtr()->WillRenderAndUpdateCanvases();
    ASSERT_EQ(renderer->GetMainElement().owner, &canvas->GetRendererData());

    TransformOf(group)->SetPosition(Vector3f(300, 400, 0));
    ASSERT_EQ(renderer->GetDirtyFlags(), 0);
    renderer->GetGameObjectPtr()->Deactivate(kDeactivateNormal);
    EXPECT_EQ(renderer->GetDirtyFlags(), 0x813) << "the pending move marks the placement";
    ClearUITestMessages();
    TransformOf(group)->SetPosition(Vector3f(600, 400, 0));
    UI::GetCanvasManagerPtr()->WillRenderAndUpdateCanvases();
    EXPECT_EQ(CountUITestMessages("Image.OnRectTransformDimensionsChange"), 0);

    renderer->GetGameObjectPtr()->Activate();
    UI::GetCanvasManagerPtr()->WillRenderAndUpdateCanvases();
    const UI::CanvasElementHandle& handle = renderer->GetMainElement();
    ASSERT_EQ(handle.owner, &canvas->GetRendererData());
    EXPECT_NEAR(handle.owner->elements[handle.elementIndex].matrix.Get(0, 3), 600.0f - 512.0f, 1e-3f);
    DestroyUITestObject(canvas->GetGameObjectPtr());
}
