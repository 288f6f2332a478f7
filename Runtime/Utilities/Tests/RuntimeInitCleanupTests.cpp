// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Each record's user data names it; the functions append "+name" or "-name" to the journal.
std::string s_Journal;

// The user data must be a NUL-terminated string. The sign goes in before the name, so a record
// named "-1" leaves "+-1".
void Init(void* userData)
{
    s_Journal += "+";
    s_Journal += static_cast<const char*>(userData);
}

void Cleanup(void* userData)
{
    s_Journal += "-";
    s_Journal += static_cast<const char*>(userData);
}

// Gives each test its own list and four records, and empties the journal first because that one is
// global and would carry text over from the test before.
class RuntimeInitCleanupTest : public testing::Test
{
protected:
    void SetUp() override { s_Journal.clear(); }
    // Records leave the list before they go out of scope, as the exit handlers do for static ones.
    void TearDown() override
    {
        // Goes through all four records, including those a test never registered or has already
        // removed, so unregistering must accept a record that is in no list.
        for (RuntimeInitCleanupNode& node : m_Nodes)
            UnregisterRuntimeInitCleanup(&node);
    }

    RuntimeInitCleanupList m_List;
    // Value-initialised, so the records a test leaves unused reach TearDown in a known state.
    // Declared after the list, they are also destroyed before it.
    RuntimeInitCleanupNode m_Nodes[4] = {};
};
} // namespace

TEST_F(RuntimeInitCleanupTest, InitialisesByAscendingOrderAndCleansUpInReverse)
{
    // The registration order 1, -1, 0 is neither ascending nor descending, so a list that ran
    // records as registered would fail both checks.
    m_List.Register(&m_Nodes[0], Init, Cleanup, 1, const_cast<char*>("1"));
    m_List.Register(&m_Nodes[1], Init, Cleanup, -1, const_cast<char*>("-1"));
    m_List.Register(&m_Nodes[2], Init, Cleanup, 0, const_cast<char*>("0"));
    m_List.ExecuteInitializations();
    EXPECT_EQ(s_Journal, "+-1+0+1");
    s_Journal.clear();
    m_List.ExecuteCleanup();
    // Reads as "-" with "1", "-" with "0", then "-" with "-1".
    EXPECT_EQ(s_Journal, "-1-0--1");
}

TEST_F(RuntimeInitCleanupTest, CleanupOnlyRecordsAtTheLowestOrderRunLast)
{
    // Far below the other orders, so this record comes first at initialisation and, because
    // clean-up runs in reverse, last at the end.
    m_List.Register(&m_Nodes[0], nullptr, Cleanup, -1000000, const_cast<char*>("tls"));
    m_List.Register(&m_Nodes[1], Init, Cleanup, -1, const_cast<char*>("a"));
    m_List.Register(&m_Nodes[2], Init, nullptr, 0, const_cast<char*>("b"));
    m_List.ExecuteInitializations();
    EXPECT_EQ(s_Journal, "+a+b");
    EXPECT_TRUE(m_Nodes[0].done); // counts as initialised without an init function
    s_Journal.clear();
    m_List.ExecuteCleanup();
    // "b" is absent because its clean-up function is null.
    EXPECT_EQ(s_Journal, "-a-tls");
    EXPECT_FALSE(m_Nodes[2].done); // skipped at clean-up, flag cleared anyway
}

TEST_F(RuntimeInitCleanupTest, SecondRunInitialisesOnlyNewRecords)
{
    m_List.Register(&m_Nodes[0], Init, Cleanup, 0, const_cast<char*>("old"));
    m_List.ExecuteInitializations();
    // Order -5 would sort before the old record, yet "new" is journalled second: the old one is
    // already done and the second run passes over it.
    m_List.Register(&m_Nodes[1], Init, Cleanup, -5, const_cast<char*>("new"));
    m_List.ExecuteInitializations();
    EXPECT_EQ(s_Journal, "+old+new");
}

TEST_F(RuntimeInitCleanupTest, CleanupWithoutInitialisationCallsNothing)
{
    m_List.Register(&m_Nodes[0], Init, Cleanup, 0, const_cast<char*>("x"));
    // The record has a clean-up function but was never initialised, and only initialised records
    // are cleaned up.
    m_List.ExecuteCleanup();
    EXPECT_EQ(s_Journal, "");
}

TEST_F(RuntimeInitCleanupTest, UnregisteredRecordsNoLongerRun)
{
    m_List.Register(&m_Nodes[0], Init, Cleanup, 0, const_cast<char*>("kept"));
    m_List.Register(&m_Nodes[1], Init, Cleanup, 0, const_cast<char*>("gone"));
    UnregisterRuntimeInitCleanup(&m_Nodes[1]);
    // Repeated on purpose: removing a record that has already left the list must not disturb the
    // ones still in it.
    UnregisterRuntimeInitCleanup(&m_Nodes[1]);
    m_List.ExecuteInitializations();
    EXPECT_EQ(s_Journal, "+kept");
}
