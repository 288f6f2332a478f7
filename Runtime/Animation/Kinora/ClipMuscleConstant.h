// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The runtime constant of a clip: its delta pose, start/stop root transforms, timing and root-motion settings,
// the value index of each of the 200 human curves, and the per-value start/stop values. Read-only and shared
// while evaluations run.
#pragma once

#include <cstdint>

#include "Runtime/Animation/Kinora/HumanPose.h"
#include "Runtime/Animation/Kinora/KinoraMath.h"
#include "Runtime/Serialize/Transfer/OffsetPtr.h"

class RuntimeBaseAllocator;

namespace kinora
{
struct Clip;

inline constexpr int kHumanCurveCount = 200;

struct ValueDelta
{
    float m_Start = 0.0f;
    float m_Stop = 0.0f;
};

struct alignas(16) ClipMuscleConstant
{
    HumanPose m_DeltaPose;
    xform m_StartX;
    xform m_StopX;
    xform m_LeftFootStartX;
    xform m_RightFootStartX;
    float3 m_AverageSpeed;
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f; // degrees
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    float m_AverageAngularSpeed = 0.0f;
    int32_t m_IndexArray[kHumanCurveCount]; // value index of each human curve, -1 unmapped
    uint32_t m_ValueArrayCount = 0;
    OffsetPtr<ValueDelta> m_ValueArrayDelta;
    uint32_t m_ValueArrayReferencePoseCount = 0;
    OffsetPtr<float> m_ValueArrayReferencePose;
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_StartAtOrigin = true;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;

    ClipMuscleConstant();
};
} // namespace kinora
