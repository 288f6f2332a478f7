// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The 200 human curves of a humanoid clip (motion and root transforms, four goals, 55 body muscles, 40 finger
// muscles, 21 translation offsets), named and hashed with the core's CRC-32 of the UTF-8 name. The index is the
// position every ClipMuscleConstant::m_IndexArray uses. Built at the Animator class initialisation on the main
// thread; lookups from any thread in between, without locks, while the table does not change.
#pragma once

#include <cstdint>

namespace kinora
{
/// Fills the 200 names and the hash table sorted by hash (building twice keeps 200 names). Main thread.
void InitHumanCurveNames();
/// Releases the names; the hash table keeps its contents. Main thread.
void CleanupHumanCurveNames();
/// Human curve index of a name hash, -1 when none. Any thread once built.
int32_t HumanCurveIndexFromHash(uint32_t hash);
/// Name of curve 0..199 while the table is built; null otherwise.
const char* HumanCurveName(int32_t index);
/// The CRC-32 of a UTF-8 text, as curve bindings store it.
uint32_t HumanCurveNameHash(const char* text);
} // namespace kinora
