// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/ConeTapBlur.h"

#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/ImageEffects/Tests/EffectsTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"

namespace EffectsTests
{
namespace
{
using KorvaEngine::GetCoreModuleClasses;
using KorvaEngine::Shader;
using KorvaEngine::ImageEffects::Blur;
using KorvaEngine::ImageEffects::GetImageEffectsClasses;

// Checks the blur by the calls it makes rather than by pixels: the fixture builds a blur on a live
// wrapper, a test runs Start or OnRenderImage, and the recorded calls are compared by name, number
// and object. Tap offsets are picked out of the same log. The material is shared between
// instances, so what one step made or destroyed changes what a later step records, and the order
// of steps inside a test matters.
class ConeTapBlurTest : public EffectFrameTest
{
protected:
    Blur* NewBlur(Shader* blurShader)
    {
        auto* blur = static_cast<Blur*>(NewLiveWrapper(GetImageEffectsClasses().coneTapBlur));
        blur->Construct();
        blur->shader = blurShader;
        return blur;
    }

    // Keeps log order, so the downsample's offsets come first and those of the blur iterations
    // follow.
    std::vector<std::vector<float>> Taps() const
    {
        std::vector<std::vector<float>> taps;
        for (const RecordedCall& call : Calls())
            if (call.name == "BlitMultiTap")
                taps.push_back(call.numbers);
        return taps;
    }
};

TEST_F(ConeTapBlurTest, TapsWidenBySpreadFromHalfATexel)
{
    Blur* blur = NewBlur(shader);
    blur->iterations = 3;
    // Iteration i taps at 0.5 + i * blurSpread, here 0.5, 0.75 and 1, after a downsample that taps
    // at 1. These values are exact in binary, so the vectors can be compared with EXPECT_EQ.
    blur->blurSpread = 0.25f;
    SetTextureSize(source, 400, 200);
    blur->OnRenderImage(source, destination);
    const std::vector<std::vector<float>> expected = {
        {-1, -1, -1, 1, 1, 1, 1, -1},
        {-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f, 0.5f, -0.5f},
        {-0.75f, -0.75f, -0.75f, 0.75f, 0.75f, 0.75f, 0.75f, -0.75f},
        {-1, -1, -1, 1, 1, 1, 1, -1},
    };
    EXPECT_EQ(Taps(), expected);
    // The first call is GetTemporary, whose leading numbers are the size: 400x200 divided by four
    // is 100x50.
    EXPECT_EQ(Calls().front().numbers[0], 100.0f);
    EXPECT_EQ(Calls().front().numbers[1], 50.0f);
    EXPECT_EQ(LiveTemporaries(), 0);
    // An iteration reads one temporary while it writes another; a third would mean that an input
    // was kept longer than needed.
    EXPECT_LE(PeakTemporaries(), 2);
}

TEST_F(ConeTapBlurTest, NoIterationsCopiesTheQuarterImage)
{
    Blur* blur = NewBlur(shader);
    blur->iterations = 0;
    blur->OnRenderImage(source, destination);
    // With no iterations the image still goes through the quarter-size temporary: one multi-tap
    // downsample, then a plain blit out.
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"GetTemporary", "CreateMaterial", "SetHideFlags", "BlitMultiTap", "Blit",
                                                     "ReleaseTemporary"}));
    // Index 4 is the Blit in the list above.
    EXPECT_EQ(Calls()[4].objects[1], destination);
    EXPECT_EQ(LiveTemporaries(), 0);
}

TEST_F(ConeTapBlurTest, TwoBlursShareTheFirstMaterial)
{
    Shader* other = static_cast<Shader*>(NewLiveWrapper(GetCoreModuleClasses().shader));
    Blur* first = NewBlur(shader);
    Blur* second = NewBlur(other);
    first->Start();
    second->Start();
    EXPECT_EQ(first->GetMaterial(), second->GetMaterial());
    // Object 1 of CreateMaterial is the shader. A single entry shows that the second blur took the
    // existing material and left its own shader unused.
    const std::vector<const void*> created = CallObjects("CreateMaterial", 1);
    EXPECT_EQ(created, (std::vector<const void*>{shader}));

    // Disabling destroys the shared material; the next use builds a new one from the asking instance's shader.
    second->OnDisable();
    second->GetMaterial();
    EXPECT_EQ(Calls().back().name, "SetHideFlags");
    EXPECT_EQ(Calls().back().numbers, (std::vector<float>{52.0f}));
    EXPECT_EQ(Calls()[Calls().size() - 2].objects[1], other);
}

TEST_F(ConeTapBlurTest, StartDisablesWithoutImageEffectsOrShader)
{
    Blur* blur = NewBlur(nullptr);
    blur->Start();
    EXPECT_EQ(CallNames(), std::vector<std::string>{"SetEnabled"});
    ClearCalls();
    SetImageEffectsSupported(false);
    // This blur has a shader, yet no material is made: the image effects check comes first.
    NewBlur(shader)->Start();
    EXPECT_EQ(CallNames(), std::vector<std::string>{"SetEnabled"});
    // With image effects, a shader the device cannot run also turns the blur off once its material exists.
    ClearCalls();
    SetImageEffectsSupported(true);
    SetUnsupportedShader(shader);
    NewBlur(shader)->Start();
    // The creation shows up here because neither earlier Start got as far as making the shared
    // material.
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"CreateMaterial", "SetHideFlags", "SetEnabled"}));
}

TEST_F(ConeTapBlurTest, StartWithASupportedShaderLeavesTheBlurOn)
{
    NewBlur(shader)->Start();
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"CreateMaterial", "SetHideFlags"}));
}
} // namespace
} // namespace EffectsTests
