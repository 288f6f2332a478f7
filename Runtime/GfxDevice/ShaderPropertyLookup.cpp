// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/ShaderPropertyLookup.h"

#include <atomic>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"

namespace
{
// Answers which value a shader parameter gets by trying layers in a fixed order and reporting the
// layer that supplied it. FindValue serves floats, vectors and matrices: the kind of id decides
// between the two sheets and the built-in arrays. FindTextureValue tries a built-in slot before
// the sheets, and buffers are looked up in the sheets alone. Values found are returned as pointers
// into the sheets or the built-in values, so they last no longer than those. The one piece of
// mutable shared state is the atomic provider of default textures.
constexpr float kZeroValue[16] = {};
std::atomic<DefaultTexEnvProvider> s_DefaultTexEnvProvider{nullptr};

// The default is a single element: the identity for a matrix, zeros for other types. Offset -1
// marks data that lies in no source.
PropertyValueResult DefaultValue(int type, int source)
{
    const void* data = type == kShaderPropMatrix ? static_cast<const void*>(Matrix4x4f::identity.m_Data) : kZeroValue;
    return {data, -1, 1, source};
}

// `type` picks the sheet block and the default; for a built-in id the kind bits alone pick the
// array.
PropertyValueResult FindValue(int type, const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                              const BuiltinShaderParamValues& builtins, int32_t name)
{
    if (name == -1)
        return DefaultValue(type, kPropertySourceUnnamed);
    if (IsInternedPropertyName(name))
    {
        const ShaderPropertySheet* sheets[2] = {local, global};
        for (int s = 0; s < 2; ++s)
        {
            if (sheets[s] == nullptr)
                continue;
            const int index = sheets[s]->FindPropertyIndex(type, name);
            if (index >= 0)
            {
                const int32_t offset = static_cast<int32_t>(sheets[s]->GetDescriptor(index) & ShaderPropertySheet::kOffsetMask);
                // The loop index doubles as the source: 0 is kPropertySourceLocal and 1 is
                // kPropertySourceGlobal, so the order of `sheets` must match the enum.
                return {sheets[s]->GetValueData(index), offset, sheets[s]->GetArraySize(index), s};
            }
        }
        return DefaultValue(type, kPropertySourceDefault);
    }
    // Built-in ids are never looked up in the sheets.
    const uint32_t slot = static_cast<uint32_t>(name) & kBuiltinSlotMask;
    const uint32_t kind = static_cast<uint32_t>(name) & ~kBuiltinSlotMask;
    // Offsets count bytes from the start of the array, 16 per vector, so slot 3 gives 48. A slot
    // beyond its table falls through to the default.
    if (kind == kBuiltinVectorIDBit && slot < static_cast<uint32_t>(kBuiltinVectorCount))
        return {builtins.vectors[slot], static_cast<int32_t>(slot * 16), GetBuiltinVectorArraySize(static_cast<int>(slot)),
                kPropertySourceBuiltin};
    // A matrix takes 64 bytes, so slot 2 starts at 128.
    if (kind == kBuiltinMatrixIDBit && slot < static_cast<uint32_t>(kBuiltinMatrixCount))
        return {builtins.matrices[slot].m_Data, static_cast<int32_t>(slot * 64),
                GetBuiltinMatrixArraySize(static_cast<int>(slot)), kPropertySourceBuiltin};
    if (kind == kBuiltinTexEnvIDBits && slot < static_cast<uint32_t>(kBuiltinTexEnvCount))
        return {&builtins.texEnvs[slot], static_cast<int32_t>(slot * 24), 1, kPropertySourceBuiltin};
    return DefaultValue(type, kPropertySourceDefault);
}

bool HoldsTexture(const TexEnvValue& texEnv, int dimension)
{
    // Texture id 0 means nothing is bound.
    return texEnv.textureID != 0 && (dimension == 1 || texEnv.dimension == dimension);
}

int BuiltinTexEnvSlot(int32_t name)
{
    // -1 has all bits set and so carries the texture environment kind bits too; it means no name
    // and is excluded by itself.
    if ((static_cast<uint32_t>(name) & ~kBuiltinSlotMask) != kBuiltinTexEnvIDBits || name == -1)
        return -1;
    const uint32_t slot = static_cast<uint32_t>(name) & kBuiltinSlotMask;
    return slot < static_cast<uint32_t>(kBuiltinTexEnvCount) ? static_cast<int>(slot) : -1;
}
} // namespace

PropertyValueResult FindFloatValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                   const BuiltinShaderParamValues& builtins, int32_t name)
{
    return FindValue(kShaderPropFloat, local, global, builtins, name);
}

PropertyValueResult FindVectorValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                    const BuiltinShaderParamValues& builtins, int32_t name)
{
    return FindValue(kShaderPropVector, local, global, builtins, name);
}

PropertyValueResult FindMatrixValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                    const BuiltinShaderParamValues& builtins, int32_t name)
{
    return FindValue(kShaderPropMatrix, local, global, builtins, name);
}

TextureValueResult FindTextureValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global,
                                    const BuiltinShaderParamValues& builtins, int32_t name, int dimension)
{
    const int builtinSlot = BuiltinTexEnvSlot(name);
    // An empty built-in slot, or one of another dimension, does not end the search: the same id is
    // then tried in the sheets.
    if (builtinSlot >= 0 && HoldsTexture(builtins.texEnvs[builtinSlot], dimension))
        return {&builtins.texEnvs[builtinSlot], kPropertySourceBuiltin, builtinSlot};
    const ShaderPropertySheet* sheets[2] = {local, global};
    for (int s = 0; s < 2; ++s)
    {
        if (sheets[s] == nullptr)
            continue;
        const ShaderTextureEntry* entry = sheets[s]->FindTextureEntry(name);
        if (entry == nullptr)
            continue;
        if (HoldsTexture(entry->texEnv, dimension))
            return {&entry->texEnv, s, -1};
        // The entry exists but has no fitting texture. If its default name is a built-in texture,
        // that slot is answered without a dimension test and no further sheet is asked; otherwise
        // the loop moves on.
        const int defaultSlot = BuiltinTexEnvSlot(entry->texEnv.defaultNameID);
        if (defaultSlot >= 0)
            return {&builtins.texEnvs[defaultSlot], kPropertySourceBuiltin, defaultSlot};
    }
    return {GetDefaultTexEnv(dimension), kPropertySourceDefault, -1};
}

// A handle of 0 may be a stored value or mean that nothing was found; the source tells the two
// apart. outSource may be null.
uint32_t FindBufferValue(const ShaderPropertySheet* local, const ShaderPropertySheet* global, int32_t name, int32_t* outSource)
{
    int32_t source = kPropertySourceDefault;
    uint32_t value = 0;
    if (name == -1)
        source = kPropertySourceUnnamed;
    else
    {
        const ShaderPropertySheet* sheets[2] = {local, global};
        for (int s = 0; s < 2; ++s)
        {
            const uint32_t* handle = sheets[s] != nullptr ? sheets[s]->FindBufferValue(name) : nullptr;
            if (handle != nullptr)
            {
                value = *handle;
                source = s;
                break;
            }
        }
    }
    if (outSource != nullptr)
        *outSource = source;
    return value;
}

void SetDefaultTexEnvProvider(DefaultTexEnvProvider provider)
{
    // The release store pairs with the acquire load in GetDefaultTexEnv, so data written before
    // installing the provider is visible to the thread that calls it.
    s_DefaultTexEnvProvider.store(provider, std::memory_order_release);
}

const TexEnvValue* GetDefaultTexEnv(int dimension)
{
    DefaultTexEnvProvider provider = s_DefaultTexEnvProvider.load(std::memory_order_acquire);
    if (provider != nullptr)
        return provider(dimension);
    static const TexEnvValue kEmpty[7] = {{0, 0, 1, 0, 0, -1}, {0, 1, 1, 0, 0, -1}, {0, 2, 1, 0, 0, -1}, {0, 3, 1, 0, 0, -1},
                                          {0, 4, 1, 0, 0, -1}, {0, 5, 1, 0, 0, -1}, {0, 6, 1, 0, 0, -1}};
    // Dimensions outside 0..6 share entry 0.
    return &kEmpty[dimension >= 0 && dimension < 7 ? dimension : 0];
}
