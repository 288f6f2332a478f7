// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/ColourCurves.h"

#include <map>
#include <set>
#include <utility>

#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/ImageEffects/Tests/EffectsTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/AnimationCurve.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInternalCall.h"

namespace EffectsTests
{
namespace
{
using KorvaEngine::AnimationCurve;
using KorvaEngine::GetCoreModuleClasses;
using KorvaEngine::Keyframe;
using namespace KorvaEngine::ImageEffects;
using Lines = std::vector<std::string>;

// The curves the stand-in creation made: their keys, evaluated piecewise linearly (enough to see what was baked).
std::vector<std::vector<Keyframe>> s_CurvesTestCurves;
// Every pixel written: (texture, column, row) -> grey value, and how often each was written.
std::map<std::tuple<const void*, int, int>, float> s_CurvesTestPixels;
std::map<std::tuple<const void*, int, int>, int> s_CurvesTestWrites;
std::vector<const void*> s_CurvesTestApplied;

void* CurvesTestCreate(VelmirArray* keys)
{
    std::vector<Keyframe> copy;
    for (uintptr_t i = 0; keys != nullptr && i < VelmirArrayGetLength(keys); ++i)
        copy.push_back(*static_cast<Keyframe*>(VelmirArrayAddressAt(keys, sizeof(Keyframe), i)));
    s_CurvesTestCurves.push_back(copy);
    return reinterpret_cast<void*>(s_CurvesTestCurves.size());
}

float CurvesTestEvaluate(const AnimationCurve* self, float time)
{
    const std::vector<Keyframe>& keys = s_CurvesTestCurves[reinterpret_cast<uintptr_t>(self->m_CurvePtr) - 1];
    if (time <= keys.front().time)
        return keys.front().value;
    for (size_t i = 1; i < keys.size(); ++i)
        if (time <= keys[i].time)
            return keys[i - 1].value +
                   (keys[i].value - keys[i - 1].value) * (time - keys[i - 1].time) / (keys[i].time - keys[i - 1].time);
    return keys.back().value;
}

void CurvesTestDestroy(void*) {}

bool CurvesTestCreateTexture(KorvaEngine::Object* self, int32_t width, int32_t height, int32_t, int32_t, void*)
{
    static int native = 0;
    self->m_CachedPtr = &native;
    (void)width;
    (void)height;
    return true;
}

void CurvesTestSetPixel(const void* self, int32_t, int32_t x, int32_t y, const KorvaEngine::Color* colour)
{
    s_CurvesTestPixels[{self, x, y}] = colour->r;
    ++s_CurvesTestWrites[{self, x, y}];
}

void CurvesTestApply(const void* self, bool, bool)
{
    s_CurvesTestApplied.push_back(self);
}

class ColourCurvesTest : public EffectFrameTest
{
protected:
    ColorCorrectionCurves* curves = nullptr;

    void SetUp() override
    {
        EffectFrameTest::SetUp();
        VelmirAddInternalCall("KorvaEngine.AnimationCurve::Internal_Create", reinterpret_cast<const void*>(&CurvesTestCreate));
        VelmirAddInternalCall("KorvaEngine.AnimationCurve::Internal_Destroy", reinterpret_cast<const void*>(&CurvesTestDestroy));
        VelmirAddInternalCall("KorvaEngine.AnimationCurve::Evaluate", reinterpret_cast<const void*>(&CurvesTestEvaluate));
        VelmirAddInternalCall("KorvaEngine.Texture2D::Internal_CreateImpl",
                              reinterpret_cast<const void*>(&CurvesTestCreateTexture));
        VelmirAddInternalCall("KorvaEngine.Texture2D::SetPixelImpl_Injected", reinterpret_cast<const void*>(&CurvesTestSetPixel));
        VelmirAddInternalCall("KorvaEngine.Texture2D::ApplyImpl", reinterpret_cast<const void*>(&CurvesTestApply));
        s_CurvesTestCurves.clear();
        s_CurvesTestPixels.clear();
        s_CurvesTestWrites.clear();
        s_CurvesTestApplied.clear();
        curves = static_cast<ColorCorrectionCurves*>(NewLiveWrapper(GetImageEffectsClasses().colorCorrectionCurves));
        curves->Construct();
        curves->simpleShader = curves->depthShader = curves->selectiveShader = shader;
        SetTextureSize(source, 640, 480);
        SetCamera(NewLiveWrapper(GetCoreModuleClasses().camera));
    }

    // A curve of straight pieces through `points`.
    static AnimationCurve* Curve(std::initializer_list<std::pair<float, float>> points)
    {
        VelmirArray* keys = VelmirArrayNew(GetCoreModuleClasses().keyframe, points.size());
        uintptr_t i = 0;
        for (const auto& [time, value] : points)
            static_cast<Keyframe*>(VelmirArrayAddressAt(keys, sizeof(Keyframe), i++))->Construct(time, value);
        return AnimationCurve::New(keys);
    }
};

TEST_F(ColourCurvesTest, TheConstructorMakesSevenIdentityCurves)
{
    ASSERT_EQ(s_CurvesTestCurves.size(), 7u);
    for (const std::vector<Keyframe>& keys : s_CurvesTestCurves)
    {
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_EQ(std::make_pair(keys[0].time, keys[0].value), std::make_pair(0.0f, 0.0f));
        EXPECT_EQ(std::make_pair(keys[1].time, keys[1].value), std::make_pair(1.0f, 1.0f));
        EXPECT_EQ(keys[1].inSlope, 0.0f);
        EXPECT_EQ(keys[1].outWeight, 0.0f);
    }
    EXPECT_FLOAT_EQ(curves->saturation, 1.0f);
    EXPECT_TRUE(curves->texturesNeedUpdate);
}

TEST_F(ColourCurvesTest, TheBakeWritesEveryColumnOnceAndNeverRowThree)
{
    curves->redChannel = Curve({{0.0f, 1.0f}, {1.0f, 0.0f}}); // inverted red
    curves->OnRenderImage(source, destination);
    const void* channel = curves->channelTexture;
    const void* depthChannel = curves->depthChannelTexture;
    const void* depthBlend = curves->depthCurveTexture;
    std::set<int> rows;
    for (const auto& [key, count] : s_CurvesTestWrites)
    {
        EXPECT_EQ(count, 1);
        rows.insert(std::get<2>(key));
    }
    EXPECT_EQ(rows, (std::set<int>{0, 1, 2}));
    EXPECT_EQ(s_CurvesTestWrites.size(), 256u * 7u); // three rows of each 4-row texture and one of the depth curve
    for (int column : {0, 128, 255})
    {
        EXPECT_NEAR((s_CurvesTestPixels[{channel, column, 0}]), 1.0f - static_cast<float>(column) / 255.0f, 1e-4f);
        EXPECT_NEAR((s_CurvesTestPixels[{channel, column, 1}]), static_cast<float>(column) / 255.0f, 1e-4f);
        EXPECT_NEAR((s_CurvesTestPixels[{depthBlend, column, 0}]), static_cast<float>(column) / 255.0f, 1e-4f);
        EXPECT_NEAR((s_CurvesTestPixels[{depthChannel, column, 2}]), static_cast<float>(column) / 255.0f, 1e-4f);
    }
    EXPECT_EQ(s_CurvesTestApplied, (std::vector<const void*>{channel, depthChannel, depthBlend}));
    EXPECT_FALSE(curves->texturesNeedUpdate);
}

TEST_F(ColourCurvesTest, ACurveChangeWaitsForTheUpdateFlag)
{
    curves->OnRenderImage(source, destination);
    const void* channel = curves->channelTexture;
    s_CurvesTestPixels.clear();
    curves->redChannel = Curve({{0.0f, 0.5f}, {1.0f, 0.5f}});
    curves->OnRenderImage(source, destination);
    EXPECT_TRUE(s_CurvesTestPixels.empty());
    curves->texturesNeedUpdate = true;
    curves->OnRenderImage(source, destination);
    EXPECT_FLOAT_EQ((s_CurvesTestPixels[{channel, 0, 0}]), 0.5f);
}

TEST_F(ColourCurvesTest, MissingCurvesLeaveEveryTextureAsItWas)
{
    // A missing colour curve stops the bake quietly; a missing depth curve is the null-reference error, raised
    // before anything is written.
    curves->greenChannel = nullptr;
    curves->UpdateTextures();
    EXPECT_TRUE(s_CurvesTestWrites.empty());
    EXPECT_TRUE(s_CurvesTestApplied.empty());
    curves->Construct();
    curves->depthBlueChannel = nullptr;
    bool raised = false;
    try
    {
        curves->UpdateTextures();
    }
    catch (const VelmirRaisedException& exception)
    {
        raised = std::string(VelmirClassGetName(VelmirObjectGetClass(exception.GetException()))) == "NullReferenceException";
    }
    EXPECT_TRUE(raised);
    EXPECT_TRUE(s_CurvesTestWrites.empty());
    EXPECT_TRUE(s_CurvesTestApplied.empty());
}

TEST_F(ColourCurvesTest, SelectiveReplacementAddsASecondBlitIntoTheDestination)
{
    struct Case
    {
        bool selective;
        bool depth;
        Lines frame;
    };
    // Every resource check clamps the three lookup textures again.
    const Case cases[] = {
        {false, false, {"wrap 1", "wrap 1", "wrap 1", "texture _CurvesTex", "float _Saturation 1", "blit -1"}},
        {true,
         false,
         {"wrap 1", "wrap 1", "wrap 1", "temp 640x480", "texture _CurvesTex", "float _Saturation 1", "blit -1",
          "vector _SelectedColour 1,1,1,1", "vector _ReplacementColour 1,1,1,1", "blit -1", "release"}},
        {false,
         true,
         {"wrap 1", "wrap 1", "wrap 1", "texture _CurvesTex", "texture _DepthBlendTex", "texture _DepthCurvesTex",
          "float _Saturation 1", "blit -1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.selective * 2 + c.depth);
        curves->selective = c.selective;
        curves->useDepthCorrection = c.depth;
        curves->texturesNeedUpdate = false;
        ClearCalls();
        curves->OnRenderImage(source, destination);
        EXPECT_EQ(FrameLines(), c.frame);
        EXPECT_EQ(Calls().back().name == "ReleaseTemporary" ? Calls()[Calls().size() - 2].objects[1] : Calls().back().objects[1],
                  destination);
        EXPECT_EQ(LiveTemporaries(), 0);
    }
}

TEST_F(ColourCurvesTest, DepthIsAskedForByModeOneOrByTheDepthCorrection)
{
    curves->texturesNeedUpdate = false;
    curves->mode = 1;
    curves->OnRenderImage(source, destination);
    EXPECT_EQ(CameraDepthTextureMode(), 1);
    CameraDepthTextureMode() = 4;
    curves->mode = 0;
    curves->useDepthCorrection = true;
    curves->OnRenderImage(source, destination);
    EXPECT_EQ(CameraDepthTextureMode(), 5);
    // Without the depth format mode 1 turns the effect off; the depth correction alone still runs.
    DeviceAnswers().depthFormat = false;
    curves->mode = 1;
    ClearCalls();
    curves->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLines(), (Lines{"wrap 1", "wrap 1", "wrap 1", "copy"}));
    EXPECT_FALSE(curves->supported);
}

TEST_F(ColourCurvesTest, TheLookupTexturesAreMadeOnceAndClampedEveryCheck)
{
    curves->PrepareResources();
    KorvaEngine::Texture2D* channel = curves->channelTexture;
    ClearCalls();
    curves->PrepareResources();
    EXPECT_EQ(curves->channelTexture, channel);
    std::vector<float> wraps;
    std::vector<float> flags;
    for (const RecordedCall& call : Calls())
    {
        if (call.name == "SetWrapMode")
            wraps.push_back(call.numbers[0]);
        if (call.name == "SetHideFlags")
            flags.push_back(call.numbers[0]);
    }
    EXPECT_EQ(wraps, (std::vector<float>{1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(flags, (std::vector<float>{52.0f, 52.0f, 52.0f}));
}
} // namespace
} // namespace EffectsTests
