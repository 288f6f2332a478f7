// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/PostProcessEffectBase.h"

#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/ImageEffects/OptimizedBlurEffects.h"
#include "Managed/ImageEffects/Tests/EffectsTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/VelmirMetadata.h"

namespace EffectsTests
{
namespace
{
using KorvaEngine::GetCoreModuleClasses;
using KorvaEngine::Material;
using KorvaEngine::Shader;
using KorvaEngine::ImageEffects::GetImageEffectsClasses;
using KorvaEngine::ImageEffects::PostProcessEffectBase;

// Runs a PostProcessEffectBase in a recorded world. A test sets the device answers, the camera or
// the unsupported shader, calls the effect, then compares its fields, the recorded engine calls
// and the log lines. SetUp builds and constructs a fresh effect before each test. Calls and log
// lines pile up within a test, so the tests use ClearCalls or remember a starting size to look at
// one step alone.
class PostProcessEffectBaseTest : public EffectFrameTest
{
protected:
    PostProcessEffectBase* effect = nullptr;

    void SetUp() override
    {
        EffectFrameTest::SetUp();
        effect = static_cast<PostProcessEffectBase*>(NewLiveWrapper(GetImageEffectsClasses().postProcessEffectBase));
        // The constructor is called by hand on the new wrapper. It sets the flags and creates the
        // material list that OwnedCount reads.
        effect->Construct();
        // The names show up in the expected log texts, as in "effect (Test)" and "shader (Test)",
        // so changing them breaks the text comparisons.
        SetDisplayName(effect, "effect");
        SetDisplayName(shader, "shader");
    }

    // Clears the recorded calls after creating the material, so that only calls made by the effect
    // are looked at later. It drops all calls recorded before it too, so use it ahead of the step
    // under test.
    Material* NewMaterialWith(Shader* materialShader)
    {
        Material* material = Material::New(materialShader);
        ClearCalls();
        return material;
    }

    // Reads the size straight from the list and so needs a constructed effect, whose list is not
    // null.
    int32_t OwnedCount() const { return effect->ownedMaterials->_size; }
};

TEST_F(PostProcessEffectBaseTest, ConstructionArmsTheFlagsAndAnEmptyList)
{
    EXPECT_TRUE(effect->hdrTexturesAvailable);
    EXPECT_TRUE(effect->supported);
    EXPECT_FALSE(effect->computeCapable);
    ASSERT_NE(effect->ownedMaterials, nullptr);
    EXPECT_EQ(OwnedCount(), 0);
}

TEST_F(PostProcessEffectBaseTest, VerifySupportWithDepthOrsTheDepthBitIntoTheCamera)
{
    SetCamera(NewLiveWrapper(GetCoreModuleClasses().camera));
    // The mode starts with another bit set. 4 combined with the depth bit 1 gives 5, whereas a
    // plain assignment would lose the 4.
    CameraDepthTextureMode() = 4;
    EXPECT_TRUE(effect->VerifySupport(true));
    EXPECT_EQ(CameraDepthTextureMode(), 5);
    EXPECT_TRUE(effect->supported);
}

TEST_F(PostProcessEffectBaseTest, VerifySupportDecidesFromTheDevice)
{
    struct Case
    {
        const char* what;
        bool imageEffects;
        bool depthFormat;
        bool floatFormat;
        bool requiresDepth;
        bool requiresHdr;
        bool result;
    };
    // The effect is shared by the rows. The fourth row leaves supported false and the fifth
    // expects true, so VerifySupport has to set the flag anew on each run.
    const Case cases[] = {
        {"plain", true, true, true, false, false, true},
        {"no image effects", false, true, true, false, false, false},
        {"depth without depth format", true, false, true, true, false, false},
        {"hdr without float format", true, true, false, false, true, false},
        {"no float format, hdr not needed", true, true, false, false, false, true},
    };
    // Requiring depth with no camera raises an exception, as a later test shows. With a camera
    // present, the depth row can fail only through its missing format.
    SetCamera(NewLiveWrapper(GetCoreModuleClasses().camera));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearCalls();
        SetImageEffectsSupported(c.imageEffects);
        DeviceAnswers().depthFormat = c.depthFormat;
        DeviceAnswers().floatFormat = c.floatFormat;
        EXPECT_EQ(effect->VerifySupport(c.requiresDepth, c.requiresHdr), c.result);
        EXPECT_EQ(effect->supported, c.result);
        // This flag follows the float format and not the result: the last row passes the check and
        // still ends with it false.
        EXPECT_EQ(effect->hdrTexturesAvailable, c.floatFormat);
        // A failed check disables the effect through one SetEnabled call; a passed one makes no
        // recorded call.
        EXPECT_EQ(CallNames(), c.result ? std::vector<std::string>{} : std::vector<std::string>{"SetEnabled"});
    }
}

TEST_F(PostProcessEffectBaseTest, ComputeCapabilityIsAskedOnlyFromLevel50)
{
    DeviceAnswers().computeShaders = true;
    effect->VerifySupport();
    // The device would answer yes, but its shader level is still below 50. The empty call list
    // shows that the question was not even asked.
    EXPECT_FALSE(effect->IsComputeCapable());
    EXPECT_EQ(CallNames(), std::vector<std::string>{});
    DeviceAnswers().shaderLevel = 50;
    effect->VerifySupport();
    EXPECT_TRUE(effect->IsComputeCapable());
    EXPECT_EQ(CallNames(), std::vector<std::string>{"SupportsComputeShaders"});
}

TEST_F(PostProcessEffectBaseTest, DepthWithoutCameraRaisesNullReferenceInsteadOfCrashing)
{
    // No camera is set in this test, so the request for depth meets a null one and must surface as
    // a managed exception.
    EXPECT_EQ(RaisedClassName([&] { effect->VerifySupport(true); }), "NullReferenceException");
}

TEST_F(PostProcessEffectBaseTest, MaterialAcquisitionStrictAndLenient)
{
    enum class Cached
    {
        kNone,
        kSameShader,
        kOtherShader,
    };
    struct Case
    {
        const char* what;
        bool strict;
        bool shaderPresent;
        bool shaderSupported;
        Cached cached;
        const char* result; // "none", "cached" or "new"
        bool disabled;
        // Being disabled and being unsupported are separate outcomes: a missing shader in strict
        // mode disables the effect but leaves supported true.
        bool supportedAfter;
        const char* log;
    };
    // Both modes return the cached material only if it uses the asked shader, and make a new one
    // otherwise. They differ on failure: strict disables the effect, lenient only returns null.
    // The last row shows that a matching cached material is refused too once its shader is
    // unsupported.
    const Case cases[] = {
        {"strict, missing shader", true, false, true, Cached::kNone, "none", true, true, "Missing shader in effect (Test)"},
        {"strict, cached same shader", true, true, true, Cached::kSameShader, "cached", false, true, ""},
        {"strict, cached other shader", true, true, true, Cached::kOtherShader, "new", false, true, ""},
        {"strict, unsupported", true, true, false, Cached::kNone, "none", true, false,
         "The shader shader (Test) on effect effect (Test) is not supported on this device."},
        {"lenient, missing shader", false, false, true, Cached::kNone, "none", false, true, "Missing shader in effect (Test)"},
        {"lenient, cached same shader", false, true, true, Cached::kSameShader, "cached", false, true, ""},
        {"lenient, cached other shader", false, true, true, Cached::kOtherShader, "new", false, true, ""},
        {"lenient, unsupported", false, true, false, Cached::kSameShader, "none", false, true, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The strict unsupported row clears this flag, which would otherwise carry over into the
        // lenient rows.
        effect->supported = true;
        Shader* other = static_cast<Shader*>(NewLiveWrapper(GetCoreModuleClasses().shader));
        Material* cached =
            c.cached == Cached::kNone ? nullptr : NewMaterialWith(c.cached == Cached::kSameShader ? shader : other);
        SetUnsupportedShader(c.shaderSupported ? nullptr : shader);
        // Log lines and owned materials add up over the rows, so the checks compare with the
        // counts taken here. The two "new" rows, for example, bring the owned count to 1 and then
        // 2.
        const size_t logBefore = LogLines().size();
        const int32_t ownedBefore = OwnedCount();
        Shader* asked = c.shaderPresent ? shader : nullptr;

        Material* result = c.strict ? effect->ObtainMaterialOrDisable(asked, cached) : effect->ObtainMaterial(asked, cached);

        const std::string expected = c.result;
        if (expected == "none")
            EXPECT_EQ(result, nullptr);
        else if (expected == "cached")
            EXPECT_EQ(result, cached);
        else
        {
            ASSERT_NE(result, nullptr);
            EXPECT_NE(result, cached);
            EXPECT_EQ(OwnedCount(), ownedBefore + 1);
            // The list hands out the address of the slot, so it is read through a Material**. A
            // new material must sit in the last slot, or OnDestroy would not find it there.
            EXPECT_EQ(*static_cast<Material**>(VelmirListAddressAt(effect->ownedMaterials, OwnedCount() - 1)), result);
            EXPECT_EQ(Calls().back().name, "SetHideFlags");
            EXPECT_EQ(Calls().back().numbers, (std::vector<float>{52.0f}));
        }
        if (expected != "new")
        {
            EXPECT_EQ(OwnedCount(), ownedBefore);
        }
        // SetEnabled may stand anywhere among the calls, so the whole list is searched.
        bool disabled = false;
        for (const RecordedCall& call : Calls())
            disabled = disabled || call.name == "SetEnabled";
        EXPECT_EQ(disabled, c.disabled);
        EXPECT_EQ(effect->supported, c.supportedAfter);
        if (std::string(c.log).empty())
            EXPECT_EQ(LogLines().size(), logBefore);
        else
        {
            ASSERT_EQ(LogLines().size(), logBefore + 1);
            EXPECT_EQ(LogLines().back(), std::make_pair(3, std::string(c.log)));
        }
        // Rows without a cached material do not pass through NewMaterialWith, so the calls of this
        // row are dropped here.
        ClearCalls();
    }
}

TEST_F(PostProcessEffectBaseTest, OwnedMaterialsAreDestroyedInListOrderOnDestroy)
{
    Shader* other = static_cast<Shader*>(NewLiveWrapper(GetCoreModuleClasses().shader));
    Material* first = effect->ObtainMaterialOrDisable(shader, nullptr);
    // The first material uses a different shader, so it is not reused. It stays in the list
    // although it has been replaced, and both are destroyed later.
    Material* second = effect->ObtainMaterialOrDisable(other, first);
    ASSERT_EQ(OwnedCount(), 2);
    ClearCalls();
    effect->OnDestroy();
    ASSERT_EQ(CallNames(), (std::vector<std::string>{"Destroy", "Destroy"}));
    EXPECT_EQ(Calls()[0].objects[0], first);
    EXPECT_EQ(Calls()[1].objects[0], second);
    EXPECT_EQ(OwnedCount(), 0);
    // The list is already empty, so a second clean-up must add no Destroy call.
    effect->DestroyOwnedMaterials();
    EXPECT_EQ(Calls().size(), 2u);
}

TEST_F(PostProcessEffectBaseTest, ReportShaderSupportAnswersFalseAndDisablesOnlyWhenUnsupported)
{
    // The answer is false even for a supported shader. Callers have to read supported to learn the
    // outcome.
    EXPECT_FALSE(effect->ReportShaderSupport(shader));
    EXPECT_TRUE(effect->supported);
    EXPECT_EQ(CallNames(), std::vector<std::string>{});
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_EQ(LogLines()[0],
              std::make_pair(3, std::string("The shader shader (Test) on effect effect (Test) was checked for support.")));

    SetUnsupportedShader(shader);
    EXPECT_FALSE(effect->ReportShaderSupport(shader));
    EXPECT_FALSE(effect->supported);
    EXPECT_EQ(CallNames(), std::vector<std::string>{"SetEnabled"});
}

TEST_F(PostProcessEffectBaseTest, BaseCheckWarnsAndAnswersSupported)
{
    // Set by hand to show that the base check returns this field instead of a fixed answer.
    effect->supported = false;
    EXPECT_FALSE(effect->CallPrepareResources());
    effect->LogAutoDisableWarning();
    ASSERT_EQ(LogLines().size(), 2u);
    EXPECT_EQ(
        LogLines()[0],
        std::make_pair(2, std::string("Image effect effect (Test) does not check its resources; it runs only while supported.")));
    EXPECT_EQ(LogLines()[1],
              std::make_pair(
                  2, std::string("The image effect effect (Test) has been disabled as it is not supported on this device.")));
    // Enabling the effect sets supported again, so an earlier failure does not last.
    effect->OnEnable();
    EXPECT_TRUE(effect->supported);
}
TEST_F(PostProcessEffectBaseTest, StartRunsTheResourceCheckOfTheEffectsOwnClass)
{
    effect->Start();
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_EQ(LogLines()[0].first, 2); // the base's own check only warns

    auto* blur = static_cast<KorvaEngine::ImageEffects::BlurOptimized*>(NewLiveWrapper(GetImageEffectsClasses().blurOptimized));
    blur->Construct();
    // The blur builds its material from this shader, so it has to be set before Start.
    blur->shader = shader;
    ClearCalls();
    blur->Start();
    // The count is still 1: the blur's own check ran in place of the base's, which would have
    // logged a second warning.
    EXPECT_EQ(LogLines().size(), 1u);
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"CreateMaterial", "SetHideFlags"}));
    EXPECT_NE(blur->material, nullptr);
}
} // namespace
} // namespace EffectsTests
