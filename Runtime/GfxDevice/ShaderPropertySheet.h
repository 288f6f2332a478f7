// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A container of shader property values keyed by interned property names: floats, vectors, matrices, textures
// and buffer handles. Values live in one byte array in the order properties were added; names and descriptors
// are grouped by type, and lookups are linear scans of one type's range. Texture properties keep "_ST",
// "_TexelSize" and "_HDR" companion vectors. A sheet can be flattened into one block and viewed in place.
// One thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/ShaderKeywordSet.h"
#include "Runtime/Threads/SharedObject.h"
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

// Setter flags.
enum ShaderPropertyFlags : uint32_t
{
    kShaderPropFlagGamma = 1 << 0,       // the value is an sRGB colour
    kShaderPropFlagKnownAbsent = 1 << 1, // the caller knows the property is absent: add without a lookup
};

/// Bytes per element of a property type; 0 for any other code.
int GetShaderPropertyElementSize(int type);

/// The colour-space query of sheet conversions: 1 linear, anything else gamma. The shader system installs the
/// player settings' query; without one the sheet works in gamma space.
using ShaderColorSpaceQuery = int (*)();
void SetShaderColorSpaceQuery(ShaderColorSpaceQuery query);
int GetShaderActiveColorSpace();

/// sRGB to linear and back, as the sheet converts gamma-marked colours.
float GammaToLinearSpace(float value);
float LinearToGammaSpace(float value);

/// The decode vector of encoded textures for a usage mode (a texture's lightmap format); `linear` when the
/// active colour space is linear and the texture's colour-space flag is set.
void GetTextureDecodeValues(int usageMode, bool linear, float out[4]);

// The first 24 bytes of a texture entry, and the record of one built-in texture environment of the device.
struct TexEnvValue
{
    uint32_t textureID = 0;
    int32_t dimension = 0;         // of the bound texture: 0 none, 1 any, 2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array
    int32_t expectedDimension = 1; // what the property expects; 1 accepts every texture
    int32_t stereoUsage = 0;
    int32_t multisampled = 0;
    int32_t defaultNameID = -1; // FastPropertyName of the built-in default texture, -1 none

    /// Binds a texture; logs the dimension error (and binds anyway) when the property expects another
    /// dimension. `propertyName` only feeds the message.
    void Set(uint32_t id, int textureDimension, int textureStereoUsage, bool isMultisampled, int32_t propertyName);
    /// No texture: ID 0, dimension 0, stereo usage 0, not multisampled.
    void Clear() { textureID = 0, dimension = 0, stereoUsage = 0, multisampled = 0; }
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

// A texture property name with the ids of its companions; -1 in a companion slot: formed from the name's text
// and the suffix when needed.
struct TexturePropertyName
{
    int32_t name = -1;
    int32_t scaleOffsetName = -1;
    int32_t texelSizeName = -1;
    int32_t hdrDecodeName = -1;

    TexturePropertyName() = default;
    explicit TexturePropertyName(int32_t id) : name(id) {}
};

// A prepared texture binding.
struct TexturePropertyValue
{
    uint32_t textureID = 0;
    int32_t dimension = 0;
    int32_t stereoUsage = 0;
    uint8_t multisampled = 0;
    float texelSize[4] = {1, 1, 1, 1};
    float hdrDecode[4] = {1, 1, 0, 0};
};

class Texture;

class ShaderPropertySheet : public ThreadSharedObject<ShaderPropertySheet>
{
public:
    // Descriptor word: bits 0..19 value offset, 20..29 array size, 30 gamma flag, 31 companion flag.
    static constexpr uint32_t kOffsetMask = 0xFFFFF;
    static constexpr int kArraySizeShift = 20;
    static constexpr uint32_t kArraySizeMask = 0x3FF;
    static constexpr uint32_t kGammaFlag = 1u << 30;
    static constexpr uint32_t kCompanionFlag = 1u << 31;
    static constexpr int kMaxArraySize = 1023;
    static constexpr size_t kMaxValueBytes = size_t{1} << 20;

    explicit ShaderPropertySheet(MemLabelId label = kMemShader);
    /// A copy under another label: names, descriptors and values, then hashes, flag and type starts.
    ShaderPropertySheet(MemLabelId label, const ShaderPropertySheet& source);
    ~ShaderPropertySheet() override;

    /// Whether render-loop properties wait to be merged (only a dynamic sheet has any).
    virtual bool HasPendingProperties() const { return false; }

    void CopyFrom(const ShaderPropertySheet& source);
    /// Removes every property; with keepMemory the arrays keep their storage. Hashes become 0, the flag stays.
    void Clear(bool keepMemory = false);
    void ReserveProperties(size_t count);
    void ReserveValueBytes(size_t count);

    // Lookups: -1 when absent.
    /// Index of the name within the whole property list, searching only the range of `type`.
    int FindPropertyIndex(int type, int32_t name) const;
    int FindFloatPropertyOffset(int32_t name) const { return FindOffset(kShaderPropFloat, name); }
    int FindVectorPropertyOffset(int32_t name) const { return FindOffset(kShaderPropVector, name); }
    int FindMatrixPropertyOffset(int32_t name) const { return FindOffset(kShaderPropMatrix, name); }
    int FindTexturePropertyOffset(int32_t name) const { return FindOffset(kShaderPropTexture, name); }
    int FindBufferOffset(int32_t name) const { return FindOffset(kShaderPropBuffer, name); }
    int FindVectorPropertyIndex(int32_t name) const { return FindPropertyIndex(kShaderPropVector, name); }
    int FindMatrixPropertyIndex(int32_t name) const { return FindPropertyIndex(kShaderPropMatrix, name); }
    bool HasProperty(int32_t name) const;

    int GetTypeStart(int type) const { return m_TypeStarts[type]; }
    int GetTypeEnd(int type) const { return m_TypeStarts[type + 1]; }
    int GetPropertyCount() const { return m_TypeStarts[kShaderPropTypeCount]; }
    int32_t GetName(int index) const { return m_Names[static_cast<size_t>(index)]; }
    uint32_t GetDescriptor(int index) const { return m_Descriptors[static_cast<size_t>(index)]; }
    int GetArraySize(int index) const { return static_cast<int>((GetDescriptor(index) >> kArraySizeShift) & kArraySizeMask); }
    const void* GetValueData(int index) const { return m_Values.data() + (GetDescriptor(index) & kOffsetMask); }
    void* GetValueData(int index) { return m_Values.data() + (GetDescriptor(index) & kOffsetMask); }
    const uint8_t* GetValuesBegin() const { return m_Values.data(); }
    size_t GetValueByteCount() const { return m_Values.size(); }
    const ShaderTextureEntry* FindTextureEntry(int32_t name) const;
    /// The 32-bit handle of a buffer property, or null when the sheet lacks it.
    const uint32_t* FindBufferValue(int32_t name) const;

    // Adding. The value bytes of a new property are zero. -1 when the values would pass 1 MiB.
    int AddProperty(int32_t name, int type, int arraySize);
    int FindOrAddProperty(int32_t name, int type, int arraySize, uint32_t flags);

    // Setters (flags: ShaderPropertyFlags).
    void SetFloat(int32_t name, float value, uint32_t flags = 0);
    void SetVector(int32_t name, const float value[4], uint32_t flags = 0);
    void SetVectorComponent(int32_t name, int component, const float defaultValue[4], uint32_t flags, float value);
    void SetMatrix(int32_t name, const float value[16], uint32_t flags = 0);
    void SetBuffer(int32_t name, uint32_t handle, uint32_t flags = 0);
    /// Copies `count` elements (zeros for a null source); the property index, or -1 for a count of 0.
    int SetArray(int32_t name, int type, const void* data, int count);
    /// The value, converted back to sRGB for a gamma-marked value in linear space.
    float GetFloat(int index) const;
    void GetVector(int index, float out[4]) const;

    // Texture properties.
    int FindOrAddTextureEntry(const TexturePropertyName& name);
    /// Adds the entry with defaults and all three companions; `defaultTextureName` (may be null) and
    /// `expectedDimension` describe the shader's texture property.
    int AddTextureEntry(const TexturePropertyName& name, const char* defaultTextureName = nullptr, int expectedDimension = 1);
    /// Binds a texture by its own ID field and GPU size (null: no texture).
    void SetTexture(const TexturePropertyName& name, Texture* texture);
    /// Binds a texture by its queried ID and data size.
    void SetTextureByQuery(const TexturePropertyName& name, Texture* texture);
    void SetTextureWithScaleOffset(const TexturePropertyName& name, Texture* texture, const float scale[2],
                                   const float offset[2]);
    void SetTextureByQueryWithScaleOffset(const TexturePropertyName& name, Texture* texture, const float scale[2],
                                          const float offset[2]);
    void SetTextureScaleOffset(const TexturePropertyName& name, const float scale[2], const float offset[2]);
    void SetTextureWithSize(const TexturePropertyName& name, uint32_t textureID, int width, int height, float texelWidth,
                            float texelHeight);
    void SetTextureValue(const TexturePropertyName& name, const TexturePropertyValue* value);
    /// Binds a bare texture ID; a missing entry is added with defaults and no companions.
    void SetTextureWithID(int32_t name, uint32_t textureID, int dimension, int stereoUsage = 0);
    /// Finds or adds the entry, then overwrites all 36 bytes.
    void SetTextureEntry(int32_t name, const ShaderTextureEntry& entry);
    void CopyTextureProperty(const TexturePropertyName& name, const ShaderPropertySheet& source);
    /// Every entry holding `textureID` gets ID 0 (dimension and companions stay).
    void ClearTextureReferences(uint32_t textureID);

    // Hashes and the flat form.
    void ComputeHashes();
    uint32_t GetValueHash() const { return m_ValueHash; }
    uint32_t GetLayoutHash() const { return m_LayoutHash; }
    size_t GetFlatSize() const { return m_Values.size() + 8 * static_cast<size_t>(GetPropertyCount()) + 32; }
    /// Writes the flat form (GetFlatSize bytes).
    void WriteFlat(void* destination) const;
    /// Describes a flat block in place; the block must outlive the sheet's use of it and is never freed here.
    /// False (and an empty sheet) when the block is malformed.
    bool ReadFlatView(const void* block, size_t size);

    uint8_t GetFlag() const { return m_Flag; }
    void SetFlag(uint8_t flag) { m_Flag = flag; }

protected:
    int FindOffset(int type, int32_t name) const;
    void SetGammaVector(int index, const float value[4]);
    /// Writes a companion vector of the texture entry at `entryOffset`; the entry's new offset (adding a vector
    /// can move the values).
    int SetCompanion(int entryOffset, int companion, const TexturePropertyName& name, const float value[4]);
    ShaderTextureEntry* EntryAt(int offset) { return reinterpret_cast<ShaderTextureEntry*>(m_Values.data() + offset); }
    void BindTexture(const TexturePropertyName& name, Texture* texture, bool byQuery);
    void ClearTextureEntry(const TexturePropertyName& name, int offset);

    int m_TypeStarts[kShaderPropTypeCount + 1] = {0, 0, 0, 0, 0, 0};
    dynamic_array<int32_t> m_Names;
    dynamic_array<uint32_t> m_Descriptors;
    dynamic_array<uint8_t> m_Values;
    uint32_t m_ValueHash = 0;
    uint32_t m_LayoutHash = 0;
    uint8_t m_Flag = 1;
};

// A sheet of the render loops: per-draw floats, vectors and matrices are appended to a pending list and merged
// into the typed ranges in one pass.
class DynamicPropertySheet : public ShaderPropertySheet
{
public:
    struct PendingProperty
    {
        int32_t type;
        int32_t name;
        uint32_t descriptor;
    };

    explicit DynamicPropertySheet(MemLabelId label = kMemShader) : ShaderPropertySheet(label), m_Pending(label) {}

    bool HasPendingProperties() const override { return !m_Pending.empty(); }
    /// The pending entry of that name and type, or -1.
    int FindPendingProperty(int32_t name, int type) const;
    /// The adding side: a property of the sheet is used in place; else a pending entry is reused or appended
    /// (its value bytes reserved at the end of the values). The value's byte offset.
    int AddPendingProperty(int32_t name, int type, uint32_t flags);
    /// Moves every pending entry into its type's range and empties the list.
    void MergePendingProperties();
    uint8_t* GetValueBytes(int offset) { return m_Values.data() + offset; }
    size_t GetPendingCount() const { return m_Pending.size(); }

private:
    dynamic_array<PendingProperty> m_Pending;
};

// What pass application combines with a material: the global keyword set and global properties.
struct ShaderGlobalContext
{
    uint32_t word = 0;
    ShaderKeywordSet keywords;
    ShaderPropertySheet properties{kMemShader};
    uint8_t stencilFlag = 1; // set: passes bind their stencil state with the reference; clear: only the reference

    void CopyFrom(const ShaderGlobalContext& source);
};

/// The process-wide context; null outside start-up and shutdown of the shader system.
ShaderGlobalContext* GetShaderGlobalContext();
void CreateShaderGlobalContext();
void DestroyShaderGlobalContext();
