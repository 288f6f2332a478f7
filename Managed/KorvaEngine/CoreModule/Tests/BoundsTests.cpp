// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Bounds.h"

#include <gtest/gtest.h>

namespace
{
using KorvaEngine::Bounds;
using KorvaEngine::Vector3;

// Pins down the arithmetic of Bounds, which is built from a center and a full size but stores half
// the size as extents. The cases cover a negative size, growth by a point and the two kinds of
// equality. They are plain tests without a fixture, as they touch no managed objects.
TEST(Bounds, NegativeSizeGivesNegativeExtents)
{
    const Bounds b(Vector3(0, 0, 0), Vector3(2, 4, -6));
    EXPECT_TRUE(b.m_Extents.Equals(Vector3(1, 2, -3)));
    EXPECT_TRUE(b.get_min().Equals(Vector3(-1, -2, 3)));
    EXPECT_TRUE(b.get_max().Equals(Vector3(1, 2, -3)));
    EXPECT_TRUE(b.get_size().Equals(Vector3(2, 4, -6)));
}

TEST(Bounds, EncapsulateGrowsOnlyForPointsOutside)
{
    Bounds b(Vector3(0, 0, 0), Vector3(1, 1, 1));
    b.Encapsulate(Vector3(0.25f, 0, 0));
    EXPECT_TRUE(b.Equals(Bounds(Vector3(0, 0, 0), Vector3(1, 1, 1))));
    // Only the x range stretches, from -0.5..0.5 to -0.5..5, so the center moves to 2.25.
    b.Encapsulate(Vector3(5, 0, 0));
    EXPECT_TRUE(b.get_min().Equals(Vector3(-0.5f, -0.5f, -0.5f)));
    EXPECT_TRUE(b.get_max().Equals(Vector3(5, 0.5f, 0.5f)));
}

TEST(Bounds, OperatorToleratesSmallDifferencesButEqualsIsExact)
{
    const Bounds a(Vector3(1, 2, 3), Vector3(1, 1, 1));
    const Bounds b(Vector3(1, 2, 3.000001f), Vector3(1, 1, 1));
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a.Equals(b));
    EXPECT_TRUE(Bounds::op_Inequality(a, Bounds(Vector3(1, 2, 3), Vector3(2, 1, 1))));
}
} // namespace
