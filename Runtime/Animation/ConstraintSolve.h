// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Constraint job records and their solve: each constraint taking part in an update becomes one self-contained
// record (kind, rest values, offsets, weight, axis masks, aim settings, resolved sources, the constrained node),
// which the solve evaluates without touching any component: the new local position, rotation or scale of the
// constrained node and which of them to write. Records are built on the main thread; the solve runs on worker
// threads, one disjoint range of records per job, reading the transform arrays that nothing writes meanwhile.
#pragma once

#include <cstdint>

#include "Runtime/Animation/Kinora/KinoraMath.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/DynamicArray.h"

enum ConstraintJobKind : int32_t
{
    kConstraintPosition = 1,
    kConstraintRotation = 2,
    kConstraintScale = 3,
    kConstraintParent = 4,
    kConstraintAim = 6,
};

enum ConstraintWorldUpType : int32_t
{
    kConstraintWorldUpScene = 0,
    kConstraintWorldUpObjectPosition = 1,
    kConstraintWorldUpObjectRotation = 2,
    kConstraintWorldUpVector = 3,
    kConstraintWorldUpNone = 4,
};

enum ConstraintWriteFlags : int32_t
{
    kConstraintWritePosition = 1,
    kConstraintWriteRotation = 2,
    kConstraintWriteScale = 4,
};

struct ConstraintJobData
{
    int32_t kind = 0;
    kinora::float3 positionAtRest;
    kinora::float3 rotationAtRest; // Euler degrees
    kinora::float3 scaleAtRest{1.0f, 1.0f, 1.0f, 0.0f};
    kinora::float3 positionOffset;
    kinora::float3 rotationOffset; // Euler degrees
    kinora::float3 scaleOffset{1.0f, 1.0f, 1.0f, 0.0f};
    float weight = 0.0f;
    int32_t positionAxes = 0;
    int32_t rotationAxes = 0;
    int32_t scaleAxes = 0;
    kinora::float4 aimVector;
    kinora::float4 upVector;
    kinora::float4 worldUpVector;
    TransformAccess worldUpObject{nullptr, 0};
    int32_t worldUpType = 0;
    dynamic_array<TransformAccess> sources{kMemAnimation};
    dynamic_array<float> sourceWeights = dynamic_array<float>(kMemAnimation);
    dynamic_array<kinora::float3> sourcePositionOffsets{kMemAnimation};
    dynamic_array<kinora::float3> sourceRotationOffsets{kMemAnimation}; // Euler degrees
    TransformAccess constrained{nullptr, 0};
};

struct ConstraintJobOutput
{
    kinora::float4 position;
    kinora::float4 rotation{0.0f, 0.0f, 0.0f, 1.0f};
    kinora::float4 scale{1.0f, 1.0f, 1.0f, 0.0f};
};

/// Solves one record: its output and write flags (0 for a kind that produces nothing).
int32_t SolveConstraint(const ConstraintJobData& record, ConstraintJobOutput& output);
/// Solves records [begin, begin + count) of the arrays, in index order.
void SolveConstraintRange(const ConstraintJobData* records, ConstraintJobOutput* outputs, int32_t* flags, uint32_t begin,
                          uint32_t count);

/// The shortest rotation from one direction to another: identity when they agree, a half turn about X x from (or
/// Y x from) when they are opposite.
kinora::float4 ConstraintFromToRotation(const kinora::float4& from, const kinora::float4& to);
/// q = Qy(y) * Qx(x) * Qz(z) of Euler angles in degrees.
kinora::float4 ConstraintEulerToQuaternion(const kinora::float4& degrees);
/// The Euler angles (degrees, Z then X then Y) of a rotation.
kinora::float4 ConstraintQuaternionToEuler(const kinora::float4& q);
