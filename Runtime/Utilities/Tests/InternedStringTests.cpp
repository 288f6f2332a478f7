// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "Runtime/Utilities/CommonStrings.h"
#include "Runtime/Utilities/InternedString.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// The lookup table is built by the runtime initialisation list, as at engine start.
class InternedStringTest : public testing::Test
{
protected:
    void SetUp() override { ExecuteInitializations(); }
};
} // namespace

TEST_F(InternedStringTest, CommonNameFromTwoBuffersIsTheSameBlockPointer)
{
    char first[] = "m_Name";
    std::string second = "m_Name";
    InternedString a(first, kMemTest);
    InternedString b(second.c_str(), kMemTest);
    EXPECT_EQ(a.c_str(), b.c_str());
    EXPECT_EQ(a.c_str(), TypeTreeCommonStrings + 430);
    EXPECT_TRUE(IsCommonString(a.c_str()));
}

TEST_F(InternedStringTest, CommonStringOffsetsMatchTheSerializedLayout)
{
    struct OffsetCase
    {
        size_t offset;
        const char* text;
    };
    const OffsetCase cases[] = {{0, "AABB"},
                                {222, "int"},
                                {551, "PPtr<Component>"},
                                {846, "string"},
                                {987, "vector"},
                                {1057, "Type*"},
                                {1099, "m_CorrespondingSourceObject"}};
    for (const OffsetCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(TypeTreeCommonStrings + c.offset, c.text);
        const std::string copy(c.text);
        EXPECT_EQ(FindCommonString(copy.c_str()), TypeTreeCommonStrings + c.offset);
    }
    EXPECT_EQ(TypeTreeCommonStrings[kCommonStringsSize - 1], 0);
}

TEST_F(InternedStringTest, LookupReturnsBlockPointersUnchangedAndMissesAsNull)
{
    const char* inside = TypeTreeCommonStrings + 222;
    EXPECT_EQ(FindCommonString(inside), inside);
    EXPECT_EQ(FindCommonString(nullptr), nullptr);
    EXPECT_EQ(FindCommonString("Int"), nullptr);
    EXPECT_EQ(FindCommonString("in"), nullptr);
}

TEST_F(InternedStringTest, HeapTextIsSharedUntilTheLastHandleGoes)
{
    InternedString* first = new InternedString("Main Camera", kMemTest);
    EXPECT_FALSE(IsCommonString(first->c_str()));
    InternedString second(*first);
    EXPECT_EQ(second.c_str(), first->c_str());
    delete first;
    // Still readable through the remaining handle; the sanitizer would flag a freed block.
    EXPECT_STREQ(second.c_str(), "Main Camera");
    InternedString third;
    third = second;
    second.Reset();
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(third, "Main Camera");
}

TEST_F(InternedStringTest, AssigningItsOwnTextKeepsItValid)
{
    InternedString name("Player Root", kMemTest);
    name.Assign(name.c_str(), kMemTest);
    EXPECT_EQ(name, "Player Root");
    const InternedString& itself = name;
    name = itself;
    EXPECT_EQ(name, "Player Root");
    name.Assign(nullptr, kMemTest);
    EXPECT_TRUE(name.empty());
}

TEST_F(InternedStringTest, HandlesOfOneTextReleaseSafelyOnManyThreads)
{
    InternedString shared("shared between threads", kMemTest);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back(
            [&shared]
            {
                for (int i = 0; i < 1000; ++i)
                {
                    InternedString copy(shared);
                    EXPECT_EQ(copy.c_str(), shared.c_str());
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(shared, "shared between threads");
}
