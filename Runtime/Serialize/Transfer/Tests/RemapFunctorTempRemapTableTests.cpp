// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/RemapFunctorTempRemapTable.h"

#include <gtest/gtest.h>

// Fills a RemapFunctorTempRemapTable with pairs of original and copy IDs and checks the answers it
// gives as a GenerateIDFunctor. Pairs may be added in random order, but Sort follows the last Add
// and precedes the first lookup. An ID outside the table is answered with itself.
TEST(RemapFunctorTempRemapTable, AnswersTheCopyForIDsOfTheSetAndTheSameIDOtherwise)
{
    RemapFunctorTempRemapTable table(kMemTempAlloc);
    // Added out of order, as duplication meets its objects.
    table.Add(-40, -140);
    table.Add(12, -112);
    table.Add(-60, -160);
    table.Add(3, -103);
    table.Sort();
    ASSERT_EQ(table.GetCount(), 4u);

    struct Case
    {
        InstanceID id;
        InstanceID expected;
    };
    // The misses lie between entries (0, -50), just above the largest (13) and just below the
    // smallest (-61).
    const Case cases[] = {{-60, -160}, {-40, -140}, {3, -103}, {12, -112}, {0, 0}, {-50, -50}, {13, 13}, {-61, -61}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(table.GenerateInstanceID(c.id, kNoMetaFlags), c.expected);
        // Meta flags are not consulted.
        EXPECT_EQ(table.GenerateInstanceID(c.id, kStrongReferenceMetaFlag | kHiddenMetaFlag), c.expected);
    }
}

TEST(RemapFunctorTempRemapTable, EmptyTableLeavesEveryIDAlone)
{
    RemapFunctorTempRemapTable table(kMemTempAlloc);
    EXPECT_EQ(table.GenerateInstanceID(-12, kNoMetaFlags), -12);
    EXPECT_EQ(table.GenerateInstanceID(0, kNoMetaFlags), 0);
}
