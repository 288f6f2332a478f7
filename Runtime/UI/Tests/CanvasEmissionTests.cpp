// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Camera and world canvases handed to real cameras as batch renderers: counts, sort indices, sorting words, the
// cameras a canvas goes into, the depth-test mode, empty bounds, a canvas destroyed after emission, fresh sheets
// on rebuild, and the overlay-under-VR warning.
#include <gtest/gtest.h>

#include <set>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/Canvas/CanvasBatchRenderer.h"
#include "Runtime/UI/Canvas/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer/CanvasRenderer.h"
#include "Runtime/UI/Tests/UITestEnvironment.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// The VR query is handed over as a plain function pointer that captures nothing, so its answer
// lives here at file scope. TearDown sets it back to false, or one test's VR state would leak into
// the next.
bool s_EmissionVRActive = false;
bool EmissionTestVRActive()
{
    return s_EmissionVRActive;
}

// A world canvas of three quads with three materials (three batches) and two cameras.
class CanvasEmissionTest : public testing::Test
{
protected:
    // Each quad gets its own material, so the three cannot share a batch. They stand 20 units
    // apart, at x = 0, 20 and 40.
    void SetUp() override
    {
        canvas = CreateTestCanvas("World", UI::kRenderModeWorldSpace);
        mesh = CreateUITestQuadMesh("Quad", 1);
        for (int i = 0; i < 3; ++i)
        {
            materials[i] = KORVA_NEW(Material, kMemBaseObject)(kMemBaseObject);
            // The tests compare instance IDs with the material IDs the renderers report, so each
            // material needs a registered ID of its own.
            Object::AllocateAndRegisterInstanceID(materials[i]);
            GameObject* object = CreateUITestObject("Quad", canvas->GetGameObjectPtr());
            TransformOf(object)->SetPosition(Vector3f(20.0f * static_cast<float>(i), 0, 0));
            UI::CanvasRenderer* renderer = AddTestCanvasRenderer(object);
            renderer->SetMesh(mesh);
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(materials[i], 0);
        }
        cameras[0] = CreateUITestCamera("First");
        cameras[1] = CreateUITestCamera("Second");
        // The renderer lists are global, so each test starts by emptying whatever is left in them.
        ClearLists();
    }
    // The lists are emptied first, while the canvas, cameras and materials their renderers came
    // from still exist. The materials and the mesh go last because the quads under the canvas use
    // them.
    void TearDown() override
    {
        ClearLists();
        // A test that destroys the canvas itself must set the pointer to null, or it would be
        // destroyed twice here.
        if (canvas != nullptr)
            DestroyUITestObject(canvas->GetGameObjectPtr());
        for (Camera* camera : cameras)
            DestroyUITestObject(camera->GetGameObjectPtr());
        for (Material* material : materials)
            DeleteObjectInstance(material);
        DestroyUITestMesh(mesh);
        UI::CanvasManager::SetVRActiveQuery(nullptr);
        s_EmissionVRActive = false;
    }
    // Empties both places a renderer can be in: the lists kept per camera and the scene's shared
    // list of intermediate renderers.
    static void ClearLists()
    {
        GetRendererSceneMap().ClearAll();
        GetRendererScene().GetIntermediateRenderers().Resize(0);
    }
    // Finishing the geometry after the update matters because the update may leave that work
    // pending. Afterwards the batches and sheets can be read.
    void Update()
    {
        UI::GetCanvasManagerPtr()->WillRenderAndUpdateCanvases();
        UI::FinishCanvasGeometry(canvas->GetGeometryState());
    }
    // Lists both cameras in creation order, disabled ones too, so leaving a camera out is up to
    // the emission and not to this list.
    dynamic_array<int32_t> CameraIDs() const
    {
        dynamic_array<int32_t> ids(kMemTempAlloc);
        for (Camera* camera : cameras)
            ids.push_back(camera->GetInstanceID());
        return ids;
    }
    // A camera without a list gives an empty vector, the same as one with an empty list. The cast
    // is unchecked and holds only while canvas batches are all that was added. The pointers are
    // borrowed and must not be used after ClearLists.
    static std::vector<UI::CanvasBatchIntermediateRenderer*> RenderersOf(const Camera* camera)
    {
        std::vector<UI::CanvasBatchIntermediateRenderer*> result;
        ObjectPointerArray* list = GetRendererSceneMap().Find(camera->GetInstanceID());
        for (int i = 0; list != nullptr && i < list->GetCount(); ++i)
            result.push_back(static_cast<UI::CanvasBatchIntermediateRenderer*>(list->GetNodes()[i].renderer));
        return result;
    }
    // Returns -1 when the property was never set, so a missing value cannot pass for the expected
    // 4.
    static float GUIZTestMode()
    {
        const ShaderPropertySheet& properties = GetShaderGlobalContext()->properties;
        const int index = properties.FindPropertyIndex(kShaderPropFloat, InternPropertyName("korva_GUIZTestMode"));
        return index >= 0 ? properties.GetFloat(index) : -1.0f;
    }

    UI::Canvas* canvas = nullptr;
    Mesh* mesh = nullptr;
    Material* materials[3] = {};
    Camera* cameras[2] = {};
};
} // namespace

TEST_F(CanvasEmissionTest, WorldCanvasGoesIntoEveryCameraWithSortIndicesCountingAcrossThem)
{
    Update();
    ASSERT_EQ(canvas->GetBatchData().batches.size(), 3u);
    UI::GetCanvasManagerPtr()->EmitCanvases(CameraIDs());
    const auto first = RenderersOf(cameras[0]);
    const auto second = RenderersOf(cameras[1]);
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 3u);
    std::vector<int> indices;
    for (const auto* renderer : first)
        indices.push_back(renderer->GetSortIndex());
    for (const auto* renderer : second)
        indices.push_back(renderer->GetSortIndex());
    // The counter starts at 1 and runs on from camera to camera within one call: 1 to 3 for the
    // first, 4 to 6 for the second.
    EXPECT_EQ(indices, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // The batch order is the sort's (by material); every material has its renderer.
    std::set<int32_t> drawn, expected;
    for (int i = 0; i < 3; ++i)
    {
        drawn.insert(first[i]->GetMaterialID(0));
        expected.insert(materials[i]->GetInstanceID());
        EXPECT_EQ(first[i]->GetSubBatchCount(), 1);
        // The low 16 bits hold the sorting order plus 0x8000, so the default order 0 reads 0x8000.
        EXPECT_EQ(first[i]->GetSortingData() & 0xFFFFFFFFull, 0x80008000ull);
        EXPECT_EQ(first[i]->GetSortingData() >> 32, 0xFFFFF000ull);
    }
    EXPECT_EQ(drawn, expected);
    EXPECT_EQ(GUIZTestMode(), 4.0f);
    // Canvas renderers go into the per-camera lists only, so the shared list stays empty.
    EXPECT_EQ(GetRendererScene().GetIntermediateRenderers().GetCount(), 0);
}

// 0x8000 - 1 is 0x7FFF, and the 0x8000 above it is untouched. Compared as unsigned numbers,
// 0x80007FFF comes before 0x80008000, so order -1 sorts before order 0.
TEST_F(CanvasEmissionTest, SortingOrderMinusOneGivesLowHalf7FFF)
{
    canvas->SetSortingOrder(-1);
    Update();
    UI::GetCanvasManagerPtr()->EmitCanvases(CameraIDs());
    const auto renderers = RenderersOf(cameras[0]);
    ASSERT_FALSE(renderers.empty());
    EXPECT_EQ(renderers[0]->GetSortingData() & 0xFFFFFFFFull, 0x80007FFFull);
}

TEST_F(CanvasEmissionTest, CameraCanvasGoesOnlyIntoItsOwnCamera)
{
    canvas->SetRenderMode(UI::kRenderModeScreenSpaceCamera);
    canvas->SetWorldCamera(cameras[1]);
    Update();
    // Both cameras are offered, so it is the canvas's own camera setting that keeps the first one
    // empty.
    UI::GetCanvasManagerPtr()->EmitCanvases(CameraIDs());
    EXPECT_TRUE(RenderersOf(cameras[0]).empty());
    EXPECT_EQ(RenderersOf(cameras[1]).size(), 3u);
}

TEST_F(CanvasEmissionTest, InactiveCameraGetsNothingUnlessForcedByItsOwnRender)
{
    Update();
    cameras[0]->SetEnabled(false);
    UI::GetCanvasManagerPtr()->EmitCanvases(CameraIDs());
    EXPECT_TRUE(RenderersOf(cameras[0]).empty());
    EXPECT_EQ(RenderersOf(cameras[1]).size(), 3u);
    // The direct call ignores the disabled state that EmitCanvases respected. Had it carried on
    // from the three renderers just emitted, its first index would be 4.
    UI::GetCanvasManagerPtr()->RenderCanvasesForCamera(*cameras[0]);
    const auto forced = RenderersOf(cameras[0]);
    ASSERT_EQ(forced.size(), 3u);
    EXPECT_EQ(forced[0]->GetSortIndex(), 1); // a fresh counter for the call
}

TEST_F(CanvasEmissionTest, ACameraRenderedOnItsOwnUpdatesTheCanvasesAndTakesThem)
{
    // No update before: the stand-alone render event brings the canvas up to date first.
    cameras[0]->SetEnabled(false);
    EngineCallbacks::Get().beforeStandaloneCameraRender.Invoke(*cameras[0]);
    EXPECT_EQ(RenderersOf(cameras[0]).size(), 3u);
    EXPECT_TRUE(RenderersOf(cameras[1]).empty());
}

TEST_F(CanvasEmissionTest, EmptyCombinedBoundsEmitNothing)
{
    Update();
    // The bounds are emptied after the update, which would otherwise fill them again. The dirty
    // flag then makes the combined bounds take up the emptied box.
    canvas->GetBatchData().bounds.Init();
    canvas->SetCombinedBoundsDirty(true);
    UI::GetCanvasManagerPtr()->EmitCanvases(CameraIDs());
    EXPECT_TRUE(RenderersOf(cameras[0]).empty());
    EXPECT_TRUE(RenderersOf(cameras[1]).empty());
}

TEST_F(CanvasEmissionTest, DestroyedCanvasLeavesItsRenderersWithoutSubBatchesAndNodes)
{
    Update();
    UI::GetCanvasManagerPtr()->EmitCanvases(CameraIDs());
    const auto renderers = RenderersOf(cameras[0]);
    ASSERT_EQ(renderers.size(), 3u);
    RenderNodeQueue queue(kMemTempAlloc);
    // Nodes are written in place at parameters.nodeIndex, so room for two is made beforehand.
    // AddAsRenderNode returns the next free index: 0 becomes 1 when a node is written, while 1
    // stays 1 when none is.
    queue.GetNodes().resize_uninitialized(2);
    RenderNodeParameters parameters;
    EXPECT_EQ(renderers[0]->AddAsRenderNode(queue, parameters), 1); // alive: one node
    EXPECT_EQ(queue.GetNode(0).sortPriority, 1);
    EXPECT_NE(queue.GetNode(0).customData, nullptr);

    DestroyUITestObject(canvas->GetGameObjectPtr());
    // Keeps TearDown from destroying the canvas a second time.
    canvas = nullptr;
    // The renderers outlive their canvas in the camera's list, so they must report no sub-batches
    // and no buffers instead of reaching into freed data.
    for (const auto* renderer : renderers)
    {
        EXPECT_EQ(renderer->GetSubBatchCount(), 0);
        EXPECT_EQ(renderer->GetBuffers(), nullptr);
    }
    parameters.nodeIndex = 1;
    EXPECT_EQ(renderers[1]->AddAsRenderNode(queue, parameters), 1); // no node
    // The second node was never written and holds uninitialised memory, so it is cut off before
    // Reset goes over the queue.
    queue.GetNodes().resize_uninitialized(1);
    queue.Reset(false);
}

TEST_F(CanvasEmissionTest, RebuildWhileARendererHoldsTheSheetsMakesFreshSheets)
{
    Update();
    UI::GetCanvasManagerPtr()->EmitCanvases(CameraIDs());
    const auto renderers = RenderersOf(cameras[0]);
    ASSERT_EQ(renderers.size(), 3u);
    const ShaderPropertySheet* held = renderers[0]->GetSubBatch(0).sheet;
    ASSERT_NE(held, nullptr);
    // Counted while the canvas and the emitted renderers both hold the sheet, as the base for the
    // drop by one below.
    const int refs = held->GetRefCount();
    // Nothing has changed in the canvas, so the dirty bit is what forces the rebuild.
    canvas->SetDirtyBits(UI::kCanvasGeometryDirty);
    Update();
    EXPECT_NE(canvas->GetBatchData().subBatches[0].sheet, held);
    EXPECT_EQ(held->GetRefCount(), refs - 1); // the canvas let go of it; the renderers still hold theirs
}

TEST_F(CanvasEmissionTest, OverlayUnderVRWarnsOnceUntilTheFlagIsCleared)
{
    UI::Canvas* first = CreateTestCanvas("Menu", UI::kRenderModeScreenSpaceOverlay);
    UI::Canvas* second = CreateTestCanvas("", UI::kRenderModeScreenSpaceOverlay);
    UI::CanvasManager::SetVRActiveQuery(&EmissionTestVRActive);
    {
        LogCapture log;
        UI::GetCanvasManagerPtr()->RenderOverlayCanvases(0);
        EXPECT_EQ(log.Messages(), "");
    }
    s_EmissionVRActive = true;
    {
        LogCapture log;
        UI::GetCanvasManagerPtr()->RenderOverlayCanvases(0);
        UI::GetCanvasManagerPtr()->RenderOverlayCanvases(0);
        const std::string text = log.Text();
        EXPECT_TRUE(log.Contains("A Canvas named \"Menu\" with a render mode of ScreenSpaceOverlay is being used while VR "
                                 "is also enabled. This Canvas will continue to incur a rendering cost, but will not be "
                                 "visible while in VR. Is this intentional?"));
        // First and last occurrence coincide only if the phrase appears once. That rules out a
        // repeat on the second call and also a warning for the unnamed canvas, whose text has the
        // same phrase.
        EXPECT_EQ(text.find("with a render mode"), text.rfind("with a render mode"));
    }
    // Leaving play mode lets it warn again; the second canvas first: without a name the other text.
    first->SetSortingOrder(5);
    // The new order takes effect in the manager's list only after sorting. The unnamed canvas,
    // still at 0, then comes before "Menu" at 5 and is the one to warn.
    UI::GetCanvasManagerPtr()->SortCanvases();
    EngineCallbacks::Get().exitPlayMode.Invoke();
    {
        LogCapture log;
        UI::GetCanvasManagerPtr()->RenderOverlayCanvases(0);
        EXPECT_TRUE(log.Contains("A Canvas with a render mode of ScreenSpaceOverlay is being used while VR is also enabled."));
    }
    // These two canvases are the test's own, and TearDown does not know them.
    DestroyUITestObject(first->GetGameObjectPtr());
    DestroyUITestObject(second->GetGameObjectPtr());
}
