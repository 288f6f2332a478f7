// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Color.h"

#include <cmath>
#include <limits>

#include "Managed/KorvaEngine/CoreModule/Color32.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/VelmirString.h"

namespace CoreModuleTests
{
namespace
{
using KorvaEngine::Color;
using KorvaEngine::Color32;

// Checks Color and Color32: blending, scaling, comparison, conversion both ways and text output.
// The numeric cases run without the runtime, while the text forms need the fixture because
// ToString returns a managed string. This NaN probes the clamping code, where the two types
// differ: Lerp lets it through to the result, but conversion to bytes turns it into 0.
constexpr float kColorNaN = std::numeric_limits<float>::quiet_NaN();

class ColorTest : public CoreModuleTest
{
};

TEST(Color, LerpClampsTAndPassesNaNThrough)
{
    const Color a(0, 0.5f, 1, 1);
    const Color b(1, 1, 0, 0);
    EXPECT_TRUE(Color::Lerp(a, b, 2.0f).Equals(b));
    EXPECT_TRUE(Color::Lerp(a, b, -1.0f).Equals(a));
    EXPECT_TRUE(Color::Lerp(a, b, 0.5f).Equals(Color(0.5f, 0.75f, 0.5f, 0.5f)));
    const Color nan = Color::Lerp(a, b, kColorNaN);
    // NaN compares unequal even to itself, so an equality check could not confirm this result.
    EXPECT_TRUE(std::isnan(nan.r) && std::isnan(nan.g) && std::isnan(nan.b) && std::isnan(nan.a));
}

TEST(Color, MultiplyScalesAlphaToo)
{
    EXPECT_TRUE((Color(1, 1, 1, 1) * 0.0f).Equals(Color(0, 0, 0, 0)));
    EXPECT_TRUE(Color(0.3f, 0.3f, 0.3f) == Color(0.3f, 0.3f, 0.300001f));
    EXPECT_FALSE(Color(0.3f, 0.3f, 0.3f).Equals(Color(0.3f, 0.3f, 0.300001f)));
    EXPECT_EQ(Color(0.3f, 0.3f, 0.3f).a, 1.0f);
}

TEST(Color32, ConversionFromColorClampsAndTruncates)
{
    struct Case
    {
        Color color;
        Color32 bytes;
    };
    // A channel is limited to 0..1, scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so
    // 127, 0.999 gives 254.745 and so 254, and 0.0039 gives 0.9945 and so 0.
    const Case cases[] = {
        {Color(0.5f, 1.2f, -0.1f, 0.999f), Color32(127, 255, 0, 254)},
        {Color(kColorNaN, 1.0f, 0.0f, 0.0039f), Color32(0, 255, 0, 0)},
        {Color(1.0f / 255.0f, 0.2f, 0.0f, 1.0f), Color32(1, 51, 0, 255)},
    };
    for (const Case& c : cases)
    {
        // Green differs in each row, so it is enough to name the failing case.
        SCOPED_TRACE(c.color.g);
        const Color32 bytes = Color32::op_Implicit(c.color);
        EXPECT_EQ(bytes.r, c.bytes.r);
        EXPECT_EQ(bytes.g, c.bytes.g);
        EXPECT_EQ(bytes.b, c.bytes.b);
        EXPECT_EQ(bytes.a, c.bytes.a);
    }
}

TEST(Color32, ConversionToColorDividesBy255)
{
    const Color c = Color32::op_Implicit(Color32(255, 0, 128, 1));
    EXPECT_TRUE(c.Equals(Color(1.0f, 0.0f, 128.0f / 255.0f, 1.0f / 255.0f)));
    // Every byte survives the round trip through Color.
    for (int value = 0; value < 256; ++value)
    {
        const uint8_t byte = static_cast<uint8_t>(value);
        // Conversion to bytes truncates, so a product that landed just below the value would lose
        // one here.
        EXPECT_EQ(Color32::op_Implicit(Color32::op_Implicit(Color32(byte, byte, byte, byte))).r, byte) << value;
    }
}

TEST_F(ColorTest, TextForms)
{
    EXPECT_EQ(VelmirStringToUTF8(Color(1, 0.5f, 0, 1).ToString()), "RGBA(1.000, 0.500, 0.000, 1.000)");
    EXPECT_EQ(VelmirStringToUTF8(Color32(255, 0, 128, 1).ToString()), "RGBA(255, 0, 128, 1)");
}
} // namespace
} // namespace CoreModuleTests
