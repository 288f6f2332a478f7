// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/BasicString.h"

// Checks HTML colour parsing, the conversions between byte and float colours, and the
// approximation of a colour from its temperature. The parser cases also fix what the output holds
// after a failure, and the temperature cases probe both sides of the point where the formulas
// change.
TEST(Color, ParseHtmlColorStringTable)
{
    struct Case
    {
        const char* text;
        bool ok;
        ColorRGBA32 expected;
    };
    const ColorRGBA32 white(255, 255, 255, 255);
    // With 3 or 4 digits each digit is doubled, so the 8 in "#F008" becomes 0x88 = 136, and
    // "#ff00" is yellow with zero alpha. Names ignore case but must match as a whole, so a
    // trailing space fails.
    const Case kCases[] = {
        {"#F00", true, {255, 0, 0, 255}},
        {"#F008", true, {255, 0, 0, 136}},
        {"#ff000080", true, {255, 0, 0, 128}},
        {"#ff00", true, {255, 255, 0, 0}},
        {"#12aBcD", true, {0x12, 0xAB, 0xCD, 255}},
        {"#GG0000", false, white},
        {"#12345", false, white},
        {"#1234567890", false, white},
        {"#", false, white},
        {"", false, white},
        {"RED", true, {255, 0, 0, 255}},
        {"Grey", true, {128, 128, 128, 255}},
        {"gray", false, white},
        {"lightblue", true, {173, 216, 230, 255}},
        {"Magenta", true, {255, 0, 255, 255}},
        {"red ", false, white},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.text);
        // Starts with a colour no case expects, so a failed parse has to write white itself.
        ColorRGBA32 out(1, 2, 3, 4);
        EXPECT_EQ(ParseHtmlColorString(core::string(c.text), &out), c.ok);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(Color, FloatToByteConversionClampsAndRounds)
{
    // 0.5 * 255 = 127.5 rounds up to 128, 0.499 * 255 = 127.2 gives 127, and negative input stops
    // at 0.
    EXPECT_EQ(ColorRGBA32(ColorRGBAf(1.0f, 0.5f, 0.499f, -3.0f)), ColorRGBA32(255, 128, 127, 0));
    // NaN becomes 0 rather than an undefined float to integer conversion.
    EXPECT_EQ(ColorRGBA32(ColorRGBAf(7.0f, std::nanf(""), 0.0f, 1.0f)), ColorRGBA32(255, 0, 0, 255));
    // Red sits in the lowest byte and alpha in the highest.
    EXPECT_EQ(ColorRGBA32(255, 1, 2, 3).GetUInt32(), 0x030201FFu);
}

TEST(Color, ByteToFloatConversionDividesBy255)
{
    const ColorRGBAf c(ColorRGBA32(255, 128, 0, 255));
    EXPECT_EQ(c.r, 1.0f);
    // 128 / 255 is slightly above one half, so 0.5 does not survive a trip through bytes.
    EXPECT_FLOAT_EQ(c.g, 0.5019608f);
    EXPECT_EQ(c.b, 0.0f);
    EXPECT_EQ(c.a, 1.0f);
}

TEST(Color, ColorFromTemperature)
{
    const ColorRGBAf warm = ColorFromTemperature(6500.0f);
    EXPECT_EQ(warm.r, 1.0f);
    EXPECT_LT(warm.b, 1.0f);
    EXPECT_GT(warm.b, 0.9f);
    const ColorRGBAf cold = ColorFromTemperature(10000.0f);
    EXPECT_EQ(cold.b, 1.0f);
    EXPECT_LT(cold.r, 1.0f);
    // Temperatures outside 1000..40000 give the colour of the nearer limit.
    EXPECT_EQ(ColorFromTemperature(500.0f), ColorFromTemperature(1000.0f));
    EXPECT_EQ(ColorFromTemperature(90000.0f), ColorFromTemperature(40000.0f));
    // At 1000 K (k = 1): red 1, the lower green and blue formulas.
    const ColorRGBAf candle = ColorFromTemperature(1000.0f);
    EXPECT_EQ(candle.r, 1.0f);
    // With k = 1 each polynomial is the plain sum of its coefficients: green is about 126.0 /
    // 3028.1 = 0.042.
    EXPECT_NEAR(candle.g, (414.271f - 399.809f + 111.543f) / (164.143f + 2779.24f + 84.7356f), 1e-6f);
    EXPECT_NEAR(candle.b, (348.963f - 523.53f + 183.62f) / (2848.82f - 214.52f + 78.8614f), 1e-6f);
    EXPECT_EQ(candle.a, 1.0f);
    // Exactly 6570 K: red (clamped to 1) and green from the upper formulas, blue from the lower one.
    const float k = 6.57f;
    const ColorRGBAf edge = ColorFromTemperature(6570.0f);
    EXPECT_EQ(edge.r, 1.0f);
    EXPECT_NEAR(edge.g, (734.616f * k + 1370.38f + 0.689955f * k * k) / (1699.87f * k - 4625.69f), 1e-6f);
    EXPECT_NEAR(edge.b, (348.963f - 523.53f * k + 183.62f * k * k) / (2848.82f - 214.52f * k + 78.8614f * k * k), 1e-6f);
    EXPECT_LT(edge.b, 1.0f);
}
