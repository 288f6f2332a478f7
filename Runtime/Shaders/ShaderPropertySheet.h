// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A container of shader property values keyed by interned property names: floats, vectors, matrices, textures
// and buffer handles. Values live in one byte array; names and descriptors are grouped by type, and lookups are
// linear scans of one type's range. One thread at a time.
#pragma once

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/DynamicArray.h"

enum ShaderPropertyType : int
{
    kShaderPropFloat = 0,
    kShaderPropVector = 1,
    kShaderPropMatrix = 2,
    kShaderPropTexture = 3,
    kShaderPropBuffer = 4,
    kShaderPropTypeCount = 5,
};

/// Bytes per element of a property type; 0 for any other code.
int GetShaderPropertyElementSize(int type);

// The first 24 bytes of a texture entry, and the record of one built-in texture environment of the device.
struct TexEnvValue
{
    uint32_t textureID = 0;
    int32_t dimension = 0;         // of the bound texture: 0 none, 1 any, 2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array
    int32_t expectedDimension = 1; // what the property expects; 1 accepts every texture
    int32_t stereoUsage = 0;
    int32_t multisampled = 0;
    int32_t defaultNameID = -1; // FastPropertyName of the built-in default texture, -1 none
};
static_assert(sizeof(TexEnvValue) == 24);

// The 36 value bytes of a texture property: the environment, then the indices of its "_ST", "_TexelSize" and
// "_HDR" companion vectors counted from the vector start (-1 not yet known).
struct ShaderTextureEntry
{
    TexEnvValue texEnv;
    int32_t scaleOffsetIndex = -1;
    int32_t texelSizeIndex = -1;
    int32_t hdrDecodeIndex = -1;
};
static_assert(sizeof(ShaderTextureEntry) == 36);

class ShaderPropertySheet
{
public:
    // Descriptor word: bits 0..19 value offset, 20..29 array size, 30 gamma flag, 31 companion flag.
    static constexpr uint32_t kOffsetMask = 0xFFFFF;
    static constexpr int kArraySizeShift = 20;
    static constexpr uint32_t kArraySizeMask = 0x3FF;
    static constexpr uint32_t kGammaFlag = 1u << 30;
    static constexpr uint32_t kCompanionFlag = 1u << 31;

    explicit ShaderPropertySheet(MemLabelId label = kMemShader);

    /// Index of the name within the whole property list, searching only the range of `type`; -1 when absent.
    int FindPropertyIndex(int type, int32_t name) const;
    int GetTypeStart(int type) const { return m_TypeStarts[type]; }
    int GetTypeEnd(int type) const { return m_TypeStarts[type + 1]; }
    int GetPropertyCount() const { return m_TypeStarts[kShaderPropTypeCount]; }
    int32_t GetName(int index) const { return m_Names[index]; }
    uint32_t GetDescriptor(int index) const { return m_Descriptors[index]; }
    int GetArraySize(int index) const { return static_cast<int>((m_Descriptors[index] >> kArraySizeShift) & kArraySizeMask); }
    const void* GetValueData(int index) const { return m_Values.data() + (m_Descriptors[index] & kOffsetMask); }
    void* GetValueData(int index) { return m_Values.data() + (m_Descriptors[index] & kOffsetMask); }
    const ShaderTextureEntry* FindTextureEntry(int32_t name) const;
    /// The 32-bit handle of a buffer property, or null when the sheet lacks it.
    const uint32_t* FindBufferValue(int32_t name) const;

    /// Finds or adds a property of `type` with `arraySize` elements (1..1023) and copies `count` elements from
    /// `data`; an existing property of another array size is resized. False on a bad array size.
    bool SetArray(int type, int32_t name, const void* data, int count);
    void SetFloat(int32_t name, float value) { SetArray(kShaderPropFloat, name, &value, 1); }
    void SetVector(int32_t name, const float value[4]) { SetArray(kShaderPropVector, name, value, 1); }
    void SetMatrix(int32_t name, const float value[16]) { SetArray(kShaderPropMatrix, name, value, 1); }
    void SetBuffer(int32_t name, uint32_t handle) { SetArray(kShaderPropBuffer, name, &handle, 1); }
    /// Binds a bare texture ID; a missing entry is added with defaults and no companions.
    void SetTextureWithID(int32_t name, uint32_t textureID, int dimension, int stereoUsage = 0);
    /// Finds or adds the entry, then overwrites all 36 bytes.
    void SetTextureEntry(int32_t name, const ShaderTextureEntry& entry);
    void Clear();

private:
    int AddProperty(int type, int32_t name, int arraySize);

    int m_TypeStarts[kShaderPropTypeCount + 1] = {0, 0, 0, 0, 0, 0};
    dynamic_array<int32_t> m_Names;
    dynamic_array<uint32_t> m_Descriptors;
    dynamic_array<uint8_t> m_Values;
};
