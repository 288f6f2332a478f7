// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Intermediate renderers: their set-up, the scene's array refusing additions while cameras cull and render, and the
// per-camera lists that never refuse.
#include "Runtime/Camera/IntermediateRenderer.h"

#include <gtest/gtest.h>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Tests/CameraTestFixture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A mask with one bit set, the highest of 64. The additions in these tests share it, and the
// culling test finds a renderer that was added with it.
constexpr uint64_t kIntermediateTestSceneMask = 0x8000000000000000ull;

class IntermediateRendererTest : public CameraTestFixture
{
protected:
    // The scene's array is shared by all tests and the culling test leaves its renderer in it, so
    // it is emptied before the base fixture tears down.
    void TearDown() override
    {
        GetRendererScene().GetIntermediateRenderers().Resize(0);
        CameraTestFixture::TearDown();
    }
    // Returns a heap object. The set-up test deletes its own, while the others pass theirs
    // straight to an array and keep no pointer.
    static IntermediateRenderer* MakeAhead(int layer = 0)
    {
        auto* renderer = new IntermediateRenderer();
        Matrix4x4f world;
        world.SetTranslate(Vector3f(0.0f, 0.0f, 5.0f));
        // The box is local, half a unit to each side of the origin, and the matrix moves its
        // centre to (0, 0, 5). The 2 and the 1 are the shadow casting and receiving values that
        // the set-up test reads back from the flags.
        renderer->Initialize(world, AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), 0, layer, 2, 1);
        return renderer;
    }
};
} // namespace

TEST_F(IntermediateRendererTest, InitializeSetsTheLayerFlagsAndBounds)
{
    IntermediateRenderer* renderer = MakeAhead(40);
    EXPECT_EQ(renderer->GetLayer(), 0); // a layer of 40 is not a layer
    EXPECT_EQ(renderer->GetRendererType(), kRendererIntermediate);
    EXPECT_EQ(renderer->GetMaterialCount(), 1);
    const uint32_t flags = renderer->GetRendererFlags();
    // Casting takes two bits and receiving one, so each is shifted down and masked before
    // comparing.
    EXPECT_EQ((flags >> kRendererFlagCastShadowsShift) & 3u, 2u);
    EXPECT_EQ((flags >> kRendererFlagReceiveShadowsShift) & 1u, 1u);
    EXPECT_NE(flags & kRendererFlagVisible, 0u);
    EXPECT_EQ(renderer->GetWorldBoundsRaw().GetCenter(), Vector3f(0, 0, 5));
    EXPECT_EQ(renderer->GetTransformTypeRaw(), 0);
    delete renderer;
    Matrix4x4f mirrored;
    mirrored.SetScale(Vector3f(-2.0f, 2.0f, 2.0f));
    // The transform type depends on the scale: the translation above gives 0, a uniform scale of 2
    // gives 1, and the same scale with x negated gives 6.
    EXPECT_EQ(ComputeIntermediateTransformType(mirrored), 6);
    mirrored.SetScale(Vector3f(2.0f, 2.0f, 2.0f));
    EXPECT_EQ(ComputeIntermediateTransformType(mirrored), 1);
}

TEST_F(IntermediateRendererTest, AddedBeforeCullingItIsCulledWithTheScene)
{
    Camera* camera = Make();
    ASSERT_TRUE(GetRendererScene().GetIntermediateRenderers().AddRenderer(MakeAhead(), kIntermediateTestSceneMask));
    CullResults results;
    camera->Cull(results);
    // Culling may still have jobs running, so they are synced before the visible count is read.
    results.SyncJobs();
    EXPECT_EQ(results.GetVisibleCount(2), 1);
}

TEST_F(IntermediateRendererTest, TheScenesArrayRefusesAdditionsWhileCamerasRenderButCameraListsDoNot)
{
    Camera* camera = Make();
    RendererScene& scene = GetRendererScene();
    // Puts the scene into the state it has while cameras render, without rendering anything.
    scene.BeginDeferredChanges();
    {
        LogCapture log;
        EXPECT_FALSE(scene.GetIntermediateRenderers().AddRenderer(MakeAhead(), kIntermediateTestSceneMask));
        EXPECT_TRUE(log.Contains("Unable to add Renderer to the Scene after Culling.\nPossible cause: A Camera callback, such as "
                                 "OnPreRender, called Graphics.DrawMesh."));
    }
    ObjectPointerArray& own = GetRendererSceneMap().GetOrCreate(camera->GetInstanceID());
    EXPECT_TRUE(own.AddRenderer(MakeAhead(), kIntermediateTestSceneMask));
    scene.EndDeferredChanges();
    // The refused renderer was not queued either: the scene's array is still empty after the
    // deferred changes have ended.
    EXPECT_EQ(scene.GetIntermediateRenderers().GetCount(), 0);
    EXPECT_EQ(own.GetCount(), 1);
    // The fixture only empties the scene's array, so the test empties this camera's list itself.
    own.Resize(0);
}
