// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/Tests/TypeTreeReadTestSupport.h"
#include "Runtime/Shaders/MaterialSavedProperties.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/FastPropertyName.h"

namespace
{
// Takes a non-const reference because the same Transfer method serves reading and writing. The
// stream has to be finished before the bytes are collected from the memory writer.
template <class T> std::vector<uint8_t> WriteBinary(T& value)
{
    BlockMemoryCacheWriter memory(kMemSerialization);
    BinaryWriteTransfer writer;
    writer.GetStream().Init(memory);
    writer.Transfer(value, "Base");
    writer.GetStream().Finish();
    return WrittenBytes(memory);
}

// Feeds the bytes in blocks of 64, so longer data also crosses block borders. The value may
// already have contents, which lets tests see what a read replaces.
template <class T> void ReadBinary(const std::vector<uint8_t>& bytes, T& value)
{
    BlockedBytes source(bytes, 64);
    BinaryReadTransfer reader;
    reader.GetStream().Init(source.Provider(), 0, bytes.size());
    reader.Transfer(value, "Base");
    reader.GetStream().End();
}

// Turns the text into the integer key used by KorvaPropertySheet. The same text gives the same
// key, so tests can look entries up by name again.
int32_t ResolvedName(const char* text)
{
    return ResolveFastPropertyNameNow(text);
}

// Version 2 keys: a "FastPropertyName" record with a "name" string.
struct OldKey
{
    core::string name;
    // The type name is stored with the data and tells a reader that the key is a record and not a
    // bare string.
    static const char* GetTypeString() { return "FastPropertyName"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(name, "name"); }
    // Needed by std::map; old keys are ordered by their text.
    bool operator<(const OldKey& other) const { return name < other.name; }
};

struct OldSheet
{
    std::map<OldKey, KorvaTexEnv> m_TexEnvs;
    std::map<OldKey, float> m_Floats;
    std::map<OldKey, ColorRGBAf> m_Colors;
    static const char* GetTypeString() { return "KorvaPropertySheet"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The type name equals that of the current sheet, so the version number is what marks the
        // keys as the old kind.
        transfer.SetVersion(2);
        transfer.Transfer(m_TexEnvs, "m_TexEnvs");
        transfer.Transfer(m_Floats, "m_Floats");
        transfer.Transfer(m_Colors, "m_Colors");
    }
};

// Stored pairs in the binary layout, repeats allowed.
struct RawSheet
{
    // A vector of pairs is stored like a map, as a count followed by the elements. Unlike a map it
    // keeps repeats and the stored order, so it can both create and inspect such data.
    std::vector<std::pair<core::string, KorvaTexEnv>> m_TexEnvs;
    std::vector<std::pair<core::string, float>> m_Floats;
    std::vector<std::pair<core::string, ColorRGBAf>> m_Colors;
    static const char* GetTypeString() { return "KorvaPropertySheet"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Plain binary data carries no field names, so these three transfers must stay in the same
        // order as those of the real sheet.
        transfer.Transfer(m_TexEnvs, "m_TexEnvs");
        transfer.Transfer(m_Floats, "m_Floats");
        transfer.Transfer(m_Colors, "m_Colors");
    }
};

// Version 3 data without "m_Floats" and a colour without "second".
struct NameOnly
{
    core::string first;
    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(first, "first"); }
};

struct PartialSheet
{
    std::map<core::string, KorvaTexEnv> m_TexEnvs;
    std::vector<NameOnly> m_Colors;
    static const char* GetTypeString() { return "KorvaPropertySheet"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Version 3 makes the reader expect plain strings as keys.
        transfer.SetVersion(3);
        transfer.Transfer(m_TexEnvs, "m_TexEnvs");
        // Stored under the type name "map", so the reader takes this vector for the colour map
        // although its elements lack a value.
        transfer.TransferWithTypeString(m_Colors, "m_Colors", "map");
    }
};
} // namespace

TEST(MaterialSavedProperties, BinaryWritesInNameOrder)
{
    KorvaPropertySheet sheet;
    sheet.m_Floats[ResolvedName("_SavedMainTexScale")] = 2.0f; // interned before "_SavedColor..."
    sheet.m_Floats[ResolvedName("_SavedColorWeight")] = 3.0f;
    KorvaTexEnv texEnv;
    texEnv.m_Scale = Vector2f(2, 3);
    texEnv.m_Texture = PPtr<Texture>(0);
    sheet.m_TexEnvs[ResolvedName("_SavedMainTex")] = texEnv;
    sheet.m_Colors[ResolvedName("_SavedTint")] = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    const std::vector<uint8_t> bytes = WriteBinary(sheet);
    // Reading into raw pairs shows the order in the file, which a map keyed by integers would
    // hide.
    RawSheet raw;
    ReadBinary(bytes, raw);
    ASSERT_EQ(raw.m_Floats.size(), 2u);
    // "_SavedColorWeight" was interned second but comes first here, because C sorts before M. The
    // file order therefore does not depend on the order in which names were first used.
    EXPECT_EQ(raw.m_Floats[0].first, core::string("_SavedColorWeight"));
    EXPECT_EQ(raw.m_TexEnvs[0].second.m_Scale.y, 3.0f);
    KorvaPropertySheet read;
    ReadBinary(bytes, read);
    EXPECT_EQ(read.m_Floats, sheet.m_Floats);
    EXPECT_EQ(read.m_Colors.at(ResolvedName("_SavedTint")).b, 0.3f);
    // Writing what was read gives identical bytes, so loading and saving unchanged data alters
    // nothing.
    EXPECT_EQ(WriteBinary(read), bytes);
}

TEST(MaterialSavedProperties, RepeatedNamesAndCounts)
{
    RawSheet raw;
    raw.m_Floats = {{core::string("_SavedRepeat"), 1.0f}, {core::string("_SavedRepeat"), 2.0f}};
    KorvaPropertySheet sheet;
    sheet.m_Colors[ResolvedName("_SavedOld")] = ColorRGBAf(1, 1, 1, 1);
    ReadBinary(WriteBinary(raw), sheet);
    ASSERT_EQ(sheet.m_Floats.size(), 1u);
    // Of the stored values 1 and 2 for the same name, the first is kept.
    EXPECT_EQ(sheet.m_Floats.begin()->second, 1.0f);
    EXPECT_TRUE(sheet.m_Colors.empty()); // a stored map replaces the contents

    // A negative count and a count past the end of the data read no elements.
    LogCapture log;
    // Three little-endian counts of four bytes, for textures, floats and colours. The first one is
    // -1 and the other two are 0.
    const std::vector<uint8_t> negative = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    ReadBinary(negative, sheet);
    EXPECT_TRUE(sheet.m_TexEnvs.empty() && sheet.m_Floats.empty() && sheet.m_Colors.empty());
    // The float count is 0x7FFFFFFF, or 2147483647, while only four bytes follow it. The reader
    // must not reserve or read that many elements.
    const std::vector<uint8_t> huge = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0};
    ReadBinary(huge, sheet);
    EXPECT_TRUE(sheet.m_Floats.empty());
}

TEST(MaterialSavedProperties, Version2KeysReadLikeVersion3)
{
    OldSheet old;
    old.m_Floats[OldKey{core::string("_SavedGloss")}] = 0.5f;
    old.m_Colors[OldKey{core::string("_SavedTint")}] = ColorRGBAf(1, 0, 0, 1);
    old.m_TexEnvs[OldKey{core::string("_SavedMainTex")}] = KorvaTexEnv();
    // Keeps the bytes together with their type tree, so reading matches fields by name, type and
    // version, not by position.
    StoredObject oldStored(old);
    KorvaPropertySheet fromOld;
    ReadStored(oldStored.Tree().Root(), oldStored.Bytes(), fromOld);

    KorvaPropertySheet current;
    current.m_Floats[ResolvedName("_SavedGloss")] = 0.5f;
    current.m_Colors[ResolvedName("_SavedTint")] = ColorRGBAf(1, 0, 0, 1);
    current.m_TexEnvs[ResolvedName("_SavedMainTex")] = KorvaTexEnv();
    StoredObject currentStored(current);
    EXPECT_EQ(currentStored.Tree().Root().GetNode().m_Version, 3);
    KorvaPropertySheet fromCurrent;
    ReadStored(currentStored.Tree().Root(), currentStored.Bytes(), fromCurrent);
    // Comparing the written bytes covers names and values of the three maps in one check.
    EXPECT_EQ(WriteBinary(fromOld), WriteBinary(fromCurrent));
    EXPECT_EQ(fromOld.m_Floats.at(ResolvedName("_SavedGloss")), 0.5f);
}

TEST(MaterialSavedProperties, AbsentMapsStayAndMissingColoursAreZero)
{
    PartialSheet partial;
    partial.m_TexEnvs[core::string("_SavedDetail")] = KorvaTexEnv();
    partial.m_Colors.push_back({core::string("_SavedNoValue")});
    StoredObject stored(partial);
    KorvaPropertySheet sheet;
    // The stored data has no float map, so this entry must survive. The colour map is stored, so
    // the entry set on the next line must be replaced.
    sheet.m_Floats[ResolvedName("_SavedKept")] = 4.0f;
    sheet.m_Colors[ResolvedName("_SavedReplaced")] = ColorRGBAf(1, 1, 1, 1);
    ReadStored(stored.Tree().Root(), stored.Bytes(), sheet);
    EXPECT_EQ(sheet.m_Floats.at(ResolvedName("_SavedKept")), 4.0f);
    EXPECT_EQ(sheet.m_TexEnvs.count(ResolvedName("_SavedDetail")), 1u);
    ASSERT_EQ(sheet.m_Colors.size(), 1u);
    const ColorRGBAf& colour = sheet.m_Colors.at(ResolvedName("_SavedNoValue"));
    EXPECT_EQ(colour.r, 0.0f);
    // Alpha is zero as well: a colour without a stored value becomes fully zero and not opaque
    // black.
    EXPECT_EQ(colour.a, 0.0f);
}

TEST(MaterialSavedProperties, ShaderDefaultsAndApplying)
{
    ShaderPropertySheet defaults;
    const TexturePropertyName mainTex(ResolvedName("_SavedShaderTex"));
    const float scale[2] = {2, 3};
    const float offset[2] = {0.5f, 0.25f};
    // Scale and offset are kept in a companion vector, found further down under the texture's name
    // with "_ST" added.
    defaults.SetTextureScaleOffset(mainTex, scale, offset);
    defaults.SetFloat(ResolvedName("_SavedShaderGloss"), 0.7f);
    const float tint[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    defaults.SetVector(ResolvedName("_SavedShaderTint"), tint);

    KorvaPropertySheet saved;
    saved.m_Floats[ResolvedName("_SavedShaderGloss")] = 0.1f; // present: kept
    saved.m_Floats[ResolvedName("_SavedUndeclared")] = 9.0f;
    // Returns true because the texture and the tint were added. The second call below finds
    // nothing missing and returns false.
    EXPECT_TRUE(saved.AddMissingFromShaderSheet(defaults));
    EXPECT_EQ(saved.m_Floats.at(ResolvedName("_SavedShaderGloss")), 0.1f);
    ASSERT_EQ(saved.m_TexEnvs.count(mainTex.name), 1u);
    const KorvaTexEnv& texEnv = saved.m_TexEnvs.at(mainTex.name);
    EXPECT_EQ(texEnv.m_Scale.x, 2.0f);
    EXPECT_EQ(texEnv.m_Scale.y, 3.0f);
    EXPECT_EQ(texEnv.m_Offset.x, 0.5f);
    EXPECT_EQ(texEnv.m_Offset.y, 0.25f);
    // The defaults supply scale and offset but no texture, so the reference stays null.
    EXPECT_EQ(texEnv.m_Texture.GetInstanceID(), 0);
    EXPECT_EQ(saved.m_Colors.size(), 1u); // the texture's companions are no colours
    EXPECT_FALSE(saved.AddMissingFromShaderSheet(defaults));

    // Built from the defaults, so this sheet declares the same properties and applying can write
    // to just those.
    ShaderPropertySheet material(kMemShader, defaults);
    saved.m_TexEnvs[mainTex.name].m_Scale = Vector2f(4, 4);
    saved.ApplyToSheet(material);
    EXPECT_EQ(material.GetFloat(material.FindPropertyIndex(kShaderPropFloat, ResolvedName("_SavedShaderGloss"))), 0.1f);
    EXPECT_EQ(material.FindPropertyIndex(kShaderPropFloat, ResolvedName("_SavedUndeclared")), -1);
    // A value the shader does not declare is left out of the sheet but stays saved.
    EXPECT_EQ(saved.m_Floats.count(ResolvedName("_SavedUndeclared")), 1u);
    // Element 0 of the companion vector is the x scale. The saved 4 has replaced the default 2.
    EXPECT_EQ(
        static_cast<const float*>(material.GetValueData(material.FindVectorPropertyIndex(ResolvedName("_SavedShaderTex_ST"))))[0],
        4.0f);

    KorvaPropertySheet copy;
    copy.m_Floats[ResolvedName("_SavedShaderGloss")] = 5.0f;
    // Fills in missing names only, so the gloss of 5 stays while the texture entry is taken over.
    copy.AddMissingFrom(saved);
    EXPECT_EQ(copy.m_Floats.at(ResolvedName("_SavedShaderGloss")), 5.0f);
    EXPECT_EQ(copy.m_TexEnvs.size(), 1u);
    copy.Clear();
    EXPECT_TRUE(copy.m_Floats.empty());
}

TEST(MaterialSavedProperties, TagOverridesStaySorted)
{
    TagOverrideMap map;
    // Inserted as 5, 2, 9 but kept in key order. A new key starts at 0, as 2 and 9 show.
    map.GetOrInsert(5) = 50;
    map.GetOrInsert(2);
    map.GetOrInsert(9);
    EXPECT_EQ(map.GetPairs(), (std::vector<TagOverrideMap::Pair>{{2, 0}, {5, 50}, {9, 0}}));
    // Asking for an existing key returns its value and adds no entry, so the size stays at three.
    EXPECT_EQ(map.GetOrInsert(5), 50);
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.Find(7), map.end());
    map.Erase(map.Find(2));
    EXPECT_EQ(map.GetPairs(), (std::vector<TagOverrideMap::Pair>{{5, 50}, {9, 0}}));

    DisabledPassList passes(kMemShader);
    // Out of order on purpose: 3 then 1 must come out in that order, since this list is not
    // sorted.
    passes.push_back(3);
    passes.push_back(1);
    DisabledPassList copy(kMemTempAlloc);
    CopyDisabledPassList(passes, copy);
    EXPECT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy[1], 1);
    // The copy reserves exactly the two elements it needs.
    EXPECT_EQ(copy.capacity(), 2u);
    // The copy takes over the memory label of its source, replacing the temporary label it was
    // created with.
    EXPECT_EQ(copy.get_memory_label().identifier, passes.get_memory_label().identifier);
}
