// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/SingleShaderEffectBase.h"

#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/ImageEffects/Tests/EffectsTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"

namespace EffectsTests
{
namespace
{
using KorvaEngine::GetCoreModuleClasses;
using KorvaEngine::Material;
using KorvaEngine::Shader;
using KorvaEngine::ImageEffects::GetImageEffectsClasses;
using KorvaEngine::ImageEffects::SingleShaderEffectBase;

// Checks the start check that turns an effect off when it cannot run, and the life of the one
// material the effect builds from its shader. The effect is called directly and judged by the
// recorded calls and its own fields. `CallNames` lists everything recorded since the last
// ClearCalls, in order, so an extra call fails a comparison just as a missing one does.
class SingleShaderEffectBaseTest : public EffectFrameTest
{
protected:
    SingleShaderEffectBase* effect = nullptr;

    void SetUp() override
    {
        EffectFrameTest::SetUp();
        effect = static_cast<SingleShaderEffectBase*>(NewLiveWrapper(GetImageEffectsClasses().singleShaderEffectBase));
        effect->effectShader = shader;
    }

    std::vector<std::string> CallNames() const
    {
        std::vector<std::string> names;
        for (const RecordedCall& call : Calls())
            names.push_back(call.name);
        return names;
    }
};

TEST_F(SingleShaderEffectBaseTest, StartCheckDisablesOnlyWhatCannotRun)
{
    struct Case
    {
        const char* what;
        bool imageEffects;
        bool shaderPresent;
        bool shaderSupported;
        bool disabled;
    };
    // Each condition fails alone in one row, so a start check that leaves one out is caught by
    // that row.
    const Case cases[] = {
        {"everything there", true, true, true, false},
        {"no image effects", false, true, true, true},
        {"no shader", true, false, true, true},
        {"unsupported shader", true, true, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearCalls();
        SetImageEffectsSupported(c.imageEffects);
        // The effect and the device state are shared by all rows, so each round sets all three
        // conditions again. Null here means that no shader is refused.
        SetUnsupportedShader(c.shaderSupported ? nullptr : shader);
        effect->effectShader = c.shaderPresent ? shader : nullptr;
        effect->CheckOnStart();
        EXPECT_EQ(CallNames(), c.disabled ? std::vector<std::string>{"SetEnabled"} : std::vector<std::string>{});
        EXPECT_TRUE(LogLines().empty()); // disabled silently
        if (c.disabled)
        {
            EXPECT_EQ(Calls()[0].numbers, (std::vector<float>{0.0f}));
        }
    }
}

TEST_F(SingleShaderEffectBaseTest, MaterialIsBuiltOnceWithHideFlags61)
{
    Material* first = effect->GetEffectMaterial();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(effect->GetEffectMaterial(), first);
    // Both calls come from the first acquisition; the second returns the same material and records
    // nothing.
    ASSERT_EQ(CallNames(), (std::vector<std::string>{"CreateMaterial", "SetHideFlags"}));
    // The new material comes first, then the shader it was made from.
    EXPECT_EQ(Calls()[0].objects, (std::vector<const void*>{first, shader}));
    EXPECT_EQ(Calls()[1].numbers, (std::vector<float>{61.0f}));
}

TEST_F(SingleShaderEffectBaseTest, DisableAndEnableRebuildsTheMaterialLazily)
{
    Material* first = effect->GetEffectMaterial();
    ClearCalls();
    effect->ReleaseEffectMaterial();
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"DestroyImmediate"}));
    // The dead reference stays until the next acquisition replaces it.
    EXPECT_EQ(effect->effectMaterial, first);
    // The field is still not null but its object is destroyed, so the release has to test for a
    // live object: the list keeps its single entry.
    effect->ReleaseEffectMaterial();
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"DestroyImmediate"}));

    // Acquisition makes the same test: the dead reference counts as no material, and a new one is
    // built with its flags set again.
    Material* second = effect->GetEffectMaterial();
    EXPECT_NE(second, first);
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"DestroyImmediate", "CreateMaterial", "SetHideFlags"}));
}
} // namespace
} // namespace EffectsTests
