// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/Antialiasing.h"

#include <sstream>

#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/ImageEffects/Tests/EffectsTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Platform/Velmir/VelmirMetadata.h"

namespace EffectsTests
{
namespace
{
using KorvaEngine::GetCoreModuleClasses;
using KorvaEngine::Shader;
using KorvaEngine::ImageEffects::Antialiasing;
using KorvaEngine::ImageEffects::GetImageEffectsClasses;

// An antialiasing effect whose seven modes each have their own supported shader.
class AntialiasingTest : public EffectFrameTest
{
protected:
    // One instance serves all modes: a test sets the mode and renders, and the effect picks that
    // mode's material and pass sequence. Materials are made on the first frame or by
    // PrepareResources().
    Antialiasing* effect = nullptr;

    void SetUp() override
    {
        EffectFrameTest::SetUp();
        effect = static_cast<Antialiasing*>(NewLiveWrapper(GetImageEffectsClasses().antialiasing));
        effect->Construct();
        // Separate shader objects let a test make one mode unsupported without touching the
        // others, and let the creation order be read from the shaders.
        for (Shader** slot : {&effect->mode0Shader, &effect->mode1Shader, &effect->mode2Shader, &effect->mode3Shader,
                              &effect->mode4Shader, &effect->mode5Shader, &effect->mode6Shader})
            *slot = static_cast<Shader*>(NewLiveWrapper(GetCoreModuleClasses().shader));
    }

    // The frame without the material acquisition: draws, copies, anisotropy and temporaries.
    std::vector<std::string> Frame() const
    {
        // Calls that are not named below, such as textures and vectors, are dropped, so these
        // tests do not notice a change in them.
        std::vector<std::string> lines;
        for (const RecordedCall& call : Calls())
        {
            if (call.name == "BlitMaterial")
                lines.push_back("blit " + std::to_string(static_cast<int>(call.numbers[0])));
            else if (call.name == "Blit")
                lines.push_back("copy");
            else if (call.name == "SetAnisoLevel")
                lines.push_back("aniso " + std::to_string(static_cast<int>(call.numbers[0])));
            else if (call.name == "GetTemporary" || call.name == "ReleaseTemporary" || call.name == "SetEnabled")
                lines.push_back(call.name);
            else if (call.name == "SetFloat")
            {
                std::ostringstream value;
                // A stream prints 0.2 as "0.2" and 18 as "18", where std::to_string would add
                // trailing zeros and break the comparison.
                value << call.numbers[0];
                lines.push_back("float " + call.property + " " + value.str());
            }
        }
        return lines;
    }
};

TEST_F(AntialiasingTest, EachModeDrawsItsOwnWay)
{
    struct Case
    {
        int mode;
        bool passSelect; // the mode's own pass flag (modes 4 and 6)
        std::vector<std::string> frame;
    };
    // Mode 2 raises the anisotropy to 4 for its draw and puts it back to 0. The pass flag changes
    // mode 4's single pass from 0 to 1, but in mode 6 only the second pass, from 1 to 2, since
    // both variants share pass 0. Modes 7 and -1 match no material, so the image is copied.
    const Case cases[] = {
        {0, false, {"blit -1"}},
        {1, false, {"float _EdgeThresholdMin 0.05", "float _EdgeThreshold 0.2", "float _EdgeSharpness 4", "blit -1"}},
        {2, false, {"aniso 4", "blit -1", "aniso 0"}},
        {3, false, {"blit -1"}},
        {4, false, {"aniso 0", "float _OffsetScale 0.2", "float _BlurRadius 18", "blit 0"}},
        {4, true, {"aniso 0", "float _OffsetScale 0.2", "float _BlurRadius 18", "blit 1"}},
        {5, false, {"blit -1"}},
        {6, false, {"aniso 0", "GetTemporary", "blit 0", "blit 1", "ReleaseTemporary"}},
        {6, true, {"aniso 0", "GetTemporary", "blit 0", "blit 2", "ReleaseTemporary"}},
        {7, false, {"copy"}},
        {-1, false, {"copy"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.passSelect);
        effect->mode = c.mode;
        // Both flags are set together, so a row need not say which one its mode reads.
        effect->mode4SecondPass = effect->mode6SecondPass = c.passSelect;
        // The first round also creates the materials, which Frame() leaves out, so the first row
        // compares like the others.
        ClearCalls();
        effect->OnRenderImage(source, destination);
        EXPECT_EQ(Frame(), c.frame);
        EXPECT_EQ(LiveTemporaries(), 0);
    }
}

TEST_F(AntialiasingTest, TheSevenMaterialsAreMadeInTheirFixedOrder)
{
    effect->PrepareResources();
    // Object 1 of a recorded CreateMaterial call is the shader, which identifies the material's
    // mode.
    const std::vector<const void*> shaders = CallObjects("CreateMaterial", 1);
    // The order is 2, 3, 0, 1, 4, 5, 6 and not the numeric one, so reordering the creation calls
    // fails here.
    EXPECT_EQ(shaders,
              (std::vector<const void*>{effect->mode2Shader, effect->mode3Shader, effect->mode0Shader, effect->mode1Shader,
                                        effect->mode4Shader, effect->mode5Shader, effect->mode6Shader}));
    // The mode was not set, so this also pins the default mode as 1.
    EXPECT_EQ(effect->CurrentModeMaterial(), effect->mode1Material);
    // An unknown mode yields null rather than the last or default material, and OnRenderImage
    // answers that with a copy.
    effect->mode = 9;
    EXPECT_EQ(effect->CurrentModeMaterial(), nullptr);
}

TEST_F(AntialiasingTest, AnUnsupportedModeCopiesWhileTheMode5ShaderKeepsTheEffectOn)
{
    // Only the selected mode is lost: the frame is a plain copy with no SetEnabled, so switching
    // to another mode can still work.
    effect->mode = 3;
    SetUnsupportedShader(effect->mode3Shader);
    effect->OnRenderImage(source, destination);
    EXPECT_EQ(Frame(), std::vector<std::string>{"copy"});
    EXPECT_TRUE(effect->supported);
}

TEST_F(AntialiasingTest, AnUnsupportedMode5ShaderDisablesTheEffect)
{
    // The selected mode is still the default 1, whose own shader works. The mode 5 shader alone
    // decides whether the whole component stays on.
    SetUnsupportedShader(effect->mode5Shader);
    effect->OnRenderImage(source, destination);
    // The component is disabled first, yet the frame is still copied, so the destination does not
    // stay unwritten.
    EXPECT_EQ(Frame(), (std::vector<std::string>{"SetEnabled", "copy"}));
    EXPECT_FALSE(effect->supported);
    EXPECT_EQ(LogLines().back(),
              std::make_pair(
                  2, std::string("The image effect object (Test) has been disabled as it is not supported on this device.")));
}

TEST_F(AntialiasingTest, AnEmptyMode5ReferenceRaisesNullReferenceInsteadOfCrashing)
{
    effect->mode5Shader = nullptr;
    EXPECT_EQ(RaisedClassName([&] { effect->OnRenderImage(source, destination); }), "NullReferenceException");
    // The exception comes before anything is drawn, copied or disabled.
    EXPECT_EQ(Frame(), std::vector<std::string>{});
}
} // namespace
} // namespace EffectsTests
