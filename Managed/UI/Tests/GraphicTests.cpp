// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The graphic base over real canvases and canvas renderers: dirty marking and the rebuild queue, the pass-3
// rebuild with the default quad, the material push, raycast filters up the hierarchy, fades, the graphic
// registry and the owning-canvas cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Mesh.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/UI/CanvasRebuildRegistry.h"
#include "Managed/UI/Graphic.h"
#include "Managed/UI/Tests/UITestWorld.h"
#include "Managed/UI/UIContainers.h"
#include "Managed/UI/UIManaged.h"
#include "Managed/UI/UITweens.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/CanvasRenderer/CanvasRenderer.h"

namespace UITests
{
namespace
{
using KorvaEngine::Color;
using KorvaUI::CanvasGraphicRegistry;
using KorvaUI::CanvasRebuildRegistry;
using KorvaUI::SameObject;
using KorvaUI::UiGraphic;

// T must match the element type of the array: each address is stepped by sizeof(T) and its bytes
// are read as a T, with no check here. The result is a copy, so it stays as it was when a later
// rebuild refills the mesh.
template <typename T> std::vector<T> GraphicArray(VelmirArray* array)
{
    std::vector<T> values;
    // The null test comes before the length is asked for, so a null array gives an empty vector
    // and the caller's size check reports it.
    for (uintptr_t i = 0; array != nullptr && i < VelmirArrayGetLength(array); ++i)
        values.push_back(*static_cast<T*>(VelmirArrayAddressAt(array, sizeof(T), i)));
    return values;
}

// The helpers cross between the two sides of an object: GetCachedPtr leads from a managed wrapper
// to its native object, Wrap leads back. Tests change canvases and renderers on the native side
// and look at the graphic on the managed one.
class GraphicTest : public UITest
{
protected:
    // The queue belongs to the one registry instance, so a test that expects a graphic not to be
    // queued first runs a rebuild to take off what creating it had queued.
    static bool Queued(UiGraphic* graphic) { return CanvasRebuildRegistry::Instance()->graphicQueue->Contains(graphic); }
    static void RunRebuild() { CanvasRebuildRegistry::Instance()->RunRebuild(); }
    static UI::CanvasRenderer* NativeRenderer(UiGraphic* graphic)
    {
        return static_cast<UI::CanvasRenderer*>(static_cast<GameObject*>(graphic->get_gameObject()->GetCachedPtr())
                                                    ->FindComponentOfType(TypeOf<UI::CanvasRenderer>()));
    }
    // The cast to Component is unchecked, so the argument must be a component. It also goes
    // through the component's gameObject wrapper, which must not be null.
    static GameObject* NativeObject(VelmirObject* component)
    {
        return static_cast<GameObject*>(static_cast<KorvaEngine::Component*>(component)->get_gameObject()->GetCachedPtr());
    }
    static UI::Canvas* NativeCanvas(GameObject* object)
    {
        return static_cast<UI::Canvas*>(object->FindComponentOfType(TypeOf<UI::Canvas>()));
    }
    static KorvaEngine::Canvas* ManagedCanvas(GameObject* object)
    {
        return reinterpret_cast<KorvaEngine::Canvas*>(Wrap(NativeCanvas(object)));
    }
};

TEST_F(GraphicTest, EnablingMarksEverythingAndPass3ClearsTheFlagsWithTheDefaultQuad)
{
    GameObject* canvas = MakeCanvas("Canvas");
    UiGraphic* graphic = MakeGraphic("Graphic", canvas);
    // Nothing has been marked by hand or rebuilt yet, so both flags and the queue entry come from
    // creating and enabling the graphic.
    EXPECT_TRUE(graphic->m_GeometryDirty);
    EXPECT_TRUE(graphic->m_RenderMaterialDirty);
    EXPECT_TRUE(Queued(graphic));
    EXPECT_TRUE(SameObject(graphic->get_OwningCanvas(), ManagedCanvas(canvas)));

    RunRebuild();
    EXPECT_FALSE(graphic->m_GeometryDirty);
    EXPECT_FALSE(graphic->m_RenderMaterialDirty);
    // The work mesh is static and shared by the graphics, so it has to be read before another
    // graphic is rebuilt into it. With a single graphic here it still holds that graphic's quad.
    KorvaEngine::Mesh* mesh = UiGraphic::get_SharedWorkMesh();
    EXPECT_EQ(static_cast<::Object*>(mesh->GetCachedPtr())->GetHideFlags(), 61u);
    const auto positions = GraphicArray<KorvaEngine::Vector3>(mesh->get_vertices());
    const auto uvs = GraphicArray<KorvaEngine::Vector2>(mesh->get_uv());
    ASSERT_EQ(positions.size(), 4u);
    ASSERT_EQ(uvs.size(), 4u);
    // Both tables run bottom left, top left, top right, bottom right, and the same index pairs a
    // corner with its texture coordinate: (-50, -50) goes with (0, 0), (50, 50) with (1, 1). The
    // positions span 100 x 100 around the origin.
    const float expectedUv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const float expectedXY[4][2] = {{-50, -50}, {-50, 50}, {50, 50}, {50, -50}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(uvs[i].x, expectedUv[i][0]) << i;
        EXPECT_EQ(uvs[i].y, expectedUv[i][1]) << i;
        EXPECT_EQ(positions[i].x, expectedXY[i][0]) << i;
        EXPECT_EQ(positions[i].y, expectedXY[i][1]) << i;
    }
    // Two triangles share the diagonal from corner 0 to corner 2: 0, 1, 2 is the upper left half
    // and 2, 3, 0 the lower right one, both wound the same way.
    EXPECT_EQ(GraphicArray<int32_t>(mesh->GetIndices(0)), (std::vector<int32_t>{0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(GraphicArray<KorvaEngine::Color32>(mesh->get_colors32())[0].a, 255);

    // The material push: one material, the effective one, and the white texture.
    UI::CanvasRenderer* renderer = NativeRenderer(graphic);
    EXPECT_EQ(renderer->GetMaterialCount(), 1);
    KorvaEngine::Material* effective = graphic->get_EffectiveMaterial();
    // The effective material may be null; the renderer must then report the ID for no object.
    EXPECT_EQ(renderer->GetMaterialID(0),
              effective != nullptr ? static_cast<::Object*>(effective->GetCachedPtr())->GetInstanceID() : kInstanceIDNone);
    EXPECT_TRUE(SameObject(graphic->get_PrimaryTexture(), KorvaEngine::Texture2D::get_whiteTexture()));
    // The comparison above does not by itself say that a texture exists; this does.
    EXPECT_NE(graphic->get_PrimaryTexture(), nullptr);
}

TEST_F(GraphicTest, TheTintMarksGeometryOnlyAndOnlyWhenItChanges)
{
    UiGraphic* graphic = MakeGraphic("Graphic", MakeCanvas("Canvas"));
    // Clears the flags and the queue entry left by creation, which would otherwise hide whether
    // the tint setter marked anything.
    RunRebuild();
    // White is the tint the graphic already has, so this assignment changes nothing.
    graphic->set_TintColor(Color(1.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_FALSE(graphic->m_GeometryDirty);
    EXPECT_FALSE(Queued(graphic));

    // A change in one channel is enough. The tint travels in the vertex colours, so the geometry
    // has to be rebuilt while the material stays valid.
    graphic->set_TintColor(Color(1.0f, 0.5f, 1.0f, 1.0f));
    EXPECT_TRUE(graphic->m_GeometryDirty);
    EXPECT_FALSE(graphic->m_RenderMaterialDirty);
    EXPECT_TRUE(Queued(graphic));

    // The 32-bit vertex colour truncates: 0.5 * 255 = 127.5 gives 127.
    RunRebuild();
    // Rounding to the nearest value would give 128 here.
    EXPECT_EQ(GraphicArray<KorvaEngine::Color32>(UiGraphic::get_SharedWorkMesh()->get_colors32())[2].g, 127);
}

TEST_F(GraphicTest, ADisabledGraphicMarksNothingAndIsTakenOffItsCanvas)
{
    GameObject* canvas = MakeCanvas("Canvas");
    UiGraphic* graphic = MakeGraphic("Graphic", canvas);
    RunRebuild();
    EXPECT_TRUE(CanvasGraphicRegistry::HasEntry(ManagedCanvas(canvas)));
    graphic->set_enabled(false);
    // The canvas's last graphic took the entry with it; the shared empty set answers now.
    EXPECT_FALSE(CanvasGraphicRegistry::HasEntry(ManagedCanvas(canvas)));
    EXPECT_EQ(CanvasGraphicRegistry::GraphicsOf(ManagedCanvas(canvas))->get_Count(), 0);
    // A canvas without an entry and a null canvas get the very same set, so callers can count it
    // without a null check. Adding to it would make a graphic appear on every canvas that has no
    // entry.
    EXPECT_EQ(CanvasGraphicRegistry::GraphicsOf(ManagedCanvas(canvas)), CanvasGraphicRegistry::GraphicsOf(nullptr));

    graphic->MarkGeometryDirty();
    EXPECT_FALSE(graphic->m_GeometryDirty);
    EXPECT_FALSE(Queued(graphic));
}

TEST_F(GraphicTest, OnlyPass3OfAnUnculledRendererRebuildsGeometryBeforeMaterial)
{
    UiGraphic* graphic = MakeGraphic("Graphic", MakeCanvas("Canvas"));
    auto* modifier = Add<TestGraphicModifier>(*NativeObject(graphic), UITestClass(kUITestNamespace, "TestGraphicModifier"));
    modifier->m_Id = 7;
    graphic->set_LegacyMeshPath(false);
    // Drops whatever the setup recorded, so the list holds only calls made by the rebuilds below.
    UITestCalls().clear();
    // The other passes must leave both flags standing, or pass 3 would find nothing left to do.
    for (int32_t pass : {0, 1, 2, 4})
    {
        graphic->Rebuild(pass);
        EXPECT_TRUE(graphic->m_GeometryDirty) << pass;
        EXPECT_TRUE(graphic->m_RenderMaterialDirty) << pass;
    }
    // A culled renderer postpones the work and does not drop it: the flags stay set, and the same
    // pass does the rebuild once culling is off.
    NativeRenderer(graphic)->SetCull(true);
    graphic->Rebuild(3);
    EXPECT_TRUE(graphic->m_GeometryDirty);
    EXPECT_TRUE(graphic->m_RenderMaterialDirty);
    EXPECT_TRUE(UITestCalls().empty());

    NativeRenderer(graphic)->SetCull(false);
    graphic->Rebuild(3);
    EXPECT_FALSE(graphic->m_GeometryDirty);
    EXPECT_FALSE(graphic->m_RenderMaterialDirty);
    EXPECT_EQ(UITestCalls(), (std::vector<std::string>{"7:mesh", "7:material"}));

    // The legacy path hands the mesh form to the modifiers.
    UITestCalls().clear();
    graphic->set_LegacyMeshPath(true);
    // Only the geometry is marked, so the material modifier is not called again and the list has a
    // single entry.
    graphic->MarkGeometryDirty();
    graphic->Rebuild(3);
    EXPECT_EQ(UITestCalls(), (std::vector<std::string>{"7:legacyMesh"}));
}

TEST_F(GraphicTest, RaycastFiltersClimbUntilAnOverrideSortingCanvas)
{
    GameObject* root = MakeCanvas("Root");
    auto* rootFilter = Add<TestRaycastFilter>(*root, UITestClass(kUITestNamespace, "TestRaycastFilter"));
    rootFilter->m_Id = 1;
    // Only the root refuses, so the result alone tells whether the climb got that far.
    rootFilter->m_Accept = false;
    GameObject* nested = MakeCanvas("Nested", root);
    NativeCanvas(nested)->SetOverrideSorting(true);
    auto* nestedFilter = Add<TestRaycastFilter>(*nested, UITestClass(kUITestNamespace, "TestRaycastFilter"));
    nestedFilter->m_Id = 2;
    nestedFilter->m_Accept = true;
    UiGraphic* graphic = MakeGraphic("Graphic", nested);
    auto* ownFilter = Add<TestRaycastFilter>(*NativeObject(graphic), UITestClass(kUITestNamespace, "TestRaycastFilter"));
    ownFilter->m_Id = 3;
    ownFilter->m_Accept = true;

    UITestCalls().clear();
    EXPECT_TRUE(graphic->PassesRaycastFilters(KorvaEngine::Vector2{1.0f, 1.0f}, nullptr));
    // The graphic's own object is asked first, then its parents. The canvas that overrides sorting
    // is still asked itself; the climb ends after it.
    EXPECT_EQ(UITestCalls(), (std::vector<std::string>{"3:filter", "2:filter"}));

    // Without the override the root's veto is reached.
    NativeCanvas(nested)->SetOverrideSorting(false);
    UITestCalls().clear();
    EXPECT_FALSE(graphic->PassesRaycastFilters(KorvaEngine::Vector2{1.0f, 1.0f}, nullptr));
    EXPECT_EQ(UITestCalls(), (std::vector<std::string>{"3:filter", "2:filter", "1:filter"}));

    graphic->set_enabled(false);
    UITestCalls().clear();
    // A disabled graphic refuses at once, before any filter is asked.
    EXPECT_FALSE(graphic->PassesRaycastFilters(KorvaEngine::Vector2{1.0f, 1.0f}, nullptr));
    EXPECT_TRUE(UITestCalls().empty());
}

TEST_F(GraphicTest, FadesActOnTheRendererColourAndNeverOnTheTint)
{
    UiGraphic* graphic = MakeGraphic("Graphic", MakeCanvas("Canvas"));
    UI::CanvasRenderer* renderer = NativeRenderer(graphic);
    // With neither alpha nor RGB selected the call does nothing, even at duration zero, where a
    // selected channel would take its target at once.
    graphic->FadeTintTo(Color(0.0f, 0.0f, 0.0f, 0.0f), 0.0f, true, false, false);
    EXPECT_EQ(renderer->GetColor().r, 1.0f);
    EXPECT_EQ(graphic->m_TintTweenRunner->m_Tween, nullptr);

    Frame(1.0);
    // The target's alpha of 0.5 is there to be ignored: alpha is not selected, so the renderer
    // must keep 1.0.
    graphic->FadeTintTo(Color(0.0f, 0.0f, 0.0f, 0.5f), 10.0f, true, false);
    ASSERT_NE(graphic->m_TintTweenRunner->m_Tween, nullptr);
    // The first step runs when the fade starts; its colour is on the renderer, the tint stays white.
    Frame(2.0);
    EXPECT_LT(renderer->GetColor().r, 1.0f);
    EXPECT_EQ(renderer->GetColor().a, 1.0f); // RGB only
    EXPECT_EQ(graphic->m_TintColor.r, 1.0f);

    // A target equal to the renderer's colour only stops the running fade.
    const Color current(renderer->GetColor().r, renderer->GetColor().g, renderer->GetColor().b, renderer->GetColor().a);
    // Had the old fade gone on, red would have kept falling towards 0 in the next frame and
    // differed from the copy taken before this call.
    graphic->FadeTintTo(current, 10.0f, true, true, true);
    Frame(3.0);
    EXPECT_EQ(renderer->GetColor().r, current.r);

    // The reverse case: only alpha moves, and red keeps the value at which the stopped fade left
    // it.
    graphic->FadeAlphaTo(0.25f, 0.0f, true);
    Frame(4.0);
    EXPECT_EQ(renderer->GetColor().a, 0.25f);
    EXPECT_EQ(renderer->GetColor().r, current.r);
}

TEST_F(GraphicTest, TheOwningCanvasCacheSurvivesWhenEveryCanvasAboveIsDisabled)
{
    GameObject* canvas = MakeCanvas("Canvas");
    UiGraphic* graphic = MakeGraphic("Graphic", canvas);
    KorvaEngine::Canvas* managed = ManagedCanvas(canvas);
    ASSERT_TRUE(SameObject(graphic->get_OwningCanvas(), managed));
    graphic->set_enabled(false);
    NativeCanvas(canvas)->SetEnabled(false);
    // The canvas's hierarchy message emptied the cache of the disabled graphic; a cache from before stays.
    graphic->m_CachedCanvas = managed;
    // Enabling looks for a canvas again. The only one above is disabled, so the search finds none
    // and must not replace the cached canvas with null.
    graphic->set_enabled(true);
    // Reads the field and not the getter, so that nothing the getter does can affect the answer.
    EXPECT_TRUE(SameObject(graphic->m_CachedCanvas, managed));
}

TEST_F(GraphicTest, WithoutTheEngineFacadeAResizedGraphicRaisesNullReferenceInsteadOfCallingThroughNull)
{
    // A damaged first assembly name: no engine class is found, so no engine object gets a managed wrapper and the
    // graphic's gameObject is null to its script code.
    LoadScriptAssemblies("KorvaEngine.dl\x01");
    GameObject* canvas = MakeCanvas("Canvas");
    GameObject* object = MakeRect("Graphic", canvas);
    AddComponentByName(*object, "CanvasRenderer", nullptr);
    LogCapture log;
    UiGraphic* graphic = Add<UiGraphic>(*object, UITestClass(kUITestNamespace, "TestGraphic"));
    ASSERT_NE(graphic, nullptr);
    // The precondition of the test: the component exists, but its gameObject is null to managed
    // code.
    ASSERT_EQ(graphic->get_gameObject(), nullptr);
    // Drops messages from creating the graphic, since the whole log is compared below.
    log.Clear();
    // The rect is reached through the native object, because the helpers above go through the
    // gameObject wrapper, which is null here. The new size makes the engine call the graphic's
    // dimension callback.
    static_cast<UI::RectTransform*>(object->FindComponentOfType(TypeOf<UI::RectTransform>()))
        ->SetSizeDelta(Vector2f(40.0f, 30.0f));
    // An exact match of the log: the exception is raised once, and the test carries on after it.
    EXPECT_EQ(log.Messages(), "NullReferenceException\n  at Korva.UI.UiGraphic.OnRectTransformDimensionsChange ()\n");
}
} // namespace
} // namespace UITests
