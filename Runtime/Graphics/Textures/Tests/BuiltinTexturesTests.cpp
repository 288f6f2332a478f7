// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Checks the engine's built-in textures by creating them on a test device, then reading back their
// CPU pixels, settings and device bindings. Each test calls InitializeBuiltinTextures itself,
// after changing any capability it depends on, because formats are chosen during that call. Pixels
// and CountTextures look at the live objects, and TearDown removes them so that the next test
// starts from none. Texture widths and texel sizes are written into the index arithmetic of the
// tests.
class BuiltinTexturesTests : public ::testing::Test
{
protected:
    void SetUp() override { GetGraphicsCaps().npotSupport = 2; }
    void TearDown() override
    {
        // Cleanup runs before the sweep, so the built-in pointers are already gone when the
        // objects are deleted. Textures left alive here would add to the count in the next test.
        CleanupBuiltinTextures();
        dynamic_array<Object*> textures(kMemTempAlloc);
        FindAllObjectsOfType(TypeOf<Texture2D>(), textures, false);
        for (Object* texture : textures)
            DeleteObjectInstance(texture);
    }
    // Returns null both for an unknown name and for a texture without pixel data, so one null
    // check covers the two.
    static const uint8_t* Pixels(const char* name)
    {
        const Texture2D* texture = static_cast<const Texture2D*>(FindBuiltinTexture(name));
        return texture != nullptr && texture->GetSharedTextureData() != nullptr ? texture->GetSharedTextureData()->GetData()
                                                                                : nullptr;
    }
    static size_t CountTextures()
    {
        dynamic_array<Object*> textures(kMemTempAlloc);
        FindAllObjectsOfType(TypeOf<Texture2D>(), textures, false);
        return textures.size();
    }
    ScopedTextureTestDevice m_Device;
};

TEST_F(BuiltinTexturesTests, TheSetIsMadeOnceWithItsContents)
{
    InitializeBuiltinTextures();
    const size_t count = CountTextures();
    EXPECT_EQ(count, 14u); // twelve 2D textures and the two cube maps

    // The second call must add nothing; a set made twice would show as a count above 14.
    InitializeBuiltinTextures();
    EXPECT_EQ(CountTextures(), count);

    struct Case
    {
        const char* name;
        int width, height;
        TextureFormat format;
        int colorSpace;
        uint32_t hideFlags;
        std::vector<uint8_t> firstTexel;
    };
    const Case cases[] = {
        {"KorvaNormalMap", 4, 4, kTexFormatRGBA32, 0, 125, {127, 127, 255, 255}},
        {"KorvaWhite", 4, 4, kTexFormatRGBA32, 1, 125, {255, 255, 255, 255}},
        {"KorvaBlack", 4, 4, kTexFormatRGBA32, 1, 125, {0, 0, 0, 0}},
        {"KorvaRed", 4, 4, kTexFormatRGBA32, 1, 125, {255, 0, 0, 0}},
        {"KorvaGrey", 4, 4, kTexFormatRGBA32, 1, 125, {127, 127, 127, 127}},
        {"KorvaGrayscaleRamp", 256, 2, kTexFormatRGBA32, 0, 125, {0, 0, 0, 0}},
        {"KorvaDefault2D", 16, 16, kTexFormatRGBA32, 1, 125, {128, 128, 128, 128}},
        {"KorvaDitherMask2D", 4, 64, kTexFormatAlpha8, 0, 61, {0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Texture2D* texture = static_cast<const Texture2D*>(FindBuiltinTexture(c.name));
        // ASSERT leaves the test here, so the dereferences below are not reached with a null
        // texture.
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetDataWidth(), c.width);
        EXPECT_EQ(texture->GetDataHeight(), c.height);
        EXPECT_EQ(texture->GetTextureFormat(), c.format);
        EXPECT_EQ(texture->m_ColorSpace, c.colorSpace);
        EXPECT_EQ(texture->GetHideFlags(), c.hideFlags);
        EXPECT_TRUE(texture->IsUploaded());
        // Only the leading bytes are compared, as many as the case lists: four for an RGBA32
        // texel, one for Alpha8.
        EXPECT_EQ(std::vector<uint8_t>(Pixels(c.name), Pixels(c.name) + c.firstTexel.size()), c.firstTexel);
    }
    // 4 x 4, 2 x 2 and 1 x 1 make three levels.
    EXPECT_EQ(static_cast<const Texture2D*>(FindBuiltinTexture("KorvaRed"))->CountMipmaps(), 3);
    // Column 200 of row 0 starts at byte 800 with four bytes per texel; the ramp's value equals
    // its column.
    EXPECT_EQ(Pixels("KorvaGrayscaleRamp")[200 * 4], 200);
    EXPECT_EQ(FindBuiltinTexture("KorvaGrayscaleRamp")->GetSettings().m_WrapV, kTexWrapClamp);
    EXPECT_EQ(FindBuiltinTexture("KorvaDitherMask2D")->GetSettings().m_FilterMode, kTexFilterNearest);
    EXPECT_EQ(FindBuiltinTexture("KorvaWhite")->GetSettings().m_Aniso, 0);

    // The cube maps: 1 x 1, six faces of one texel each, clamped.
    for (const auto& [name, value] : {std::pair<const char*, uint8_t>{"KorvaBlackCube", 0}, {"KorvaDefaultCube", 128}})
    {
        SCOPED_TRACE(name);
        const Cubemap* cube = dynamic_cast<const Cubemap*>(FindBuiltinTexture(name));
        ASSERT_NE(cube, nullptr);
        EXPECT_EQ(cube->GetDataWidth(), 1);
        EXPECT_EQ(cube->GetImageCountOfData(), 6);
        EXPECT_EQ(cube->m_ColorSpace, 1);
        EXPECT_EQ(cube->GetHideFlags(), 61u);
        EXPECT_TRUE(cube->IsUploaded());
        EXPECT_EQ(cube->GetSettings().m_WrapW, kTexWrapClamp);
        // Six faces of one four-byte texel are 24 bytes back to back, so one comparison covers the
        // whole cube.
        EXPECT_EQ(std::vector<uint8_t>(Pixels(name), Pixels(name) + 24), std::vector<uint8_t>(24, value));
    }
}

TEST_F(BuiltinTexturesTests, LookupTexturesFollowTheirCurves)
{
    InitializeBuiltinTextures();
    const uint8_t* halo = Pixels("KorvaHalo");
    ASSERT_NE(halo, nullptr);
    // The halo is 64 texels wide with one byte each. Its centre lies between columns and rows 31
    // and 32, so the texels at (31, 31) and (32, 32) are near full brightness while two opposite
    // corners are zero.
    EXPECT_GE(halo[31 * 64 + 31], 250);
    EXPECT_GE(halo[32 * 64 + 32], 250);
    EXPECT_EQ(halo[0], 0);
    EXPECT_EQ(halo[63 * 64 + 63], 0);

    const Texture2D* attenuation = GetAttenuationTexture();
    ASSERT_NE(attenuation, nullptr);
    EXPECT_EQ(attenuation->GetTextureFormat(), kTexFormatR8); // R16 cannot be sampled on the default device
    const uint8_t* curve = Pixels("KorvaAttenuation");
    EXPECT_EQ(curve[0], 255);
    // The curve has 1024 one-byte entries, so index 1023 is the last. Comparing entries 100 and
    // 400 checks that it falls in between without fixing its exact shape.
    EXPECT_EQ(curve[1023], 0);
    EXPECT_GT(curve[100], curve[400]);

    const uint8_t* dither = Pixels("KorvaDitherMask2D");
    // One entry per texel of a 4 x 4 layer; the 64 rows are 16 such layers of 16 bytes. In layer 8
    // a texel is set when its entry is at least 7: texel 1 with 9 gives 255, texel 2 with 3 gives
    // 0.
    const int thresholds[16] = {0, 9, 3, 9, 9, 4, 9, 7, 2, 9, 1, 9, 9, 6, 9, 5};
    for (int j = 0; j < 16; ++j)
    {
        EXPECT_EQ(dither[j], 0) << j;             // layer 0
        EXPECT_EQ(dither[15 * 16 + j], 255) << j; // layer 15
        EXPECT_EQ(dither[8 * 16 + j], thresholds[j] >= 7 ? 255 : 0) << j;
    }
    const Texture2D* roughness = static_cast<const Texture2D*>(FindBuiltinTexture("KorvaNHxRoughness"));
    ASSERT_NE(roughness, nullptr);
    EXPECT_EQ(roughness->GetTextureFormat(), kTexFormatR8);
    EXPECT_EQ(Pixels("KorvaNHxRoughness")[255], 0); // last column, r = 0: faded to nothing
}

TEST_F(BuiltinTexturesTests, SixteenBitLookupsWhereTheDeviceSamplesThem)
{
    // Must come before the initialisation, which picks the format: with this bit set both lookups
    // become R16, where the test above gets R8.
    GetGraphicsCaps().formatUsage[21] |= 1;
    InitializeBuiltinTextures();
    const Texture2D* attenuation = GetAttenuationTexture();
    ASSERT_EQ(attenuation->GetTextureFormat(), kTexFormatR16);
    uint16_t first, last;
    // memcpy reads 16-bit texels out of a byte buffer without any assumption about alignment or
    // aliasing. The last of the 1024 starts at byte 2046.
    std::memcpy(&first, Pixels("KorvaAttenuation"), 2);
    std::memcpy(&last, Pixels("KorvaAttenuation") + 2 * 1023, 2);
    EXPECT_EQ(first, 65535);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(static_cast<const Texture2D*>(FindBuiltinTexture("KorvaNHxRoughness"))->GetTextureFormat(), kTexFormatR16);
}

TEST_F(BuiltinTexturesTests, AnUnsupportedAttenuationFormatFallsBackToAlpha8)
{
    GetGraphicsCaps().attenuationFormat = 16;
    LogCapture log;
    InitializeBuiltinTextures();
    EXPECT_TRUE(log.Contains("TextureFormat 16 is not supported as attenuation texture, falling back to Alpha8"));
    EXPECT_EQ(GetAttenuationTexture()->GetTextureFormat(), kTexFormatAlpha8);
    // The fallback changes the format but not the start of the curve, which is still at full
    // value.
    EXPECT_EQ(Pixels("KorvaAttenuation")[0], 255);
}

TEST_F(BuiltinTexturesTests, DefaultsAndDeviceBindings)
{
    InitializeBuiltinTextures();
    const TextureID default2D = FindBuiltinTexture("KorvaDefault2D")->GetTextureID();
    EXPECT_EQ(GetDefaultTextureID(2).m_ID, default2D.m_ID);
    // Dimension 1 borrows the 2D default here, yet GetDefaultTexEnv(1, false) below yields ID 0;
    // the two lookups treat it differently.
    EXPECT_EQ(GetDefaultTextureID(1).m_ID, default2D.m_ID);
    EXPECT_EQ(GetDefaultTextureID(3).m_ID, 0u); // no volume, array or cube-array defaults
    EXPECT_EQ(GetDefaultTextureID(5).m_ID, 0u);
    EXPECT_EQ(GetDefaultTextureID(6).m_ID, 0u);
    EXPECT_EQ(FindBuiltinTexture("KorvaDefault3D"), nullptr);
    EXPECT_EQ(GetDefaultTextureID(4).m_ID, FindBuiltinTexture("KorvaDefaultCube")->GetTextureID().m_ID);
    EXPECT_EQ(GetDefaultTexEnv(4, false)->textureID, GetDefaultTextureID(4).m_ID);
    EXPECT_EQ(GetDefaultTexEnv(1, false)->textureID, 0u);
    EXPECT_EQ(GetDefaultTexEnv(2, false)->textureID, default2D.m_ID);
    // With the second argument true, dimension 0 resolves to the 2D default and the environment
    // reports dimension 2.
    EXPECT_EQ(GetDefaultTexEnv(0, true)->textureID, default2D.m_ID);
    EXPECT_EQ(GetDefaultTexEnv(0, true)->dimension, 2);

    const BuiltinShaderParamValues& values = m_Device->GetBuiltinParamValues();
    EXPECT_EQ(values.texEnvs[0].textureID, GetWhiteTexture()->GetTextureID().m_ID); // "white"
    EXPECT_EQ(values.texEnvs[0].dimension, 2);
    EXPECT_EQ(values.texEnvs[7].textureID, FindBuiltinTexture("KorvaNormalMap")->GetTextureID().m_ID); // "bump"
    EXPECT_EQ(values.texEnvs[12].textureID, GetWhiteTexture()->GetTextureID().m_ID);                   // shadow mask
    EXPECT_EQ(values.texEnvs[16].textureID, 0u); // "_DitherMaskLOD": no 3D mask
    EXPECT_EQ(values.texEnvs[16].dimension, 0);
    EXPECT_EQ(values.texEnvs[17].textureID, FindBuiltinTexture("KorvaDitherMask2D")->GetTextureID().m_ID);
    for (int index : {8, 20}) // "blackCube", "korva_SpecCube0"
    {
        // Both slots hold the same cube, the black one and not KorvaDefaultCube; dimension 4 marks
        // a cube, as in GetDefaultTextureID(4).
        EXPECT_EQ(values.texEnvs[index].textureID, GetBlackCubeTextureID().m_ID) << index;
        EXPECT_EQ(values.texEnvs[index].dimension, 4) << index;
    }
    EXPECT_NE(GetBlackCubeTextureID().m_ID, 0u);
    EXPECT_EQ(values.dirty, 1);

    // Called here to look at the state it leaves behind. TearDown calls it a second time, so it
    // must accept having nothing left to clean.
    CleanupBuiltinTextures();
    EXPECT_EQ(GetWhiteTexture(), nullptr);
    EXPECT_EQ(GetDefaultTextureID(2).m_ID, 0u);
    EXPECT_EQ(GetDefaultTexEnv(0, true)->textureID, 0u);
}
} // namespace
