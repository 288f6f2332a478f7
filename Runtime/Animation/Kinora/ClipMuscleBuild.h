// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The derived values of a newly built clip constant: the constant around a runtime Clip, the start and stop value
// of every curve, the start and stop root transforms (and, for human clips, the delta pose and foot transforms),
// the average speeds, and the length of the constant's relocatable image. Runs on the thread that builds the clip,
// before the constant is shared; temporary memory comes from a temporary heap allocator and is released.
#pragma once

#include <cstdint>

#include "Runtime/Animation/Kinora/ClipMuscleConstant.h"
#include "Runtime/Utilities/DynamicArray.h"

class RuntimeBaseAllocator;

namespace kinora
{
/// A default constant (index entries -1, start 0, stop 1) pointing at `clip`, with one zeroed value delta per curve
/// of the clip (none for 0 curves), from `allocator`; null when the allocator fails.
ClipMuscleConstant* CreateClipMuscleConstant(Clip& clip, RuntimeBaseAllocator& allocator);
/// Samples the clip at m_StartTime and m_StopTime into m_ValueArrayDelta, m_StartX and m_StopX; when `human` also
/// m_DeltaPose and the foot transforms.
void InitClipMuscleDeltaValues(ClipMuscleConstant& constant, bool human);
/// m_AverageSpeed and m_AverageAngularSpeed over `sampleCount` steps between start and stop. A clip of zero
/// length (or a non-positive count) gets 0 for both rather than dividing by a zero step.
void InitClipMuscleAverageSpeed(ClipMuscleConstant& constant, int sampleCount);
/// The samples of every curve of `clip` at `time` (streamed, then dense, then constant), sampled with temporary
/// memory; empty when that runs out.
dynamic_array<float> SampleClipCurves(const Clip& clip, float time);
/// The number of bytes a relocatable blob write of the constant and everything it points at produces.
uint32_t MeasureClipMuscleConstantImage(const ClipMuscleConstant& constant);
} // namespace kinora
