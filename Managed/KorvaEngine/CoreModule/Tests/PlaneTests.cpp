// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Plane.h"

#include <gtest/gtest.h>

#include "Managed/KorvaEngine/CoreModule/Ray.h"

namespace
{
using KorvaEngine::Plane;
using KorvaEngine::Ray;
using KorvaEngine::Vector3;

TEST(Ray, ConstructorNormalisesTheDirection)
{
    // The direction has length 5 and is stored as (0, 0, 1). GetPoint(2) therefore gives z = 3 + 2
    // = 5; an unscaled direction would give 13.
    const Ray ray(Vector3(1, 2, 3), Vector3(0, 0, 5));
    EXPECT_TRUE(ray.get_direction().Equals(Vector3(0, 0, 1)));
    EXPECT_TRUE(ray.GetPoint(2.0f).Equals(Vector3(1, 2, 5)));
}

TEST(Plane, RaycastHitsOnlyInFrontOfTheOrigin)
{
    // The normal of length 2 is scaled to 1, and the distance is minus its dot product with the
    // point: -(0 * 0 + 1 * 1 + 0 * 0) = -1.
    const Plane ground(Vector3(0, 2, 0), Vector3(0, 1, 0)); // y = 1
    EXPECT_TRUE(ground.get_normal().Equals(Vector3(0, 1, 0)));
    EXPECT_EQ(ground.get_distance(), -1.0f);

    struct Case
    {
        Ray ray;
        bool hit;
        float enter;
    };
    const Case cases[] = {
        {Ray(Vector3(0, 5, 0), Vector3(0, -1, 0)), true, 4.0f},  // falls onto the plane
        {Ray(Vector3(0, 5, 0), Vector3(1, 0, 0)), false, 0.0f},  // parallel
        {Ray(Vector3(0, 5, 0), Vector3(0, 1, 0)), false, -4.0f}, // plane behind the origin
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.enter);
        // No case expects 99, so a miss that left enter unwritten would be noticed.
        float enter = 99.0f;
        EXPECT_EQ(ground.Raycast(c.ray, enter), c.hit);
        EXPECT_NEAR(enter, c.enter, 1e-6f);
    }
}
} // namespace
