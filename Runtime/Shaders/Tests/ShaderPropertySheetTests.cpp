// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"

// Exercises the storage of shader property values, the lookup that searches several stores in
// turn, and the graphics caps with their format fallbacks. A sheet keeps its properties grouped by
// type and finds them by type and id. The lookup takes a local sheet, a global sheet and the
// built-in values, and reports the value together with the source it came from. The caps are
// shared state, so their test resets them before and after use.
TEST(ShaderPropertySheet, TypeRangesAndLookups)
{
    ShaderPropertySheet sheet;
    EXPECT_EQ(sheet.FindPropertyIndex(kShaderPropFloat, 1), -1);
    const float vector[4] = {1, 2, 3, 4};
    sheet.SetVector(10, vector);
    sheet.SetTextureWithID(20, 5, 2);
    // Floats are stored ahead of vectors, so this late insertion moves the vector from index 0 to
    // 1 and the texture to 2. An index obtained before a Set call may therefore no longer be right
    // after it.
    sheet.SetFloat(10, 0.5f); // the same id in another type
    EXPECT_EQ(sheet.GetTypeStart(kShaderPropVector), 1);
    EXPECT_EQ(sheet.FindPropertyIndex(kShaderPropFloat, 10), 0);
    EXPECT_EQ(sheet.FindPropertyIndex(kShaderPropVector, 10), 1);
    EXPECT_EQ(sheet.FindPropertyIndex(kShaderPropTexture, 20), 2);
    EXPECT_EQ(sheet.FindPropertyIndex(kShaderPropMatrix, 10), -1);
    // An unknown type is answered like a missing property.
    EXPECT_EQ(sheet.FindPropertyIndex(7, 10), -1);
    EXPECT_EQ(sheet.GetPropertyCount(), 3);
    EXPECT_EQ(std::memcmp(sheet.GetValueData(1), vector, 16), 0);
    const ShaderTextureEntry* entry = sheet.FindTextureEntry(20);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->texEnv.textureID, 5u);
    EXPECT_EQ(entry->texEnv.dimension, 2);
    // The expected dimension stays at 1, the value that stands for any dimension in texture
    // lookups, although the texture itself has dimension 2.
    EXPECT_EQ(entry->texEnv.expectedDimension, 1);
    EXPECT_EQ(entry->texEnv.defaultNameID, -1);
    EXPECT_EQ(entry->scaleOffsetIndex, -1);

    float array[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(sheet.SetArray(kShaderPropVector, 10, array, 2)); // resized to two elements
    EXPECT_EQ(sheet.GetArraySize(1), 2);
    EXPECT_EQ(std::memcmp(sheet.GetValueData(1), array, 32), 0);
    LogCapture log;
    // An array needs at least one element, and 1024 elements are already too many. Both calls are
    // refused through the return value.
    EXPECT_FALSE(sheet.SetArray(kShaderPropVector, 11, array, 0));
    EXPECT_FALSE(sheet.SetArray(kShaderPropVector, 11, array, 1024));
    sheet.SetBuffer(30, 77);
    ASSERT_NE(sheet.FindBufferValue(30), nullptr);
    EXPECT_EQ(*sheet.FindBufferValue(30), 77u);
    // Clearing removes buffers along with the other properties.
    sheet.Clear();
    EXPECT_EQ(sheet.GetPropertyCount(), 0);
    EXPECT_EQ(sheet.FindBufferValue(30), nullptr);
}

TEST(ShaderPropertyLookup, LayeredSources)
{
    ShaderPropertySheet local, global;
    local.SetFloat(1, 3.0f);
    global.SetFloat(1, 4.0f);
    global.SetFloat(2, 5.0f);
    BuiltinShaderParamValues builtins;
    // Only the second component is set, so a float lookup of this vector, which reads the first
    // component, gives 0 while the vector lookup sees 6.
    builtins.vectors[74][1] = 6.0f;
    builtins.matrices[6].m_Data[0] = 7.0f;

    struct Case
    {
        int32_t name;
        int source;
        float first;
    };
    // Name 1 exists in both sheets and the local value wins. Name 2 is found only in the global
    // sheet, and name 3 in neither, which gives the default. A name of -1 has a source of its own,
    // so callers can tell "no name" from "not found".
    const Case kCases[] = {
        {1, kPropertySourceLocal, 3.0f},
        {2, kPropertySourceGlobal, 5.0f},
        {3, kPropertySourceDefault, 0.0f},
        {-1, kPropertySourceUnnamed, 0.0f},
        {static_cast<int32_t>(0x40000000u | 74), kPropertySourceBuiltin, 0.0f},
    };
    for (const Case& c : kCases)
    {
        const PropertyValueResult result = FindFloatValue(&local, &global, builtins, c.name);
        EXPECT_EQ(result.source, c.source) << c.name;
        EXPECT_EQ(*static_cast<const float*>(result.data), c.first) << c.name;
    }
    const PropertyValueResult time = FindVectorValue(&local, &global, builtins, static_cast<int32_t>(0x40000000u | 74));
    EXPECT_EQ(static_cast<const float*>(time.data)[1], 6.0f);
    // The offset counts bytes into the built-in values: 74 vectors of 16 bytes each give 1184.
    EXPECT_EQ(time.sourceOffset, 74 * 16);
    // Both sheets may be null. The top bits of the id select the built-in matrices and the low
    // bits select entry 6.
    const PropertyValueResult shadows = FindMatrixValue(nullptr, nullptr, builtins, static_cast<int32_t>(0x80000000u | 6));
    EXPECT_EQ(shadows.count, 4); // the array size the built-in table records
    EXPECT_EQ(static_cast<const float*>(shadows.data)[0], 7.0f);
    const PropertyValueResult identity = FindMatrixValue(&local, &global, builtins, 9);
    EXPECT_EQ(identity.source, kPropertySourceDefault);
    // Element 5 lies on the diagonal of a 4x4 matrix, so a 1 there tells the identity from a zero
    // matrix.
    EXPECT_EQ(static_cast<const float*>(identity.data)[5], 1.0f);
    EXPECT_EQ(identity.sourceOffset, -1);
}

TEST(ShaderPropertyLookup, TexturesAndBuffers)
{
    ShaderPropertySheet local, global;
    BuiltinShaderParamValues builtins;
    // Slot 0 is the one that id 0xC0000000 leads to: the top bits mark a built-in texture and the
    // remaining bits are the slot.
    builtins.texEnvs[0].textureID = 900;
    builtins.texEnvs[0].dimension = 2;
    local.SetTextureWithID(1, 11, 4); // a cube
    global.SetTextureWithID(1, 12, 2);
    // This entry has no texture of its own, only the name of a default. The lookup follows that
    // name and reports the built-in source, not the local one.
    ShaderTextureEntry withDefault;
    withDefault.texEnv.defaultNameID = static_cast<int32_t>(0xC0000000u); // "white"
    local.SetTextureEntry(2, withDefault);

    EXPECT_EQ(FindTextureValue(&local, &global, builtins, 1, 1).texEnv->textureID, 11u); // any dimension
    // The local texture has dimension 4 and does not fit the request for 2, so the search goes on
    // to the global sheet.
    TextureValueResult wanted2D = FindTextureValue(&local, &global, builtins, 1, 2);
    EXPECT_EQ(wanted2D.texEnv->textureID, 12u);
    EXPECT_EQ(wanted2D.source, kPropertySourceGlobal);
    TextureValueResult fromDefaultName = FindTextureValue(&local, &global, builtins, 2, 2);
    EXPECT_EQ(fromDefaultName.source, kPropertySourceBuiltin);
    EXPECT_EQ(fromDefaultName.texEnv->textureID, 900u);
    TextureValueResult builtin = FindTextureValue(&local, &global, builtins, static_cast<int32_t>(0xC0000000u), 2);
    EXPECT_EQ(builtin.builtinSlot, 0);
    // With no match anywhere, the result still points to a usable entry of the requested
    // dimension, so texEnv can be read without a null check.
    TextureValueResult missing = FindTextureValue(&local, &global, builtins, 3, 3);
    EXPECT_EQ(missing.source, kPropertySourceDefault);
    EXPECT_EQ(missing.texEnv->dimension, 3);

    global.SetBuffer(5, 55);
    int32_t source = -1;
    EXPECT_EQ(FindBufferValue(&local, &global, 5, &source), 55u);
    EXPECT_EQ(source, kPropertySourceGlobal);
    // A missing buffer yields 0, so the source value is what tells why: not found here, or no name
    // given below.
    EXPECT_EQ(FindBufferValue(&local, &global, 6, &source), 0u);
    EXPECT_EQ(source, kPropertySourceDefault);
    EXPECT_EQ(FindBufferValue(&local, &global, -1, &source), 0u);
    EXPECT_EQ(source, kPropertySourceUnnamed);
}

TEST(GraphicsCaps, DefaultsAndFormatSupport)
{
    // The caps live in one shared object, so values left behind by an earlier test would spoil the
    // default checks.
    ResetGraphicsCaps();
    GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(caps.maxTextureSize, 256);
    EXPECT_EQ(caps.shaderFeatures, 1u);
    EXPECT_EQ(caps.formatUsage[8], 0x112u);
    EXPECT_EQ(caps.formatUsage[142], 0xFFFFFFFFu);
    EXPECT_EQ(caps.defaultFormats[3], 92u);
    EXPECT_EQ(caps.has32BitIndexBuffer, 1);
    // Format 7 (RGB8 UNorm) falls back to 8 (RGBA8 UNorm).
    EXPECT_FALSE(caps.IsFormatSupported(7, 3, 0));
    // The last argument allows a fallback. It does not help yet, because format 8 lacks usage bit
    // 3 as well: 0x112 has bits 1, 4 and 8.
    EXPECT_FALSE(caps.IsFormatSupported(7, 3, 1));
    caps.formatUsage[8] |= 1u << 3;
    EXPECT_FALSE(caps.IsFormatSupported(7, 3, 0));
    EXPECT_TRUE(caps.IsFormatSupported(7, 3, 1));
    EXPECT_EQ(caps.FindSupportedFallback(7, 3), 8u);
    // A chain that ends in None without a supported format answers None (75 has no fallback).
    EXPECT_EQ(caps.FindSupportedFallback(75, 3), 0u);
    EXPECT_EQ(caps.FindSupportedFallback(0, 4), 0u);
    // Format 147 is answered with false, and so is usage 40, for which a 32-bit usage mask has no
    // bit.
    EXPECT_FALSE(caps.IsFormatSupported(147, 4, 0));
    EXPECT_FALSE(caps.IsFormatSupported(8, 40, 0));
    caps.rendererString = "llvmpipe";
    // Only the text fields are emptied. The numeric limits checked below keep their default
    // values.
    caps.ClearStrings();
    EXPECT_TRUE(caps.rendererString.empty());
    EXPECT_EQ(caps.maxCubeMapSize, 64);
    EXPECT_EQ(caps.maxRenderBufferSize, 128);
    EXPECT_EQ(caps.shaderTier, 2);
    EXPECT_EQ(caps.videoMemoryMB, 16.0f);
    // Program types are recorded one by one, so adding 5 leaves its neighbour 6 unsupported.
    caps.AddSupportedProgramType(5);
    EXPECT_TRUE(caps.IsProgramTypeSupported(5));
    EXPECT_FALSE(caps.IsProgramTypeSupported(6));
    ResetGraphicsCaps();
}
