// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Modules/DefaultPlayerLoopStepTypes.h"

namespace
{
// A stand-in for the scripting layer's class table: each known name owns one byte whose address is its class.
struct FakeClassTable
{
    // A name's position here is also the position of its byte in `classes`, so there may be no
    // more than 256 names.
    std::vector<std::string> names;
    // The contents never matter; distinct elements have distinct addresses, which gives each name
    // a class pointer of its own.
    char classes[256] = {};

    ScriptingClassPtr Find(const char* name)
    {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return reinterpret_cast<ScriptingClassPtr>(&classes[i]);
        return nullptr;
    }
};
// The installed lookup is a plain function without a context argument, so it reaches the current
// test's table through this pointer.
FakeClassTable* s_Table = nullptr;

ScriptingClassPtr LookupInFakeTable(const char* name)
{
    return s_Table->Find(name);
}

class DefaultPlayerLoopStepTypesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Every step except one is present in the managed assembly.
        for (int i = 0; i < kDefaultPlayerLoopStepTypeCount; ++i)
            if (std::strcmp(GetDefaultPlayerLoopStepName(i), "PreUpdate/WindUpdate") != 0)
                m_Table.names.push_back(GetDefaultPlayerLoopStepName(i));
        // Set before the lookup is installed, since LookupInFakeTable dereferences it without a
        // check.
        s_Table = &m_Table;
        SetPlayerLoopStepClassLookup(LookupInFakeTable);
    }
    void TearDown() override
    {
        // Removes the lookup before clearing the table it uses, and leaves none installed for the
        // tests that run without this fixture.
        SetPlayerLoopStepClassLookup(nullptr);
        s_Table = nullptr;
    }

    FakeClassTable m_Table;
};
} // namespace

TEST_F(DefaultPlayerLoopStepTypesTest, FillPutsEachStepAtItsLoopIndex)
{
    struct Case
    {
        int index;
        const char* name;
    };
    // Indices 0, 5 and 38 are the first steps of their phases, so a step inserted or dropped
    // earlier in the list shows up as a shifted name.
    const Case cases[] = {
        {0, "Initialization/PlayerUpdateTime"},
        {5, "EarlyUpdate/PollPlayerConnection"},
        {38, "FixedUpdate/ClearLines"},
        {111, "PostLateUpdate/ProfilerEndFrame"},
    };
    ScriptingClassPtr* types = GetDefaultPlayerLoopStepTypes();
    FillDefaultPlayerLoopStepTypes(types);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(GetDefaultPlayerLoopStepName(c.index), c.name);
        // Needed before the comparison below: Find returns null for an unknown name, and two nulls
        // would compare equal.
        ASSERT_NE(types[c.index], nullptr);
        EXPECT_EQ(types[c.index], m_Table.Find(c.name));
    }
}

TEST_F(DefaultPlayerLoopStepTypesTest, MissingStepClassLeavesOnlyItsEntryNull)
{
    ScriptingClassPtr types[kDefaultPlayerLoopStepTypeCount];
    FillDefaultPlayerLoopStepTypes(types);
    int nullCount = 0;
    for (int i = 0; i < kDefaultPlayerLoopStepTypeCount; ++i)
        if (types[i] == nullptr)
        {
            ++nullCount;
            EXPECT_STREQ(GetDefaultPlayerLoopStepName(i), "PreUpdate/WindUpdate");
        }
    // Without the count, the loop would also pass if no entry were null at all.
    EXPECT_EQ(nullCount, 1);
}

// `first` is filled once and `second` twice, so the comparison covers both a repeated lookup and a
// fill over entries that already hold classes.
TEST_F(DefaultPlayerLoopStepTypesTest, FillingTwiceGivesTheSameArray)
{
    ScriptingClassPtr first[kDefaultPlayerLoopStepTypeCount];
    ScriptingClassPtr second[kDefaultPlayerLoopStepTypeCount];
    FillDefaultPlayerLoopStepTypes(first);
    FillDefaultPlayerLoopStepTypes(second);
    FillDefaultPlayerLoopStepTypes(second);
    EXPECT_EQ(std::memcmp(first, second, sizeof(first)), 0);
}

TEST_F(DefaultPlayerLoopStepTypesTest, StepsNamedInTwoPhasesAreDistinctTypes)
{
    ScriptingClassPtr types[kDefaultPlayerLoopStepTypeCount];
    FillDefaultPlayerLoopStepTypes(types);
    // Both steps end in "ClearLines"; only the phase prefix keeps their names, and so their
    // classes, apart.
    EXPECT_NE(types[14], types[38]); // EarlyUpdate/ClearLines, FixedUpdate/ClearLines
    EXPECT_STREQ(GetDefaultPlayerLoopStepName(14), "EarlyUpdate/ClearLines");
    // Compares each unordered pair once by starting j after i.
    for (int i = 0; i < kDefaultPlayerLoopStepTypeCount; ++i)
        for (int j = i + 1; j < kDefaultPlayerLoopStepTypeCount; ++j)
            EXPECT_STRNE(GetDefaultPlayerLoopStepName(i), GetDefaultPlayerLoopStepName(j));
}

// Uses no fixture, so no lookup is installed while it runs.
TEST(DefaultPlayerLoopStepTypes, WithoutScriptingLayerEveryEntryFillsNull)
{
    ScriptingClassPtr types[kDefaultPlayerLoopStepTypeCount];
    // Gives every entry a non-null bit pattern first, so a null found afterwards must have been
    // written by the fill.
    std::memset(types, 0xAB, sizeof(types));
    FillDefaultPlayerLoopStepTypes(types);
    for (ScriptingClassPtr type : types)
        EXPECT_EQ(type, nullptr);
}

TEST(DefaultPlayerLoopStepTypes, EveryStepNameBeginsWithItsPhase)
{
    // The first index of each phase, in PlayerLoopPhase order. Moving a step between phases or
    // adding one shifts every later value.
    const int expectedFirst[kPlayerLoopPhaseCount] = {0, 5, 38, 50, 59, 63, 73};
    for (int p = 0; p < kPlayerLoopPhaseCount; ++p)
    {
        const PlayerLoopPhaseRange& phase = GetDefaultPlayerLoopPhase(static_cast<PlayerLoopPhase>(p));
        SCOPED_TRACE(phase.name);
        EXPECT_EQ(phase.firstIndex, expectedFirst[p]);
        // The slash makes the whole phase name match, not just the beginning of a longer one.
        const std::string prefix = std::string(phase.name) + "/";
        // rfind with start position 0 can match only at the front, so a result of 0 means the name
        // starts with the prefix; otherwise it is npos.
        for (int i = phase.firstIndex; i < phase.firstIndex + phase.stepCount; ++i)
            EXPECT_EQ(std::string(GetDefaultPlayerLoopStepName(i)).rfind(prefix, 0), 0u) << GetDefaultPlayerLoopStepName(i);
    }
    // The indices just outside both ends, -1 and the count itself, must give null rather than read
    // past the name list.
    EXPECT_EQ(GetDefaultPlayerLoopStepName(-1), nullptr);
    EXPECT_EQ(GetDefaultPlayerLoopStepName(kDefaultPlayerLoopStepTypeCount), nullptr);
}
