// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Math/EulerAngles.h"

#include <algorithm>
#include <cmath>

namespace
{
// sign * asin(v) with v clamped to [-1, 1], in double precision, rounded to float.
float ScaledAsinAngle(float sign, float v)
{
    // Rounding can leave v slightly past 1, for example 1.0000001, where asin returns NaN; the
    // clamp turns that into exactly a quarter turn.
    const double clamped = std::clamp(static_cast<double>(v), -1.0, 1.0);
    return static_cast<float>(static_cast<double>(sign) * std::asin(clamped));
}

float Atan2Angle(float y, float x)
{
    return std::atan2(y, x);
}

// The pairwise products of a unit quaternion that every order's formulas draw on.
struct QuaternionProducts
{
    float xx, yy, zz, ww, xy, xz, xw, yz, yw, zw;
    float dx, dy, dz; // ww + xx - yy - zz and its two cyclic variants
};

QuaternionProducts ComputeProducts(const Quaternionf& q)
{
    QuaternionProducts p;
    p.xx = q.x * q.x;
    p.yy = q.y * q.y;
    p.zz = q.z * q.z;
    p.ww = q.w * q.w;
    p.xy = q.x * q.y;
    p.xz = q.x * q.z;
    p.xw = q.x * q.w;
    p.yz = q.y * q.z;
    p.yw = q.y * q.w;
    p.zw = q.z * q.w;
    // For a unit q these are the diagonal of its rotation matrix. A 30 degree turn about X has ww
    // = 0.933 and xx = 0.067, so dy and dz come to 0.866, the cosine of 30 degrees.
    p.dx = p.ww + p.xx - p.yy - p.zz;
    p.dy = p.ww - p.xx + p.yy - p.zz;
    p.dz = p.ww - p.xx - p.yy + p.zz;
    return p;
}

// |t| at or above this puts the middle angle within about 0.1 degree of +-90 degrees.
constexpr float kGimbalThreshold = 0.499999f;
} // namespace

Quaternionf EulerToQuaternion(const Vector3f& angles, RotationOrder order)
{
    // A unit quaternion carries half the turn: 90 degrees about X gives x = w = sin(45 degrees) =
    // 0.7071.
    const float hx = angles.x * 0.5f, hy = angles.y * 0.5f, hz = angles.z * 0.5f;
    const Quaternionf qx(std::sin(hx), 0.0f, 0.0f, std::cos(hx));
    const Quaternionf qy(0.0f, std::sin(hy), 0.0f, std::cos(hy));
    const Quaternionf qz(0.0f, 0.0f, std::sin(hz), std::cos(hz));
    Quaternionf result(0.0f, 0.0f, 0.0f, 1.0f);
    // The right-hand factor acts on a vector first, so each case lists its axes in reverse of the
    // order's name. QuaternionToEuler relies on exactly these products to recover the angles.
    switch (order)
    {
    case kOrderXYZ:
        MultiplyQuaternions3(qz, qy, qx, result);
        break;
    case kOrderXZY:
        MultiplyQuaternions3(qy, qz, qx, result);
        break;
    case kOrderYZX:
        MultiplyQuaternions3(qx, qz, qy, result);
        break;
    case kOrderYXZ:
        MultiplyQuaternions3(qz, qx, qy, result);
        break;
    case kOrderZXY:
        MultiplyQuaternions3(qy, qx, qz, result);
        break;
    case kOrderZYX:
        MultiplyQuaternions3(qx, qy, qz, result);
        break;
    default:
        break;
    }
    return result;
}

// Reads the angles off the rotation matrix that q stands for. Away from gimbal lock both atan2
// arguments share a positive factor, the cosine of the middle angle, which cancels. The middle
// angle stays within -90..90 degrees, so a larger one comes back as another triple for the same
// rotation: 120 degrees about X alone in kOrderZXY returns 60 about X with 180, up to sign, about
// Y and Z.
Vector3f QuaternionToEuler(const Quaternionf& q, RotationOrder order)
{
    const QuaternionProducts p = ComputeProducts(q);
    const float xy = p.xy, xz = p.xz, xw = p.xw, yz = p.yz, yw = p.yw, zw = p.zw;

    // Per order: the middle axis comes from an arcsine of twice the middle term t, the outer axes from
    // atan2. In gimbal lock the first-applied axis is 0 and the last-applied one takes atan2(P, Q).
    switch (order)
    {
    case kOrderXYZ:
    {
        // 2t is matrix element (2, 0), which equals -sin(y) for this order, hence the factor -1.
        const float t = xz - yw;
        const float y = ScaledAsinAngle(-1.0f, 2.0f * t);
        // Here cos(y) is almost 0, so the atan2 pairs of the normal path shrink to rounding noise.
        // X and Z now turn about the same line and only their combination is defined. The terms of
        // P and Q that survive contain t, so one formula serves both +90 and -90 degrees.
        if (std::fabs(t) >= kGimbalThreshold)
            return Vector3f(
                0.0f, y,
                Atan2Angle((xz - yw) * (xw - yz) + (yz + xw) * (xz + yw), (yz + xw) * (xw - yz) - (xz - yw) * (xz + yw)));
        return Vector3f(Atan2Angle(2.0f * (yz + xw), p.dz), y, Atan2Angle(2.0f * (xy + zw), p.dx));
    }
    case kOrderXZY:
    {
        const float t = xy + zw;
        const float z = ScaledAsinAngle(1.0f, 2.0f * t);
        if (std::fabs(t) >= kGimbalThreshold)
            return Vector3f(
                0.0f, Atan2Angle((xy + zw) * (yz + xw) + (xw - yz) * (xy - zw), (xw - yz) * (yz + xw) - (xy + zw) * (xy - zw)),
                z);
        return Vector3f(Atan2Angle(2.0f * (xw - yz), p.dy), Atan2Angle(2.0f * (yw - xz), p.dx), z);
    }
    case kOrderYZX:
    {
        const float t = xy - zw;
        const float z = ScaledAsinAngle(-1.0f, 2.0f * t);
        if (std::fabs(t) >= kGimbalThreshold)
            return Vector3f(
                Atan2Angle((xy - zw) * (yw - xz) + (xz + yw) * (xy + zw), (xz + yw) * (yw - xz) - (xy - zw) * (xy + zw)), 0.0f,
                z);
        return Vector3f(Atan2Angle(2.0f * (yz + xw), p.dy), Atan2Angle(2.0f * (xz + yw), p.dx), z);
    }
    case kOrderYXZ:
    {
        const float t = yz + xw;
        const float x = ScaledAsinAngle(1.0f, 2.0f * t);
        if (std::fabs(t) >= kGimbalThreshold)
            return Vector3f(
                x, 0.0f,
                Atan2Angle((yz + xw) * (xz + yw) + (yw - xz) * (yz - xw), (yw - xz) * (xz + yw) - (yz + xw) * (yz - xw)));
        return Vector3f(x, Atan2Angle(2.0f * (yw - xz), p.dz), Atan2Angle(2.0f * (zw - xy), p.dy));
    }
    case kOrderZXY:
    {
        const float t = yz - xw;
        // 30 degrees about X gives xw = 0.25 and t = -0.25, so x = -asin(-0.5) = 30 degrees.
        const float x = ScaledAsinAngle(-1.0f, 2.0f * t);
        if (std::fabs(t) >= kGimbalThreshold)
            return Vector3f(
                x, Atan2Angle((xy + zw) * (yz + xw) + (xw - yz) * (xy - zw), (xw - yz) * (yz + xw) - (xy + zw) * (xy - zw)),
                0.0f);
        return Vector3f(x, Atan2Angle(2.0f * (xz + yw), p.dz), Atan2Angle(2.0f * (xy + zw), p.dy));
    }
    case kOrderZYX:
    {
        const float t = xz + yw;
        const float y = ScaledAsinAngle(1.0f, 2.0f * t);
        if (std::fabs(t) >= kGimbalThreshold)
            return Vector3f(
                Atan2Angle((xz + yw) * (xy + zw) + (zw - xy) * (xz - yw), (zw - xy) * (xy + zw) - (xz + yw) * (xz - yw)), y,
                0.0f);
        return Vector3f(Atan2Angle(2.0f * (xw - yz), p.dz), y, Atan2Angle(2.0f * (zw - xy), p.dx));
    }
    default:
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
}
