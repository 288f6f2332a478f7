// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/ColourLookup.h"

#include <cmath>

#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/ImageEffects/Tests/EffectsTestWorld.h"
#include "Managed/KorvaEngine/CoreModule/Color.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirString.h"

namespace EffectsTests
{
namespace
{
using KorvaEngine::Color;
using KorvaEngine::GetCoreModuleClasses;
using namespace KorvaEngine::ImageEffects;
using Lines = std::vector<std::string>;

// The strip GetPixels answers: each texel's colour encodes its own (x, y) as (x / 256, y / 256, 0, 1).
VelmirArray* LookupTestGetPixels(const void* self, int32_t, int32_t, int32_t width, int32_t height, int32_t)
{
    (void)self;
    // One colour is allocated per texel of the requested block, so the caller's width and height
    // decide the length.
    VelmirArray* pixels = VelmirArrayNew(GetCoreModuleClasses().color, static_cast<uintptr_t>(width * height));
    // The address of element 0 is taken once and the block is filled row by row from there: texel
    // (115, 10) of a strip 256 wide lands at 115 + 10 * 256 = 2675.
    auto* out = static_cast<Color*>(VelmirArrayAddressAt(pixels, sizeof(Color), 0));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            out[x + y * width] = Color(static_cast<float>(x) / 256.0f, static_cast<float>(y) / 256.0f, 0.0f, 1.0f);
    return pixels;
}

// Gives each test a constructed lookup effect whose strips answer GetPixels with their own
// coordinates, so a converted volume shows which texel each entry came from.
class ColourLookupTest : public EffectFrameTest
{
protected:
    ColorCorrectionLookup* lookup = nullptr;

    void SetUp() override
    {
        EffectFrameTest::SetUp();
        // Convert reads its strip through this call, so it must be registered before a test
        // converts anything.
        VelmirAddInternalCall("KorvaEngine.Texture2D::GetPixels", reinterpret_cast<const void*>(&LookupTestGetPixels));
        lookup = static_cast<ColorCorrectionLookup*>(NewLiveWrapper(GetImageEffectsClasses().colorCorrectionLookup));
        lookup->Construct();
        lookup->shader = shader;
    }

    KorvaEngine::Texture2D* NewStrip(int width, int height)
    {
        // A strip has just a size and a name; its pixels are made up when GetPixels is called. The
        // name turns up in the refusal warning.
        auto* strip = static_cast<KorvaEngine::Texture2D*>(NewLiveWrapper(GetCoreModuleClasses().texture2D));
        SetTextureSize(strip, width, height);
        SetDisplayName(strip, "Strip");
        return strip;
    }
};

TEST_F(ColourLookupTest, StripsMustBeSquareOfTheirHeightWide)
{
    // The width must be the height squared: 16 * 16 = 256 and 32 * 32 = 1024. A height of 15 fails
    // because the root of 256 is 16.
    EXPECT_TRUE(ColorCorrectionLookup::ValidDimensions(NewStrip(256, 16)));
    EXPECT_TRUE(ColorCorrectionLookup::ValidDimensions(NewStrip(1024, 32)));
    EXPECT_FALSE(ColorCorrectionLookup::ValidDimensions(NewStrip(256, 15)));
    EXPECT_FALSE(ColorCorrectionLookup::ValidDimensions(NewStrip(300, 17))) << "floor(sqrt(300)) is 17, but 17 * 17 is 289";
    // A null strip is answered with false and raises nothing.
    EXPECT_FALSE(ColorCorrectionLookup::ValidDimensions(nullptr));
}

TEST_F(ColourLookupTest, AStripOfTheWrongSizeIsRefusedWithAWarning)
{
    // An identity volume is built first so that there is something a refused strip could wrongly
    // replace.
    lookup->SetIdentity();
    KorvaEngine::Texture3D* identity = lookup->lookupVolume;
    ClearCalls();
    lookup->Convert(NewStrip(256, 15), VelmirStringNew("grade.png"));
    EXPECT_EQ(LogLines().back(),
              std::make_pair(2, std::string("The lookup strip Strip is not N*N wide and N high (N cubed entries); "
                                            "the lookup is unchanged.")));
    EXPECT_EQ(lookup->lookupVolume, identity);
    EXPECT_EQ(VelmirStringToUTF8(lookup->sourceStripName), "");
    // The refusal comes before any engine call: the old volume is neither destroyed nor written.
    EXPECT_TRUE(Calls().empty());
    // A missing strip is caught separately from a wrong size, with its own message and a different
    // log level.
    lookup->Convert(nullptr, VelmirStringNew("grade.png"));
    EXPECT_EQ(LogLines().back(), std::make_pair(0, std::string("There is no lookup strip to convert.")));
}

TEST_F(ColourLookupTest, ConversionPutsBlueInSlicesAndCountsGreenFromTheTop)
{
    lookup->Convert(NewStrip(256, 16), VelmirStringNew("grade.png"));
    EXPECT_EQ(CallNames(), (std::vector<std::string>{"CreateTexture3D", "SetPixels3D", "ApplyTexture3D"}));
    // N is the strip height, here 16, and it becomes all three sides of the volume.
    EXPECT_EQ(Calls()[0].numbers, (std::vector<float>{16.0f, 16.0f, 16.0f, 5.0f}));
    EXPECT_EQ(VelmirStringToUTF8(lookup->sourceStripName), "grade.png");
    const std::vector<float>& volume = VolumeColours();
    // 16 * 16 * 16 = 4096 entries of four floats each. The ASSERT guards the indexing below.
    ASSERT_EQ(volume.size(), 4096u * 4u);
    // Entry (r, g, b) comes from strip texel (r + 16 b, 15 - g).
    for (const auto& [r, g, b] : {std::tuple{0, 0, 0}, std::tuple{3, 5, 7}, std::tuple{15, 15, 15}})
    {
        // Red runs fastest and blue slowest. Entry (3, 5, 7) is number 3 + 80 + 1792 = 1875, so
        // its floats start at 7500. It comes from strip texel (3 + 112, 15 - 5) = (115, 10), so
        // red is 115/256 and green 10/256.
        const size_t index = static_cast<size_t>(r + g * 16 + b * 256) * 4;
        EXPECT_FLOAT_EQ(volume[index], static_cast<float>(r + 16 * b) / 256.0f);
        EXPECT_FLOAT_EQ(volume[index + 1], static_cast<float>(15 - g) / 256.0f);
    }
}

TEST_F(ColourLookupTest, TheFirstFrameBuildsTheIdentity)
{
    // No strip was converted and SetIdentity was not called, so the frame itself has to make the
    // volume.
    lookup->OnRenderImage(source, destination);
    // N = 16: scale 15/16, offset 1/32; gamma colour space draws pass 0.
    EXPECT_EQ(FrameLines(),
              (Lines{"wrap 1", "float _LookupScale 0.9375", "float _LookupOffset 0.03125", "texture _LookupVolume", "blit 0"}));
    const std::vector<float>& volume = VolumeColours();
    ASSERT_EQ(volume.size(), 4096u * 4u);
    // The identity maps (r/15, g/15, b/15) to itself at every grid point.
    bool identity = true;
    // The steps are fifteenths, not sixteenths, so that index 15 holds exactly 1. All 4096 points
    // are folded into one flag, so a broken table gives one failure instead of thousands.
    for (int r = 0; r < 16; ++r)
        for (int g = 0; g < 16; ++g)
            for (int b = 0; b < 16; ++b)
            {
                const size_t index = static_cast<size_t>(r + g * 16 + b * 256) * 4;
                identity = identity && std::fabs(volume[index] - static_cast<float>(r) / 15.0f) < 1e-6f &&
                           std::fabs(volume[index + 1] - static_cast<float>(g) / 15.0f) < 1e-6f &&
                           std::fabs(volume[index + 2] - static_cast<float>(b) / 15.0f) < 1e-6f && volume[index + 3] == 1.0f;
            }
    EXPECT_TRUE(identity);
    DeviceAnswers().colourSpace = 1;
    ClearCalls();
    lookup->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLines().back(), "blit 1");
    // A rebuild would put CreateTexture3D first, so finding the wrap call there shows that the
    // second frame reused the volume.
    EXPECT_EQ(CallNames()[0], "SetWrapMode"); // the volume is kept
}

TEST_F(ColourLookupTest, WithoutVolumeTexturesTheEffectStaysOnAndCopies)
{
    DeviceAnswers().volumeTextures = false;
    lookup->OnRenderImage(source, destination);
    EXPECT_EQ(FrameLines(), (Lines{"copy"}));
    // Lack of support is reported in the log, but supported stays true and no SetEnabled call is
    // made; each such frame just copies its source.
    EXPECT_TRUE(lookup->supported);
    for (const std::string& name : CallNames())
        EXPECT_NE(name, "SetEnabled");
    EXPECT_EQ(LogLines().back(),
              std::make_pair(
                  2, std::string("The image effect object (Test) has been disabled as it is not supported on this device.")));
}
TEST_F(ColourLookupTest, DisablingDestroysTheMaterialAndDestroyingTheVolume)
{
    lookup->OnRenderImage(source, destination);
    // Both pointers are saved now because the clean-up sets the fields to null, and the recorded
    // calls are compared with them afterwards.
    KorvaEngine::Material* material = lookup->material;
    KorvaEngine::Texture3D* volume = lookup->lookupVolume;
    ASSERT_NE(material, nullptr);
    ASSERT_NE(volume, nullptr);
    ClearCalls();
    lookup->OnDisable();
    lookup->OnDestroy();
    // The material goes in OnDisable and the volume in OnDestroy, so the volume outlives a mere
    // disable.
    ASSERT_EQ(CallNames(), (std::vector<std::string>{"DestroyImmediate", "DestroyImmediate"}));
    EXPECT_EQ(Calls()[0].objects[0], material);
    EXPECT_EQ(Calls()[1].objects[0], volume);
    // The null fields are what make the second round below do nothing, so the count stays at two.
    EXPECT_EQ(lookup->material, nullptr);
    EXPECT_EQ(lookup->lookupVolume, nullptr);
    // Nothing is left to destroy a second time.
    lookup->OnDisable();
    lookup->OnDestroy();
    EXPECT_EQ(Calls().size(), 2u);
}
} // namespace
} // namespace EffectsTests
