// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The JSON forms of the engine's value types that differ from their binary forms: the 8-bit colour as four
// channels, the version-1 upgrades of bit fields and gradients on reading, and the integer vectors, bounds,
// rectangles and property names; the members, order and versions of rectangles, matrices, keys and gradients.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Serialize/Json/JsonReadTransfer.h"
#include "Runtime/Serialize/Json/JsonWriteTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/SerializeIntTypes.h"

namespace
{
// Checks value types by writing them to JSON text, reading JSON text back, and comparing the
// outcome with literals. Written puts one value under the key "v" and renders it without
// indentation, so the texts compared whole pin member order, version strings and number format.
// Read goes the other way: it lets the reader fill a value the caller supplies. Many tests chain
// the two, feeding the text from Written into Read.
template <class T> std::string Written(T value)
{
    JsonWriteTransfer writer(kNoTransferFlags);
    writer.Transfer(value, "v");
    core::string output;
    writer.OutputToString(output, 0);
    return std::string(output.c_str(), output.size());
}

// The value passed in is also the fallback: the reader overwrites what the JSON names, and the
// rest comes back as it was. Callers pass recognisable values to see what was left alone, or a
// default one to show that the data came from the text.
template <class T> T Read(const std::string& json, T value)
{
    JsonReadTransfer reader(json.c_str(), kNoTransferFlags, kMemDefault);
    reader.Transfer(value, "v");
    return value;
}

TEST(JsonValueTypeForms, EightBitColourIsFourChannelNumbers)
{
    EXPECT_EQ(Written(ColorRGBA32(1, 2, 3, 250)), R"({"v":{"r":1,"g":2,"b":3,"a":250}})");
    const ColorRGBA32 read = Read(R"({"v":{"r":300,"b":7}})", ColorRGBA32(9, 9, 9, 9));
    EXPECT_EQ(read.r, 255); // clamped to the channel's range
    EXPECT_EQ(read.g, 9);   // missing: kept
    EXPECT_EQ(read.b, 7);
    Color32Storage managed;
    // The lowest byte is red: 0x01, 0x02 and 0x03 are r, g and b, and the top byte 0xFA is alpha
    // 250. The packed form therefore gives the same text as ColorRGBA32(1, 2, 3, 250).
    managed.rgba = 0xFA030201u;
    EXPECT_EQ(Written(managed), R"({"v":{"r":1,"g":2,"b":3,"a":250}})");
    EXPECT_EQ(Read(Written(managed), Color32Storage{}), managed);
}

TEST(JsonValueTypeForms, BitFieldsStoredAtVersionOneAreUpgradedOnReading)
{
    BitField bits;
    bits.m_Bits = 32;
    EXPECT_EQ(Written(bits), R"({"v":{"serializedVersion":"2","m_Bits":32}})");
    // Without serializedVersion the data counts as version 1, and the upgrade sets the upper
    // sixteen bits: 32 is 0x00000020 and becomes 0xFFFF0020. With version "2" the same number is
    // kept as it is.
    EXPECT_EQ(Read(R"({"v":{"m_Bits":32}})", BitField{}).m_Bits, 0xFFFF0020u);
    EXPECT_EQ(Read(R"({"v":{"serializedVersion":"2","m_Bits":32}})", BitField{}).m_Bits, 32u);
    // The storage type calls its field bits, but in JSON it goes by m_Bits and follows the same
    // upgrade as BitField.
    EXPECT_EQ(Read(R"({"v":{"m_Bits":32}})", LayerMaskStorage{}).bits, 0xFFFF0020u);
    EXPECT_EQ(Read(R"({"v":{"serializedVersion":"2","m_Bits":32}})", LayerMaskStorage{}).bits, 32u);
}

TEST(JsonValueTypeForms, GradientKeysBeforeVersionTwoAreEightBitColours)
{
    // No version is given, so the channels are read as bytes and scaled: 255 becomes 1.0f.
    const Gradient old = Read(R"({"v":{"key0":{"r":255,"g":0,"b":0,"a":255}}})", Gradient{});
    EXPECT_EQ(old.m_Keys[0], ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    // The same numbers at version 2 are taken as float channels, so 255 stays 255.0f instead of
    // being scaled down to 1.
    const Gradient current = Read(R"({"v":{"serializedVersion":"2","key0":{"r":255,"g":0,"b":0,"a":255}}})", Gradient{});
    EXPECT_EQ(current.m_Keys[0].r, 255.0f);
    // Fewer than two colour keys are repaired.
    const Gradient repaired = Read(R"({"v":{"serializedVersion":"2","m_NumColorKeys":0}})", Gradient{});
    EXPECT_EQ(repaired.m_NumColorKeys, 2);
    EXPECT_EQ(repaired.m_ColorTimes[1], 65535);
}

TEST(JsonValueTypeForms, IntegerVectorsBoundsRectanglesAndPropertyNames)
{
    // The read-back value is kept as text, written a second time, so different types fit in one
    // table and need no equality operator.
    struct Case
    {
        std::string written;
        std::string expected;
        std::string readBack;
    };
    const Int2Storage int2{3, -4};
    const Int3Storage int3{1, 2, 3};
    const BoundsIntStorage bounds{{1, 2, 3}, {4, 5, 6}};
    const RectIntStorage rect{1, 2, 30, 40};
    const PropertyNameStorage name{77};
    const Case cases[] = {
        {Written(int2), R"({"v":{"x":3,"y":-4}})", Written(Read(Written(int2), Int2Storage{}))},
        {Written(int3), R"({"v":{"x":1,"y":2,"z":3}})", Written(Read(Written(int3), Int3Storage{}))},
        {Written(bounds), R"({"v":{"m_Position":{"x":1,"y":2,"z":3},"m_Size":{"x":4,"y":5,"z":6}}})",
         Written(Read(Written(bounds), BoundsIntStorage{}))},
        {Written(rect), R"({"v":{"x":1,"y":2,"width":30,"height":40}})", Written(Read(Written(rect), RectIntStorage{}))},
        {Written(name), R"({"v":{"id":77}})", Written(Read(Written(name), PropertyNameStorage{}))},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.written, c.expected);
        EXPECT_EQ(c.readBack, c.expected);
    }
    // Missing members keep their values.
    EXPECT_EQ(Read(R"({"v":{"y":9}})", Int3Storage{1, 2, 3}), (Int3Storage{1, 9, 3}));
}

TEST(JsonValueTypeForms, RectanglesMatricesKeysAndGradientsWriteEveryMemberInOrder)
{
    EXPECT_EQ(Written(Rectf(1, 0, 0, 0)), R"({"v":{"serializedVersion":"2","x":1.0,"y":0.0,"width":0.0,"height":0.0}})");

    // eRC is row R, column C: the identity's diagonal, and a translation in the last column.
    Matrix4x4f matrix;
    matrix.SetIdentity();
    // m_Data is stored column by column, so eRC sits at index R + 4 * C: 12, 13 and 14 are e03,
    // e13 and e23. The JSON lists the members row by row.
    matrix.m_Data[12] = 7.0f;
    matrix.m_Data[13] = 8.0f;
    matrix.m_Data[14] = 9.0f;
    EXPECT_EQ(Written(matrix), R"({"v":{"e00":1.0,"e01":0.0,"e02":0.0,"e03":7.0,"e10":0.0,"e11":1.0,"e12":0.0,"e13":8.0,)"
                               R"("e20":0.0,"e21":0.0,"e22":1.0,"e23":9.0,"e30":0.0,"e31":0.0,"e32":0.0,"e33":1.0}})");

    // 0.3333333432674408 is the float nearest to one third, shown with the digits of its widened
    // double.
    EXPECT_EQ(Written(Keyframe(0.5f, 2.0f)), R"({"v":{"serializedVersion":"3","time":0.5,"value":2.0,"inSlope":0.0,)"
                                             R"("outSlope":0.0,"weightedMode":0,"inWeight":0.3333333432674408,)"
                                             R"("outWeight":0.3333333432674408}})");

    // Every key and time is written whatever the key counts say.
    Gradient gradient;
    const std::string json = Written(gradient);
    // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
    // check.
    EXPECT_EQ(json.rfind(R"({"v":{"serializedVersion":"2","key0":{"r":)", 0), 0u) << json;
    // Each search starts where the previous member was found, so a member that is present but out
    // of order fails too.
    size_t at = 0;
    for (const char* prefix : {"key", "ctime", "atime"})
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
        {
            // The quotes and colon make the whole name match, so a search for "key1" cannot stop
            // at a longer name that starts the same way.
            const std::string member = "\"" + std::string(prefix) + std::to_string(i) + "\":";
            const size_t found = json.find(member, at);
            // A failed search has to end the test here, because npos would otherwise become the
            // start of the next search.
            ASSERT_NE(found, std::string::npos) << member << " after " << at << " in " << json;
            at = found;
        }
    // The closing braces in the pattern show that the mode and the two counts are the last
    // members, after the final alpha time.
    EXPECT_NE(json.find(R"("m_Mode":0,"m_NumColorKeys":2,"m_NumAlphaKeys":2}})", at), std::string::npos) << json;
}
} // namespace
