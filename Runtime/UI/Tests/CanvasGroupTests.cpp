// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Canvas groups: how alphas combine between a renderer, its canvas and the canvases above, and when the branch
// is told.
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/CanvasGroup/CanvasGroup.h"
#include "Runtime/UI/Tests/UITestEnvironment.h"

// Canvas object (group 0.5) > Panel (group 0.5) > Image: the renderer's part and the canvas's part multiply.
TEST(CanvasGroup, AlphasOfRendererAndCanvasPartsMultiply)
{
    UI::Canvas* canvas = CreateTestCanvas("Canvas", UI::kRenderModeScreenSpaceOverlay);
    GameObject* panel = CreateUITestObject("Panel", canvas->GetGameObjectPtr());
    GameObject* image = CreateUITestObject("Image", panel);
    AddTestCanvasGroup(canvas->GetGameObjectPtr(), 0.5f);
    UI::CanvasGroup* panelGroup = AddTestCanvasGroup(panel, 0.5f);

    const float rendererPart = UI::AccumulateGroupAlpha(TransformOf(image), canvas->GetTransformPtr(), 1.0f);
    const float canvasPart = UI::GetGroupAlpha(*canvas);
    EXPECT_FLOAT_EQ(rendererPart, 0.5f); // the group on the canvas's object is not the renderer's
    EXPECT_FLOAT_EQ(canvasPart, 0.5f);
    EXPECT_FLOAT_EQ(rendererPart * canvasPart, 0.25f);

    // A disabled group is skipped.
    panelGroup->SetEnabled(false);
    EXPECT_FLOAT_EQ(UI::AccumulateGroupAlpha(TransformOf(image), canvas->GetTransformPtr(), 1.0f), 1.0f);
    DestroyUITestObject(canvas->GetGameObjectPtr());
}

// Root canvas (group 0.5) > Holder (ignoring group 0.8) > Nested canvas: the nested canvas sees 0.8 only.
TEST(CanvasGroup, AnIgnoringGroupStopsTheWalk)
{
    UI::Canvas* root = CreateTestCanvas("Root", UI::kRenderModeScreenSpaceOverlay);
    AddTestCanvasGroup(root->GetGameObjectPtr(), 0.5f);
    GameObject* holder = CreateUITestObject("Holder", root->GetGameObjectPtr());
    UI::CanvasGroup* ignoring = AddTestCanvasGroup(holder, 0.8f);
    ignoring->SetIgnoreParentGroups(true);
    UI::Canvas* nested = CreateTestCanvas("Nested", UI::kRenderModeWorldSpace, holder);
    ASSERT_EQ(nested->GetParentCanvas(), root);
    EXPECT_FLOAT_EQ(UI::GetGroupAlpha(*nested), 0.8f);
    ignoring->SetIgnoreParentGroups(false);
    EXPECT_FLOAT_EQ(UI::GetGroupAlpha(*nested), 0.4f);
    DestroyUITestObject(root->GetGameObjectPtr());
}

TEST(CanvasGroup, SetAlphaTellsTheBranchOncePerChange)
{
    GameObject* panel = CreateUITestObject("Panel");
    GameObject* child = CreateUITestObject("Child", panel);
    UI::CanvasGroup* group = AddTestCanvasGroup(panel, 1.0f);
    ClearUITestMessages();
    group->SetAlpha(0.3f);
    group->SetAlpha(0.3f);
    EXPECT_EQ(CountUITestMessages("Panel.OnCanvasGroupChanged"), 1);
    EXPECT_EQ(CountUITestMessages("Child.OnCanvasGroupChanged"), 1);

    // Clamped into [0, 1].
    group->SetAlpha(2.0f);
    EXPECT_EQ(group->GetAlpha(), 1.0f);
    group->SetAlpha(-1.0f);
    EXPECT_EQ(group->GetAlpha(), 0.0f);
    // NaN changes nothing and tells nobody.
    ClearUITestMessages();
    group->SetAlpha(std::nanf(""));
    EXPECT_EQ(group->GetAlpha(), 0.0f);
    EXPECT_TRUE(UITestMessages().empty());

    // Enabling a group tells the branch; an inactive object tells nobody.
    group->SetEnabled(false);
    ClearUITestMessages();
    group->SetEnabled(true);
    EXPECT_EQ(CountUITestMessages("Child.OnCanvasGroupChanged"), 1);
    panel->Deactivate(kDeactivateNormal);
    ClearUITestMessages();
    group->SetAlpha(0.5f);
    EXPECT_TRUE(UITestMessages().empty());
    (void)child;
    DestroyUITestObject(panel);
}
