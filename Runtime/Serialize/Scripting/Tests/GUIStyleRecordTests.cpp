// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The JSON forms of the style records: a rectangle offset and a whole style written and read back field for field,
// the style's texture and font references as raw instance IDs.
#include "Runtime/Serialize/Scripting/GUIStyleRecord.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Serialize/Json/JsonReadTransfer.h"
#include "Runtime/Serialize/Json/JsonWriteTransfer.h"

namespace
{
// The argument is taken by value, so T is deduced without const and Transfer gets a modifiable
// copy even from a const caller. The value goes under the root key "v", and StyleFromJson must ask
// for the same key.
template <class T> std::string StyleJson(T value)
{
    JsonWriteTransfer writer(kNoTransferFlags);
    writer.Transfer(value, "v");
    core::string output;
    writer.OutputToString(output, 0);
    return std::string(output.c_str(), output.size());
}

// The value passed in is both the starting state and the result: members that the JSON lacks come
// back as the caller set them. The tests use this to tell a member that was read from one that was
// skipped.
template <class T> T StyleFromJson(const std::string& json, T value)
{
    JsonReadTransfer reader(json.c_str(), kNoTransferFlags, kMemDefault);
    reader.Transfer(value, "v");
    return value;
}

// Every serialized field of a different, non-default value; references positive and negative.
GUIStyle FilledStyle()
{
    GUIStyle style;
    style.name = "button label";
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
    {
        // Even states get 1000 + i and odd ones -2000 - i, so no two states share an ID: state 0
        // has 1000 and state 7 has -2007, the two values the JSON test searches for.
        style.states[i].background.instanceID = i % 2 == 0 ? 1000 + i : -2000 - i;
        // 0.1f has no exact binary form, so it survives the exact comparison only if the JSON text
        // carries enough digits.
        style.states[i].textColor =
            ColorRGBAf(0.125f * static_cast<float>(i), 0.1f, 1.0f - 0.0625f * static_cast<float>(i), 0.5f);
    }
    // For i = 1 this gives 2, -3, 10 and -100, four different sides, so two sides swapped in the
    // transfer would show.
    for (int i = 0; i < GUIStyle::kOffsetCount; ++i)
        style.offsets[i] = RectOffset{i + 1, -(i + 2), 10 * i, -100 * i};
    style.font.instanceID = -1234;
    style.fontSize = 18;
    style.fontStyle = 3;
    style.alignment = 4;
    style.wordWrap = true;
    style.richText = true;
    style.textClipping = 1;
    style.imagePosition = 2;
    style.contentOffset = Vector2f(1.5f, -2.25f);
    style.fixedWidth = 120.0f;
    style.fixedHeight = 0.1f;
    style.stretchWidth = true;
    style.stretchHeight = true;
    return style;
}

// EXPECT rather than ASSERT lets one run report every differing field. Floats are compared exactly
// because the text form must lose nothing.
void ExpectSameSerializedStyle(const GUIStyle& actual, const GUIStyle& expected)
{
    EXPECT_STREQ(actual.name.c_str(), expected.name.c_str());
    for (int i = 0; i < GUIStyle::kStateCount; ++i)
        EXPECT_EQ(actual.states[i], expected.states[i]) << GUIStyle::kStateNames[i];
    for (int i = 0; i < GUIStyle::kOffsetCount; ++i)
        EXPECT_EQ(actual.offsets[i], expected.offsets[i]) << GUIStyle::kOffsetNames[i];
    EXPECT_EQ(actual.font, expected.font);
    EXPECT_EQ(actual.fontSize, expected.fontSize);
    EXPECT_EQ(actual.fontStyle, expected.fontStyle);
    EXPECT_EQ(actual.alignment, expected.alignment);
    EXPECT_EQ(actual.wordWrap, expected.wordWrap);
    EXPECT_EQ(actual.richText, expected.richText);
    EXPECT_EQ(actual.textClipping, expected.textClipping);
    EXPECT_EQ(actual.imagePosition, expected.imagePosition);
    EXPECT_EQ(actual.contentOffset, expected.contentOffset);
    EXPECT_EQ(actual.fixedWidth, expected.fixedWidth);
    EXPECT_EQ(actual.fixedHeight, expected.fixedHeight);
    EXPECT_EQ(actual.stretchWidth, expected.stretchWidth);
    EXPECT_EQ(actual.stretchHeight, expected.stretchHeight);
}
} // namespace

TEST(GUIStyleRecord, RectOffsetsRoundTripThroughJson)
{
    const RectOffset offset{-3, 4, 50, -600};
    const std::string json = StyleJson(offset);
    EXPECT_EQ(json, R"({"v":{"m_Left":-3,"m_Right":4,"m_Top":50,"m_Bottom":-600}})");
    // None of the expected sides is 9, so a side that was not read would show.
    EXPECT_EQ(StyleFromJson(json, RectOffset{9, 9, 9, 9}), offset);
    // Missing sides keep their values.
    EXPECT_EQ(StyleFromJson(R"({"v":{"m_Top":5}})", RectOffset{1, 2, 3, 4}), (RectOffset{1, 2, 5, 4}));
}

TEST(GUIStyleRecord, StylesRoundTripThroughJsonWithTheirReferencesAsInstanceIDs)
{
    const GUIStyle style = FilledStyle();
    const std::string json = StyleJson(style);
    EXPECT_NE(json.find(R"("m_Normal":{"m_Background":{"instanceID":1000},)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("m_OnFocused":{"m_Background":{"instanceID":-2007},)"), std::string::npos) << json;
    EXPECT_NE(json.find(R"("m_Font":{"instanceID":-1234})"), std::string::npos) << json;

    GUIStyle start;
    // Both references must be overwritten: the font becomes -1234 and state 3 becomes -2003.
    start.font.instanceID = 55;
    start.states[3].background.instanceID = 66;
    const GUIStyle read = StyleFromJson(json, start);
    ExpectSameSerializedStyle(read, style);
    // Writing the result again must give the same text, which also covers members the field
    // comparison does not look at.
    EXPECT_EQ(StyleJson(read), json);

    // A reference object without its member is no object; a missing reference keeps the one there was.
    const GUIStyle partial = StyleFromJson(R"({"v":{"m_Font":{},"m_FontSize":9}})", style);
    // The starting style held -1234 here, so the empty object did clear the font, while state 0
    // keeps 1000 because its key is absent.
    EXPECT_EQ(partial.font.instanceID, kInstanceIDNone);
    EXPECT_EQ(partial.fontSize, 9);
    EXPECT_EQ(partial.states[0].background.instanceID, 1000);
}
