// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Shaders/MaterialSavedProperties.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/FastPropertyName.h"

namespace
{
// The key of stored data of version 2 and lower: a record with one "name" string.
struct StoredPropertyName
{
    core::string name;

    StoredPropertyName() = default;
    explicit StoredPropertyName(const char* text) : name(text) {}
    static const char* GetTypeString() { return "FastPropertyName"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(name, "name"); }
    // Orders by the raw text through strcmp, and std::less uses it, so old keys sort the same way
    // as the plain string keys do under TextLess.
    bool operator<(const StoredPropertyName& other) const { return std::strcmp(name.c_str(), other.name.c_str()) < 0; }
    const char* c_str() const { return name.c_str(); }
};

struct TextLess
{
    bool operator()(const core::string& a, const core::string& b) const { return std::strcmp(a.c_str(), b.c_str()) < 0; }
};

// One map through texts: written sorted by name text, read with the first of repeated names kept.
template <class Key, class Compare, class TransferFunction, class Value>
void TransferNamedMap(TransferFunction& transfer, std::map<int32_t, Value>& map, const char* name)
{
    // The working map is keyed by text, so its order replaces the numeric id order of the real
    // map. If id 5 is "_Gloss" and id 9 is "_Cutoff", "_Cutoff" is stored first although its id is
    // larger.
    std::map<Key, Value, Compare> texts;
    if constexpr (TransferFunction::IsWriting())
    {
        for (const auto& entry : map)
            texts.emplace(Key(FastPropertyName{entry.first}.GetName()), entry.second);
    }
    // Every transfer kind passes through this call. One that is not writing hands over an empty
    // map, which a read then fills.
    transfer.Transfer(texts, name);
    if constexpr (TransferFunction::IsReading())
    {
        if constexpr (TransferFunction::IsReadingTypeTree())
        {
            // When the stored tree has no such field, the current map stays as it is. Without this
            // return the empty text map would wipe it below.
            if (!transfer.DidReadLastField())
                return;
        }
        // A read replaces the old entries instead of merging with them.
        map.clear();
        for (const auto& entry : texts)
        {
            // An element stored without its name has no property to belong to.
            if (entry.first.c_str()[0] == '\0')
                continue;
            // Interning turns the text into this run's id. The map is thus rebuilt in id order,
            // whatever order the texts were stored in.
            map.emplace(ResolveFastPropertyNameNow(entry.first.c_str()), entry.second);
        }
    }
}

// Both key forms share this one field order. Moving a line here changes the layout that is
// written.
template <class Key, class Compare, class TransferFunction>
void TransferMaps(TransferFunction& transfer, KorvaPropertySheet& sheet)
{
    TransferNamedMap<Key, Compare>(transfer, sheet.m_TexEnvs, "m_TexEnvs");
    TransferNamedMap<Key, Compare>(transfer, sheet.m_Floats, "m_Floats");
    TransferNamedMap<Key, Compare>(transfer, sheet.m_Colors, "m_Colors");
}
} // namespace

// The stored order is the order of these calls (texture, scale, offset), which differs from the
// member order in the struct.
template <class TransferFunction> void KorvaTexEnv::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Texture, "m_Texture");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_Offset, "m_Offset");
}

template <class TransferFunction> void KorvaPropertySheet::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    // Remapping touches only the texture references, as floats and colours hold none. It works on
    // the id map directly and needs no names.
    if constexpr (TransferFunction::IsRemapping())
    {
        for (auto& entry : m_TexEnvs)
        {
            // The id is copied out, changed in place by the transfer and wrapped in a new PPtr, so
            // the texture itself is not fetched here.
            InstanceID id = entry.second.m_Texture.GetInstanceID();
            transfer.RemapReference(id);
            entry.second.m_Texture = PPtr<Texture>(id);
        }
        return;
    }
    else
    {
        if constexpr (TransferFunction::IsReadingTypeTree())
        {
            // Only a type-tree read checks the stored version. The other transfers go straight to
            // the string keys of version 3.
            if (transfer.IsVersionAtMost(2))
            {
                TransferMaps<StoredPropertyName, std::less<StoredPropertyName>>(transfer, *this);
                return;
            }
        }
        TransferMaps<core::string, TextLess>(transfer, *this);
    }
}

// The template bodies live in this source file, so other sources can link only against the
// instantiations listed here. A new transfer type needs its own lines. KorvaTexEnv has none for
// PPtrRemapTransfer because the sheet remaps m_Texture itself.
template void KorvaTexEnv::Transfer<BinaryReadTransfer>(BinaryReadTransfer&);
template void KorvaTexEnv::Transfer<BinaryWriteTransfer>(BinaryWriteTransfer&);
template void KorvaTexEnv::Transfer<TypeTreeBuildTransfer>(TypeTreeBuildTransfer&);
template void KorvaTexEnv::Transfer<TypeTreeReadTransfer>(TypeTreeReadTransfer&);
template void KorvaPropertySheet::Transfer<BinaryReadTransfer>(BinaryReadTransfer&);
template void KorvaPropertySheet::Transfer<BinaryWriteTransfer>(BinaryWriteTransfer&);
template void KorvaPropertySheet::Transfer<TypeTreeBuildTransfer>(TypeTreeBuildTransfer&);
template void KorvaPropertySheet::Transfer<TypeTreeReadTransfer>(TypeTreeReadTransfer&);
template void KorvaPropertySheet::Transfer<PPtrRemapTransfer>(PPtrRemapTransfer&);

bool KorvaPropertySheet::AddMissingFromShaderSheet(const ShaderPropertySheet& shaderSheet)
{
    bool added = false;
    for (int i = shaderSheet.GetTypeStart(kShaderPropFloat); i < shaderSheet.GetTypeEnd(kShaderPropFloat); ++i)
    {
        float value;
        std::memcpy(&value, shaderSheet.GetValueData(i), 4);
        // emplace leaves an existing key untouched and reports true in "second" only for a real
        // insertion, so one call both protects the saved value and tracks the change.
        added |= m_Floats.emplace(shaderSheet.GetName(i), value).second;
    }
    for (int i = shaderSheet.GetTypeStart(kShaderPropVector); i < shaderSheet.GetTypeEnd(kShaderPropVector); ++i)
    {
        // Companion vectors belong to a texture slot. Storing them as colours too would keep the
        // same data twice.
        if ((shaderSheet.GetDescriptor(i) & ShaderPropertySheet::kCompanionFlag) != 0)
            continue;
        float value[4];
        std::memcpy(value, shaderSheet.GetValueData(i), 16);
        added |= m_Colors.emplace(shaderSheet.GetName(i), ColorRGBAf(value[0], value[1], value[2], value[3])).second;
    }
    for (int i = shaderSheet.GetTypeStart(kShaderPropTexture); i < shaderSheet.GetTypeEnd(kShaderPropTexture); ++i)
    {
        const int32_t name = shaderSheet.GetName(i);
        if (m_TexEnvs.find(name) != m_TexEnvs.end())
            continue;
        const auto* entry = static_cast<const ShaderTextureEntry*>(shaderSheet.GetValueData(i));
        float scaleOffset[4] = {1, 1, 0, 0};
        // scaleOffsetIndex counts from the start of the vector range, not of the sheet: with
        // vectors starting at 10, index 2 means property 12. A negative index or one past the
        // range keeps scale 1,1 and offset 0,0.
        const int vectorIndex = shaderSheet.GetTypeStart(kShaderPropVector) + entry->scaleOffsetIndex;
        if (entry->scaleOffsetIndex >= 0 && vectorIndex < shaderSheet.GetTypeEnd(kShaderPropVector))
            std::memcpy(scaleOffset, shaderSheet.GetValueData(vectorIndex), 16);
        // Only scale and offset are taken over. m_Texture keeps its default, so the shader sheet's
        // own texture is not recorded.
        KorvaTexEnv texEnv;
        texEnv.m_Scale = Vector2f(scaleOffset[0], scaleOffset[1]);
        texEnv.m_Offset = Vector2f(scaleOffset[2], scaleOffset[3]);
        m_TexEnvs.emplace(name, texEnv);
        added = true;
    }
    return added;
}

void KorvaPropertySheet::ApplyToSheet(ShaderPropertySheet& sheet) const
{
    for (const auto& entry : m_Floats)
    {
        // The lookup comes first so that a value saved for another shader is passed over here and
        // stays in the record.
        if (sheet.FindPropertyIndex(kShaderPropFloat, entry.first) >= 0)
            sheet.SetFloat(entry.first, entry.second, 0);
    }
    for (const auto& entry : m_Colors)
    {
        if (sheet.FindVectorPropertyOffset(entry.first) >= 0)
        {
            const float value[4] = {entry.second.r, entry.second.g, entry.second.b, entry.second.a};
            sheet.SetVector(entry.first, value, 0);
        }
    }
    for (const auto& entry : m_TexEnvs)
    {
        // Texture, scale and offset go in through one call below, so a slot the sheet does not
        // declare is skipped as a whole.
        if (sheet.FindTexturePropertyOffset(entry.first) < 0)
            continue;
        Texture* texture = entry.second.m_Texture;
        const float scale[2] = {entry.second.m_Scale.x, entry.second.m_Scale.y};
        const float offset[2] = {entry.second.m_Offset.x, entry.second.m_Offset.y};
        sheet.SetTextureWithScaleOffset(TexturePropertyName(entry.first), texture, scale, offset);
    }
}

// Relies on std::map::emplace doing nothing for a key that exists, so this record wins every
// conflict.
void KorvaPropertySheet::AddMissingFrom(const KorvaPropertySheet& other)
{
    for (const auto& entry : other.m_Floats)
        m_Floats.emplace(entry);
    for (const auto& entry : other.m_Colors)
        m_Colors.emplace(entry);
    for (const auto& entry : other.m_TexEnvs)
        m_TexEnvs.emplace(entry);
}

void KorvaPropertySheet::Clear()
{
    m_TexEnvs.clear();
    m_Floats.clear();
    m_Colors.clear();
}

// Binary search for the first index whose key is not less than the given one. With keys 3, 8, 12,
// looking for 8 gives 1 and looking for 20 gives 3, the size, so callers must check the range
// before reading.
size_t TagOverrideMap::LowerBound(int32_t key) const
{
    size_t first = 0;
    size_t count = m_Pairs.size();
    while (count > 0)
    {
        const size_t half = count / 2;
        if (m_Pairs[first + half].first < key)
        {
            first += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return first;
}

// A miss returns end(), not null. The pointer goes into the vector and holds only until the next
// insertion or erasure.
TagOverrideMap::Pair* TagOverrideMap::Find(int32_t key)
{
    const size_t index = LowerBound(key);
    return index < m_Pairs.size() && m_Pairs[index].first == key ? &m_Pairs[index] : end();
}

// A missing key is inserted at its lower bound with value 0, which keeps the pairs sorted and
// unique as LowerBound requires. Use the reference at once, since a later insertion can move the
// storage.
int32_t& TagOverrideMap::GetOrInsert(int32_t key)
{
    const size_t index = LowerBound(key);
    if (index < m_Pairs.size() && m_Pairs[index].first == key)
        return m_Pairs[index].second;
    return m_Pairs.insert(m_Pairs.begin() + static_cast<ptrdiff_t>(index), Pair(key, 0))->second;
}

void TagOverrideMap::Erase(Pair* pair)
{
    // The range check lets the end() of a failed Find be passed in directly; nothing is erased
    // then.
    if (pair >= begin() && pair < end())
        m_Pairs.erase(m_Pairs.begin() + (pair - begin()));
}

void CopyDisabledPassList(const DisabledPassList& source, DisabledPassList& destination)
{
    // The old storage is given up before the label changes, so that assign allocates afresh under
    // the source's label. Source and destination must be different lists.
    destination.clear_dealloc();
    destination.set_memory_label(source.get_memory_label());
    destination.assign(source.begin(), source.end());
}
