// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Change fingerprints of the realtime GI inputs: 128-bit SpookyHash values chained from seeds (0, 0), over values
// quantised to thousandths (int32(x × 1000 + 0.5)) where they describe geometry; the content hash of a material
// independent of its property order; the environment hash of the active scene's ambient lighting; a light's GI
// hash; the lights that feed realtime GI; and the flat environment cube. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Hash128.h"

class Light;
class Material;
class Matrix4x4f;

/// The three components quantised, 12 bytes.
Hash128 DirectionHash(const Vector3f& direction);
/// The 16 elements in memory order quantised, 64 bytes.
Hash128 MatrixHash(const Matrix4x4f& matrix);
Hash128 HashInt2(int32_t a, int32_t b);
/// h1 then h2 hashed with h0 as the seeds.
Hash128 CombineHash128(const Hash128& h0, const Hash128& h1, const Hash128& h2);
inline Hash128 EmptyHash128()
{
    return Hash128();
}

/// Saved properties (texture scale, offset and sampler state, floats, colours; pixels not), lightmap flags, keywords,
/// colour space and albedo boost; the zero hash for null.
Hash128 ComputeMaterialContentHash(const Material* material);
bool MaterialHasRealtimeEmission(const Material& material);
bool MaterialHasBakedEmission(const Material& material);

/// The skybox material's content hash combined with the empty hash and the sun direction's hash.
Hash128 ComputeSkyboxMaterialHash(const Material* material);
/// The active render settings' ambient lighting (mode, colours or skybox, intensity); zero without settings.
Hash128 ComputeEnvironmentHash();
/// Appends the enabled, active, non-persistent realtime lights of positive intensity; returns how many.
int CollectRealtimeGILights(dynamic_array<Light*>& lights);
/// Type, rotation (position too, unless directional), range, spot angle, colour, intensities, shadows, temperature.
Hash128 ComputeGILightHash(Light& light);
/// 6 × N × N texels of (linear r, g, b, a); nothing for N ≤ 0.
void FillEnvironmentFlat(const ColorRGBAf& color, int size, float* buffer);

/// Where converted cube faces go: the 6 × N × N float4 environment buffer and the scale applied to each texel.
struct GIEnvironmentFaces
{
    float* buffer = nullptr;
    int size = 0;
    float scale = 1.0f;
};
/// One N × N face image (`rowPitch` bytes per row) into face `face` (0..5: +X, −X, +Y, −Y, +Z, −Z) of the buffer:
/// 8-bit A, R, G, B texels (`floats` false, each byte / 255) or four floats in the same order. Gamma-encoded
/// images give sRGBToLinear(scale × v), linear ones sRGBToLinear(scale × LinearToSRGB(v)) (the scale applies in
/// gamma space); alpha is 1.
void ConvertFaceToEnvironment(const GIEnvironmentFaces& faces, const void* image, int rowPitch, bool floats, int face,
                              bool gammaEncoded);
/// Fills 6 × N × N float4 texels with the active scene's ambient environment. Skybox ambient with a skybox material
/// whose shader can draw renders it from the origin into an N × N target per face (half floats when the device renders
/// them, else 8 bits; a six-pass material draws each face with its pass, others the sphere), scaled by the ambient
/// intensity; false when the device cannot render or no target can be had. Trilight ambient paints the faces
/// equator, equator, sky, ground, equator, equator in 8 bits; other modes (and skybox ambient without a drawable
/// material) the flat sky colour. False for a null buffer or N ≤ 0. Main thread.
bool ProcessSkybox(int size, float* buffer);
