// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/ShaderPropertySheet.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <xxhash.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/FastPropertyName.h"

namespace
{
// Stores shader properties as parallel arrays of names and descriptors, grouped by type, with the
// values in one byte buffer. m_TypeStarts bounds the block of each type; a descriptor packs the
// value's byte offset, array size and flags. Setters find or add a property and write its bytes,
// converting gamma-flagged floats and vectors when the colour space is linear, and getters convert
// back. Texture entries link to companion vectors for scale and offset, texel size and decode
// values. The dynamic sheet delays insertions until MergePendingProperties. Adding a property can
// shift indices, while value offsets stay.
constinit std::atomic<ShaderColorSpaceQuery> s_ColorSpaceQuery{nullptr};
// Null until CreateShaderGlobalContext and again after DestroyShaderGlobalContext. It is a plain
// pointer, so creating and destroying must not overlap with use on other threads.
constinit ShaderGlobalContext* s_GlobalContext = nullptr;

constexpr uint32_t kHashSeed = 0x8F37154Bu;
// Indexed by companion number: 0, 1 and 2 must match the cases of CompanionSlot and the index
// fields that SetCompanion steps through.
constexpr const char* kCompanionSuffixes[3] = {"_ST", "_TexelSize", "_HDR"};

// Colour space 1 is linear. Without an installed query the answer is 0, so values are stored
// unconverted.
bool IsLinear()
{
    return GetShaderActiveColorSpace() == 1;
}

const char* DimensionName(int dimension)
{
    static const char* const kNames[] = {"NONE", "any", "2D", "3D", "cubemap", "texarray", "cubearray"};
    return dimension >= 0 && dimension < 7 ? kNames[dimension] : "Invalid";
}

// Picks the companion's ready-made name id; -1 there makes SetCompanion build the name from text.
int32_t CompanionSlot(const TexturePropertyName& name, int companion)
{
    switch (companion)
    {
    case 0:
        return name.scaleOffsetName;
    case 1:
        return name.texelSizeName;
    default:
        return name.hdrDecodeName;
    }
}
} // namespace

// Bytes per array element. AddProperty, SetArray and the bounds check in ReadFlatView size values
// with it, so a change here also changes the flat form. The 36 bytes of a texture must cover a
// whole ShaderTextureEntry, since entries are copied in by sizeof.
int GetShaderPropertyElementSize(int type)
{
    switch (type)
    {
    case kShaderPropFloat:
        return 4;
    case kShaderPropVector:
        return 16;
    case kShaderPropMatrix:
        return 64;
    case kShaderPropTexture:
        return 36;
    case kShaderPropBuffer:
        return 4;
    default:
        return 0;
    }
}

// The release store pairs with the acquire load in GetShaderActiveColorSpace.
void SetShaderColorSpaceQuery(ShaderColorSpaceQuery query)
{
    s_ColorSpaceQuery.store(query, std::memory_order_release);
}

int GetShaderActiveColorSpace()
{
    ShaderColorSpaceQuery query = s_ColorSpaceQuery.load(std::memory_order_acquire);
    return query != nullptr ? query() : 0;
}

float GammaToLinearSpace(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 2.2f);
}

// Reverses GammaToLinearSpace for values from 0 up: 0.214 comes back as about 0.5. Zero and
// negative input give 0.
float LinearToGammaSpace(float value)
{
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return value * 12.92f;
    if (value < 1.0f)
        return 1.055f * std::pow(value, 0.4166667f) - 0.055f;
    if (value == 1.0f)
        return 1.0f;
    return std::pow(value, 0.45454547f);
}

// `linear` changes the result for modes 1, 2, 5, 7 and 9. Mode 0 and the modes not listed give (1,
// 1, 0, 0), which the sheet also stores while no texture is bound.
void GetTextureDecodeValues(int usageMode, bool linear, float out[4])
{
    switch (usageMode)
    {
    case 2:
    case 5:
    case 9:
        out[0] = linear ? 34.493244f : 5.0f, out[1] = linear ? 2.2f : 1.0f, out[2] = 0.0f, out[3] = 1.0f;
        return;
    case 1:
    case 7:
        out[0] = linear ? 4.594794f : 2.0f, out[1] = 1.0f, out[2] = 0.0f, out[3] = 0.0f;
        return;
    case 4:
        out[0] = 2.0f, out[1] = 1.0f, out[2] = -1.0f, out[3] = 0.0f;
        return;
    default:
        out[0] = 1.0f, out[1] = 1.0f, out[2] = 0.0f, out[3] = 0.0f;
        return;
    }
}

// Expected dimension 1 accepts any texture. A mismatch is logged but not refused: the fields are
// set either way. `propertyName` serves the message alone.
void TexEnvValue::Set(uint32_t id, int textureDimension, int textureStereoUsage, bool isMultisampled, int32_t propertyName)
{
    // Clearing a binding (no texture, no dimension) is never a mismatch.
    if ((id != 0 || textureDimension != 0) && expectedDimension != 1 && expectedDimension != textureDimension)
    {
        const FastPropertyName name{propertyName};
        KORVA_ERROR("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                    DimensionName(textureDimension), DimensionName(expectedDimension), name.GetName());
    }
    textureID = id;
    dimension = textureDimension;
    stereoUsage = textureStereoUsage;
    multisampled = isMultisampled ? 1 : 0;
}

ShaderPropertySheet::ShaderPropertySheet(MemLabelId label)
    : ThreadSharedObject<ShaderPropertySheet>(label), m_Names(label), m_Descriptors(label), m_Values(label)
{
}

// Names, descriptors, values and type starts describe one another, so they are copied together,
// along with the hashes as last computed.
ShaderPropertySheet::ShaderPropertySheet(MemLabelId label, const ShaderPropertySheet& source)
    : ThreadSharedObject<ShaderPropertySheet>(label), m_Names(label), m_Descriptors(label), m_Values(label)
{
    m_Names.assign(source.m_Names.begin(), source.m_Names.end());
    m_Descriptors.assign(source.m_Descriptors.begin(), source.m_Descriptors.end());
    m_Values.assign(source.m_Values.begin(), source.m_Values.end());
    m_ValueHash = source.m_ValueHash;
    m_LayoutHash = source.m_LayoutHash;
    m_Flag = source.m_Flag;
    std::memcpy(m_TypeStarts, source.m_TypeStarts, sizeof(m_TypeStarts));
}

ShaderPropertySheet::~ShaderPropertySheet() = default;

void ShaderPropertySheet::CopyFrom(const ShaderPropertySheet& source)
{
    // Without this test each array would be assigned from its own range.
    if (&source == this)
        return;
    std::memcpy(m_TypeStarts, source.m_TypeStarts, sizeof(m_TypeStarts));
    m_Names.assign(source.m_Names.begin(), source.m_Names.end());
    m_Descriptors.assign(source.m_Descriptors.begin(), source.m_Descriptors.end());
    m_Values.assign(source.m_Values.begin(), source.m_Values.end());
    m_ValueHash = source.m_ValueHash;
    m_LayoutHash = source.m_LayoutHash;
    m_Flag = source.m_Flag;
}

// The hashes go to 0, the value ComputeHashes gives an empty sheet. keepMemory retains the
// allocations for refilling, provided all three arrays own their memory.
void ShaderPropertySheet::Clear(bool keepMemory)
{
    for (int& start : m_TypeStarts)
        start = 0;
    m_ValueHash = 0;
    m_LayoutHash = 0;
    // A flat view owns nothing: its arrays are dropped without freeing the block.
    if (keepMemory && m_Values.owns_data() && m_Names.owns_data() && m_Descriptors.owns_data())
    {
        m_Names.clear();
        m_Descriptors.clear();
        m_Values.clear();
        return;
    }
    m_Names.clear_dealloc();
    m_Descriptors.clear_dealloc();
    m_Values.clear_dealloc();
}

// Names and descriptors grow in step, one of each per property; value bytes are reserved
// separately.
void ShaderPropertySheet::ReserveProperties(size_t count)
{
    m_Names.reserve(count);
    m_Descriptors.reserve(count);
}

void ShaderPropertySheet::ReserveValueBytes(size_t count)
{
    m_Values.reserve(count);
}

// Scans the block of one type, so the same name may exist under several types. The result indexes
// the name and descriptor arrays and goes stale when a property is inserted before it; a value
// offset lasts longer.
int ShaderPropertySheet::FindPropertyIndex(int type, int32_t name) const
{
    if (type < 0 || type >= kShaderPropTypeCount || m_Names.empty())
        return -1;
    for (int i = m_TypeStarts[type]; i < m_TypeStarts[type + 1]; ++i)
    {
        if (m_Names[static_cast<size_t>(i)] == name)
            return i;
    }
    return -1;
}

int ShaderPropertySheet::FindOffset(int type, int32_t name) const
{
    const int index = FindPropertyIndex(type, name);
    return index < 0 ? -1 : static_cast<int>(GetDescriptor(index) & kOffsetMask);
}

// Searches across all types, unlike FindPropertyIndex.
bool ShaderPropertySheet::HasProperty(int32_t name) const
{
    for (size_t i = 0; i < static_cast<size_t>(GetPropertyCount()); ++i)
    {
        if (m_Names[i] == name)
            return true;
    }
    return false;
}

// The pointer, like that of FindBufferValue, leads into m_Values; adding a property may move that
// buffer.
const ShaderTextureEntry* ShaderPropertySheet::FindTextureEntry(int32_t name) const
{
    const int index = FindPropertyIndex(kShaderPropTexture, name);
    return index < 0 ? nullptr : static_cast<const ShaderTextureEntry*>(GetValueData(index));
}

const uint32_t* ShaderPropertySheet::FindBufferValue(int32_t name) const
{
    const int index = FindPropertyIndex(kShaderPropBuffer, name);
    return index < 0 ? nullptr : static_cast<const uint32_t*>(GetValueData(index));
}

// The value is appended to the buffer, so existing offsets hold, while name and descriptor go to
// the end of their type's block and later types shift up by one. With starts {0, 2, 3, 3, 3, 3} a
// new float lands at index 2 and the starts become {0, 3, 4, 4, 4, 4}. Returns the index, or -1
// when refused, with the sheet unchanged.
int ShaderPropertySheet::AddProperty(int32_t name, int type, int arraySize)
{
    KORVA_FAIL_COND_V(type < 0 || type >= kShaderPropTypeCount, -1, "Bad shader property type %d", type);
    KORVA_FAIL_COND_V(arraySize < 1 || arraySize > kMaxArraySize, -1, "Bad shader property array size %d", arraySize);
    const size_t offset = m_Values.size();
    const size_t bytes = static_cast<size_t>(GetShaderPropertyElementSize(type)) * static_cast<size_t>(arraySize);
    // Values are addressed by 20-bit offsets: a larger sheet would corrupt them, so the add is refused.
    if (offset + bytes > kMaxValueBytes)
    {
        const FastPropertyName text{name};
        KORVA_ERROR("Shader property sheet is full: property (%s) would exceed %d bytes of values", text.GetName(),
                    static_cast<int>(kMaxValueBytes));
        return -1;
    }
    m_Values.resize_initialized(offset + bytes, 0, true);
    const int position = m_TypeStarts[type + 1];
    for (int t = type + 1; t <= kShaderPropTypeCount; ++t)
        ++m_TypeStarts[t];
    m_Names.insert(m_Names.begin() + position, name);
    m_Descriptors.insert(m_Descriptors.begin() + position,
                         static_cast<uint32_t>(offset) | (static_cast<uint32_t>(arraySize) << kArraySizeShift));
    return position;
}

// kShaderPropFlagKnownAbsent skips the search; passing it for a name that exists adds a second
// entry, and later searches find the first. An existing property keeps its array size, whatever
// arraySize says.
int ShaderPropertySheet::FindOrAddProperty(int32_t name, int type, int arraySize, uint32_t flags)
{
    if ((flags & kShaderPropFlagKnownAbsent) == 0)
    {
        const int index = FindPropertyIndex(type, name);
        if (index >= 0)
            return index;
    }
    return AddProperty(name, type, arraySize);
}

void ShaderPropertySheet::SetFloat(int32_t name, float value, uint32_t flags)
{
    const int index = FindOrAddProperty(name, kShaderPropFloat, 1, flags);
    if (index < 0)
        return;
    uint32_t& descriptor = m_Descriptors[static_cast<size_t>(index)];
    // The flag sticks to the property: once set, a later SetFloat without it still converts. In
    // linear space 0.5 is stored as about 0.214, and GetFloat turns it back into about 0.5.
    if ((flags & kShaderPropFlagGamma) != 0)
        descriptor |= kGammaFlag;
    if ((descriptor & kGammaFlag) != 0 && IsLinear())
        value = GammaToLinearSpace(value);
    std::memcpy(GetValueData(index), &value, 4);
}

// Converts the first three components and leaves the fourth as given.
void ShaderPropertySheet::SetGammaVector(int index, const float value[4])
{
    float stored[4] = {value[0], value[1], value[2], value[3]};
    if ((GetDescriptor(index) & kGammaFlag) != 0 && IsLinear())
    {
        for (int i = 0; i < 3; ++i)
            stored[i] = GammaToLinearSpace(stored[i]);
    }
    std::memcpy(GetValueData(index), stored, 16);
}

void ShaderPropertySheet::SetVector(int32_t name, const float value[4], uint32_t flags)
{
    const int index = FindOrAddProperty(name, kShaderPropVector, 1, flags);
    if (index < 0)
        return;
    // Has to precede SetGammaVector, which reads the flag from the descriptor.
    if ((flags & kShaderPropFlagGamma) != 0)
        m_Descriptors[static_cast<size_t>(index)] |= kGammaFlag;
    SetGammaVector(index, value);
}

void ShaderPropertySheet::SetVectorComponent(int32_t name, int component, const float defaultValue[4], uint32_t flags,
                                             float value)
{
    KORVA_FAIL_COND(component < 0 || component > 3, "Bad vector component %d", component);
    // Read once, so the whole call works under one colour space.
    const bool linear = IsLinear();
    float vector[4];
    int index = FindPropertyIndex(kShaderPropVector, name);
    // The stored bits already have their converted form, so an existing vector is patched as it is
    // and the new component alone goes through the conversion below.
    if (index >= 0)
        std::memcpy(vector, GetValueData(index), 16);
    else
    {
        std::memcpy(vector, defaultValue, 16);
        if (component != 3 && (flags & kShaderPropFlagGamma) != 0 && linear)
        {
            for (int i = 0; i < 3; ++i)
                vector[i] = GammaToLinearSpace(vector[i]);
        }
        index = AddProperty(name, kShaderPropVector, 1);
        if (index < 0)
            return;
    }
    // Taken after AddProperty, which may move the descriptor array.
    uint32_t& descriptor = m_Descriptors[static_cast<size_t>(index)];
    if ((flags & kShaderPropFlagGamma) != 0)
        descriptor |= kGammaFlag;
    if (component != 3 && (descriptor & kGammaFlag) != 0 && linear)
        value = GammaToLinearSpace(value);
    vector[component] = value;
    std::memcpy(GetValueData(index), vector, 16);
}

// Writes one matrix; on a property created as an array this is element 0, and the other elements
// keep their values.
void ShaderPropertySheet::SetMatrix(int32_t name, const float value[16], uint32_t flags)
{
    const int index = FindOrAddProperty(name, kShaderPropMatrix, 1, flags);
    if (index >= 0)
        std::memcpy(GetValueData(index), value, 64);
}

void ShaderPropertySheet::SetBuffer(int32_t name, uint32_t handle, uint32_t flags)
{
    const int index = FindOrAddProperty(name, kShaderPropBuffer, 1, flags);
    if (index >= 0)
        std::memcpy(GetValueData(index), &handle, 4);
}

// The size given when the array is first set is final. After a first set of 4 elements, a set of
// 10 warns and writes 4, and a set of 2 writes the first two and leaves the others. Null data
// writes zeros. Values are stored as given, without gamma conversion. Returns the property index,
// or -1 when nothing was written.
int ShaderPropertySheet::SetArray(int32_t name, int type, const void* data, int count)
{
    if (count <= 0)
        return -1;
    KORVA_FAIL_COND_V(type < 0 || type >= kShaderPropTypeCount, -1, "Bad shader property type %d", type);
    if (count > kMaxArraySize)
    {
        const FastPropertyName text{name};
        KORVA_WARNING("Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).", text.GetName(), count,
                      kMaxArraySize);
        count = kMaxArraySize;
    }
    const int index = FindOrAddProperty(name, type, count, 0);
    if (index < 0)
        return -1;
    const int existing = GetArraySize(index);
    if (existing < count)
    {
        const FastPropertyName text{name};
        KORVA_WARNING("Property (%s) exceeds previous array size (%d vs %d). Cap to previous size.", text.GetName(), count,
                      existing);
        count = existing;
    }
    const size_t bytes = static_cast<size_t>(GetShaderPropertyElementSize(type)) * static_cast<size_t>(count);
    if (data != nullptr)
        std::memcpy(GetValueData(index), data, bytes);
    else
        std::memset(GetValueData(index), 0, bytes);
    return index;
}

// Undoes the conversion of SetFloat, judged by the colour space active at the time of the read.
float ShaderPropertySheet::GetFloat(int index) const
{
    float value;
    std::memcpy(&value, GetValueData(index), 4);
    if ((GetDescriptor(index) & kGammaFlag) != 0 && IsLinear())
        value = LinearToGammaSpace(value);
    return value;
}

// The fourth component is returned as stored, matching SetGammaVector.
void ShaderPropertySheet::GetVector(int index, float out[4]) const
{
    std::memcpy(out, GetValueData(index), 16);
    if ((GetDescriptor(index) & kGammaFlag) != 0 && IsLinear())
    {
        for (int i = 0; i < 3; ++i)
            out[i] = LinearToGammaSpace(out[i]);
    }
}

// Texture properties.

int ShaderPropertySheet::SetCompanion(int entryOffset, int companion, const TexturePropertyName& name, const float value[4])
{
    // The entry is addressed by offset and fetched anew at each use, because adding a vector can
    // move the value buffer. Stepping 0, 1 or 2 from scaleOffsetIndex reaches the three index
    // fields, so their order must match the companion numbers.
    int32_t index = (&EntryAt(entryOffset)->scaleOffsetIndex)[companion];
    if (index < 0)
    {
        int32_t companionName = CompanionSlot(name, companion);
        if (companionName == -1)
        {
            const FastPropertyName text{name.name};
            // For example, "_MainTex" with companion 0 gives "_MainTex_ST".
            const core::string joined = core::string(text.GetName()) + kCompanionSuffixes[companion];
            companionName = ResolveFastPropertyNameNow(joined.c_str());
        }
        const int vectorIndex = FindOrAddProperty(companionName, kShaderPropVector, 1, 0);
        // With no room for the vector, the texture entry stays without a link to this companion.
        if (vectorIndex < 0)
            return entryOffset;
        m_Descriptors[static_cast<size_t>(vectorIndex)] |= kCompanionFlag;
        // Kept relative to the vector block, so it survives floats added in front: with the block
        // at 3, index 5 is kept as 2, and after one new float 4 + 2 = 6 finds the same vector. New
        // vectors join the end of the block and do not disturb it.
        index = vectorIndex - m_TypeStarts[kShaderPropVector];
        (&EntryAt(entryOffset)->scaleOffsetIndex)[companion] = index;
    }
    std::memcpy(GetValueData(m_TypeStarts[kShaderPropVector] + index), value, 16);
    return entryOffset;
}

// Returns the entry's value offset rather than its index, or -1 when the sheet has no room.
int ShaderPropertySheet::AddTextureEntry(const TexturePropertyName& name, const char* defaultTextureName, int expectedDimension)
{
    const int index = AddProperty(name.name, kShaderPropTexture, 1);
    if (index < 0)
        return -1;
    const int offset = static_cast<int>(GetDescriptor(index) & kOffsetMask);
    ShaderTextureEntry entry;
    entry.texEnv.expectedDimension = expectedDimension;
    if (defaultTextureName != nullptr)
        entry.texEnv.defaultNameID = ResolveFastPropertyNameNow(defaultTextureName);
    // The entry must be in place before the companions, because SetCompanion reads and fills its
    // index fields.
    std::memcpy(EntryAt(offset), &entry, sizeof(entry));
    const float scaleOffset[4] = {1, 1, 0, 0};
    const float texelSize[4] = {1, 1, 1, 1};
    float decode[4];
    GetTextureDecodeValues(0, false, decode);
    SetCompanion(offset, 0, name, scaleOffset);
    SetCompanion(offset, 1, name, texelSize);
    SetCompanion(offset, 2, name, decode);
    return offset;
}

int ShaderPropertySheet::FindOrAddTextureEntry(const TexturePropertyName& name)
{
    const int offset = FindTexturePropertyOffset(name.name);
    return offset >= 0 ? offset : AddTextureEntry(name);
}

// Drops the texture and resets texel size and decode values. Scale and offset are left alone, so
// they still hold for the next texture bound.
void ShaderPropertySheet::ClearTextureEntry(const TexturePropertyName& name, int offset)
{
    EntryAt(offset)->texEnv.Clear();
    const float texelSize[4] = {1, 1, 1, 1};
    float decode[4];
    GetTextureDecodeValues(0, false, decode);
    SetCompanion(offset, 1, name, texelSize);
    SetCompanion(offset, 2, name, decode);
}

void ShaderPropertySheet::SetTextureScaleOffset(const TexturePropertyName& name, const float scale[2], const float offset[2])
{
    const int entryOffset = FindOrAddTextureEntry(name);
    if (entryOffset < 0)
        return;
    // A pair snaps to exactly 1 or 0 when both its numbers lie within 1e-6. A scale of (1.0000005,
    // 1) is stored as (1, 1), while (1.0000005, 2) is stored unchanged.
    float value[4] = {scale[0], scale[1], offset[0], offset[1]};
    if (std::fabs(scale[0] - 1.0f) <= 1e-6f && std::fabs(scale[1] - 1.0f) <= 1e-6f)
        value[0] = value[1] = 1.0f;
    if (std::fabs(offset[0]) <= 1e-6f && std::fabs(offset[1]) <= 1e-6f)
        value[2] = value[3] = 0.0f;
    SetCompanion(entryOffset, 0, name, value);
}

// Binds the texture as dimension 2, without stereo use or multisampling, and with the decode
// values of mode 0. The texel size vector holds the two texel sizes first, then width and height.
// Id 0 unbinds.
void ShaderPropertySheet::SetTextureWithSize(const TexturePropertyName& name, uint32_t textureID, int width, int height,
                                             float texelWidth, float texelHeight)
{
    const int offset = FindOrAddTextureEntry(name);
    if (offset < 0)
        return;
    if (textureID == 0)
    {
        ClearTextureEntry(name, offset);
        return;
    }
    EntryAt(offset)->texEnv.Set(textureID, 2, 0, false, name.name);
    const float texelSize[4] = {texelWidth, texelHeight, static_cast<float>(width), static_cast<float>(height)};
    float decode[4];
    GetTextureDecodeValues(0, false, decode);
    SetCompanion(offset, 1, name, texelSize);
    SetCompanion(offset, 2, name, decode);
}

// A null value or a texture id of 0 unbinds; otherwise the value brings its own texel size and
// decode numbers.
void ShaderPropertySheet::SetTextureValue(const TexturePropertyName& name, const TexturePropertyValue* value)
{
    const int offset = FindOrAddTextureEntry(name);
    if (offset < 0)
        return;
    if (value == nullptr || value->textureID == 0)
    {
        ClearTextureEntry(name, offset);
        return;
    }
    EntryAt(offset)->texEnv.Set(value->textureID, value->dimension, value->stereoUsage, value->multisampled != 0, name.name);
    SetCompanion(offset, 1, name, value->texelSize);
    SetCompanion(offset, 2, name, value->hdrDecode);
}

// Writes the binding fields directly: companions are neither created nor updated, and no dimension
// mismatch is reported.
void ShaderPropertySheet::SetTextureWithID(int32_t name, uint32_t textureID, int dimension, int stereoUsage)
{
    int index = FindPropertyIndex(kShaderPropTexture, name);
    if (index < 0)
    {
        index = AddProperty(name, kShaderPropTexture, 1);
        if (index < 0)
            return;
        // Replaces the zero bytes of the new property with a default entry; a companion index left
        // at 0 would count as a link to the first vector.
        const ShaderTextureEntry defaults;
        std::memcpy(GetValueData(index), &defaults, sizeof(defaults));
    }
    auto* entry = static_cast<ShaderTextureEntry*>(GetValueData(index));
    entry->texEnv.textureID = textureID;
    entry->texEnv.dimension = dimension;
    entry->texEnv.stereoUsage = stereoUsage;
    entry->texEnv.multisampled = 0;
}

// Stores the entry as given, companion indices included; those count from the start of this
// sheet's vector block.
void ShaderPropertySheet::SetTextureEntry(int32_t name, const ShaderTextureEntry& entry)
{
    int index = FindPropertyIndex(kShaderPropTexture, name);
    if (index < 0)
        index = AddProperty(name, kShaderPropTexture, 1);
    if (index >= 0)
        std::memcpy(GetValueData(index), &entry, sizeof(entry));
}

// Copies the binding and the values of the companion vectors the source entry links to. Does
// nothing when the source lacks the texture.
void ShaderPropertySheet::CopyTextureProperty(const TexturePropertyName& name, const ShaderPropertySheet& source)
{
    const ShaderTextureEntry* sourceEntry = source.FindTextureEntry(name.name);
    if (sourceEntry == nullptr)
        return;
    const ShaderTextureEntry copied = *sourceEntry; // this sheet may be the source
    const int offset = FindOrAddTextureEntry(name);
    if (offset < 0)
        return;
    ShaderTextureEntry* entry = EntryAt(offset);
    entry->texEnv = copied.texEnv;
    entry->scaleOffsetIndex = entry->texelSizeIndex = entry->hdrDecodeIndex = -1;
    for (int companion = 0; companion < 3; ++companion)
    {
        const int32_t sourceIndex = (&copied.scaleOffsetIndex)[companion];
        if (sourceIndex < 0)
            continue;
        const int vectorIndex = source.GetTypeStart(kShaderPropVector) + sourceIndex;
        // An index past the source's vector block is skipped, so a property of another type is not
        // read as a vector.
        if (vectorIndex >= source.GetTypeEnd(kShaderPropVector))
            continue;
        float value[4];
        std::memcpy(value, source.GetValueData(vectorIndex), 16);
        const int32_t vectorName = source.GetName(vectorIndex);
        // Stored unconverted: the bits come from the source below.
        const int index = FindOrAddProperty(vectorName, kShaderPropVector, 1, 0);
        if (index < 0)
            continue;
        std::memcpy(GetValueData(index), value, 16);
        m_Descriptors[static_cast<size_t>(index)] |= source.GetDescriptor(vectorIndex) & (kGammaFlag | kCompanionFlag);
    }
}

// Zeroes the id alone in each entry that holds the texture; dimension, default name and companions
// stay. Texture look-ups then treat the entry as empty and can fall back to its default.
void ShaderPropertySheet::ClearTextureReferences(uint32_t textureID)
{
    for (int i = m_TypeStarts[kShaderPropTexture]; i < m_TypeStarts[kShaderPropTexture + 1]; ++i)
    {
        auto* entry = static_cast<ShaderTextureEntry*>(GetValueData(i));
        if (entry->texEnv.textureID == textureID)
            entry->texEnv.textureID = 0;
    }
}

// Hashes and the flat form.

void ShaderPropertySheet::ComputeHashes()
{
    // The hashes form a chain: the names seed the hash of the descriptors, which is the layout
    // hash, and that seeds the hash of the values. A changed name or descriptor therefore feeds
    // into both. The setters refresh neither hash, so this has to run after the last change.
    const size_t count = static_cast<size_t>(GetPropertyCount());
    if (count == 0)
    {
        m_LayoutHash = m_ValueHash = 0;
        return;
    }
    const uint32_t namesHash = XXH32(m_Names.data(), count * 4, kHashSeed);
    m_LayoutHash = XXH32(m_Descriptors.data(), count * 4, namesHash);
    m_ValueHash = XXH32(m_Values.data(), m_Values.size(), m_LayoutHash);
}

// The block holds 24 bytes of type starts, then names, descriptors, values, the value hash and the
// layout hash: 32 bytes, plus 8 per property, plus the values. One float and one vector take 32 +
// 16 + 20 = 68 bytes. The destination must have that room, and the hashes are written as last
// computed.
void ShaderPropertySheet::WriteFlat(void* destination) const
{
    auto* out = static_cast<uint8_t*>(destination);
    const size_t count = static_cast<size_t>(GetPropertyCount());
    std::memcpy(out, m_TypeStarts, 24);
    out += 24;
    if (count != 0)
    {
        std::memcpy(out, m_Names.data(), count * 4);
        std::memcpy(out + count * 4, m_Descriptors.data(), count * 4);
    }
    out += count * 8;
    if (!m_Values.empty())
        std::memcpy(out, m_Values.data(), m_Values.size());
    out += m_Values.size();
    std::memcpy(out, &m_ValueHash, 4);
    std::memcpy(out + 4, &m_LayoutHash, 4);
}

// Points the sheet's arrays into the block instead of copying it, so the block must outlive the
// view. Clearing comes first, so a rejected block leaves the sheet empty. The hashes are taken
// from the block as they are.
bool ShaderPropertySheet::ReadFlatView(const void* block, size_t size)
{
    Clear(false);
    const auto* bytes = static_cast<const uint8_t*>(block);
    KORVA_FAIL_COND_V(block == nullptr || size < 32, false, "Shader property block too small (%zu bytes)", size);
    int starts[kShaderPropTypeCount + 1];
    std::memcpy(starts, bytes, 24);
    // The starts must begin at 0 and not fall. The count is then held against the room left after
    // the 32 fixed bytes, so the subtraction for valueBytes cannot wrap.
    bool valid = starts[0] == 0;
    for (int t = 0; t < kShaderPropTypeCount && valid; ++t)
        valid = starts[t] <= starts[t + 1];
    const size_t count = valid ? static_cast<size_t>(starts[kShaderPropTypeCount]) : 0;
    valid = valid && count <= (size - 32) / 8;
    KORVA_FAIL_COND_V(!valid, false, "Malformed shader property block");
    const size_t valueBytes = size - 32 - count * 8;
    auto* names = reinterpret_cast<int32_t*>(const_cast<uint8_t*>(bytes + 24));
    auto* descriptors = reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(bytes + 24 + count * 4));
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t descriptor;
        std::memcpy(&descriptor, descriptors + i, 4);
        // Finds the type whose block holds i, stepping over empty blocks: with starts {0, 2, 2, 3,
        // 3, 3}, i = 2 passes floats and vectors and stops at matrices.
        int type = 0;
        while (type < kShaderPropTypeCount - 1 && static_cast<int>(i) >= starts[type + 1])
            ++type;
        // End of the value in bytes; an array of 3 vectors at offset 4 ends at 4 + 16 * 3 = 52 and
        // needs at least that many value bytes.
        const size_t end = (descriptor & kOffsetMask) + static_cast<size_t>(GetShaderPropertyElementSize(type)) *
                                                            ((descriptor >> kArraySizeShift) & kArraySizeMask);
        KORVA_FAIL_COND_V(end > valueBytes, false, "Malformed shader property block");
    }
    std::memcpy(m_TypeStarts, starts, sizeof(starts));
    m_Names.assign_external(names, names + count);
    m_Descriptors.assign_external(descriptors, descriptors + count);
    uint8_t* values = const_cast<uint8_t*>(bytes + 24 + count * 8);
    m_Values.assign_external(values, values + valueBytes);
    std::memcpy(&m_ValueHash, bytes + size - 8, 4);
    std::memcpy(&m_LayoutHash, bytes + size - 4, 4);
    return true;
}

// The dynamic sheet.

int DynamicPropertySheet::FindPendingProperty(int32_t name, int type) const
{
    for (size_t i = 0; i < m_Pending.size(); ++i)
    {
        if (m_Pending[i].type == type && m_Pending[i].name == name)
            return static_cast<int>(i);
    }
    return -1;
}

// Returns a value offset, not an index. The value bytes are reserved at once, while name and
// descriptor wait in m_Pending, so existing indices do not move and FindPropertyIndex does not see
// the property before the merge. A name already present or pending gives its existing offset and
// at most gains the gamma flag. Accepts floats, vectors and matrices; -1 means refused.
int DynamicPropertySheet::AddPendingProperty(int32_t name, int type, uint32_t flags)
{
    KORVA_FAIL_COND_V(type < kShaderPropFloat || type > kShaderPropMatrix, -1, "Bad pending property type %d", type);
    const uint32_t gamma = (flags & kShaderPropFlagGamma) != 0 ? kGammaFlag : 0;
    const int index = FindPropertyIndex(type, name);
    if (index >= 0)
    {
        m_Descriptors[static_cast<size_t>(index)] |= gamma;
        return static_cast<int>(GetDescriptor(index) & kOffsetMask);
    }
    const int pending = FindPendingProperty(name, type);
    if (pending >= 0)
    {
        m_Pending[static_cast<size_t>(pending)].descriptor |= gamma;
        return static_cast<int>(m_Pending[static_cast<size_t>(pending)].descriptor & kOffsetMask);
    }
    const size_t offset = m_Values.size();
    const size_t bytes = static_cast<size_t>(GetShaderPropertyElementSize(type));
    if (offset + bytes > kMaxValueBytes)
    {
        KORVA_ERROR("Shader property sheet is full: property would exceed %d bytes of values", static_cast<int>(kMaxValueBytes));
        return -1;
    }
    m_Values.resize_initialized(offset + bytes, 0);
    m_Pending.push_back({type, name, static_cast<uint32_t>(offset) | (1u << kArraySizeShift) | gamma});
    return static_cast<int>(offset);
}

// Inserts the pending names in one pass, where AddProperty would shift the arrays for each. Value
// bytes are not touched, so offsets from AddPendingProperty stay good.
void DynamicPropertySheet::MergePendingProperties()
{
    if (m_Pending.empty())
        return;
    int pendingCounts[3] = {0, 0, 0};
    for (const PendingProperty& entry : m_Pending)
        ++pendingCounts[entry.type];
    const int oldCount = m_TypeStarts[kShaderPropTypeCount];
    const int total = oldCount + static_cast<int>(m_Pending.size());
    m_Names.resize_uninitialized(static_cast<size_t>(total));
    m_Descriptors.resize_uninitialized(static_cast<size_t>(total));

    int newStarts[kShaderPropTypeCount + 1];
    int insertAt[3] = {0, 0, 0};
    int running = 0;
    // New properties go behind the existing ones of their type, so companion indices relative to
    // the vector block keep their meaning. Starts {0, 2, 3, 3, 4, 4} with one pending float and
    // one pending vector become {0, 3, 5, 5, 6, 6}, with insertions at 2 and 4.
    for (int t = 0; t < kShaderPropTypeCount; ++t)
    {
        newStarts[t] = running;
        running += m_TypeStarts[t + 1] - m_TypeStarts[t];
        if (t <= kShaderPropMatrix)
        {
            insertAt[t] = running;
            running += pendingCounts[t];
        }
    }
    newStarts[kShaderPropTypeCount] = running;
    // Blocks move up only, so moving from the last type down and each block from its end never overwrites an
    // element before it moved.
    for (int t = kShaderPropTypeCount - 1; t >= 1; --t)
    {
        // In that example the texture moves from 3 to 5 and then the vector from 2 to 3. Type 0
        // starts at 0 in both layouts, so the loop can end at 1.
        const int shift = newStarts[t] - m_TypeStarts[t];
        if (shift == 0)
            continue;
        for (int i = m_TypeStarts[t + 1] - 1; i >= m_TypeStarts[t]; --i)
        {
            m_Names[static_cast<size_t>(i + shift)] = m_Names[static_cast<size_t>(i)];
            m_Descriptors[static_cast<size_t>(i + shift)] = m_Descriptors[static_cast<size_t>(i)];
        }
    }
    std::memcpy(m_TypeStarts, newStarts, sizeof(newStarts));
    for (const PendingProperty& entry : m_Pending)
    {
        // The position advances with each entry, so pending properties of one type keep the order
        // in which they were added.
        const size_t position = static_cast<size_t>(insertAt[entry.type]++);
        m_Names[position] = entry.name;
        m_Descriptors[position] = entry.descriptor;
    }
    m_Pending.clear();
}

// The global context.

void ShaderGlobalContext::CopyFrom(const ShaderGlobalContext& source)
{
    word = source.word;
    keywords = source.keywords;
    properties.CopyFrom(source.properties);
    stencilFlag = source.stencilFlag;
}

ShaderGlobalContext* GetShaderGlobalContext()
{
    return s_GlobalContext;
}

// A second call keeps the existing context.
void CreateShaderGlobalContext()
{
    if (s_GlobalContext == nullptr)
        s_GlobalContext = KORVA_NEW(ShaderGlobalContext, kMemShader)();
}

// Resetting the pointer makes a repeated call do nothing and lets the context be created again.
void DestroyShaderGlobalContext()
{
    if (s_GlobalContext != nullptr)
    {
        KORVA_DELETE(s_GlobalContext, kMemShader);
        s_GlobalContext = nullptr;
    }
}
