// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The canvas tree: parents found and kept while objects change, override sorting, inherited values.
#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/Canvas/CanvasManager.h"
#include "Runtime/UI/Tests/UITestEnvironment.h"

namespace
{
bool CanvasListed(UI::Canvas* canvas)
{
    return UI::GetCanvasManagerPtr()->Contains(canvas);
}

bool IsChildOf(UI::Canvas* child, UI::Canvas* parent)
{
    // Both directions are tested because they can differ: a nested canvas with override sorting
    // still knows its parent but is missing from the parent's children.
    const auto& children = parent->GetChildCanvases();
    return child->GetParentCanvas() == parent && std::find(children.begin(), children.end(), child) != children.end();
}
} // namespace

// One world, Root > Mid > Leaf (all canvases), changed step by step; each step states where the canvases are.
TEST(CanvasTree, ParentsFollowTheChangesOfTheTree)
{
    // Destroying the root object at the end takes the other two along, as they are built below it.
    UI::Canvas* root = CreateTestCanvas("Root", UI::kRenderModeScreenSpaceOverlay);
    UI::Canvas* mid = CreateTestCanvas("Mid", UI::kRenderModeWorldSpace, root->GetGameObjectPtr());
    UI::Canvas* leaf = CreateTestCanvas("Leaf", UI::kRenderModeWorldSpace, mid->GetGameObjectPtr());

    struct Step
    {
        const char* what;
        std::function<void()> change;
        std::function<void()> check;
    };
    // The steps depend on their order, since each starts from the state the earlier ones left.
    // Inserting or moving one changes what the later checks see. The lambdas capture the three
    // canvas pointers by reference and run inside this test.
    const Step steps[] = {
        {"built: each nested canvas sits in its parent, only the root is listed", [] {},
         [&]
         {
             EXPECT_TRUE(IsChildOf(mid, root));
             EXPECT_TRUE(IsChildOf(leaf, mid));
             EXPECT_TRUE(CanvasListed(root));
             EXPECT_FALSE(CanvasListed(mid));
             EXPECT_FALSE(CanvasListed(leaf));
             EXPECT_EQ(leaf->GetRootCanvas(), root);
         }},
        {"a disabled canvas on an active object still qualifies as a parent", [&] { mid->SetEnabled(false); },
         [&]
         {
             // Disabling does not pass the leaf on to the root, in contrast to the destruction
             // steps further down.
             EXPECT_EQ(leaf->GetParentCanvas(), mid);
             EXPECT_FALSE(CanvasListed(mid));
         }},
        {"enabled again, the middle canvas is back in its parent", [&] { mid->SetEnabled(true); },
         [&] { EXPECT_TRUE(IsChildOf(mid, root)); }},
        {"override sorting lists a nested canvas", [&] { mid->SetOverrideSorting(true); },
         [&]
         {
             EXPECT_TRUE(CanvasListed(mid));
             // Override sorting moves the canvas from its parent's children to the manager's list,
             // yet the parent link stays. That link is what lets the next step put it back.
             EXPECT_TRUE(root->GetChildCanvases().empty());
             EXPECT_EQ(mid->GetParentCanvas(), root);
         }},
        {"clearing it puts the canvas back into its parent", [&] { mid->SetOverrideSorting(false); },
         [&]
         {
             EXPECT_FALSE(CanvasListed(mid));
             EXPECT_TRUE(IsChildOf(mid, root));
         }},
        {"override sorting on a root canvas does nothing", [&] { root->SetOverrideSorting(true); },
         [&]
         {
             // The setter leaves the flag false instead of storing it for a time when the canvas
             // might be nested. The root is the one listed canvas of the tree at this point, so
             // its render order is 0.
             EXPECT_FALSE(root->GetOverrideSorting());
             EXPECT_EQ(UI::GetCanvasManagerPtr()->GetRenderOrder(root), 0);
         }},
        {"a nested canvas without override answers its sorting canvas's order", [&] { root->SetSortingOrder(7); },
         [&]
         {
             // The leaf gets the 7 across two levels, because the middle canvas does not sort on
             // its own either.
             EXPECT_EQ(leaf->GetSortingOrder(), 7);
             EXPECT_EQ(mid->GetSortingOrder(), 7);
         }},
        {"setting the order of a nested canvas without override is ignored", [&] { leaf->SetSortingOrder(3); },
         [&] { EXPECT_EQ(leaf->GetSortingOrder(), 7); }},
        {"with override it answers its own",
         [&]
         {
             // The override has to come first: as the step before shows, an order set without it
             // is dropped.
             leaf->SetOverrideSorting(true);
             leaf->SetSortingOrder(3);
         },
         [&]
         {
             EXPECT_EQ(leaf->GetSortingOrder(), 3);
             // The middle canvas still answers 7, so the leaf's own order did not leak into the
             // canvases above.
             EXPECT_EQ(mid->GetSortingOrder(), 7);
         }},
        {"override cleared again", [&] { leaf->SetOverrideSorting(false); }, [&] { EXPECT_TRUE(IsChildOf(leaf, mid)); }},
        {"scale factor 0 is stored as 0.0001", [&] { leaf->SetScaleFactor(0.0f); },
         [&] { EXPECT_FLOAT_EQ(root->GetScaleFactor(), 0.0001f); }},
        {"NaN changes nothing", [&] { root->SetScaleFactor(std::nanf("")); },
         [&] { EXPECT_FLOAT_EQ(root->GetScaleFactor(), 0.0001f); }},
        {"reference pixels per unit: 0 is stored as 0.0001 on the root", [&] { leaf->SetReferencePixelsPerUnit(0.0f); },
         [&] { EXPECT_FLOAT_EQ(root->GetReferencePixelsPerUnit(), 0.0001f); }},
        {"a NaN reference changes nothing",
         [&]
         {
             // The 50 replaces the 0.0001 of the step before, so that an ignored NaN can be told
             // from one turned into the lower bound. The value belongs to the root: the step
             // before sets it through the leaf and reads it at the root, this one goes the other
             // way.
             root->SetReferencePixelsPerUnit(50.0f);
             root->SetReferencePixelsPerUnit(std::nanf(""));
         },
         [&] { EXPECT_FLOAT_EQ(leaf->GetReferencePixelsPerUnit(), 50.0f); }},
        {"the parent starts being destroyed: the nested canvas moves to the next canvas above",
         [&] { mid->OnGameObjectDestroying(); },
         [&]
         {
             // Only the notification is sent, so the middle object still exists between the two.
             // The leaf skips it because it is marked as being destroyed, not because it is gone.
             EXPECT_TRUE(IsChildOf(leaf, root));
             EXPECT_TRUE(mid->IsBeingDestroyed());
         }},
        {"with no canvas left above, the nested canvas becomes a listed root", [&] { root->OnGameObjectDestroying(); },
         [&]
         {
             // Both canvases above are now marked as being destroyed, so the search upwards finds
             // none, although the objects are still in place.
             EXPECT_TRUE(leaf->IsRootCanvas());
             EXPECT_TRUE(CanvasListed(leaf));
         }},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.change();
        step.check();
    }
    DestroyUITestObject(root->GetGameObjectPtr());
    // The leaf was listed as a root of its own by the last step, so an empty list also shows that
    // it was taken out when its object went.
    EXPECT_TRUE(UI::GetCanvasManagerPtr()->GetCanvases().empty());
}

// Sorting layers "Back" (31), "Default" (0), "Front" (4242): the layer of a camera or world canvas, refused on
// overlay canvases and on nested canvases that do not sort on their own.
TEST(CanvasTree, SortingLayerIDsAreRefusedWhereTheyDoNotApplyAndUnknownOnesBecomeDefault)
{
    SettingsTestObject<TagManager> tags;
    dynamic_array<SortingLayerEntry> layers(kMemTempAlloc);
    // The layer value is the position relative to "Default", not the ID: "Back" gives -1,
    // "Default" 0 and "Front" 1, whatever their IDs are.
    layers.push_back(SortingLayerEntry{core::string("Back"), 31});
    layers.push_back(SortingLayerEntry{core::string("Default"), 0});
    layers.push_back(SortingLayerEntry{core::string("Front"), 4242});
    const core::string layerNames[TagManager::kLayerCount];
    tags->ApplySerializedState(nullptr, layerNames, TagManager::kLayerCount, layers);
    // The table gets a plain pointer to a local object, so the entry has to be cleared before the
    // test ends.
    SetManagerInTable(kManagerTag, &*tags);
    UI::Canvas* world = CreateTestCanvas("World", UI::kRenderModeWorldSpace);
    UI::Canvas* nested = CreateTestCanvas("Nested", UI::kRenderModeWorldSpace, world->GetGameObjectPtr());
    UI::Canvas* overlay = CreateTestCanvas("Overlay", UI::kRenderModeScreenSpaceOverlay);

    world->SetSortingLayerID(4242);
    EXPECT_EQ(world->GetSortingLayerID(), 4242);
    EXPECT_EQ(world->GetSortingLayerValue(), 1);
    EXPECT_EQ(nested->GetSortingLayerID(), 4242) << "read through its sorting canvas";
    world->SetSortingLayerID(31);
    EXPECT_EQ(world->GetSortingLayerValue(), -1);
    // The layer was 31 before, so the 0 below shows that an unknown ID resets the layer and does
    // not just leave the old one.
    world->SetSortingLayerID(777);
    EXPECT_EQ(world->GetSortingLayerID(), 0) << "an unknown ID";
    EXPECT_EQ(world->GetSortingLayerValue(), 0);
    // The nested canvas reads through the world canvas, which is back at 0. The 0 expected here
    // therefore means that the call did not reach the world canvas; with 4242 still set there, the
    // check could not tell.
    nested->SetSortingLayerID(4242);
    EXPECT_EQ(nested->GetSortingLayerID(), 0) << "a nested canvas without override";
    nested->SetOverrideSorting(true);
    // The same call as above now takes effect, because the canvas sorts on its own.
    nested->SetSortingLayerID(4242);
    EXPECT_EQ(nested->GetSortingLayerID(), 4242);
    overlay->SetSortingLayerID(4242);
    EXPECT_EQ(overlay->GetSortingLayerID(), 0) << "an overlay canvas";

    DestroyUITestObject(overlay->GetGameObjectPtr());
    DestroyUITestObject(world->GetGameObjectPtr());
    SetManagerInTable(kManagerTag, nullptr);
}

TEST(CanvasTree, CameraCanvasWithoutItsCameraReportsOverlay)
{
    UI::Canvas* canvas = CreateTestCanvas("Canvas", UI::kRenderModeScreenSpaceCamera);
    // The reported mode is worked out from the stored mode and the camera. The stored mode stays,
    // so assigning a camera is enough to bring the camera mode back without setting it again.
    EXPECT_EQ(canvas->GetRenderMode(), UI::kRenderModeScreenSpaceOverlay);
    Camera* camera = CreateUITestCamera("Camera");
    canvas->SetWorldCamera(camera);
    EXPECT_EQ(canvas->GetRenderMode(), UI::kRenderModeScreenSpaceCamera);
    DestroyUITestObject(camera->GetGameObjectPtr());
    EXPECT_EQ(canvas->GetRenderMode(), UI::kRenderModeScreenSpaceOverlay);
    // The canvas is not told to let go of the camera; its reference simply no longer leads to an
    // object.
    EXPECT_EQ(canvas->GetWorldCamera(), nullptr);
    DestroyUITestObject(canvas->GetGameObjectPtr());
}

// "UI/Default" through the script mapper; "UI/DefaultETC1" is missing and falls back to the error shader, of
// which this test world has none.
TEST(CanvasDefaultMaterials, MadeOnceEachWithTheirNamesAndHideFlags)
{
    ScriptMapper* mapper = KORVA_NEW(ScriptMapper, kMemManager)(kMemManager);
    Object::AllocateAndRegisterInstanceID(mapper);
    SetManagerInTable(kManagerScriptMapper, mapper);
    Shader* shader = KORVA_NEW(Shader, kMemShader)(kMemShader);
    // The shader needs its instance ID before the PPtr below is made from it, since that is how a
    // PPtr refers to its object.
    Object::AllocateAndRegisterInstanceID(shader);
    mapper->m_Shaders.m_ObjectToName[PPtr<Shader>(shader)] = "UI/Default";
    // The entry is written straight into the map from object to name, so the index for the
    // opposite direction, from name to shader, has to be rebuilt before a lookup can find it.
    mapper->m_Shaders.RebuildNameIndex();

    Material* material = UI::Canvas::GetDefaultCanvasMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName(), "Default UI Material");
    EXPECT_EQ(material->GetHideFlags(), 61u);
    EXPECT_EQ(material->GetShader(), shader);
    // The second call returns the same object, so callers share one material and a change to it
    // reaches them all.
    EXPECT_EQ(UI::Canvas::GetDefaultCanvasMaterial(), material);
    // This is a precondition: with an error shader present, the fallback would give the ETC1 call
    // something to build a material from.
    ASSERT_EQ(Shader::GetErrorShader(), nullptr);
    // The failure is not remembered, as the later call succeeds once the shader is registered.
    EXPECT_EQ(UI::Canvas::GetETC1SupportedCanvasMaterial(), nullptr);

    // A destroyed cached material is made again.
    DeleteObjectInstance(material);
    Material* again = UI::Canvas::GetDefaultCanvasMaterial();
    ASSERT_NE(again, nullptr);
    // The new material is checked by its ID and name and not against the old pointer, because it
    // may be given the freed address.
    EXPECT_NE(again->GetInstanceID(), kInstanceIDNone);
    EXPECT_STREQ(again->GetName(), "Default UI Material");

    // Once its shader is known the ETC1 material is made the same way, with its own name.
    Shader* etc1Shader = KORVA_NEW(Shader, kMemShader)(kMemShader);
    Object::AllocateAndRegisterInstanceID(etc1Shader);
    mapper->m_Shaders.m_ObjectToName[PPtr<Shader>(etc1Shader)] = "UI/DefaultETC1";
    mapper->m_Shaders.RebuildNameIndex();
    Material* etc1 = UI::Canvas::GetETC1SupportedCanvasMaterial();
    ASSERT_NE(etc1, nullptr);
    EXPECT_STREQ(etc1->GetName(), "ETC1 Supported UI Material");
    EXPECT_EQ(etc1->GetHideFlags(), 61u);
    EXPECT_EQ(etc1->GetShader(), etc1Shader);
    EXPECT_EQ(UI::Canvas::GetETC1SupportedCanvasMaterial(), etc1);

    // The cached materials outlive a single test, so they are forgotten before they are deleted.
    // The rest goes in order of use: materials first, then the mapper, which leaves the table
    // before its deletion, and the shaders last.
    UI::Canvas::ForgetDefaultCanvasMaterials();
    DeleteObjectInstance(etc1);
    DeleteObjectInstance(again);
    SetManagerInTable(kManagerScriptMapper, nullptr);
    DeleteObjectInstance(mapper);
    DeleteObjectInstance(shader);
    DeleteObjectInstance(etc1Shader);
}
