// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/ScreenEffects.h"

#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/ImageEffects/Tests/EffectsTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/Color.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Platform/Velmir/VelmirMetadata.h"

namespace EffectsTests
{
namespace
{
using KorvaEngine::GetCoreModuleClasses;
using namespace KorvaEngine::ImageEffects;
using Lines = std::vector<std::string>;

// Checks what the fisheye, overlay and edge detection effects send to their shaders and which pass
// they draw. A frame test makes an effect with `NewEffect`, gives it the fixture's shader, calls
// its messages directly and compares the recorded frame lines, whose order counts. The image size,
// the camera's depth mode and the device's answers are shared with the effect, so a test sets them
// before the call that depends on them. One test draws nothing and looks at the marker on the
// registered OnRenderImage methods instead.
class ScreenEffectsTest : public EffectFrameTest
{
protected:
    void SetUp() override
    {
        EffectFrameTest::SetUp();
        SetTextureSize(source, 1920, 1080);
        SetCamera(NewLiveWrapper(GetCoreModuleClasses().camera));
    }

    // `Construct` gives the new wrapper the defaults that the expected lines are built on, such as
    // a fisheye strength of 0.05 or an edge threshold of 0.2. The caller still has to assign the
    // shader.
    template <typename T> T* NewEffect(VelmirClass* klass)
    {
        auto* effect = static_cast<T*>(NewLiveWrapper(klass));
        effect->Construct();
        return effect;
    }
};

TEST_F(ScreenEffectsTest, FisheyeScalesTheBulgeByTheAspect)
{
    auto* fisheye = NewEffect<Fisheye>(GetImageEffectsClasses().fisheye);
    fisheye->fisheyeShader = shader;
    fisheye->OnRenderImage(source, destination);
    // 0.05 x 1.7778 x 0.15625 across, 0.05 x 0.15625 up.
    EXPECT_EQ(FrameLines(), (Lines{"vector _Bulge 0.01388889,0.0078125,0.01388889,0.0078125", "blit -1"}));
    EXPECT_EQ(Calls().back().objects[1], destination);
}

// The pass number goes to the draw as it stands: 42 comes out as `blit 42`, neither limited nor
// replaced.
TEST_F(ScreenEffectsTest, OverlayDrawsWithItsBlendPassUnclamped)
{
    auto* overlay = NewEffect<ScreenOverlay>(GetImageEffectsClasses().screenOverlay);
    overlay->overlayShader = shader;
    for (int pass : {3, 0, 42})
    {
        SCOPED_TRACE(pass);
        overlay->blendPass = pass;
        ClearCalls();
        overlay->OnRenderImage(source, destination);
        EXPECT_EQ(FrameLines(), (Lines{"vector _OverlayTransform 1,0,0,1", "float _Intensity 1", "texture _OverlayTex",
                                       "blit " + std::to_string(pass)}));
    }
}

TEST_F(ScreenEffectsTest, EdgeDetectionAsksForTheDepthTexturesItsModeNeeds)
{
    struct Case
    {
        int mode;
        int depthMode; // after the mode change, starting from 0
    };
    // Modes 0/1: depth and normals; 2/3: depth; others: nothing beyond the base's depth request.
    for (const Case& c : {Case{0, 3}, Case{1, 3}, Case{2, 1}, Case{4, 1}, Case{7, 1}})
    {
        SCOPED_TRACE(c.mode);
        // A new effect for each case, so that no applied mode carries over from the case before.
        auto* edges = NewEffect<EdgeDetection>(GetImageEffectsClasses().edgeDetection);
        edges->edgeShader = shader;
        // Depth bits are added and not taken away, so the 3 left by mode 1 would hide the 1 that
        // mode 2 has to give.
        CameraDepthTextureMode() = 0;
        edges->edgeMode = c.mode;
        ClearCalls();
        edges->OnRenderImage(source, destination);
        EXPECT_EQ(CameraDepthTextureMode(), c.depthMode);
        EXPECT_EQ(edges->appliedEdgeMode, c.mode);
        // The mode doubles as the pass number, even for 7, which asks for no depth texture of its
        // own.
        EXPECT_EQ(FrameLines(), (Lines{"vector _EdgeSensitivity 1,1,1,1", "float _BackgroundFade 0",
                                       "float _EdgeSampleDistance 1", "vector _BackgroundColour 1,1,1,1", "float _EdgeExponent 1",
                                       "float _Threshold 0.2", "blit " + std::to_string(c.mode)}));
    }
}

TEST_F(ScreenEffectsTest, EachParameterReachesItsOwnProperty)
{
    // Distinct values, so that a swapped pair shows: the fisheye on a 2:1 image, the edges with every setting moved.
    SetTextureSize(source, 1000, 500);
    auto* fisheye = NewEffect<Fisheye>(GetImageEffectsClasses().fisheye);
    fisheye->fisheyeShader = shader;
    fisheye->horizontalStrength = 1.0f; // 1 x 2 x 0.15625
    fisheye->verticalStrength = 0.5f;   // 0.5 x 0.15625
    fisheye->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLines(), (Lines{"vector _Bulge 0.3125,0.078125,0.3125,0.078125", "blit -1"}));

    auto* edges = NewEffect<EdgeDetection>(GetImageEffectsClasses().edgeDetection);
    edges->edgeShader = shader;
    edges->depthSensitivity = 2.0f;
    edges->normalSensitivity = 3.0f;
    edges->edgesOnlyBlend = 0.25f;
    edges->sampleDistance = 1.5f;
    edges->backgroundColour = KorvaEngine::Color(0.1f, 0.2f, 0.3f, 0.4f);
    edges->edgeExponent = 4.0f;
    edges->luminanceThreshold = 0.6f;
    ClearCalls();
    edges->OnRenderImage(source, destination);
    // The normal sensitivity 3 fills the second and the fourth component, while the third stays 1
    // with every setting moved. The mode is not set here, so `blit 3` comes from the constructed
    // default.
    EXPECT_EQ(FrameLines(),
              (Lines{"vector _EdgeSensitivity 2,3,1,3", "float _BackgroundFade 0.25", "float _EdgeSampleDistance 1.5",
                     "vector _BackgroundColour 0.1,0.2,0.3,0.4", "float _EdgeExponent 4", "float _Threshold 0.6", "blit 3"}));
}

TEST_F(ScreenEffectsTest, EdgeDetectionOnlyAddsDepthBits)
{
    auto* edges = NewEffect<EdgeDetection>(GetImageEffectsClasses().edgeDetection);
    edges->edgeShader = shader;
    edges->edgeMode = 0;
    edges->Start();
    EXPECT_EQ(edges->appliedEdgeMode, 0);
    edges->OnEnable();
    // Mode 0 asks for depth and normals, which is 2. The base's depth request, 1, is still absent
    // because neither Start nor OnEnable ran the resource check; PrepareResources adds it below,
    // and 2 | 1 gives 3.
    EXPECT_EQ(CameraDepthTextureMode(), 2);
    edges->edgeMode = 2;
    edges->PrepareResources();
    EXPECT_EQ(CameraDepthTextureMode(), 3); // the depth-and-normals request stays
    // Start does not run the resource check and enable does not re-arm `supported`.
    edges->supported = false;
    ClearCalls();
    edges->Start();
    edges->OnEnable();
    EXPECT_FALSE(edges->supported);
    EXPECT_TRUE(Calls().empty());
}

// OnRenderImage runs the resource check itself, so a device without the depth format is noticed in
// the first frame: the image is copied, no edge parameter is sent and `supported` turns false.
TEST_F(ScreenEffectsTest, EdgeDetectionWithoutADepthFormatCopies)
{
    auto* edges = NewEffect<EdgeDetection>(GetImageEffectsClasses().edgeDetection);
    edges->edgeShader = shader;
    DeviceAnswers().depthFormat = false;
    edges->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLines(), (Lines{"copy"}));
    EXPECT_FALSE(edges->supported);
}

// The marker belongs to the registered method and not to the class, so the test has to find
// OnRenderImage among the methods of each class first.
TEST_F(ScreenEffectsTest, OnlyEdgeDetectionRunsAmongTheOpaqueEffects)
{
    const KorvaEngine::CoreModuleClasses& core = GetCoreModuleClasses();
    for (VelmirClass* klass :
         {GetImageEffectsClasses().edgeDetection, GetImageEffectsClasses().fisheye, GetImageEffectsClasses().screenOverlay})
    {
        const VelmirMethod* method = nullptr;
        // The walk starts from a null iterator, which the call advances, and ends at the first
        // null method.
        void* iterator = nullptr;
        while (const VelmirMethod* candidate = VelmirClassGetMethods(klass, &iterator))
            if (std::string(VelmirMethodGetName(candidate)) == "OnRenderImage")
                method = candidate;
        ASSERT_NE(method, nullptr);
        EXPECT_EQ(VelmirMethodHasAttribute(method, core.imageEffectOpaque), klass == GetImageEffectsClasses().edgeDetection);
    }
}
} // namespace
} // namespace EffectsTests
