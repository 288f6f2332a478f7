// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The values that shaders read as built-in properties, indexed by position in the built-in name tables.
// Saved and restored as one block with the device flags.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Math/Matrix4x4.h"

struct BuiltinShaderParamValues
{
    uint8_t dirty = 0; // 1 when any value changed since the back end last uploaded them
    uint8_t padding[3] = {0, 0, 0};
    float vectors[kBuiltinVectorCount][4];
    Matrix4x4f matrices[kBuiltinMatrixCount];
    TexEnvValue texEnvs[kBuiltinTexEnvCount];

    /// Zeroed, light positions x = 1.0, every texture environment {0, 0, 1, 0, 0, -1}.
    BuiltinShaderParamValues();
};
static_assert(sizeof(BuiltinShaderParamValues) == 4 + 120 * 16 + 21 * 64 + 23 * 24);

// Interned property ids: the top two bits 01, 10, 11 mark built-in vector, matrix and texture-environment slots.
inline constexpr uint32_t kBuiltinVectorIDBit = 0x40000000u;
inline constexpr uint32_t kBuiltinMatrixIDBit = 0x80000000u;
inline constexpr uint32_t kBuiltinTexEnvIDBits = 0xC0000000u;
inline constexpr uint32_t kBuiltinSlotMask = 0x3FFFFFFFu;
/// True for ids of interned names that are not built-in (excludes -1 and every built-in id).
inline bool IsInternedPropertyName(int32_t name)
{
    return static_cast<uint32_t>(name) < 0x40000000u;
}
/// True for built-in ids (either top bit set), except -1.
inline bool IsBuiltinPropertyName(int32_t name)
{
    return static_cast<uint32_t>(name) - 0x40000000u < 0xBFFFFFFFu;
}
