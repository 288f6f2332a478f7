// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The mesh effects on a test graphic: the outline's copies and their order, the shadow's alpha, the offset clamp
// and its approximate comparison, disabled effects, the dirty marking of the effect base and its helper released
// when writing the mesh fails.
#include <gtest/gtest.h>

#include <vector>

#include "Managed/KorvaEngine/CoreModule/Behaviour.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Mesh.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextGeneration.h"
#include "Managed/UI/CanvasRebuildRegistry.h"
#include "Managed/UI/MeshEffects.h"
#include "Managed/UI/Tests/UITestWorld.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIContainers.h"
#include "Managed/UI/UIManaged.h"
#include "Managed/UI/VertexHelper.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirException.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Testing/LogCapture.h"

namespace UITests
{
namespace
{
using KorvaEngine::Color32;
using KorvaEngine::UIVertex;
using KorvaEngine::Vector2;
using KorvaEngine::Vector3;
using KorvaUI::Outline;
using KorvaUI::PositionAsUV1;
using KorvaUI::Shadow;
using KorvaUI::VertexHelper;

// Every test starts from one graphic under a canvas. Effects are added to that graphic's own
// object, and most tests hand ModifyMesh a helper built by Quad. Triangles reads the outcome back
// as a flat stream with three vertices per triangle, so the expected sizes count six vertices for
// each copy of the quad and not the four that Quad appends.
class MeshEffectsTest : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        m_Graphic = MakeGraphic("Graphic", MakeCanvas("Canvas"));
        // Components are added to the native object, which the cached pointer of the script object
        // gives.
        m_Object = static_cast<GameObject*>(m_Graphic->get_gameObject()->GetCachedPtr());
    }
    template <class T> T* AddEffect(VelmirClass* klass) { return Add<T>(*m_Object, klass); }
    // A 10 x 10 quad of vertex alpha 128.
    static VertexHelper* Quad()
    {
        // The corners run bottom left, top left, top right, bottom right, and both triangles share
        // corners 0 and 2. Four vertices therefore become six in a triangle stream. The caller
        // owns the helper and must dispose it.
        VertexHelper* helper = VertexHelper::New();
        const Color32 color(255, 255, 255, 128);
        helper->AppendSimpleVertex(Vector3{0, 0, 0}, color, Vector2{0, 0});
        helper->AppendSimpleVertex(Vector3{0, 10, 0}, color, Vector2{0, 1});
        helper->AppendSimpleVertex(Vector3{10, 10, 0}, color, Vector2{1, 1});
        helper->AppendSimpleVertex(Vector3{10, 0, 0}, color, Vector2{1, 0});
        helper->AppendTriangle(0, 1, 2);
        helper->AppendTriangle(2, 3, 0);
        return helper;
    }
    static std::vector<UIVertex> Triangles(VertexHelper* helper)
    {
        // The list is borrowed from the pool. Its vertices are copied out before the release,
        // because a later borrower may receive the same list.
        VelmirList* list = KorvaUI::ListRecycler::Get(KorvaUI::ListKind::UIVertex);
        helper->ExtractTriangleStream(list);
        std::vector<UIVertex> vertices;
        for (int32_t i = 0; i < list->_size; ++i)
            vertices.push_back(*static_cast<UIVertex*>(VelmirListAddressAt(list, i)));
        KorvaUI::ListRecycler::Release(KorvaUI::ListKind::UIVertex, list);
        return vertices;
    }
    static void RunRebuild() { KorvaUI::CanvasRebuildRegistry::Instance()->RunRebuild(); }

    TestGraphic* m_Graphic = nullptr;
    GameObject* m_Object = nullptr;
};

TEST_F(MeshEffectsTest, AnOutlineDrawsFourShiftedCopiesBeneathTheQuad)
{
    auto* outline = AddEffect<Outline>(KorvaUI::GetUIClasses().outline);
    VertexHelper* helper = Quad();
    // The stream is taken before the effect runs, as the reference for all five copies.
    const std::vector<UIVertex> original = Triangles(helper);
    ASSERT_EQ(original.size(), 6u);
    outline->ModifyMesh(helper);
    const std::vector<UIVertex> result = Triangles(helper);
    ASSERT_EQ(result.size(), 30u);
    // The sign combinations of the offset come first and the unshifted quad last. Later triangles
    // are drawn over earlier ones, so a changed order would hide the quad under its own outline.
    const Vector2 shifts[] = {{1, -1}, {1, 1}, {-1, -1}, {-1, 1}, {0, 0}}; // default offset (1, -1)
    // The colour is turned into bytes first, then multiplied in integers before the division cuts
    // the fraction off. A different order of these steps could miss the expected value by one.
    const int shadowAlpha = Color32::op_Implicit(outline->get_ShadowColor()).a * 128 / 255;
    for (size_t copy = 0; copy < 5; ++copy)
        for (size_t j = 0; j < 6; ++j)
        {
            const UIVertex& v = result[copy * 6 + j];
            EXPECT_EQ(v.position.x, original[j].position.x + shifts[copy].x) << copy << "," << j;
            EXPECT_EQ(v.position.y, original[j].position.y + shifts[copy].y) << copy << "," << j;
            // Shadow copies are black, their alpha scaled by the vertex's; the quad itself is unchanged.
            EXPECT_EQ(v.color.r, copy < 4 ? 0 : 255) << copy;
            EXPECT_EQ(v.color.a, copy < 4 ? shadowAlpha : 128) << copy;
        }
    helper->Dispose();
}

TEST_F(MeshEffectsTest, TheShadowsAlphaIsScaledByTheVertexAlphaOnlyWhenAsked)
{
    auto* shadow = AddEffect<Shadow>(KorvaUI::GetUIClasses().shadow);
    shadow->set_ShadowColor(KorvaEngine::Color(0.0f, 0.0f, 0.0f, 128.0f / 255.0f));
    // Both the colour and the vertices have an alpha of 128. Multiplied they give 128 * 128 / 255
    // = 64, cut down from 64.25; without multiplying, the colour's own 128 stays.
    for (const bool multiply : {true, false})
    {
        shadow->set_MultiplyGraphicAlpha(multiply);
        // ModifyMesh grows the helper it is given, so each pass needs a fresh quad to end with 12
        // vertices again.
        VertexHelper* helper = Quad();
        shadow->ModifyMesh(helper);
        const std::vector<UIVertex> result = Triangles(helper);
        ASSERT_EQ(result.size(), 12u);
        EXPECT_EQ(result[0].color.a, multiply ? 64 : 128);
        EXPECT_EQ(result[6].color.a, 128); // the quad on top
        helper->Dispose();
    }
}

TEST_F(MeshEffectsTest, TheOffsetIsClampedAndComparedApproximately)
{
    auto* shadow = AddEffect<Shadow>(KorvaUI::GetUIClasses().shadow);
    // Each component is limited on its own to the range -600 to 600, so the signs survive.
    shadow->set_ShadowOffset(Vector2{1000.0f, -1000.0f});
    EXPECT_EQ(shadow->get_ShadowOffset().x, 600.0f);
    EXPECT_EQ(shadow->get_ShadowOffset().y, -600.0f);
    // The rebuild clears the mark left by adding the effect and by the first offset. Without it
    // the check below could not tell an old mark from a new one.
    RunRebuild();
    shadow->set_ShadowOffset(Vector2{600.000001f, -600.0f});
    EXPECT_FALSE(m_Graphic->m_GeometryDirty);
    // The colour is stored without comparing: its current value still marks the geometry.
    shadow->set_ShadowColor(shadow->get_ShadowColor());
    EXPECT_TRUE(m_Graphic->m_GeometryDirty);
}

TEST_F(MeshEffectsTest, DisabledShadowsChangeNothingButADisabledPositionAsUV1StillWrites)
{
    auto* shadow = AddEffect<Shadow>(KorvaUI::GetUIClasses().shadow);
    auto* outline = AddEffect<Outline>(KorvaUI::GetUIClasses().outline);
    auto* uv1 = AddEffect<PositionAsUV1>(KorvaUI::GetUIClasses().positionAsUV1);
    shadow->set_enabled(false);
    outline->set_enabled(false);
    uv1->set_enabled(false);
    // One helper passes through all three effects. It must still hold four vertices after the
    // first two, so the vertex read below is one of the quad's own corners.
    VertexHelper* helper = Quad();
    shadow->ModifyMesh(helper);
    outline->ModifyMesh(helper);
    EXPECT_EQ(helper->VertexCount(), 4);
    uv1->ModifyMesh(helper);
    UIVertex vertex{};
    // Vertex 2 is the top right corner at (10, 10), and its position reappears in uv1.
    helper->ReadVertex(vertex, 2);
    EXPECT_EQ(vertex.uv1.x, 10.0f);
    EXPECT_EQ(vertex.uv1.y, 10.0f);
    helper->Dispose();

    // An empty mesh stays empty.
    shadow->set_enabled(true);
    outline->set_enabled(true);
    // The shadow and the outline are enabled again here, so the count of zero comes from having no
    // triangles to copy and not from an early exit for disabled effects.
    VertexHelper* empty = VertexHelper::New();
    shadow->ModifyMesh(empty);
    outline->ModifyMesh(empty);
    uv1->ModifyMesh(empty);
    EXPECT_EQ(empty->VertexCount(), 0);
    empty->Dispose();
}

TEST_F(MeshEffectsTest, EnablingAnEffectMarksTheGraphicOnceAndWithoutAGraphicNothingHappens)
{
    auto* shadow = AddEffect<Shadow>(KorvaUI::GetUIClasses().shadow);
    // The delegate has a null target, and its calls are counted through UITestCalls.
    m_Graphic->AddGeometryDirtiedHandler(
        VelmirDelegateCreate(VelmirGetBaseClasses().action, nullptr,
                             KorvaUI::FindUiMethod(UITestClass(kUITestNamespace, "TweenListener"), "OnClick")));
    shadow->set_enabled(false);
    // Cleared after the disabling, so that only the call caused by the enabling is counted.
    UITestCalls().clear();
    shadow->set_enabled(true);
    EXPECT_EQ(UITestCalls().size(), 1u);

    LogCapture log;
    // This object has a rect but no graphic. Switching the effect off and on must then find
    // nothing to mark, and the empty log shows that it does so without a message.
    GameObject* bare = MakeRect("Bare", nullptr);
    auto* lonely = Add<Shadow>(*bare, KorvaUI::GetUIClasses().shadow);
    lonely->set_enabled(false);
    lonely->set_enabled(true);
    EXPECT_FALSE(KorvaUI::IsAlive(reinterpret_cast<KorvaEngine::Object*>(lonely->get_EffectGraphic())));
    EXPECT_EQ(log.Text(), "");
}

TEST_F(MeshEffectsTest, TheMeshFormReleasesItsHelperWhenWritingTheMeshFails)
{
    auto* outline = AddEffect<Outline>(KorvaUI::GetUIClasses().outline);
    // 4334 triangles of their own vertices: five times as many reach the vertex limit.
    VertexHelper* big = VertexHelper::New();
    // The mesh starts with 4334 * 3 = 13002 vertices. The outline's five copies make 65010 of
    // them.
    for (int32_t t = 0; t < 4334; ++t)
    {
        // No vertex is shared between triangles, so expanding the mesh to a stream does not change
        // the count, and the factor of five holds exactly.
        for (int32_t k = 0; k < 3; ++k)
            big->AppendSimpleVertex(Vector3{static_cast<float>(t), static_cast<float>(k), 0}, Color32(255, 255, 255, 255),
                                    Vector2{0, 0});
        big->AppendTriangle(3 * t, 3 * t + 1, 3 * t + 2);
    }
    KorvaEngine::Mesh* mesh = KorvaEngine::Mesh::New();
    // This write stands outside the try block: the plain mesh has to fit, so that the later
    // failure can only come from the outline's growth.
    big->WriteToMesh(mesh);
    // The first helper gives its lists back before the count is read. Otherwise the baseline would
    // include lists that do not belong to the call under test.
    big->Dispose();
    KorvaUI::ObjectPool* vectors = KorvaUI::ListRecycler::Pool(KorvaUI::ListKind::Vector3);
    const int32_t inUse = vectors->get_inUseCount();
    bool raised = false;
    try
    {
        // The qualified name picks the base class's form that takes a mesh and calls it without
        // virtual dispatch.
        outline->BaseMeshEffect::ModifyMesh(mesh);
    }
    catch (const VelmirRaisedException&)
    {
        raised = true;
    }
    // This check gives the next one its meaning: had the write succeeded, the helper would have
    // been released on the ordinary path and the equal count would say nothing about failures.
    EXPECT_TRUE(raised);
    EXPECT_EQ(vectors->get_inUseCount(), inUse);
    KorvaEngine::Object::DestroyImmediate(mesh);
}
} // namespace
} // namespace UITests
