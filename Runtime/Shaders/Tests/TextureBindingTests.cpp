// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/FastPropertyName.h"

namespace
{
// Checks how a property sheet stores a texture along with its companion vectors for scale and
// offset, texel size and HDR decoding. The fake texture reports different values for its own and
// its queried ID, and for its GPU and data size, so an assertion shows which source the sheet
// used. Tests assign it, then look up properties by name or list them in sheet order. Its public
// fields let a test change one trait between two assignments.
class FakeTexture : public Texture
{
public:
    FakeTexture(int dimension, uint32_t ownID, uint32_t queriedID)
        : Texture(kMemTexture), m_Dimension(dimension), m_Queried(queriedID)
    {
        // The base class field holds one ID while GetTextureID returns the other; the first test
        // uses 40 and 41 to tell them apart.
        m_TexID.m_ID = ownID;
    }
    TextureID GetTextureID() const override { return TextureID{m_Queried}; }
    int GetDimension() const override { return m_Dimension; }
    int IsBoundMultisampled() const override { return m_Multisampled; }
    bool IsMemoryless() const override { return m_Memoryless; }
    int GetGPUWidth() const override { return 256; }
    int GetGPUHeight() const override { return 128; }
    int GetDataWidth() const override { return 200; }
    int GetDataHeight() const override { return 100; }

    int m_Dimension;
    uint32_t m_Queried;
    int m_Multisampled = 0;
    bool m_Memoryless = false;
};

int32_t TextureBindingName(const char* text)
{
    return ResolveFastPropertyNameNow(text);
}

std::vector<int32_t> NamesOf(const ShaderPropertySheet& sheet)
{
    std::vector<int32_t> names;
    for (int i = 0; i < sheet.GetPropertyCount(); ++i)
        names.push_back(sheet.GetName(i));
    return names;
}

const float* VectorOf(const ShaderPropertySheet& sheet, const char* name)
{
    // A missing property gives a negative index, which becomes null here.
    const int index = sheet.FindVectorPropertyIndex(TextureBindingName(name));
    return index < 0 ? nullptr : static_cast<const float*>(sheet.GetValueData(index));
}

// The colour space query is a plain function that cannot carry state, so the test steers its
// answer through this variable.
int s_Linear = 0;
int LinearQuery()
{
    return s_Linear;
}
} // namespace

TEST(TextureBinding, SetTextureAddsCompanionsAndUsesItsOwnID)
{
    const TexturePropertyName main(TextureBindingName("_BindMain"));
    FakeTexture texture(2, 40, 41);
    texture.m_TexelSizeX = 1.0f / 256;
    texture.m_TexelSizeY = -1.0f / 128; // flipped
    ShaderPropertySheet sheet;
    sheet.SetTexture(main, &texture);
    // The three companions are expected ahead of the texture itself.
    EXPECT_EQ(NamesOf(sheet), (std::vector<int32_t>{TextureBindingName("_BindMain_ST"), TextureBindingName("_BindMain_TexelSize"),
                                                    TextureBindingName("_BindMain_HDR"), main.name}));
    const ShaderTextureEntry* entry = sheet.FindTextureEntry(main.name);
    EXPECT_EQ(entry->texEnv.textureID, 40u);
    EXPECT_EQ(entry->texEnv.dimension, 2);
    const float* texel = VectorOf(sheet, "_BindMain_TexelSize");
    EXPECT_EQ(texel[1], -1.0f / 128);
    // Element 2 is the width: 256 is the GPU width, whereas the query path below gives the data
    // width, 200.
    EXPECT_EQ(texel[2], 256.0f);
    EXPECT_EQ(VectorOf(sheet, "_BindMain_ST")[0], 1.0f);

    sheet.SetTextureByQuery(main, &texture);
    EXPECT_EQ(sheet.FindTextureEntry(main.name)->texEnv.textureID, 41u);
    EXPECT_EQ(VectorOf(sheet, "_BindMain_TexelSize")[2], 200.0f);

    // Assigning null keeps the entry but clears its ID and dimension, and the texel size falls
    // back to a width of 1.
    sheet.SetTexture(main, nullptr);
    EXPECT_EQ(sheet.FindTextureEntry(main.name)->texEnv.textureID, 0u);
    EXPECT_EQ(sheet.FindTextureEntry(main.name)->texEnv.dimension, 0);
    EXPECT_EQ(VectorOf(sheet, "_BindMain_TexelSize")[2], 1.0f);
    // A memoryless texture is bound with ID 0 although its own ID is still 40.
    texture.m_Memoryless = true;
    sheet.SetTexture(main, &texture);
    EXPECT_EQ(sheet.FindTextureEntry(main.name)->texEnv.textureID, 0u);

    const float scale[2] = {2, 3};
    const float offset[2] = {0.5f, 0};
    texture.m_Memoryless = false;
    sheet.SetTextureWithScaleOffset(main, &texture, scale, offset);
    // The vector holds scale x, scale y, offset x, offset y, here 2, 3, 0.5, 0.
    EXPECT_EQ(VectorOf(sheet, "_BindMain_ST")[1], 3.0f);
    EXPECT_EQ(VectorOf(sheet, "_BindMain_ST")[2], 0.5f);
    // Repeated assignments update the same four properties instead of adding more.
    EXPECT_EQ(sheet.GetPropertyCount(), 4);
}

TEST(TextureBinding, BareIDThenTextureAndDimensionMismatch)
{
    const TexturePropertyName bare(TextureBindingName("_BindBare"));
    ShaderPropertySheet sheet;
    // The entry exists before any texture is assigned, so the later SetTexture adds the texel size
    // and HDR vectors but no _ST. The texture is still listed last although it was added first.
    sheet.SetTextureWithID(bare.name, 5, 2);
    FakeTexture texture(2, 6, 6);
    texture.m_Multisampled = 1;
    sheet.SetTexture(bare, &texture);
    EXPECT_EQ(NamesOf(sheet),
              (std::vector<int32_t>{TextureBindingName("_BindBare_TexelSize"), TextureBindingName("_BindBare_HDR"), bare.name}));
    EXPECT_EQ(sheet.FindTextureEntry(bare.name)->texEnv.multisampled, 1);

    const TexturePropertyName expects2D(TextureBindingName("_BindFlat"));
    sheet.AddTextureEntry(expects2D, nullptr, 2);
    FakeTexture cube(4, 9, 9);
    // The capture must exist before the assignment that logs the error.
    LogCapture log;
    sheet.SetTexture(expects2D, &cube);
    EXPECT_TRUE(log.Contains("Error assigning cubemap texture to 2D texture property '_BindFlat': Dimensions must match"));
    // A dimension mismatch is reported but does not block the assignment: the entry takes the
    // cube's ID 9 and dimension 4.
    EXPECT_EQ(sheet.FindTextureEntry(expects2D.name)->texEnv.textureID, 9u);
    EXPECT_EQ(sheet.FindTextureEntry(expects2D.name)->texEnv.dimension, 4);
}

TEST(TextureBinding, DecodeValuesFollowTheColourSpace)
{
    const TexturePropertyName name(TextureBindingName("_BindHdr"));
    FakeTexture texture(2, 1, 1);
    texture.m_LightmapFormat = 2;
    texture.m_ColorSpace = 1;
    ShaderPropertySheet sheet;
    sheet.SetTexture(name, &texture);
    // No query is installed yet, so the multiplier stays at 5.
    EXPECT_EQ(VectorOf(sheet, "_BindHdr_HDR")[0], 5.0f);
    SetShaderColorSpaceQuery(LinearQuery);
    s_Linear = 1;
    sheet.SetTexture(name, &texture);
    // 34.493244 is 5 raised to the power 2.2. It takes both a linear answer from the query and a
    // texture colour space of 1; with 0, below, the value is 5 again.
    EXPECT_FLOAT_EQ(VectorOf(sheet, "_BindHdr_HDR")[0], 34.493244f);
    texture.m_ColorSpace = 0;
    sheet.SetTexture(name, &texture);
    EXPECT_EQ(VectorOf(sheet, "_BindHdr_HDR")[0], 5.0f);
    // The query is global, so it is removed to keep it from affecting later tests.
    SetShaderColorSpaceQuery(nullptr);
}
