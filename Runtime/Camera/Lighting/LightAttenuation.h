// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The lighting mathematics every light shares: the distance attenuation curve (behind the attenuation lookup
// texture and the realtime GI falloff table), the validity and bake-category tests of culling, the vertex-light
// record and the world-to-light matrix. Pure functions over SharedLightData; any thread unless noted.
#pragma once

#include <cstdint>

#include "Runtime/Camera/Lighting/SharedLightData.h"

/// Attenuation at x = squared distance / squared range: 1 / (1 + 25 x), faded linearly to 0 between x = 0.64
/// and x = 1; 0 beyond 1.
float LightAttenuateNormalized(float x);
/// Per lane 1 / (1 + 25 d / r) for squared distances d and squared ranges r; no fade. Shadow-caster code.
void LightAttenuateSquared4(const float squaredDistances[4], const float squaredRanges[4], float out[4]);

inline constexpr int kLightFalloffTableSize = 16;
/// Entries 0 and 1 are 0; entries 2..14 the attenuation at the GI kit's sample distances; entry 15 is left as the
/// kit's default table has it.
void FillLightFalloffTable(float table[kLightFalloffTableSize]);

// The falloff table handed to the realtime GI runtime: one per process, made by the runtime on first request,
// shared by every light through a counted reference (label GI).
class SharedLightData::KorvaInputLightFalloffTable : public ThreadSharedObject<KorvaInputLightFalloffTable>
{
public:
    /// The kit's default table (all 1) overwritten by FillLightFalloffTable.
    explicit KorvaInputLightFalloffTable(MemLabelId label);
    const float* GetTable() const { return m_Table; }

private:
    float m_Table[kLightFalloffTableSize];
};

/// The GI runtime's table with one reference added for the caller, or null while no GI runtime exists.
using LightFalloffTableProvider = SharedLightData::KorvaInputLightFalloffTable* (*)();
/// Installed by the realtime GI runtime while it exists; null removes it. Main thread.
void SetLightFalloffTableProvider(LightFalloffTableProvider provider);
/// Takes a reference to the GI runtime's table and drops the record's previous one; without a GI runtime the
/// reference stays as it is. Main thread, on a record not shared.
void RefreshLightFalloffReference(SharedLightData& light);

/// The range an area light reaches: sqrt(intensity / 0.005 - 1) x max(width, height) / 2, 0 for intensities
/// at or below 0.005 (whose root would be undefined).
float ComputeAreaLightRange(float intensity, const Vector2f& size);

/// Point lights need range >= 1e-8, spot lights range >= 0.001 and spot angle >= 0.001; other types pass.
bool IsLightGeometryValid(const SharedLightData& light);
/// 2 for area and baked lights, 1 for mixed lights in mixed mode 1, 0 (realtime) otherwise.
int GetLightBakeCategory(const SharedLightData& light);
inline bool IsBakeCategoryNonRealtime(int category)
{
    return category != 0;
}

/// Fills the record's vertex-light record from its settings and matrices; the colour is gamma encoded in the
/// gamma colour space (`colorSpace` 0). An unknown type logs "Unsupported light type" and keeps the geometry.
void ComputeVertexLightRecord(SharedLightData& light, int colorSpace);

/// The matrix behind "korva_WorldToLight": point Scale(1/r) W; spot P Scale(1/r) W with P's row 3 column 2 =
/// 2 tan(half angle); directional with a cookie Translate(0.5, 0.5, 0) Scale(1/s, 1/s, 0) W. Returns false and
/// leaves `out` alone for area lights and directional lights without a cookie.
bool CalculateWorldToLightMatrix(const SharedLightData& light, Matrix4x4f* out);
