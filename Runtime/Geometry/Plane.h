// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Plane, ray and sphere: the small shapes of the geometric tests.
#pragma once

#include "Runtime/Math/Vector3.h"

/// normal . p + distance is the signed distance of p; p is in front when it is >= 0.
struct Plane
{
    Vector3f normal;
    float distance;

    Plane() = default;
    constexpr Plane(const Vector3f& inNormal, float inDistance) : normal(inNormal), distance(inDistance) {}

    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + distance; }
};
static_assert(sizeof(Plane) == 16);

struct Ray
{
    Vector3f origin;
    Vector3f direction;

    Ray() = default;
    constexpr Ray(const Vector3f& inOrigin, const Vector3f& inDirection) : origin(inOrigin), direction(inDirection) {}
    Vector3f GetPoint(float t) const { return origin + direction * t; }
};

/// Centre and radius, laid out as four floats.
struct Sphere
{
    Vector3f center;
    float radius;

    Sphere() = default;
    constexpr Sphere(const Vector3f& inCenter, float inRadius) : center(inCenter), radius(inRadius) {}
};
static_assert(sizeof(Sphere) == 16);
