// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Shaders/ShaderPropertySheet.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"

// Stores property values of several types in one growing byte array, with parallel name and
// descriptor lists that locate them. SetArray is the path that writes new values: it finds the
// name, adds or relocates the property, then copies the data. Type ranges are bounded by
// m_TypeStarts, which has to move in step with both lists. Value bytes are appended in order of
// arrival, so their order does not follow the type grouping.
int GetShaderPropertyElementSize(int type)
{
    switch (type)
    {
    case kShaderPropFloat: return 4;
    case kShaderPropVector: return 16;
    case kShaderPropMatrix: return 64;
    case kShaderPropTexture: return 36;
    case kShaderPropBuffer: return 4;
    default: return 0;
    }
}

ShaderPropertySheet::ShaderPropertySheet(MemLabelId label) : m_Names(label), m_Descriptors(label), m_Values(label) {}

// The index is a position in the grouped list. Adding a property of the same or a lower type can
// shift it, so look it up again rather than keep it.
int ShaderPropertySheet::FindPropertyIndex(int type, int32_t name) const
{
    // Type t reads m_TypeStarts[t] and [t + 1], so a type out of range must stop here.
    if (type < 0 || type >= kShaderPropTypeCount)
        return -1;
    for (int i = m_TypeStarts[type]; i < m_TypeStarts[type + 1]; ++i)
    {
        if (m_Names[i] == name)
            return i;
    }
    return -1;
}

const ShaderTextureEntry* ShaderPropertySheet::FindTextureEntry(int32_t name) const
{
    const int index = FindPropertyIndex(kShaderPropTexture, name);
    // Points into m_Values, so the pointer can go stale once a later set grows the array.
    return index < 0 ? nullptr : static_cast<const ShaderTextureEntry*>(GetValueData(index));
}

const uint32_t* ShaderPropertySheet::FindBufferValue(int32_t name) const
{
    const int index = FindPropertyIndex(kShaderPropBuffer, name);
    return index < 0 ? nullptr : static_cast<const uint32_t*>(GetValueData(index));
}

// Expects a valid type and count and a name not yet present in that type; SetArray checks these.
int ShaderPropertySheet::AddProperty(int type, int32_t name, int arraySize)
{
    const size_t offset = m_Values.size();
    const size_t bytes = static_cast<size_t>(GetShaderPropertyElementSize(type)) * arraySize;
    // Offsets have 20 bits in the descriptor. The check comes before any change, so a failure
    // leaves the sheet as it was.
    KORVA_FAIL_COND_V(offset + bytes > kOffsetMask + 1, -1, "Shader property sheet exceeds 1 MiB of values");
    m_Values.resize_initialized(offset + bytes, 0);
    // Properties of one type stay contiguous: insert at the end of the type's range, later ranges move up.
    const int position = m_TypeStarts[type + 1];
    m_Names.insert(m_Names.begin() + position, name);
    m_Descriptors.insert(m_Descriptors.begin() + position,
                         static_cast<uint32_t>(offset) | (static_cast<uint32_t>(arraySize) << kArraySizeShift));
    // With two floats and one vector the starts are 0, 2, 3, 3, 3, 3. A third float goes in at
    // position 2 and they become 0, 3, 4, 4, 4, 4.
    for (int t = type + 1; t <= kShaderPropTypeCount; ++t)
        ++m_TypeStarts[t];
    return position;
}

bool ShaderPropertySheet::SetArray(int type, int32_t name, const void* data, int count)
{
    // The array size has 10 bits in the descriptor, hence the limit of 1023.
    KORVA_FAIL_COND_V(count < 1 || count > static_cast<int>(kArraySizeMask), false, "Bad shader property array size %d", count);
    KORVA_FAIL_COND_V(type < 0 || type >= kShaderPropTypeCount, false, "Bad shader property type %d", type);
    int index = FindPropertyIndex(type, name);
    if (index >= 0 && GetArraySize(index) != count)
    {
        // A different array size: the new elements go to fresh value bytes (the old ones stay unused until Clear).
        const size_t offset = m_Values.size();
        const size_t bytes = static_cast<size_t>(GetShaderPropertyElementSize(type)) * count;
        KORVA_FAIL_COND_V(offset + bytes > kOffsetMask + 1, false, "Shader property sheet exceeds 1 MiB of values");
        m_Values.resize_initialized(offset + bytes, 0);
        // Offset and size are replaced, while the gamma and companion flags carry over.
        m_Descriptors[index] = static_cast<uint32_t>(offset) | (static_cast<uint32_t>(count) << kArraySizeShift) |
                               (m_Descriptors[index] & (kGammaFlag | kCompanionFlag));
    }
    if (index < 0)
        index = AddProperty(type, name, count);
    if (index < 0)
        return false;
    std::memcpy(GetValueData(index), data, static_cast<size_t>(GetShaderPropertyElementSize(type)) * count);
    return true;
}

void ShaderPropertySheet::SetTextureWithID(int32_t name, uint32_t textureID, int dimension, int stereoUsage)
{
    int index = FindPropertyIndex(kShaderPropTexture, name);
    if (index < 0)
    {
        const ShaderTextureEntry defaults;
        SetArray(kShaderPropTexture, name, &defaults, 1);
        // SetArray returns only success, so the index has to be looked up again.
        index = FindPropertyIndex(kShaderPropTexture, name);
    }
    auto* entry = static_cast<ShaderTextureEntry*>(GetValueData(index));
    // The expected dimension, default name and companion indices are left as they were.
    entry->texEnv.textureID = textureID;
    entry->texEnv.dimension = dimension;
    entry->texEnv.stereoUsage = stereoUsage;
    entry->texEnv.multisampled = 0;
}

void ShaderPropertySheet::SetTextureEntry(int32_t name, const ShaderTextureEntry& entry)
{
    SetArray(kShaderPropTexture, name, &entry, 1);
}

void ShaderPropertySheet::Clear()
{
    // The starts must return to zero together with the lists, or lookups would index into empty
    // arrays. Clearing also gives back bytes abandoned by array size changes.
    for (int& start : m_TypeStarts)
        start = 0;
    m_Names.clear();
    m_Descriptors.clear();
    m_Values.clear();
}
