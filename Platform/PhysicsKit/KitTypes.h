// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Plain value types of the physics kit: vectors, rotations, poses, bounds, filter words and the flag sets
// shared by every kit object. No simulation library appears here, so engine code can include any kit header
// without pulling the solver in.
#pragma once

#include <cmath>
#include <cstdint>

namespace physkit
{
/// Version word handed to createFoundation, createPhysics and createCooking; a mismatch is refused.
inline constexpr uint32_t kKitVersion = 0x01000000;

struct Vec3
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    constexpr Vec3() = default;
    constexpr Vec3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}
    constexpr Vec3 operator+(const Vec3& o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vec3 operator-(const Vec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vec3 operator-() const { return {-x, -y, -z}; }
    constexpr Vec3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr float dot(const Vec3& o) const { return x * o.x + y * o.y + z * o.z; }
    constexpr Vec3 cross(const Vec3& o) const { return {y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x}; }
    float magnitude() const { return std::sqrt(dot(*this)); }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
    constexpr bool operator==(const Vec3& o) const { return x == o.x && y == o.y && z == o.z; }
};

/// Rotation quaternion (x, y, z, w); identity by default.
struct Quat
{
    float x = 0.0f, y = 0.0f, z = 0.0f, w = 1.0f;
    constexpr Quat() = default;
    constexpr Quat(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w); }
    /// Finite and of length 1 within 1e-3 (what every pose setter asks of a rotation).
    bool isSane() const { return isFinite() && std::fabs(x * x + y * y + z * z + w * w - 1.0f) < 2e-3f; }
    Quat operator*(const Quat& q) const
    {
        return {w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
                w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z};
    }
    constexpr Quat getConjugate() const { return {-x, -y, -z, w}; }
    Vec3 rotate(const Vec3& v) const
    {
        const Vec3 u(x, y, z);
        const Vec3 t = u.cross(v) * 2.0f;
        return v + t * w + u.cross(t);
    }
    Vec3 rotateInv(const Vec3& v) const { return getConjugate().rotate(v); }
    constexpr bool operator==(const Quat& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

/// A rigid pose: rotation q then translation p.
struct Transform
{
    Quat q;
    Vec3 p;
    constexpr Transform() = default;
    constexpr explicit Transform(const Vec3& position) : p(position) {}
    constexpr Transform(const Vec3& position, const Quat& rotation) : q(rotation), p(position) {}
    Transform operator*(const Transform& o) const { return {q.rotate(o.p) + p, q * o.q}; }
    Transform getInverse() const { return {q.rotateInv(-p), q.getConjugate()}; }
    Vec3 transform(const Vec3& v) const { return q.rotate(v) + p; }
    Vec3 transformInv(const Vec3& v) const { return q.rotateInv(v - p); }
    bool isValid() const { return p.isFinite() && q.isSane(); }
    constexpr bool operator==(const Transform& o) const { return q == o.q && p == o.p; }
};

/// Axis-aligned bounds; empty while minimum > maximum.
struct Bounds3
{
    Vec3 minimum, maximum;
    Vec3 getCenter() const { return (minimum + maximum) * 0.5f; }
    Vec3 getExtents() const { return (maximum - minimum) * 0.5f; }
};

/// Four filter words carried by every shape, for the simulation filter and for scene queries.
struct FilterData
{
    uint32_t word0 = 0, word1 = 0, word2 = 0, word3 = 0;
    constexpr bool operator==(const FilterData& o) const
    {
        return word0 == o.word0 && word1 == o.word1 && word2 == o.word2 && word3 == o.word3;
    }
    constexpr bool isZero() const { return (word0 | word1 | word2 | word3) == 0; }
};

/// Error codes passed to the error callback; the foundation's error level is a mask of them.
namespace ErrorCode
{
enum : uint32_t
{
    kNoError = 0,
    kDebugInfo = 1,
    kDebugWarning = 2,
    kInvalidParameter = 4,
    kInvalidOperation = 8,
    kOutOfMemory = 16,
    kInternalError = 32,
    kAbort = 64,
    kPerfWarning = 128,
    kMaskAll = 0xFF,
};
}

enum class ForceMode : uint32_t
{
    kForce = 0,          // mass × distance / time², applied over the next step
    kImpulse = 1,        // mass × distance / time, applied at once
    kVelocityChange = 2, // distance / time, applied at once whatever the mass
    kAcceleration = 3,   // distance / time², applied over the next step whatever the mass
};

enum class ActorType : uint32_t
{
    kRigidStatic = 0,
    kRigidDynamic = 1,
};

/// Actor flags (RigidActor::setActorFlag).
namespace ActorFlag
{
enum : uint32_t
{
    kVisualization = 1,
    kDisableGravity = 2,
    kSendSleepNotifies = 4,
    kDisableSimulation = 8,
};
}

/// Rigid-body flags (RigidBody::setRigidBodyFlag).
namespace RigidBodyFlag
{
enum : uint32_t
{
    kKinematic = 1,
    kEnableCCD = 2,
};
}

/// Shape flags (Shape::setFlags). A shape is never a simulation shape and a trigger at once.
namespace ShapeFlag
{
enum : uint32_t
{
    kSimulationShape = 1,
    kSceneQueryShape = 2,
    kTriggerShape = 4,
    kVisualization = 8,
};
}

/// Pair flags: what the filter shader asks of a shape pair. The notify bits are also the events of a
/// reported contact pair.
namespace PairFlag
{
enum : uint32_t
{
    kSolveContact = 1,
    kModifyContacts = 2,
    kNotifyTouchFound = 4,
    kNotifyTouchPersists = 8,
    kNotifyTouchLost = 16,
    kNotifyTouchCCD = 32,
    kNotifyContactPoints = 512,
    kDetectDiscreteContact = 1024,
    kDetectCCDContact = 2048,
    kContactDefault = kSolveContact | kDetectDiscreteContact,
    kTriggerDefault = kNotifyTouchFound | kNotifyTouchLost | kDetectDiscreteContact,
};
}

enum class CombineMode : uint32_t
{
    kAverage = 0,
    kMin = 1,
    kMultiply = 2,
    kMax = 3,
};

/// Typical length (m), mass (kg) and speed (m/s) of the simulated world.
struct ToleranceScale
{
    float length = 1.0f;
    float mass = 1000.0f;
    float speed = 10.0f;
    bool isValid() const { return length > 0.0f && mass > 0.0f && speed > 0.0f; }
};

/// Thin dense bool helpers for flag words.
constexpr bool hasFlag(uint32_t flags, uint32_t flag)
{
    return (flags & flag) == flag;
}
constexpr uint32_t withFlag(uint32_t flags, uint32_t flag, bool value)
{
    return value ? (flags | flag) : (flags & ~flag);
}
} // namespace physkit
