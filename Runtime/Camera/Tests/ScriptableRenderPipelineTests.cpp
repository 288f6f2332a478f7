// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The switch to a scripted render pipeline and the pipeline asset's default materials without a scripting runtime
// or a script asset; the scripted render's context, the camera pass handing its cameras over, the culling identity
// and the shadow-caster pool.
#include "Runtime/Camera/ScriptableRenderPipeline.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Tests/RenderTestEnvironment.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Graphics/Textures/RenderBufferManager.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Exercises the switch between the built-in camera loops and the script pipeline, and the parts
// the scripted path uses. The fixture puts its own graphics settings in the global manager table,
// and a test turns the pipeline on by setting an asset reference there and calling StartScripting,
// in either order. The tests below the fixture's own need neither manager and work directly on the
// render context, the culling identity and the shadow-caster pool. The table, the camera render
// function, the graphics caps and both pools are global, so a test that changes one puts it in a
// usable state before it ends.
class ScriptableRenderPipelineTest : public ::testing::Test
{
protected:
    void SetUp() override { SetManagerInTable(kManagerGraphicsSettings, &*m_Graphics); }
    void TearDown() override
    {
        StopScripting();
        // The table holds a plain pointer into m_Graphics, so the entry is cleared before the
        // fixture and its settings are destroyed.
        SetManagerInTable(kManagerGraphicsSettings, nullptr);
    }
    // The scripting runtime's manager stands for a running runtime.
    void StartScripting()
    {
        m_Scripting = KORVA_NEW(ScriptAssemblyManager, kMemBaseObject)(kMemBaseObject);
        SetManagerInTable(kManagerScriptAssembly, m_Scripting);
    }
    void StopScripting()
    {
        // The table entry goes first, so no lookup can find the manager once it is deleted.
        SetManagerInTable(kManagerScriptAssembly, nullptr);
        KORVA_DELETE(m_Scripting, kMemBaseObject);
        m_Scripting = nullptr;
    }

    SettingsTestObject<GraphicsSettings> m_Graphics;
    ScriptAssemblyManager* m_Scripting = nullptr;
};

TEST_F(ScriptableRenderPipelineTest, ThePipelineRendersOnlyWithAScriptingRuntimeAndAnAssetThatResolves)
{
    EXPECT_FALSE(IsScriptableRenderPipelineActive()) << "no asset, no runtime";
    // The asset: any live object resolves (the graphics settings' own instance ID stands in for it).
    m_Graphics->SetCustomRenderPipeline(ScriptBehaviourReference(m_Graphics->GetInstanceID()));
    EXPECT_FALSE(IsScriptableRenderPipelineActive()) << "an asset but no scripting runtime";
    StartScripting();
    // The asset is the same as in the check before; only the runtime was added, so both conditions
    // are needed together.
    EXPECT_TRUE(IsScriptableRenderPipelineActive());
    // An instance ID that names nothing does not resolve.
    m_Graphics->SetCustomRenderPipeline(ScriptBehaviourReference(-12345));
    // The runtime is still running here, so the reference alone turns the pipeline off.
    EXPECT_FALSE(IsScriptableRenderPipelineActive());
    m_Graphics->SetCustomRenderPipeline(ScriptBehaviourReference(kInstanceIDNone));
    EXPECT_FALSE(IsScriptableRenderPipelineActive());
}

TEST_F(ScriptableRenderPipelineTest, DefaultMaterialsNeedAKnownKindAndAScriptAsset)
{
    StartScripting();
    for (int kind : {-1, 8, 0, 7})
        EXPECT_EQ(GetDefaultMaterialFromPipeline(kind), nullptr) << "no asset, kind " << kind;
    // An asset that is no script object has no methods to ask.
    m_Graphics->SetCustomRenderPipeline(ScriptBehaviourReference(m_Graphics->GetInstanceID()));
    // Shows that the pipeline counts as active, so the null results below come from the asset and
    // not from a pipeline that is off.
    ASSERT_TRUE(IsScriptableRenderPipelineActive());
    for (int kind : {-1, 8, 0, 7})
        EXPECT_EQ(GetDefaultMaterialFromPipeline(kind), nullptr) << "kind " << kind;
}

TEST_F(ScriptableRenderPipelineTest, WithAnActivePipelineTheCameraPassRendersNoCameraItself)
{
    ScopedTestGfxDevice device;
    Camera* camera = CreateTestCameraObject("Scripted Camera");
    int rendered = 0;
    // The callback counts through its user pointer, which points at a local of this test.
    GetRenderManager().SetCameraRenderFunction([](Camera&, CullResults&, void* count) { ++*static_cast<int*>(count); },
                                               &rendered);
    // With no asset set, this pass gives the baseline: the callback runs once for the one camera.
    GetRenderManager().RenderCameras(0);
    EXPECT_EQ(rendered, 1) << "built-in loops";
    m_Graphics->SetCustomRenderPipeline(ScriptBehaviourReference(m_Graphics->GetInstanceID()));
    StartScripting();
    LogCapture log; // no blit shader for the scripted render's context
    GetRenderManager().RenderCameras(0);
    // A count still at 1 means the second pass did not reach the callback at all.
    EXPECT_EQ(rendered, 1) << "handed to the script pipeline, which has no managed side here";
    ScriptableRenderContext context(nullptr, nullptr);
    EXPECT_EQ(InvokeRenderPipeline(&camera, 1, context), nullptr);
    // The render manager must not keep the address of `rendered`, which dies with this test, so
    // the function and its data are replaced together.
    GetRenderManager().SetCameraRenderFunction(&RenderCameraFromPass, nullptr);
    DestroyTestGameObject(&camera->GetGameObject());
}

TEST(ScriptableRenderContextTest, TemporariesOfItsBuffersAreBackInThePoolWhenItGoes)
{
    ScopedTestGfxDevice device;
    // A full copy, not a reference: the next line changes the global caps, and the last line of
    // the test writes this copy back.
    const GraphicsCaps caps = GetGraphicsCaps();
    MakeRenderTestFormatsRenderable();
    RenderBufferManager& pool = GetRenderBufferManager();
    // The pool is shared by the whole process, so the test compares with the count found here
    // instead of assuming zero.
    const int usedBefore = pool.GetUsedTextureCount();
    RenderTextureDesc desc{};
    desc.width = desc.height = 8;
    desc.msaaSamples = desc.volumeDepth = 1;
    desc.dimension = 2;
    RenderingCommandBuffer* first = NewRenderingCommandBuffer(kMemRenderer);
    // Neither buffer records a release of its temporary, so only the end of the context can give
    // the texture back.
    first->GetTemporaryRT(InternPropertyName("_ScriptTempA"), desc, 0);
    RenderingCommandBuffer* second = NewRenderingCommandBuffer(kMemRenderer);
    second->GetTemporaryRT(InternPropertyName("_ScriptTempB"), desc, 0);
    {
        // Capture starts before the context is made, because the constructor itself logs the
        // missing shader.
        LogCapture log;
        ScriptableRenderContext context(nullptr, nullptr);
        EXPECT_TRUE(log.Contains("Unable to use Blit. Shader is not yet initialized!")) << log.Text();
        context.ExecuteCommandBuffer(*first, *GetShaderGlobalContext());
        context.QueueCommandBuffer(*second);
        context.ExecuteCommandBuffer(*second, *GetShaderGlobalContext());
        // `first` was only executed and `second` was queued and then executed, yet the count is 1:
        // executing neither adds a buffer to the queue nor takes one out.
        EXPECT_EQ(context.GetQueuedCommandBufferCount(), 1);
        // A second context looks for the missing shader again.
        LogCapture again;
        ScriptableRenderContext other(nullptr, nullptr);
        EXPECT_TRUE(again.Contains("Unable to use Blit. Shader is not yet initialized!"));
    }
    // The context was destroyed at the end of the block above, while both buffers were still
    // alive.
    EXPECT_EQ(pool.GetUsedTextureCount(), usedBefore) << "neither buffer released its temporary";
    first->Release();
    second->Release(); // the context held a reference of its own: this one is the last
    ReleaseFreeTemporaryRenderTextures();
    GetGraphicsCaps() = caps;
}

TEST(ScriptableRenderContextTest, CulledResultsAreOwnedAndTheLastOneIsTheAnswer)
{
    LogCapture log; // no blit shader
    ScriptableRenderContext context(nullptr, nullptr);
    EXPECT_EQ(context.GetLastCullResults(), nullptr);
    CullResults* a = KORVA_NEW(CullResults, kMemTempJobAlloc)();
    CullResults* b = KORVA_NEW(CullResults, kMemTempJobAlloc)();
    // Adopting passes ownership to the context, so the test must not delete either result.
    context.AdoptCullResults(a);
    context.AdoptCullResults(b);
    EXPECT_EQ(context.GetLastCullResults(), b); // both freed with the context (ASan checks)
}

TEST(ScriptableRenderPipelineCulling, ACameraIsIdentifiedByItsMaskAndInstance)
{
    Camera* camera = CreateTestCameraObject("Identity Camera");
    camera->SetCullingMask(0x0F);
    const CameraCullingIdentity identity = GetCameraCullingIdentity(*camera);
    EXPECT_EQ(identity.cullingMask, 0x0Fu);
    EXPECT_EQ(identity.instanceID, camera->GetInstanceID());
    EXPECT_EQ(identity.reserved, 0);
    DestroyTestGameObject(&camera->GetGameObject());
}

TEST(ShadowCasterDataPool, RecordsAreResetAndReused)
{
    // Empties whatever earlier tests left in the pool, so that the counts below start from zero.
    CleanupShadowCasterDataPool();
    EXPECT_EQ(CountFreeShadowCasterData(), 0);
    ScriptableShadowCasterData* first = AcquireShadowCasterData();
    ScriptableShadowCasterData* second = AcquireShadowCasterData();
    ASSERT_NE(first, second);
    // The record is made dirty before its release, so that the checks after reuse can tell a reset
    // record from an untouched one.
    first->count = 5;
    first->visibleCasters.push_back(3);
    ReleaseShadowCasterData(first);
    EXPECT_EQ(CountFreeShadowCasterData(), 1);
    ScriptableShadowCasterData* again = AcquireShadowCasterData();
    // `second` is still held, so the one free record is `first` and the pool must hand it out
    // again.
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->count, 0);
    EXPECT_TRUE(again->visibleCasters.empty());
    ReleaseShadowCasterData(again);
    ReleaseShadowCasterData(second);
    EXPECT_EQ(CountFreeShadowCasterData(), 2);
    CleanupShadowCasterDataPool(); // frees both (ASan checks)
    // Leaves the pool initialised for whatever runs next in the same process.
    InitializeShadowCasterDataPool();
}
} // namespace
