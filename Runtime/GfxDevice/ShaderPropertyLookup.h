// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The layered property look-ups of pass application: the local sheet, then the global sheet, then the
// device's built-in values, else a default. Used by the GPU program parameter packer. Read-only; the caller
// owns the sheets for the duration of the call.
#pragma once

#include <cstdint>

class ShaderPropertySheet;
struct BuiltinShaderParamValues;
struct TexEnvValue;

enum PropertySource : int
{
    kPropertySourceLocal = 0,
    kPropertySourceGlobal = 1,
    kPropertySourceBuiltin = 2,
    kPropertySourceUnnamed = 3,
    kPropertySourceDefault = 4,
};

struct PropertyValueResult
{
    const void* data;
    int32_t sourceOffset; // byte offset in the source's values (built-ins: in their array), -1 for defaults
    int32_t count;        // elements available
    int32_t source;       // PropertySource
};

struct TextureValueResult
{
    const TexEnvValue* texEnv;
    int32_t source;
    int32_t builtinSlot; // the built-in texture environment slot when source is built-in, else -1
};

PropertyValueResult FindFloatValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                   const BuiltinShaderParamValues& builtins, int32_t name);
PropertyValueResult FindVectorValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                    const BuiltinShaderParamValues& builtins, int32_t name);
PropertyValueResult FindMatrixValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                    const BuiltinShaderParamValues& builtins, int32_t name);
/// `dimension` 1 accepts a texture of any dimension.
TextureValueResult FindTextureValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                    const BuiltinShaderParamValues& builtins, int32_t name, int dimension);
uint32_t FindBufferValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t name, int32_t* outSource);

/// The default texture environment of a texture dimension; installed by the texture code. Without a provider
/// the default is an empty environment of that dimension.
using DefaultTexEnvProvider = const TexEnvValue* (*)(int dimension);
void SetDefaultTexEnvProvider(DefaultTexEnvProvider provider);
const TexEnvValue* GetDefaultTexEnv(int dimension);
