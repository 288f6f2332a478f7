// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"

#include <gtest/gtest.h>

#include <cstring>

// Checks the lookup from a type and a current field name to the older names of that field, first
// on a local registry and then through the process-wide functions. Rows go in by type, old name
// and current name, and come back as a span that is empty when nothing matches.
TEST(FieldNameConversionRegistry, OldNamesAreKeptPerTypeAndCurrentNameInOrderWithoutDuplicates)
{
    FieldNameConversionRegistry registry;
    registry.Register("PhysicsManager", "m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations");
    registry.Register("PhysicsManager", "m_SolverVelocityIterationCount", "m_DefaultSolverVelocityIterations");
    registry.Register("PhysicsManager", "m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations");
    registry.Register("Light", "m_Color", "m_ColorFilter");

    const std::span<const FieldNameConversion> oldNames =
        registry.FindOldNames("PhysicsManager", "m_DefaultSolverVelocityIterations");
    // Three rows were registered for this field, one of them twice. The order is that of the text,
    // not of registration: after the common start, 'C' sorts before 's'.
    ASSERT_EQ(oldNames.size(), 2u);
    EXPECT_STREQ(oldNames[0].oldName, "m_SolverVelocityIterationCount");
    EXPECT_STREQ(oldNames[1].oldName, "m_SolverVelocityIterations");

    ASSERT_EQ(registry.FindOldNames("Light", "m_ColorFilter").size(), 1u);
    EXPECT_TRUE(registry.FindOldNames("Camera", "m_ColorFilter").empty());
    // An old name is not a key; the lookup runs from current to old.
    EXPECT_TRUE(registry.FindOldNames("Light", "m_Color").empty());
    EXPECT_TRUE(registry.FindOldNames(nullptr, "m_ColorFilter").empty());
}

TEST(FieldNameConversionRegistry, ProcessWideRegistryAnswersRegisteredRows)
{
    // The registry is shared by the process, so a type name of the test's own keeps other rows out
    // of the count.
    RegisterFieldNameConversion("FieldNameTestType", "m_Before", "m_After");
    const std::span<const FieldNameConversion> rows = FindFieldNameConversions("FieldNameTestType", "m_After");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0].oldName, "m_Before");
    EXPECT_TRUE(FindFieldNameConversions("FieldNameTestType", "m_Before").empty());
}
