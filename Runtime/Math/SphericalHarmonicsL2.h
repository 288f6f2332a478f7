// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Second-order (nine-coefficient) spherical harmonics per colour channel, and their packing into the
// seven shader vector constants.
//
// Convention: the basis normalisation and the cosine-lobe convolution are folded into the stored
// coefficients, so channel c at unit normal n = (x, y, z) is the plain polynomial
//   c0 + c1 y + c2 z + c3 x + c4 xy + c5 yz + c6 (3z^2 - 1) + c7 xz + c8 (x^2 - y^2).
#pragma once

#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector4.h"

class ShaderPropertySheet;

/// The shader constants korva_SHAr, korva_SHAg, korva_SHAb, korva_SHBr, korva_SHBg, korva_SHBb, korva_SHC.
struct SHShaderConstants
{
    static constexpr int kCount = 7;
    /// All zero except korva_SHC.w = 1.
    SHShaderConstants();
    Vector4f vectors[kCount];
};

/// Shader property names of the seven constants, in order.
extern const char* const kSHShaderConstantNames[SHShaderConstants::kCount];
/// Index of korva_SHAr in the built-in vector property name table; the others follow it.
inline constexpr int kSHFirstBuiltinVectorIndex = 67;
/// Name identifiers of built-in vector properties: this bit OR the index into the built-in table.
inline constexpr int32_t kBuiltinVectorNameBit = 0x40000000;

class SphericalHarmonicsL2
{
public:
    static constexpr int kCoefficientCount = 9;
    static constexpr int kFloatCount = 27;

    /// Coefficient k of channel c (0 red, 1 green, 2 blue).
    float& Get(int channel, int k) { return sh[channel * kCoefficientCount + k]; }
    float Get(int channel, int k) const { return sh[channel * kCoefficientCount + k]; }

    void SetZero();
    void Add(const SphericalHarmonicsL2& other);
    /// this += other * weight, coefficient by coefficient.
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    /// Adds r, g, b to coefficient 0 of their channels.
    void AddAmbient(const ColorRGBAf& color);
    /// Adds a directional light toward the unit direction; the value in that direction grows by colour.
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color);
    void GetShaderConstants(SHShaderConstants& out) const;

    /// Channel-major: red 0..8, green 9..17, blue 18..26. Serialized as "sh[ 0]" .. "sh[26]".
    float sh[kFloatCount];

    /// Serialized field names: the index in two characters, a single digit after a space.
    static const char* const kFieldNames[kFloatCount];
};
static_assert(sizeof(SphericalHarmonicsL2) == 27 * 4);

/// The vector properties of a shader property sheet, as the SH constant reader walks them.
struct SHSheetVectorProperties
{
    const int32_t* nameIDs;     // one name identifier per property
    const uint32_t* offsets;    // low 20 bits: byte offset of the value in valueBuffer
    const uint8_t* valueBuffer; // a vector value is four floats
    int first;                  // vector properties are [first, end)
    int end;
};

/// out = the defaults, then every vector property named korva_SHAr .. korva_SHC copied into its slot;
/// other properties are ignored.
void ReadSHShaderConstants(SHShaderConstants& out, const SHSheetVectorProperties& properties);
/// The same over a sheet's vector properties; a null sheet gives the defaults. Defined with the sheet.
void ReadSHShaderConstants(SHShaderConstants& out, const ShaderPropertySheet* sheet);
