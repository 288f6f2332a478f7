// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/TextAsset.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/ScriptComponents/Tests/ScriptingManagerTestWorld.h"

namespace ScriptingManagerTests
{
namespace
{
// Checks that a TextAsset owns its text and that the text survives each way of transferring it:
// plain binary, a type tree and reference remapping. Each test makes its assets here, outside any
// fixture, and must delete them itself. The transfer tests write an asset to bytes, compare the
// layout and read the bytes into a second asset.
TextAsset* NewTextAsset()
{
    return static_cast<TextAsset*>(
        Object::CreateByType(TypeOf<TextAsset>(), TypeOf<TextAsset>(), 0, kMemTextAsset, kCreateObjectDefault));
}
} // namespace

TEST(TextAsset, StartsEmptyAndKeepsACopyOfTheText)
{
    TextAsset* asset = NewTextAsset();
    EXPECT_EQ(asset->GetText(), "");
    core::string text("line one\nline two");
    asset->SetText(text);
    // Changing the source afterwards shows that the asset holds a copy and does not refer to the
    // caller's string.
    text = "changed";
    EXPECT_EQ(asset->GetText(), "line one\nline two");
    EXPECT_TRUE(asset->Is<NamedObject>());
    DeleteObjectInstance(asset);
}

TEST(TextAsset, BinaryFormPadsTheTextToFourBytes)
{
    struct Case
    {
        const char* text;
        std::vector<uint8_t> tail; // after the name
    };
    // A four-byte little-endian length comes first, then the text, then zeros up to a multiple of
    // four: "hello" takes 4 + 5 + 3 = 12 bytes, while "four" needs no padding and an empty text is
    // just its length.
    const Case cases[] = {
        {"", {0, 0, 0, 0}},
        {"hello", {5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0}},
        {"four", {4, 0, 0, 0, 'f', 'o', 'u', 'r'}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        TextAsset* asset = NewTextAsset();
        asset->SetName("Notes");
        asset->SetText(core::string(c.text));
        const std::vector<uint8_t> bytes = WriteObjectBytes(*asset, kNoTransferFlags);
        ExpectedBytes expected;
        expected.String("Notes");
        std::vector<uint8_t> all = expected.Get();
        all.insert(all.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(bytes, all);

        TextAsset* copy = NewTextAsset();
        // The plain reader consumes the padding as well, so it ends exactly at the end of the
        // data.
        EXPECT_EQ(ReadObjectBytes(*copy, bytes, kNoTransferFlags), bytes.size());
        EXPECT_STREQ(copy->GetName(), "Notes");
        EXPECT_EQ(copy->GetText(), c.text);
        DeleteObjectInstance(copy);
        DeleteObjectInstance(asset);
    }
}

TEST(TextAsset, TypeTreeDescribesTheTextAndReadsItBack)
{
    TextAsset* asset = NewTextAsset();
    // Thirty bytes leave two bytes of padding behind the text, which is the difference in the
    // guided read below.
    asset->SetText(core::string("a longer text of thirty bytes."));
    // A line gives depth, name, type, byte size (-1 where the length varies) and meta flags in
    // hexadecimal.
    const std::vector<std::string> lines = DescribeTypeTree(*asset, kNoTransferFlags);
    // The name's four nodes, then the text: meta flags 0x4000001 (the array also aligns after itself).
    const std::vector<std::string> expected = {
        "0 Base TextAsset -1 8000 v1", "1 m_Name string -1 8001 v1", "2 Array Array -1 4001 v1",
        "3 size int 4 1 v1",           "3 data char 1 1 v1",         "1 m_Script string -1 4008001 v1",
        "2 Array Array -1 4004001 v1", "3 size int 4 4000001 v1",    "3 data char 1 4000001 v1",
    };
    EXPECT_EQ(lines, expected);

    const std::vector<uint8_t> bytes = WriteObjectBytes(*asset, kNoTransferFlags);
    TextAsset* copy = NewTextAsset();
    // The guided reader stops after the last byte of text; the padding behind it is never asked for.
    EXPECT_EQ(ReadObjectBytesWithTypeTree(*asset, *copy, bytes, kNoTransferFlags), bytes.size() - 2);
    EXPECT_EQ(copy->GetText(), "a longer text of thirty bytes.");
    DeleteObjectInstance(copy);
    DeleteObjectInstance(asset);
}

TEST(TextAsset, RemappingSeesNoReferences)
{
    TextAsset* asset = NewTextAsset();
    asset->SetText(core::string("text"));
    RecordingRemapFunctor functor;
    RemapObject(*asset, functor, kNoTransferFlags, true);
    // Transfer returns before the text when remapping, so the functor is offered nothing and the
    // text stays as it was.
    EXPECT_TRUE(functor.seen.empty());
    EXPECT_EQ(asset->GetText(), "text");
    DeleteObjectInstance(asset);
}
} // namespace ScriptingManagerTests
