// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The render pipeline manager driven the way the engine drives it (its two entry points called by name) with a
// test pipeline asset whose pipelines record the cameras and render loops they are handed.
#include "Managed/KorvaEngine/CoreModule/RenderPipelineManager.h"

#include <vector>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/SupportedRenderingFeatures.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace CoreModuleTests
{
namespace
{
using KorvaEngine::GetCoreModuleClasses;
using KorvaEngine::RenderPipelineManager;
using KorvaEngine::ScriptableRenderContext;
using KorvaEngine::SupportedRenderingFeatures;

// One call of a test pipeline's render operation.
struct PipelineRenderCall
{
    VelmirObject* pipeline;
    void* renderLoop;
    std::vector<VelmirObject*> cameras;
};
// Renders are appended in call order, so the index of an entry is the frame it belongs to. SetUp
// empties the list before each test.
std::vector<PipelineRenderCall> s_PipelineRenders;
bool s_PipelineRenderThrows = false;
// LoadPipelineTestTypes fills in both class pointers; NewAsset and CreatePipeline allocate from
// them and so need the test assembly opened first.
VelmirClass* s_TestPipelineClass = nullptr;
VelmirClass* s_TestPipelineAssetClass = nullptr;

// A managed pipeline whose fields live in a native struct. It starts with the VelmirObject base,
// so a pointer to it can be used as an object reference, and it stays usable until a test or its
// asset sets m_Disposed.
struct TestPipeline : VelmirObject
{
    bool m_Disposed;

    bool get_disposed() { return m_Disposed; }
    void Render(ScriptableRenderContext context, VelmirArray* cameras)
    {
        // Raising comes before the recording, so a failed render adds no entry to
        // s_PipelineRenders.
        if (s_PipelineRenderThrows)
            VelmirRaiseException(VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "InvalidOperationException",
                                                                "the test pipeline failed"));
        // The loop pointer and the camera references are copied out, so the record does not depend
        // on the context or the array after the call returns.
        PipelineRenderCall call{this, context.m_Ptr, {}};
        for (uintptr_t i = 0; i < VelmirArrayGetLength(cameras); ++i)
            call.cameras.push_back(*static_cast<VelmirObject**>(VelmirArrayAddressAt(cameras, sizeof(VelmirObject*), i)));
        s_PipelineRenders.push_back(call);
    }
};

// An asset that counts how often the manager asks it to create or destroy. No code here
// initialises the counts: the tests rely on a new managed object starting with zeros.
struct TestPipelineAsset : VelmirObject
{
    TestPipeline* m_Created; // the pipeline made last
    int32_t m_CreateCount;
    int32_t m_DestroyCount;

    // A later call overwrites m_Created, so a test that wants to look at the earlier pipeline has
    // to save the pointer first.
    VelmirObject* CreatePipeline()
    {
        ++m_CreateCount;
        m_Created = static_cast<TestPipeline*>(VelmirObjectNew(s_TestPipelineClass));
        return m_Created;
    }
    // m_Created is marked but not cleared, which lets tests still compare it afterwards. An asset
    // that has made no pipeline just counts the call.
    void DestroyCreatedInstances()
    {
        ++m_DestroyCount;
        if (m_Created != nullptr)
            m_Created->m_Disposed = true;
    }
};

// Describes the two test classes to the runtime. The pipeline class is built first because the
// asset's m_Created field uses it as its type, and both take their interfaces and parameter types
// from the core module's classes.
void LoadPipelineTestTypes(VelmirImage* image)
{
    const KorvaEngine::CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* pipelineInterface = VelmirClassGetType(c.iPipeline);
    const VelmirType* cameraArray = VelmirClassGetType(VelmirArrayClassGet(c.camera, 1));
    // All four methods registered below carry these attributes: they are virtual so that calls
    // through the interfaces can dispatch to them, and final so that no subclass overrides them.
    constexpr uint32_t kImplementation =
        kVelmirMethodAttributePublic | kVelmirMethodAttributeVirtual | kVelmirMethodAttributeFinal;
    // The size given is that of the native struct, so an allocated object has room for the fields
    // whose offsets the builder takes from the member pointers.
    s_TestPipelineClass =
        VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "TestPipeline", .size = sizeof(TestPipeline)});
    VelmirClassBuilder(s_TestPipelineClass)
        .Field("m_Disposed", boolType, &TestPipeline::m_Disposed)
        .Method<&TestPipeline::get_disposed>("get_disposed", boolType, {}, kImplementation)
        .Method<&TestPipeline::Render>(
            "Render", voidType, {{VelmirClassGetType(c.scriptableRenderContext), "renderContext"}, {cameraArray, "cameras"}},
            kImplementation)
        .Implements(c.iPipeline);
    s_TestPipelineAssetClass =
        VelmirImageAddClass(image, {.nameSpace = "Tests", .name = "TestPipelineAsset", .size = sizeof(TestPipelineAsset)});
    VelmirClassBuilder(s_TestPipelineAssetClass)
        .Field("m_Created", VelmirClassGetType(s_TestPipelineClass), &TestPipelineAsset::m_Created)
        .Field("m_CreateCount", intType, &TestPipelineAsset::m_CreateCount)
        .Field("m_DestroyCount", intType, &TestPipelineAsset::m_DestroyCount)
        .Method<&TestPipelineAsset::CreatePipeline>("CreatePipeline", pipelineInterface, {}, kImplementation)
        .Method<&TestPipelineAsset::DestroyCreatedInstances>("DestroyCreatedInstances", voidType, {}, kImplementation)
        .Implements(c.iPipelineAsset);
}

class RenderPipelineManagerTest : public CoreModuleTest
{
protected:
    void SetUp() override
    {
        // Registration is done once per process, whereas opening the assembly below is repeated
        // for each test after the base SetUp has run.
        static bool registered = false;
        if (!registered)
        {
            VelmirRegisterAssembly("PipelineTests.dll", &LoadPipelineTestTypes);
            registered = true;
        }
        CoreModuleTest::SetUp();
        // An ASSERT in SetUp marks the test as failed, and GoogleTest then skips its body, so no
        // test runs with unset class pointers.
        ASSERT_NE(VelmirDomainAssemblyOpen(VelmirDomainGet(), "PipelineTests.dll"), nullptr);
        s_PipelineRenders.clear();
        s_PipelineRenderThrows = false;
    }

    static TestPipelineAsset* NewAsset() { return static_cast<TestPipelineAsset*>(VelmirObjectNew(s_TestPipelineAssetClass)); }

    // Fills a managed array with separate live camera wrappers. A count of 0 gives an empty array,
    // which is still a valid argument for the render loop.
    VelmirArray* NewCameras(int count)
    {
        VelmirArray* cameras = VelmirArrayNew(GetCoreModuleClasses().camera, static_cast<uintptr_t>(count));
        for (int i = 0; i < count; ++i)
            *static_cast<KorvaEngine::Object**>(VelmirArrayAddressAt(cameras, sizeof(VelmirObject*), static_cast<uintptr_t>(i))) =
                NewLiveWrapper(GetCoreModuleClasses().camera);
        return cameras;
    }

    // The engine's camera pass: the static entry point found by name, with the asset, the cameras and the address
    // of its render loop. Answers the managed exception that left the call, if any.
    static VelmirException* RenderLoop(VelmirObject* asset, VelmirArray* cameras, void* renderLoop)
    {
        // Object references go into the argument list directly, but the loop is a pointer-sized
        // value, so the list holds the address of the parameter that carries it.
        void* arguments[] = {asset, cameras, &renderLoop};
        VelmirException* exception = nullptr;
        VelmirRuntimeInvoke(FindMethod(GetCoreModuleClasses().renderPipelineManager, "DoRenderLoop_Internal", 3), nullptr,
                            arguments, &exception);
        return exception;
    }
    // Calls the manager's other entry point, which takes no arguments, and expects it to finish
    // without a managed exception.
    static void Cleanup()
    {
        VelmirException* exception = nullptr;
        VelmirRuntimeInvoke(FindMethod(GetCoreModuleClasses().renderPipelineManager, "CleanupRenderPipeline", 0), nullptr,
                            nullptr, &exception);
        EXPECT_EQ(exception, nullptr);
    }
};
} // namespace

TEST_F(RenderPipelineManagerTest, TheEngineFindsItsEntryPointsAndThePipelineInterfaces)
{
    const KorvaEngine::CoreModuleClasses& c = GetCoreModuleClasses();
    EXPECT_TRUE(HasMethodNamed(c.renderPipelineManager, "DoRenderLoop_Internal"));
    EXPECT_TRUE(HasMethodNamed(c.renderPipelineManager, "CleanupRenderPipeline"));
    EXPECT_STREQ(VelmirClassGetNamespace(c.renderPipelineManager), "KorvaEngine.Experimental.Rendering");
    EXPECT_TRUE(VelmirClassIsInterface(c.iPipeline));
    EXPECT_TRUE(VelmirClassIsInterface(c.iPipelineAsset));
    // The asset class does not derive from the interface; the relation comes from the Implements
    // call made when the class was built.
    EXPECT_TRUE(VelmirClassIsSubclassOf(s_TestPipelineAssetClass, c.iPipelineAsset, true));
    EXPECT_EQ(RenderPipelineManager::get_currentPipeline(), nullptr) << "a new runtime starts without a pipeline";
}

TEST_F(RenderPipelineManagerTest, OneAssetMakesOnePipelineThatRendersEveryFrameWithTheCamerasAndTheLoop)
{
    TestPipelineAsset* asset = NewAsset();
    VelmirArray* cameras = NewCameras(2);
    // Only the addresses of these two ints matter. Being different, they show which loop each
    // frame was given.
    int loops[2] = {};
    ASSERT_EQ(RenderLoop(asset, cameras, &loops[0]), nullptr);
    ASSERT_EQ(RenderLoop(asset, cameras, &loops[1]), nullptr);

    // Two frames with the same asset: the first creates the pipeline and the second reuses it, so
    // the create count stays 1 while two renders are recorded.
    EXPECT_EQ(asset->m_CreateCount, 1);
    EXPECT_EQ(asset->m_DestroyCount, 0);
    EXPECT_EQ(RenderPipelineManager::get_currentPipeline(), asset->m_Created);
    ASSERT_EQ(s_PipelineRenders.size(), 2u);
    for (int frame = 0; frame < 2; ++frame)
    {
        const PipelineRenderCall& call = s_PipelineRenders[static_cast<size_t>(frame)];
        EXPECT_EQ(call.pipeline, asset->m_Created);
        EXPECT_EQ(call.renderLoop, &loops[frame]) << "the context holds the loop of its own frame";
        ASSERT_EQ(call.cameras.size(), 2u);
        for (uintptr_t i = 0; i < 2; ++i)
            EXPECT_EQ(call.cameras[i], *static_cast<VelmirObject**>(VelmirArrayAddressAt(cameras, sizeof(VelmirObject*), i)));
    }
}

TEST_F(RenderPipelineManagerTest, AnotherAssetCleansUpTheOldOneFirstAndResetsTheSupportedFeatures)
{
    TestPipelineAsset* first = NewAsset();
    TestPipelineAsset* second = NewAsset();
    VelmirArray* cameras = NewCameras(1);
    ASSERT_EQ(RenderLoop(first, cameras, nullptr), nullptr);
    // The pointer is saved now so that the old pipeline can be checked after the switch to the
    // second asset.
    TestPipeline* firstPipeline = first->m_Created;
    SupportedRenderingFeatures* custom = SupportedRenderingFeatures::New();
    // 0 differs from the default of 7 checked at the end, so reading 7 there shows that the custom
    // features were replaced.
    custom->m_SupportedMixedLightingModes = 0;
    SupportedRenderingFeatures::set_active(custom);

    ASSERT_EQ(RenderLoop(second, cameras, nullptr), nullptr);
    EXPECT_EQ(first->m_DestroyCount, 1);
    EXPECT_TRUE(firstPipeline->m_Disposed);
    EXPECT_EQ(second->m_CreateCount, 1);
    EXPECT_EQ(RenderPipelineManager::get_currentPipeline(), second->m_Created);
    ASSERT_EQ(s_PipelineRenders.size(), 2u);
    // Entry 0 belongs to the first asset's frame and entry 1 to the second's, so the new pipeline
    // renders in the very call that switches assets.
    EXPECT_EQ(s_PipelineRenders[1].pipeline, second->m_Created);
    EXPECT_NE(SupportedRenderingFeatures::get_active(), custom);
    EXPECT_EQ(SupportedRenderingFeatures::get_active()->m_SupportedMixedLightingModes, 7);
}

TEST_F(RenderPipelineManagerTest, ADisposedPipelineIsMadeAgainAndANullAssetRendersNothing)
{
    TestPipelineAsset* asset = NewAsset();
    VelmirArray* cameras = NewCameras(1);
    ASSERT_EQ(RenderLoop(asset, cameras, nullptr), nullptr);
    TestPipeline* disposed = asset->m_Created;
    // The flag is set directly, without the asset's DestroyCreatedInstances, so any destroy count
    // seen below would come from the manager.
    disposed->m_Disposed = true;
    ASSERT_EQ(RenderLoop(asset, cameras, nullptr), nullptr);
    EXPECT_EQ(asset->m_CreateCount, 2);
    EXPECT_NE(asset->m_Created, disposed);
    EXPECT_EQ(asset->m_DestroyCount, 0) << "the same asset is not cleaned up";

    // Passing null counts as a change of asset: the old one is cleaned up, the current pipeline
    // becomes null and the number of renders stays at 2.
    ASSERT_EQ(RenderLoop(nullptr, cameras, nullptr), nullptr);
    EXPECT_EQ(asset->m_DestroyCount, 1);
    EXPECT_EQ(RenderPipelineManager::get_currentPipeline(), nullptr);
    EXPECT_EQ(s_PipelineRenders.size(), 2u) << "no pipeline, no render";
}

TEST_F(RenderPipelineManagerTest, CleanupDestroysTheAssetsPipelinesOnceAndForgetsThem)
{
    TestPipelineAsset* asset = NewAsset();
    // An empty camera array still makes the pipeline, so there is something for Cleanup to
    // destroy.
    ASSERT_EQ(RenderLoop(asset, NewCameras(0), nullptr), nullptr);
    Cleanup();
    EXPECT_EQ(asset->m_DestroyCount, 1);
    EXPECT_EQ(RenderPipelineManager::get_currentPipeline(), nullptr);
    Cleanup(); // nothing current: nothing to destroy
    EXPECT_EQ(asset->m_DestroyCount, 1);
    // The asset is the same as before, but after the cleanup it is treated as new, which raises
    // its create count from 1 to 2.
    ASSERT_EQ(RenderLoop(asset, NewCameras(0), nullptr), nullptr);
    EXPECT_EQ(asset->m_CreateCount, 2) << "the forgotten asset makes a new pipeline";
}

TEST_F(RenderPipelineManagerTest, AnExceptionOfThePipelineReachesTheEnginesCall)
{
    // The flag stays set until the next SetUp clears it. The exception leaves Render, passes
    // through the manager and arrives in the exception slot of the invoke call.
    s_PipelineRenderThrows = true;
    VelmirException* exception = RenderLoop(NewAsset(), NewCameras(1), nullptr);
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(VelmirExceptionClassName(exception), "System.InvalidOperationException");
    EXPECT_EQ(VelmirExceptionMessage(exception), "the test pipeline failed");
}
} // namespace CoreModuleTests
