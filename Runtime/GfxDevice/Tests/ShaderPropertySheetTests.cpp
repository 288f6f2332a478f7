// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderPropertyLookup.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

#include <vector>

// Properties sit grouped by type in the order float, vector, matrix, texture, buffer, so an index
// means a place in that order and not the order of the calls. The same ID may exist once per type,
// which is why lookups take both a type and an ID.
TEST(ShaderPropertySheet, TypeRangesAndLookups)
{
    ShaderPropertySheet sheet;
    // An empty sheet answers -1, the same answer as for a missing name.
    EXPECT_EQ(sheet.FindPropertyIndex(kShaderPropFloat, 1), -1);
    const float vector[4] = {1, 2, 3, 4};
    sheet.SetVector(10, vector);
    sheet.SetTextureWithID(20, 5, 2);
    // This comes last but lands at index 0, because floats precede the other types. Vector 10
    // moves to index 1 and texture 20 to index 2, so indices taken before an insertion may be
    // stale after it.
    sheet.SetFloat(10, 0.5f); // the same id in another type
    EXPECT_EQ(sheet.GetTypeStart(kShaderPropVector), 1);
    EXPECT_EQ(sheet.FindPropertyIndex(kShaderPropFloat, 10), 0);
    EXPECT_EQ(sheet.FindPropertyIndex(kShaderPropVector, 10), 1);
    EXPECT_EQ(sheet.FindPropertyIndex(kShaderPropTexture, 20), 2);
    EXPECT_EQ(sheet.FindPropertyIndex(kShaderPropMatrix, 10), -1);
    // 7 lies past the five property types, and the lookup answers -1 for it just as for an absent
    // name.
    EXPECT_EQ(sheet.FindPropertyIndex(7, 10), -1);
    EXPECT_EQ(sheet.GetPropertyCount(), 3);
    EXPECT_EQ(std::memcmp(sheet.GetValueData(1), vector, 16), 0);
    const ShaderTextureEntry* entry = sheet.FindTextureEntry(20);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->texEnv.textureID, 5u);
    EXPECT_EQ(entry->texEnv.dimension, 2);
    // Binding by bare ID leaves the rest of the entry at its starting values: no default name and
    // no link to a scale-offset vector, both written as -1.
    EXPECT_EQ(entry->texEnv.expectedDimension, 1);
    EXPECT_EQ(entry->texEnv.defaultNameID, -1);
    EXPECT_EQ(entry->scaleOffsetIndex, -1);

    float array[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The result is the property's index, not the element count. The new vector goes to the end of
    // the vector range, after vector 10 at index 1, and pushes the texture on to index 3.
    EXPECT_EQ(sheet.SetArray(12, kShaderPropVector, array, 2), 2);
    EXPECT_EQ(sheet.GetArraySize(2), 2);
    // Two vectors of four 4-byte floats take 32 bytes and lie one after the other.
    EXPECT_EQ(std::memcmp(sheet.GetValueData(2), array, 32), 0);
    sheet.SetBuffer(30, 77);
    // The lookup returns a pointer, so an absent buffer (null) can be told from a stored value.
    // The assert stops the test before the dereference below.
    ASSERT_NE(sheet.FindBufferValue(30), nullptr);
    EXPECT_EQ(*sheet.FindBufferValue(30), 77u);
    sheet.Clear();
    EXPECT_EQ(sheet.GetPropertyCount(), 0);
    EXPECT_EQ(sheet.FindBufferValue(30), nullptr);
}

// Sources are tried in the order local sheet, global sheet, then a typed default. Names with high
// bits set index the built-in tables instead, with the low bits as the slot: 0x40000000 marks
// vectors, 0x80000000 matrices and 0xC0000000 textures.
TEST(ShaderPropertyLookup, LayeredSources)
{
    ShaderPropertySheet local, global;
    local.SetFloat(1, 3.0f);
    global.SetFloat(1, 4.0f);
    global.SetFloat(2, 5.0f);
    BuiltinShaderParamValues builtins;
    // Component 1 gets the value and component 0 does not, so a float read of this slot and a
    // vector read of it give different first results.
    builtins.vectors[74][1] = 6.0f;
    builtins.matrices[6].m_Data[0] = 7.0f;

    struct Case
    {
        int32_t name;
        int source;
        float first;
    };
    // Name 1 is in both sheets and must answer 3 from the local one; name 2 is only in the global
    // one. The last three rows all read 0, so only the source tells a default, an unnamed property
    // and a built-in apart.
    const Case kCases[] = {
        {1, kPropertySourceLocal, 3.0f},
        {2, kPropertySourceGlobal, 5.0f},
        {3, kPropertySourceDefault, 0.0f},
        {-1, kPropertySourceUnnamed, 0.0f},
        {static_cast<int32_t>(0x40000000u | 74), kPropertySourceBuiltin, 0.0f},
    };
    for (const Case& c : kCases)
    {
        // A float asked for under a built-in vector name reads that vector's first component,
        // hence 0 for slot 74 although its second component is 6.
        const PropertyValueResult result = FindFloatValue(&local, &global, builtins, c.name);
        EXPECT_EQ(result.source, c.source) << c.name;
        EXPECT_EQ(*static_cast<const float*>(result.data), c.first) << c.name;
    }
    const PropertyValueResult time = FindVectorValue(&local, &global, builtins, static_cast<int32_t>(0x40000000u | 74));
    EXPECT_EQ(static_cast<const float*>(time.data)[1], 6.0f);
    // The offset is in bytes from the start of the built-in vectors: slot 74 at 16 bytes each
    // gives 1184.
    EXPECT_EQ(time.sourceOffset, 74 * 16);
    // Both sheets may be null when the name is a built-in one.
    const PropertyValueResult shadows = FindMatrixValue(nullptr, nullptr, builtins, static_cast<int32_t>(0x80000000u | 6));
    EXPECT_EQ(shadows.count, 4); // the array size the built-in table records
    EXPECT_EQ(static_cast<const float*>(shadows.data)[0], 7.0f);
    // Neither sheet has a matrix 9, so the lookup falls back to the identity, whose element 5 lies
    // on the diagonal. The default belongs to no sheet or table, so its offset is -1.
    const PropertyValueResult identity = FindMatrixValue(&local, &global, builtins, 9);
    EXPECT_EQ(identity.source, kPropertySourceDefault);
    EXPECT_EQ(static_cast<const float*>(identity.data)[5], 1.0f);
    EXPECT_EQ(identity.sourceOffset, -1);
}

// A texture lookup also takes the wanted dimension, and an entry with another dimension is passed
// over in favour of the next source. An entry without a texture can still lead to a built-in one
// through its default name.
TEST(ShaderPropertyLookup, TexturesAndBuffers)
{
    ShaderPropertySheet local, global;
    BuiltinShaderParamValues builtins;
    builtins.texEnvs[0].textureID = 900;
    builtins.texEnvs[0].dimension = 2;
    local.SetTextureWithID(1, 11, 4); // a cube
    global.SetTextureWithID(1, 12, 2);
    // Only the default name is filled in; no texture is bound to this entry.
    ShaderTextureEntry withDefault;
    withDefault.texEnv.defaultNameID = static_cast<int32_t>(0xC0000000u); // "white"
    local.SetTextureEntry(2, withDefault);

    EXPECT_EQ(FindTextureValue(&local, &global, builtins, 1, 1).texEnv->textureID, 11u); // any dimension
    // The local entry has dimension 4, so a request for 2 skips it and finds texture 12 in the
    // global sheet.
    TextureValueResult wanted2D = FindTextureValue(&local, &global, builtins, 1, 2);
    EXPECT_EQ(wanted2D.texEnv->textureID, 12u);
    EXPECT_EQ(wanted2D.source, kPropertySourceGlobal);
    // The local entry under name 2 has nothing bound, so its default name is followed to built-in
    // slot 0. The result reports the built-in source, not the local sheet where the search began.
    TextureValueResult fromDefaultName = FindTextureValue(&local, &global, builtins, 2, 2);
    EXPECT_EQ(fromDefaultName.source, kPropertySourceBuiltin);
    EXPECT_EQ(fromDefaultName.texEnv->textureID, 900u);
    TextureValueResult builtin = FindTextureValue(&local, &global, builtins, static_cast<int32_t>(0xC0000000u), 2);
    EXPECT_EQ(builtin.builtinSlot, 0);
    TextureValueResult missing = FindTextureValue(&local, &global, builtins, 3, 3);
    EXPECT_EQ(missing.source, kPropertySourceDefault);
    // A failed lookup still hands back a texture description, and it carries the dimension that
    // was asked for.
    EXPECT_EQ(missing.texEnv->dimension, 3);

    global.SetBuffer(5, 55);
    int32_t source = -1;
    EXPECT_EQ(FindBufferValue(&local, &global, 5, &source), 55u);
    EXPECT_EQ(source, kPropertySourceGlobal);
    // An unknown name and a negative name both give buffer 0, so a caller that must tell them
    // apart has to look at the source.
    EXPECT_EQ(FindBufferValue(&local, &global, 6, &source), 0u);
    EXPECT_EQ(source, kPropertySourceDefault);
    EXPECT_EQ(FindBufferValue(&local, &global, -1, &source), 0u);
    EXPECT_EQ(source, kPropertySourceUnnamed);
}

// The capabilities are one shared object. The test resets it before reading the defaults and again
// at the end, because the changes made here would otherwise reach later tests.
TEST(GraphicsCaps, DefaultsAndFormatSupport)
{
    ResetGraphicsCaps();
    GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(caps.maxTextureSize, 256);
    EXPECT_EQ(caps.shaderFeatures, 1u);
    // Each entry is a mask with one bit per usage. 0x112 has bits 1, 4 and 8 set, so format 8
    // starts without usage 3, which the checks below depend on.
    EXPECT_EQ(caps.formatUsage[8], 0x112u);
    EXPECT_EQ(caps.formatUsage[142], 0xFFFFFFFFu);
    EXPECT_EQ(caps.defaultFormats[3], 92u);
    EXPECT_EQ(caps.has32BitIndexBuffer, 1);
    // Format 7 (RGB8 UNorm) falls back to 8 (RGBA8 UNorm).
    EXPECT_FALSE(caps.IsFormatSupported(7, 3, 0));
    // The last argument allows the fallback format to answer. It still fails here, because format
    // 8 lacks usage 3 as well.
    EXPECT_FALSE(caps.IsFormatSupported(7, 3, 1));
    // Giving format 8 usage 3 changes the answer for format 7 only when fallbacks are allowed;
    // format 7's own mask stays as it was.
    caps.formatUsage[8] |= 1u << 3;
    EXPECT_FALSE(caps.IsFormatSupported(7, 3, 0));
    EXPECT_TRUE(caps.IsFormatSupported(7, 3, 1));
    EXPECT_EQ(caps.FindSupportedFallback(7, 3), 8u);
    // A chain that ends in None without a supported format answers None (75 has no fallback).
    EXPECT_EQ(caps.FindSupportedFallback(75, 3), 0u);
    EXPECT_EQ(caps.FindSupportedFallback(0, 4), 0u);
    EXPECT_FALSE(caps.IsFormatSupported(147, 4, 0));
    // A usage of 40 has no bit in a 32-bit mask, so the answer must be no; shifting a 32-bit value
    // that far is undefined in C++.
    EXPECT_FALSE(caps.IsFormatSupported(8, 40, 0));
    caps.rendererString = "llvmpipe";
    caps.ClearStrings();
    EXPECT_TRUE(caps.rendererString.empty());
    EXPECT_EQ(caps.maxCubeMapSize, 64);
    EXPECT_EQ(caps.maxRenderBufferSize, 128);
    EXPECT_EQ(caps.shaderTier, 2);
    EXPECT_EQ(caps.videoMemoryMB, 16.0f);
    caps.AddSupportedProgramType(5);
    EXPECT_TRUE(caps.IsProgramTypeSupported(5));
    EXPECT_FALSE(caps.IsProgramTypeSupported(6));
    ResetGraphicsCaps();
}

namespace
{
// TestColorSpace is installed as a plain function with no state of its own, so the value it
// reports has to live at namespace scope.
int s_TestColorSpace = 0;
int TestColorSpace()
{
    return s_TestColorSpace;
}

// Installs the test query for one scope. The destructor sets the query to null rather than back to
// an earlier one, so two of these must not overlap: the first to end would remove the query for
// both.
struct ScopedColorSpace
{
    explicit ScopedColorSpace(int space)
    {
        // The value is set before the query is installed, so the first call through it already
        // sees the new colour space.
        s_TestColorSpace = space;
        SetShaderColorSpaceQuery(TestColorSpace);
    }
    ~ScopedColorSpace() { SetShaderColorSpaceQuery(nullptr); }
};

// Names come out in index order, which is grouped by type, so expected lists are written that way
// and not in the order of the setter calls.
std::vector<int32_t> NamesOf(const ShaderPropertySheet& sheet)
{
    std::vector<int32_t> names;
    for (int i = 0; i < sheet.GetPropertyCount(); ++i)
        names.push_back(sheet.GetName(i));
    return names;
}

std::vector<int> StartsOf(const ShaderPropertySheet& sheet)
{
    std::vector<int> starts;
    // The loop includes the type count itself. That extra entry is the end of the last range and
    // so equals the property count, which gives six numbers for five types.
    for (int t = 0; t <= kShaderPropTypeCount; ++t)
        starts.push_back(sheet.GetTypeStart(t));
    return starts;
}

// Reads the bytes as stored. GetFloat converts gamma values back, so it could not show whether a
// conversion took place on the way in.
float StoredFloat(const ShaderPropertySheet& sheet, int index)
{
    float value;
    std::memcpy(&value, sheet.GetValueData(index), 4);
    return value;
}
} // namespace

TEST(ShaderPropertySheet, GammaValuesConvertInLinearSpace)
{
    struct Case
    {
        float given;
        float stored;
    };
    // Up to 1 the values follow the sRGB curve: 0.04 is on its linear part, 0.04 / 12.92 =
    // 0.003096, and 0.5 gives ((0.5 + 0.055) / 1.055)^2.4 = 0.21404. Above 1 a plain power takes
    // over: 2^2.2 = 4.5948.
    const Case kCases[] = {{0.5f, 0.21404f}, {1.0f, 1.0f}, {2.0f, 4.5948f}, {0.04f, 0.0030960f}};
    {
        // This scope has to close before the gamma case below installs its own query, since the
        // destructor would otherwise clear that one.
        ScopedColorSpace linear(1);
        for (const Case& c : kCases)
        {
            // A fresh sheet for each case keeps the property at index 0.
            ShaderPropertySheet sheet;
            sheet.SetFloat(1, c.given, kShaderPropFlagGamma);
            EXPECT_NEAR(StoredFloat(sheet, 0), c.stored, 1e-4f) << c.given;
            EXPECT_NEAR(sheet.GetFloat(0), c.given, 1e-4f) << c.given;
        }
        // Vectors convert x, y and z; w is stored as given. A later call without the flag still converts.
        ShaderPropertySheet sheet;
        const float colour[4] = {0.5f, 0.5f, 0.5f, 0.5f};
        sheet.SetVector(2, colour, kShaderPropFlagGamma);
        // The gamma mark stays with the property once it is set. Without that, this call would
        // store 0.5 and the next check would fail.
        sheet.SetVector(2, colour);
        float stored[4];
        std::memcpy(stored, sheet.GetValueData(0), 16);
        EXPECT_NEAR(stored[0], 0.21404f, 1e-4f);
        // An exact comparison is right here because w goes through no conversion; x, y and z need
        // a tolerance.
        EXPECT_EQ(stored[3], 0.5f);
        float back[4];
        sheet.GetVector(0, back);
        EXPECT_NEAR(back[2], 0.5f, 1e-4f);
        // Component 3 of a new colour leaves the default's other components unconverted.
        const float defaults[4] = {0.5f, 0.5f, 0.5f, 1.0f};
        sheet.SetVectorComponent(3, 3, defaults, kShaderPropFlagGamma, 0.25f);
        std::memcpy(stored, sheet.GetValueData(sheet.FindVectorPropertyIndex(3)), 16);
        EXPECT_EQ(stored[0], 0.5f);
        EXPECT_EQ(stored[3], 0.25f);
        // Writing x, in contrast to w above, converts the default's other colour components too,
        // so y goes from 0.5 to 0.21404. The written 1.0 stays 1.0 because the curve maps 1 to
        // itself.
        sheet.SetVectorComponent(4, 0, defaults, kShaderPropFlagGamma, 1.0f);
        std::memcpy(stored, sheet.GetValueData(sheet.FindVectorPropertyIndex(4)), 16);
        EXPECT_EQ(stored[0], 1.0f);
        EXPECT_NEAR(stored[1], 0.21404f, 1e-4f);
    }
    // Outside linear space the flag changes nothing: the value is stored and read back as given,
    // so both checks can be exact.
    ScopedColorSpace gamma(0);
    ShaderPropertySheet sheet;
    sheet.SetFloat(1, 0.5f, kShaderPropFlagGamma);
    EXPECT_EQ(StoredFloat(sheet, 0), 0.5f);
    EXPECT_EQ(sheet.GetFloat(0), 0.5f);
}

// Two limits apply to arrays: a fixed maximum of 1023 elements, and for an existing property the
// size it was created with. Going past either one logs a message and shortens the write instead of
// refusing it.
TEST(ShaderPropertySheet, SetArrayCapsCounts)
{
    ShaderPropertySheet sheet;
    LogCapture log;
    // A count of zero for a new name adds nothing and answers -1.
    EXPECT_EQ(sheet.SetArray(TestPropertyName("_ArrayZero"), kShaderPropFloat, nullptr, 0), -1);
    EXPECT_EQ(sheet.GetPropertyCount(), 0);

    std::vector<float> values(2000, 3.0f);
    const int big = sheet.SetArray(TestPropertyName("_ArrayBig"), kShaderPropFloat, values.data(), 2000);
    // Later lines use this as an index, so a refused array has to end the test here.
    ASSERT_EQ(big, 0);
    EXPECT_EQ(sheet.GetArraySize(big), 1023);
    EXPECT_TRUE(log.Contains("Property (_ArrayBig) exceeds maximum allowed array size (2000). Cap to (1023)."));

    const float four[4] = {1, 2, 3, 4};
    const int index = sheet.SetArray(TestPropertyName("_ArraySmall"), kShaderPropFloat, four, 4);
    const float ten[10] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    // The array was created with 4 elements, so 10 are cut to 4. The index stays the same, and the
    // first 4 new values are still written.
    EXPECT_EQ(sheet.SetArray(TestPropertyName("_ArraySmall"), kShaderPropFloat, ten, 10), index);
    EXPECT_TRUE(log.Contains("Property (_ArraySmall) exceeds previous array size (10 vs 4). Cap to previous size."));
    EXPECT_EQ(sheet.GetArraySize(index), 4);
    EXPECT_EQ(StoredFloat(sheet, index), 9.0f);
    // A null source zeroes the elements.
    sheet.SetArray(TestPropertyName("_ArraySmall"), kShaderPropFloat, nullptr, 2);
    EXPECT_EQ(StoredFloat(sheet, index), 0.0f);
    // Only the two elements named by the count were cleared. The last one keeps its 9, so a
    // shorter write changes neither the size nor the tail.
    EXPECT_EQ(static_cast<const float*>(sheet.GetValueData(index))[3], 9.0f);
}

// Inserting a property moves names and descriptors to keep the types in order, but leaves the
// value bytes where they are. Indices therefore shift while byte offsets hold.
TEST(ShaderPropertySheet, InsertionShiftsRangesAndKeepsValues)
{
    ShaderPropertySheet sheet;
    const float v1[4] = {1, 1, 1, 1};
    const float v2[4] = {2, 2, 2, 2};
    sheet.SetVector(10, v1);
    sheet.SetVector(11, v2);
    sheet.SetBuffer(12, 5);
    EXPECT_EQ(sheet.GetTypeStart(kShaderPropVector), 0);
    sheet.SetFloat(13, 7.0f);
    // One float, two vectors, no matrices or textures, one buffer. An empty type has equal start
    // and end, as in the repeated 3, and the last number is the property count.
    EXPECT_EQ(StartsOf(sheet), (std::vector<int>{0, 1, 3, 3, 3, 4}));
    // Relative to the start of its type, vector 11 is still number 1, although its absolute index
    // went from 1 to 2.
    EXPECT_EQ(sheet.FindVectorPropertyIndex(11) - sheet.GetTypeStart(kShaderPropVector), 1);
    EXPECT_EQ(std::memcmp(sheet.GetValueData(sheet.FindVectorPropertyIndex(11)), v2, 16), 0);
    // Two vectors take 32 bytes and the buffer 4, so the float's value begins at 36 even though
    // the float is the first property.
    EXPECT_EQ(sheet.FindFloatPropertyOffset(13), 36); // values in order of adding
    EXPECT_EQ(sheet.FindBufferOffset(12), 32);
    EXPECT_TRUE(sheet.HasProperty(12));
    EXPECT_FALSE(sheet.HasProperty(99));
    // Known-absent adds without a lookup.
    sheet.SetFloat(14, 1.0f, kShaderPropFlagKnownAbsent);
    // Floats 13 and 14 fill indices 0 and 1. The flag is the caller's promise that the name is
    // new, which holds here because 14 has not been set before.
    EXPECT_EQ(sheet.GetTypeEnd(kShaderPropFloat), 2);
}

TEST(ShaderPropertySheet, ClearCopyAndFlatView)
{
    ShaderPropertySheet sheet;
    const float v[4] = {1, 2, 3, 4};
    float m[16] = {};
    m[5] = 8;
    sheet.SetFloat(1, 0.5f);
    sheet.SetVector(2, v);
    sheet.SetMatrix(3, m);
    sheet.SetTextureWithID(4, 77, 2);
    // The flat form carries both hashes, so they are computed before it is written; the view below
    // is compared against them.
    sheet.ComputeHashes();
    EXPECT_NE(sheet.GetLayoutHash(), 0u);
    // Four properties take 8 bytes each for a name and a descriptor. The fixed 32 bytes are six
    // range starts (24) and two hashes (8).
    EXPECT_EQ(sheet.GetFlatSize(), sheet.GetValueByteCount() + 8 * 4 + 32);

    std::vector<uint8_t> block(sheet.GetFlatSize());
    sheet.WriteFlat(block.data());
    // A copy of the bytes, to show later that neither using nor clearing the view wrote to the
    // block.
    const std::vector<uint8_t> original = block;
    {
        ShaderPropertySheet view;
        view.SetFloat(9, 1.0f); // its own storage is freed first
        // The view reads its properties out of the block, so the block must outlive it; the inner
        // scope makes sure of that.
        ASSERT_TRUE(view.ReadFlatView(block.data(), block.size()));
        EXPECT_EQ(StartsOf(view), StartsOf(sheet));
        EXPECT_EQ(view.GetValueHash(), sheet.GetValueHash());
        EXPECT_EQ(view.GetLayoutHash(), sheet.GetLayoutHash());
        EXPECT_EQ(std::memcmp(view.GetValueData(view.FindVectorPropertyIndex(2)), v, 16), 0);
        EXPECT_EQ(view.FindTextureEntry(4)->texEnv.textureID, 77u);
        // Recomputing over the viewed bytes must agree with the source, which shows that the hash
        // depends on the contents and not on where they are held.
        view.ComputeHashes();
        EXPECT_EQ(view.GetValueHash(), sheet.GetValueHash());
        // Asks to keep memory while that memory belongs to the block; the comparison after this
        // scope shows the block was left alone.
        view.Clear(true);
    }
    EXPECT_EQ(block, original); // the block outlives the view untouched
    // 40 bytes cover the six starts (24) and the four names (16), so the cut falls just before the
    // descriptors.
    std::vector<uint8_t> truncated(block.begin(), block.begin() + 40);
    ShaderPropertySheet bad;
    LogCapture log;
    EXPECT_FALSE(bad.ReadFlatView(truncated.data(), truncated.size()));
    // A refused block leaves the sheet empty, not half filled.
    EXPECT_EQ(bad.GetPropertyCount(), 0);

    ShaderPropertySheet copy(kMemTempAlloc, sheet);
    EXPECT_EQ(NamesOf(copy), NamesOf(sheet));
    EXPECT_EQ(copy.GetValueHash(), sheet.GetValueHash());
    ShaderPropertySheet assigned;
    assigned.CopyFrom(sheet);
    EXPECT_EQ(StartsOf(assigned), StartsOf(sheet));

    sheet.Clear(true);
    EXPECT_EQ(sheet.GetPropertyCount(), 0);
    EXPECT_EQ(sheet.GetLayoutHash(), 0u);
    EXPECT_EQ(sheet.FindFloatPropertyOffset(1), -1);
    assigned.Clear(false);
    EXPECT_EQ(assigned.GetValueHash(), 0u);
    EXPECT_EQ(assigned.GetFlag(), 1);
}

// A descriptor keeps the value offset in its low 20 bits, which limits the values of one sheet to
// 1048576 bytes.
TEST(ShaderPropertySheet, RefusesValuesPastOneMebibyte)
{
    ShaderPropertySheet sheet;
    // 16 matrices of 1023 elements fill 1047552 bytes; the 17th would reach past the 20-bit offsets.
    int name = 1;
    for (; name <= 16; ++name)
        ASSERT_GE(sheet.SetArray(name, kShaderPropMatrix, nullptr, 1023), 0);
    LogCapture log;
    // The loop left the name at 17. This array needs 1023 * 64 = 65472 bytes and only 1024 are
    // left, so it is refused and the sheet keeps its 16 properties.
    EXPECT_EQ(sheet.SetArray(name, kShaderPropMatrix, nullptr, 1023), -1);
    EXPECT_TRUE(log.Contains("Shader property sheet is full"));
    EXPECT_EQ(sheet.GetPropertyCount(), 16);
    // Being full is judged per request: 4 bytes still fit in the remaining 1024.
    sheet.SetFloat(100, 2.0f); // still fits
    EXPECT_EQ(sheet.GetFloat(sheet.FindPropertyIndex(kShaderPropFloat, 100)), 2.0f);
}

// Adding a pending property reserves its value bytes at once and returns their offset, while its
// name waits outside the sorted ranges. The merge then puts all waiting names in place in one go,
// and offsets handed out earlier stay valid.
TEST(DynamicPropertySheet, MergeKeepsTypeOrder)
{
    DynamicPropertySheet sheet;
    enum : int32_t
    {
        A = 1,
        B,
        C,
        D,
        T
    };
    sheet.SetFloat(A, 1.0f);
    const float v[4] = {};
    sheet.SetVector(B, v);
    sheet.SetTextureWithID(T, 3, 2);
    sheet.MergePendingProperties(); // nothing pending: unchanged
    EXPECT_EQ(NamesOf(sheet), (std::vector<int32_t>{A, B, T}));
    const int offsetC = sheet.AddPendingProperty(C, kShaderPropFloat, 0);
    const int offsetD = sheet.AddPendingProperty(D, kShaderPropVector, kShaderPropFlagGamma);
    EXPECT_EQ(sheet.AddPendingProperty(D, kShaderPropVector, 0), offsetD);                           // reused
    // B is already in the sheet, so its existing offset comes back and nothing is queued.
    EXPECT_EQ(sheet.AddPendingProperty(B, kShaderPropVector, 0), sheet.FindVectorPropertyOffset(B)); // in place
    EXPECT_TRUE(sheet.HasPendingProperties());
    // C is pending entry 0 and D is entry 1; the repeated D and the existing B added no entries.
    EXPECT_EQ(sheet.FindPendingProperty(D, kShaderPropVector), 1);
    sheet.MergePendingProperties();
    // Each pending name goes to the end of its own type's range: C after float A, D after vector
    // B, with the texture moved back to index 4.
    EXPECT_EQ(NamesOf(sheet), (std::vector<int32_t>{A, C, B, D, T}));
    EXPECT_EQ(StartsOf(sheet), (std::vector<int>{0, 2, 4, 4, 5, 5}));
    // The offsets from before the merge must still hold, since values may have been written
    // through them in the meantime.
    EXPECT_EQ(sheet.FindFloatPropertyOffset(C), offsetC);
    EXPECT_EQ(sheet.FindVectorPropertyOffset(D), offsetD);
    // Index 3 is D. Its gamma mark comes from the first add; the repeated add with no flags did
    // not remove it.
    EXPECT_NE(sheet.GetDescriptor(3) & ShaderPropertySheet::kGammaFlag, 0u);
    EXPECT_EQ(sheet.FindTextureEntry(T)->texEnv.textureID, 3u);
    EXPECT_FALSE(sheet.HasPendingProperties());
}

// A texture can come with vectors named after it with the suffixes "_ST", "_TexelSize" and "_HDR".
// The entry remembers where they are, so later updates reach them without a new lookup by name.
TEST(ShaderPropertySheet, TextureCompanions)
{
    const TexturePropertyName main(TestPropertyName("_CompMain"));
    const int32_t st = TestPropertyName("_CompMain_ST");
    const int32_t texel = TestPropertyName("_CompMain_TexelSize");
    const int32_t hdr = TestPropertyName("_CompMain_HDR");
    {
        // A bare ID adds no companions; a value adds "_TexelSize" then "_HDR"; "_ST" only with a scale.
        ShaderPropertySheet sheet;
        sheet.SetTextureWithID(main.name, 5, 2);
        EXPECT_EQ(sheet.GetPropertyCount(), 1);
        TexturePropertyValue value;
        value.textureID = 6;
        value.dimension = 2;
        value.texelSize[2] = 64;
        sheet.SetTextureValue(main, &value);
        EXPECT_EQ(NamesOf(sheet), (std::vector<int32_t>{texel, hdr, main.name}));
        // Each number is within a millionth of the identity scale or offset, so the stored vector
        // is rounded to exactly 1, 1, 0, 0.
        const float scale[2] = {1.0000005f, 0.9999995f};
        const float offset[2] = {0.0000004f, 0.0f};
        sheet.SetTextureScaleOffset(main, scale, offset);
        const int stIndex = sheet.FindVectorPropertyIndex(st);
        // "_TexelSize" and "_HDR" already hold vector places 0 and 1, and there are no floats yet,
        // so the new vector gets index 2.
        ASSERT_EQ(stIndex, 2);
        const float* stored = static_cast<const float*>(sheet.GetValueData(stIndex));
        EXPECT_EQ(stored[0], 1.0f);
        EXPECT_EQ(stored[1], 1.0f);
        EXPECT_EQ(stored[2], 0.0f);
        // With a second scale of 2 the vector is no longer close to the identity, so nothing is
        // rounded and 1.0000005 is kept.
        const float scale2[2] = {1.0000005f, 2.0f};
        sheet.SetTextureScaleOffset(main, scale2, offset);
        stored = static_cast<const float*>(sheet.GetValueData(stIndex));
        EXPECT_EQ(stored[0], 1.0000005f);
        // The bytes are copied out because the pointer leads into the sheet's own storage, which
        // later additions may move.
        float stValue[4];
        std::memcpy(stValue, stored, 16);
        EXPECT_NE(sheet.GetDescriptor(stIndex) & ShaderPropertySheet::kCompanionFlag, 0u);
        // A float moves the vector start; the companion indices still find their vectors.
        sheet.SetFloat(TestPropertyName("_CompFloat"), 1.0f);
        // If the companion places were absolute indices, the float just added would send this
        // update to the wrong property.
        value.texelSize[2] = 128;
        sheet.SetTextureValue(main, &value);
        EXPECT_EQ(static_cast<const float*>(sheet.GetValueData(sheet.FindVectorPropertyIndex(texel)))[2], 128.0f);
        // One float, three companion vectors and the texture; updating the value again added
        // nothing.
        EXPECT_EQ(sheet.GetPropertyCount(), 5);

        sheet.SetTextureWithID(TestPropertyName("_CompOther"), 6, 3);
        // Both entries refer to texture 6 and both lose it. The dimension stays, so the main entry
        // still reads as 2D with nothing bound.
        sheet.ClearTextureReferences(6);
        EXPECT_EQ(sheet.FindTextureEntry(main.name)->texEnv.textureID, 0u);
        EXPECT_EQ(sheet.FindTextureEntry(main.name)->texEnv.dimension, 2);
        EXPECT_EQ(sheet.FindTextureEntry(TestPropertyName("_CompOther"))->texEnv.textureID, 0u);

        // Copying brings the entry and its companions with their bits.
        ShaderPropertySheet target;
        target.CopyTextureProperty(TexturePropertyName(TestPropertyName("_CompMissing")), sheet);
        EXPECT_EQ(target.GetPropertyCount(), 0);
        target.CopyTextureProperty(main, sheet);
        // The unrounded bytes must arrive unchanged, so the copy is compared byte for byte.
        EXPECT_EQ(std::memcmp(target.GetValueData(target.FindVectorPropertyIndex(st)), stValue, 16), 0);
        EXPECT_NE(target.GetDescriptor(target.FindVectorPropertyIndex(st)) & ShaderPropertySheet::kCompanionFlag, 0u);
        // The vector was copied but the entry's link to it was not. The source's place counts into
        // the source's vectors and need not match here, so the vector is found by name.
        EXPECT_EQ(target.FindTextureEntry(main.name)->scaleOffsetIndex, -1);
    }
    {
        // A new entry gets all three companions, "_ST" first; a cleared binding keeps texel size ones.
        ShaderPropertySheet sheet;
        sheet.SetTextureWithSize(main, 9, 32, 16, 1.0f / 32, 1.0f / 16);
        EXPECT_EQ(NamesOf(sheet), (std::vector<int32_t>{st, texel, hdr, main.name}));
        EXPECT_EQ(static_cast<const float*>(sheet.GetValueData(1))[3], 16.0f);
        // With texture 0 the given size is ignored: the dimension becomes 0 and the texel size
        // vector is reset to ones, so the height reads 1 and not 16.
        sheet.SetTextureWithSize(main, 0, 32, 16, 1, 1);
        EXPECT_EQ(sheet.FindTextureEntry(main.name)->texEnv.dimension, 0);
        EXPECT_EQ(static_cast<const float*>(sheet.GetValueData(1))[3], 1.0f);
        // The default description sets the expected dimension; binding another logs and binds anyway.
        ShaderPropertySheet shaderSheet;
        // The text "white" is turned into the built-in name 0xC0000000, the one that leads to
        // built-in texture slot 0.
        shaderSheet.AddTextureEntry(main, "white", 2);
        EXPECT_EQ(shaderSheet.FindTextureEntry(main.name)->texEnv.defaultNameID, static_cast<int32_t>(0xC0000000u));
        LogCapture log;
        TexturePropertyValue cube;
        cube.textureID = 4;
        cube.dimension = 4;
        shaderSheet.SetTextureValue(main, &cube);
        EXPECT_TRUE(log.Contains("Error assigning cubemap texture to 2D texture property '_CompMain': Dimensions must match"));
        EXPECT_EQ(shaderSheet.FindTextureEntry(main.name)->texEnv.dimension, 4);
        // Clearing the binding is no mismatch.
        log.Clear();
        TexturePropertyValue none;
        none.textureID = 0;
        none.dimension = 0;
        shaderSheet.SetTextureValue(main, &none);
        EXPECT_FALSE(log.Contains("Dimensions must match"));
        EXPECT_EQ(shaderSheet.FindTextureEntry(main.name)->texEnv.textureID, 0u);
    }
}

TEST(ShaderPropertySheet, DecodeValues)
{
    struct Case
    {
        int mode;
        bool linear;
        float expected[4];
    };
    // In the linear rows the scale is raised to the power 2.2: 5^2.2 = 34.493 for mode 2 and 2^2.2
    // = 4.5948 for mode 7. Modes 4 and 3 show that linear space does not change the values of
    // every mode.
    const Case kCases[] = {
        {0, false, {1, 1, 0, 0}},        {2, false, {5, 1, 0, 1}}, {2, true, {34.493244f, 2.2f, 0, 1}},
        {7, true, {4.594794f, 1, 0, 0}}, {4, true, {2, 1, -1, 0}}, {3, true, {1, 1, 0, 0}},
    };
    for (const Case& c : kCases)
    {
        float out[4];
        GetTextureDecodeValues(c.mode, c.linear, out);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(out[i], c.expected[i]) << c.mode;
    }
}

TEST(ShaderGlobalContext, CreationAndCopy)
{
    CreateShaderGlobalContext();
    ShaderGlobalContext* context = GetShaderGlobalContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->stencilFlag, 1);
    EXPECT_EQ(context->word, 0u);
    context->keywords.Enable(3);
    context->properties.SetFloat(1, 2.0f);
    ShaderGlobalContext copy;
    // A new context starts at 1, so the flag is set to 0 first; otherwise the check could not tell
    // a copied flag from an untouched one.
    copy.stencilFlag = 0;
    copy.CopyFrom(*context);
    EXPECT_TRUE(copy.keywords.IsEnabled(3));
    EXPECT_EQ(copy.stencilFlag, 1);
    EXPECT_EQ(copy.properties.GetFloat(0), 2.0f);
    // The copy is a separate object, so destroying the shared context does not end its life.
    // Afterwards the getter answers null, so callers cannot keep assuming that a context exists.
    DestroyShaderGlobalContext();
    EXPECT_EQ(GetShaderGlobalContext(), nullptr);
}

TEST(ShaderPropertySheet, ClearKeepsOrFreesStorageAndCopiesKeepTheFlag)
{
    struct Case
    {
        bool keepMemory;
        bool storageKept;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}})
    {
        SCOPED_TRACE(c.keepMemory);
        ShaderPropertySheet sheet;
        const float v[4] = {1, 2, 3, 4};
        sheet.SetFloat(1, 0.5f);
        sheet.SetVector(2, v);
        // Gives the sheet computed hashes first, so that the zeros after clearing come from Clear.
        sheet.ComputeHashes();
        // New sheets have the flag at 1, so 0 is the value that shows whether clearing or copying
        // resets it.
        sheet.SetFlag(0);
        sheet.Clear(c.keepMemory);
        EXPECT_EQ(sheet.GetPropertyCount(), 0);
        EXPECT_EQ(sheet.GetValueByteCount(), 0u);
        EXPECT_EQ(sheet.GetValueHash(), 0u);
        EXPECT_EQ(sheet.GetLayoutHash(), 0u);
        EXPECT_EQ(sheet.GetFlag(), 0); // untouched by clearing
        // Only the storage depends on the argument: kept memory leaves a non-null start, freed
        // memory leaves null. Everything else is cleared alike in both cases.
        EXPECT_EQ(sheet.GetValuesBegin() != nullptr, c.storageKept);
        // A new property lands at the front again.
        sheet.SetFloat(3, 1.0f);
        EXPECT_EQ(sheet.FindFloatPropertyOffset(3), 0);
    }
    ShaderPropertySheet source;
    source.SetFlag(0);
    ShaderPropertySheet copied(kMemTempAlloc, source);
    ShaderPropertySheet assigned;
    assigned.CopyFrom(source);
    EXPECT_EQ(copied.GetFlag(), 0);
    EXPECT_EQ(assigned.GetFlag(), 0);
    EXPECT_EQ(ShaderPropertySheet().GetFlag(), 1);
}

// The layout hash covers what the sheet contains, such as names, and the value hash covers the
// stored bytes. The hashes are recomputed after each change and before they are read.
TEST(ShaderPropertySheet, HashesFollowLayoutAndValues)
{
    ShaderPropertySheet sheet;
    sheet.ComputeHashes();
    EXPECT_EQ(sheet.GetLayoutHash(), 0u); // no properties: both 0
    EXPECT_EQ(sheet.GetValueHash(), 0u);
    sheet.SetFloat(1, 0.5f);
    sheet.ComputeHashes();
    const uint32_t layout = sheet.GetLayoutHash();
    const uint32_t values = sheet.GetValueHash();
    EXPECT_NE(layout, 0u);
    // Another value: the layout hash stays, the value hash changes.
    sheet.SetFloat(1, 0.75f);
    sheet.ComputeHashes();
    EXPECT_EQ(sheet.GetLayoutHash(), layout);
    EXPECT_NE(sheet.GetValueHash(), values);
    // The same value under another name: the layout hash changes.
    ShaderPropertySheet renamed;
    renamed.SetFloat(2, 0.75f);
    renamed.ComputeHashes();
    // Type, size, offset and value are the same in both sheets, so only the name, 2 instead of 1,
    // can make the difference.
    EXPECT_NE(renamed.GetLayoutHash(), layout);
}

TEST(ShaderPropertySheet, FlatFormLayout)
{
    ShaderPropertySheet sheet;
    const float v[4] = {1, 2, 3, 4};
    sheet.SetVector(7, v);
    // Set after the vector on purpose: the float gets index 0 but value offset 16, so the expected
    // words tell index order from value order.
    sheet.SetFloat(5, 0.5f);
    sheet.ComputeHashes();
    std::vector<uint8_t> block(sheet.GetFlatSize());
    // 16 + 4 value bytes, 16 for two names and two descriptors, and 32 fixed, 68 in all.
    ASSERT_EQ(block.size(), 20u + 8 * 2 + 32); // D + 8N + 32
    sheet.WriteFlat(block.data());
    // Copies the bytes out, since a byte buffer should not be read through a uint32_t pointer.
    const auto word = [&block](size_t offset)
    {
        uint32_t value;
        std::memcpy(&value, block.data() + offset, 4);
        return value;
    };
    // Starts {0, 1, 2, 2, 2, 2}, names {5, 7}, descriptors (offset | size 1 << 20), values in order of adding,
    // then the value and layout hashes.
    const std::vector<uint32_t> head = {0, 1, 2, 2, 2, 2, 5, 7, 16u | 1u << 20, 0u | 1u << 20};
    for (size_t i = 0; i < head.size(); ++i)
        EXPECT_EQ(word(4 * i), head[i]) << i;
    float stored[4];
    // Six starts (24 bytes), two names (8) and two descriptors (8) put the values at byte 40. The
    // vector fills 40 to 55, the float follows at 56 and the hashes at 60 and 64.
    std::memcpy(stored, block.data() + 40, 16);
    EXPECT_EQ(stored[3], 4.0f);
    EXPECT_EQ(word(56), 0x3F000000u); // 0.5f
    EXPECT_EQ(word(60), sheet.GetValueHash());
    EXPECT_EQ(word(64), sheet.GetLayoutHash());
}
