// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The GUI clip shaders as the data builder writes them, compiled and drawn by the OpenGL ES device on a live
// surfaceless context (Mesa llvmpipe): a bordered texture through both clip materials, masked by the GUI clip
// texture where the clip rectangle ends; a style's text laid out by the text-mesh cache and drawn through the text
// material over the font's glyph texture.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Modules/IMGUI/GUIDeviceRenderer.h"
#include "Modules/IMGUI/GUIDrawing.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Platform/iOS/GLES/DisplayGLES.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/Mesh/VertexFormat.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Misc/PlayerLifecycle/EngineClassRegistration.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/GUIClipShaders.h"

namespace
{
constexpr int kGUIClipTestSize = 64;

// The engine's classes as the player registers them, without its data.
class GUIClipShadersEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        ExecuteInitializations();
        RegisterEngineClasses();
        GetTypeRegistry().Initialize();
        GetMessageDispatchTable().SetBaseType(TypeOf<Object>());
        FillManagerTypes();
        GetTypeRegistry().CallInitializeClass();
        GetTypeRegistry().CallPostInitializeClass();
        GetMessageDispatchTable().Initialize();
    }
    void TearDown() override { GetTypeRegistry().CallCleanupClass(); }
};
testing::Environment* const s_GUIClipShadersEnvironment = testing::AddGlobalTestEnvironment(new GUIClipShadersEnvironment);

class GUIClipShadersGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        {
            LogCapture capture;
            m_Device = std::make_unique<ScopedLiveGLESDevice>();
        }
        ASSERT_NE(m_Device->Get(), nullptr);
        ASSERT_TRUE(CreateDisplayFramebufferGLES(**m_Device, kGUIClipTestSize, kGUIClipTestSize));
        RegisterGfxDeviceGLES();
        GfxDevice& device = **m_Device;
        device.BeginFrame();
        device.SetViewport(RectInt{0, 0, kGUIClipTestSize, kGUIClipTestSize});
        // GUI space: points are pixels, y grows down.
        Matrix4x4f projection;
        projection.SetOrtho(0.0f, kGUIClipTestSize, kGUIClipTestSize, 0.0f, -1.0f, 100.0f);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(Matrix4x4f::identity);
        device.SetWorldMatrix(Matrix4x4f::identity);
        device.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        SetGUIPixelTargetSize(Vector2f(0.0f, 0.0f));
    }
    void TearDown() override
    {
        ReleaseGUIDeviceResources();
        SetManagerInTable(kManagerScriptMapper, nullptr);
        for (Object* object : m_Objects)
            DeleteObjectInstance(object);
        if (m_Device != nullptr && m_Device->Get() != nullptr)
        {
            if ((**m_Device).GetDeviceFlags().insideFrame != 0)
                (**m_Device).EndFrame();
            DestroyDisplayFramebufferGLES();
        }
        m_Device.reset();
        // The meshes' formats keep the declarations of the device just destroyed, as at the player's graphics end.
        GetMeshVertexFormatManager().ClearDeclarationCaches();
    }

    // The named clip shader exactly as the builder fills it, with its GLSL attached to both stages.
    Material* MakeClipMaterial(const char* name)
    {
        Shader* shader = KORVA_NEW(Shader, kMemShader)(kMemShader);
        Object::AllocateAndRegisterInstanceID(shader);
        m_Objects.push_back(shader);
        EXPECT_TRUE(BuildGUIClipShader(*shader, name));
        const std::string code = GetGUIClipShaderGLSL(*shader);
        for (SerializedPass& pass : shader->GetParsedForm()->m_SubShaders[0].m_Passes)
            for (int stage : {1, 2})
                for (SerializedSubProgram& program : pass.m_Programs[stage].m_SubPrograms)
                {
                    // The code itself instead of the written blob.
                    program.m_BlobIndex = 0xFFFFFFFFu;
                    program.m_Code.assign(reinterpret_cast<const uint8_t*>(code.data()),
                                          reinterpret_cast<const uint8_t*>(code.data()) + code.size());
                }
        shader->m_ShaderIsBaked = false;
        shader->AwakeAfterLoadThreaded();
        shader->PostLoad();
        Material* material = Material::CreateMaterial(*shader, 0);
        m_Objects.insert(m_Objects.begin(), material);
        return material;
    }

    // A 4 x 4 point-filtered texture: a red one-texel frame around blue.
    Texture2D* MakeFramedTexture()
    {
        Texture2D* texture = CreateTexture2D(kMemTexture, 4);
        m_Objects.insert(m_Objects.begin(), texture);
        EXPECT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, 0, 1, -1));
        std::vector<ColorRGBA32> texels(16);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                texels[y * 4 + x] =
                    (x == 0 || y == 0 || x == 3 || y == 3) ? ColorRGBA32(255, 0, 0, 255) : ColorRGBA32(0, 0, 255, 255);
        texture->SetPixels32(0, texels.data(), 16);
        texture->GetSettings().m_FilterMode = kTexFilterNearest;
        texture->ApplySettings();
        texture->UploadOnly();
        return texture;
    }

    // The pixel at GUI point (x, y): the read-back rows go bottom up.
    std::vector<int> GUIPixel(int x, int y)
    {
        std::vector<uint8_t> pixels(kGUIClipTestSize * kGUIClipTestSize * 4);
        EXPECT_TRUE((**m_Device).CaptureScreenshot(0, 0, kGUIClipTestSize, kGUIClipTestSize, pixels.data()));
        const uint8_t* p =
            &pixels[(static_cast<size_t>(kGUIClipTestSize - 1 - y) * kGUIClipTestSize + static_cast<size_t>(x)) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    // The game's dynamic font (the installed DejaVu Sans) with an empty glyph texture, as the builder stores it.
    TextRendering::Font* MakeGameFont()
    {
        std::ifstream file(kGameFontPath, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_FALSE(bytes.empty()) << kGameFontPath;
        auto* font = static_cast<TextRendering::Font*>(Object::CreateByType(
            TypeOf<TextRendering::Font>(), TypeOf<TextRendering::Font>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_Objects.insert(m_Objects.begin(), font);
        font->Reset();
        font->SetConvertCase(kFontConvertDynamic);
        font->SetFontSize(16);
        font->GetFontData().assign(bytes.data(), bytes.data() + bytes.size());
        font->LoadFacesFromData();
        Texture2D* glyphs = CreateTexture2D(kMemTexture, 0);
        m_Objects.push_back(glyphs);
        font->SetTexture(glyphs);
        return font;
    }

    // A script mapper holding the text clip shader, so the device renderer finds its material by name.
    void PublishTextClipShader()
    {
        Material* material = MakeClipMaterial(kGUITextureClipTextShaderName);
        auto* mapper = static_cast<ScriptMapper*>(Object::CreateByType(TypeOf<ScriptMapper>(), TypeOf<ScriptMapper>(),
                                                                       kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        m_Objects.push_back(mapper);
        mapper->m_Shaders.m_ObjectToName[PPtr<Shader>(material->GetShader())] = kGUITextureClipTextShaderName;
        mapper->m_Shaders.RebuildNameIndex();
        SetManagerInTable(kManagerScriptMapper, mapper);
    }

    // Pixels that are not black inside and outside `rect`.
    std::pair<int, int> LitPixels(const Rectf& rect)
    {
        std::vector<uint8_t> pixels(kGUIClipTestSize * kGUIClipTestSize * 4);
        EXPECT_TRUE((**m_Device).CaptureScreenshot(0, 0, kGUIClipTestSize, kGUIClipTestSize, pixels.data()));
        std::pair<int, int> lit{0, 0};
        for (int y = 0; y < kGUIClipTestSize; ++y)
            for (int x = 0; x < kGUIClipTestSize; ++x)
            {
                const uint8_t* p =
                    &pixels[(static_cast<size_t>(kGUIClipTestSize - 1 - y) * kGUIClipTestSize + static_cast<size_t>(x)) * 4];
                if (p[0] == 0 && p[1] == 0 && p[2] == 0)
                    continue;
                const bool inside = x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
                ++(inside ? lit.first : lit.second);
            }
        return lit;
    }

    std::unique_ptr<ScopedLiveGLESDevice> m_Device;
    std::vector<Object*> m_Objects;
};

const std::vector<int> kGUIClipBlack = {0, 0, 0, 255};
const std::vector<int> kGUIClipRed = {255, 0, 0, 255};
const std::vector<int> kGUIClipBlue = {0, 0, 255, 255};
const std::vector<int> kGUIClipGreen = {0, 255, 0, 255};

TEST_F(GUIClipShadersGLESTest, ClipTextureIsSixteenSquareWithAZeroBorder)
{
    Texture2D* clip = GetGUIClipTexture();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(GetGUIClipTexture(), clip);
    EXPECT_EQ(std::string(clip->GetName()), "KorvaGUIClip");
    EXPECT_EQ(clip->GetDataWidth(), 16);
    EXPECT_EQ(clip->GetDataHeight(), 16);
    const uint8_t* texels = clip->GetSharedTextureData()->GetData();
    EXPECT_EQ(texels[0], 0);
    EXPECT_EQ(texels[15], 0);
    EXPECT_EQ(texels[1 * 16 + 1], 255);
    EXPECT_EQ(texels[14 * 16 + 14], 255);
    EXPECT_EQ(texels[15 * 16 + 8], 0);
}

TEST_F(GUIClipShadersGLESTest, BorderedTextureIsDrawnAndClipped)
{
    Material* material = MakeClipMaterial(kGUITextureClipShaderName);
    Texture2D* texture = MakeFramedTexture();
    ASSERT_NE(GetGUIClipTexture(), nullptr);
    GUIDeviceStyleRenderer renderer;
    // Clip at x = 28: the right part of the box vanishes.
    ASSERT_TRUE(SetGUIClipTextureMatrix(Rectf(0.0f, 0.0f, 28.0f, 64.0f), renderer));
    RectOffset border;
    border.left = border.right = border.top = border.bottom = 1;
    DrawGUITexture(Rectf(8.0f, 8.0f, 32.0f, 16.0f), *texture, border, ColorRGBA32(255, 255, 255, 255), *material);

    EXPECT_EQ(GUIPixel(8, 12), kGUIClipRed);   // left border column keeps one texel
    EXPECT_EQ(GUIPixel(16, 8), kGUIClipRed);   // top border row
    EXPECT_EQ(GUIPixel(16, 23), kGUIClipRed);  // bottom border row
    EXPECT_EQ(GUIPixel(16, 16), kGUIClipBlue); // the stretched middle
    EXPECT_EQ(GUIPixel(26, 16), kGUIClipBlue);
    EXPECT_EQ(GUIPixel(30, 16), kGUIClipBlack); // right of the clip rectangle
    EXPECT_EQ(GUIPixel(39, 12), kGUIClipBlack); // the right border, clipped
    EXPECT_EQ(GUIPixel(4, 16), kGUIClipBlack);  // outside the box
}

TEST_F(GUIClipShadersGLESTest, TextMaterialDrawsCoverageInItsColour)
{
    Material* material = MakeClipMaterial(kGUITextureClipTextShaderName);
    Texture2D* texture = MakeFramedTexture();
    ASSERT_NE(GetGUIClipTexture(), nullptr);
    GUIDeviceStyleRenderer renderer;
    ASSERT_TRUE(SetGUIClipTextureMatrix(Rectf(0.0f, 0.0f, 64.0f, 20.0f), renderer));
    DrawGUITexture(Rectf(8.0f, 8.0f, 32.0f, 24.0f), *texture, RectOffset(), ColorRGBA32(0, 255, 0, 255), *material);

    EXPECT_EQ(GUIPixel(10, 10), kGUIClipGreen);
    EXPECT_EQ(GUIPixel(20, 18), kGUIClipGreen);
    EXPECT_EQ(GUIPixel(20, 24), kGUIClipBlack); // below the clip rectangle
}

TEST_F(GUIClipShadersGLESTest, UnclippedTextureMaterialDoublesTheVertexColourAndIgnoresTheClip)
{
    Material* material = MakeClipMaterial(kGUITextureShaderName);
    Texture2D* texture = MakeFramedTexture();
    ASSERT_NE(GetGUIClipTexture(), nullptr);
    GUIDeviceStyleRenderer renderer;
    // A clip rectangle that the clipped shaders would cut the box's right half with.
    ASSERT_TRUE(SetGUIClipTextureMatrix(Rectf(0.0f, 0.0f, 28.0f, 64.0f), renderer));
    RectOffset border;
    border.left = border.right = border.top = border.bottom = 1;
    // Half the colour, as the splash screen passes it: doubled back to the texture's own colours.
    DrawGUITexture(Rectf(8.0f, 8.0f, 32.0f, 16.0f), *texture, border, ColorRGBA32(128, 128, 128, 255), *material);

    EXPECT_EQ(GUIPixel(16, 8), kGUIClipRed);
    EXPECT_EQ(GUIPixel(16, 16), kGUIClipBlue);
    EXPECT_EQ(GUIPixel(34, 16), kGUIClipBlue); // right of the clip rectangle, still drawn
    EXPECT_EQ(GUIPixel(39, 12), kGUIClipRed);
    EXPECT_EQ(GUIPixel(4, 16), kGUIClipBlack);
}

// A style in the game's font with the text module running and the text clip shader published.
class GUIStyleTextGLESTest : public GUIClipShadersGLESTest
{
protected:
    void SetUp() override
    {
        GUIClipShadersGLESTest::SetUp();
        TextRendering::StartTextRenderingModule();
        PublishTextClipShader();
        ASSERT_NE(GetGUIClipTexture(), nullptr);
        m_Style.font.instanceID = MakeGameFont()->GetInstanceID();
    }
    void TearDown() override
    {
        TextRendering::CleanupTextRenderingModule();
        GUIClipShadersGLESTest::TearDown();
    }
    // "HI" in white laid out for the text rectangle.
    GUITextLayout LayOut()
    {
        return m_Renderer.LayoutText(m_Style, kTextRect, u"HI", 0.0f, ColorRGBA32(255, 255, 255, 255), 1.0f);
    }

    const Rectf kTextRect{8.0f, 8.0f, 48.0f, 24.0f};
    GUIStyle m_Style;
    GUIDeviceStyleRenderer m_Renderer;
};

TEST_F(GUIStyleTextGLESTest, StyleTextIsDrawnFromTheTextMeshCacheInsideItsRectangle)
{
    const GUITextLayout layout = LayOut();
    ASSERT_TRUE(layout.valid);
    EXPECT_GT(layout.size.x, 0.0f);
    EXPECT_GT(layout.size.y, 0.0f);
    EXPECT_EQ(TextRendering::GetTextMeshCacheSize(), 1u);
    // The same text again is the cached entry.
    EXPECT_TRUE(LayOut().valid);
    EXPECT_EQ(TextRendering::GetTextMeshCacheSize(), 1u);

    ASSERT_TRUE(SetGUIClipTextureMatrix(Rectf(0.0f, 0.0f, 64.0f, 64.0f), m_Renderer));
    m_Renderer.DrawText(m_Style, kTextRect);
    const std::pair<int, int> lit = LitPixels(kTextRect);
    EXPECT_GT(lit.first, 20) << "the glyphs of \"HI\" in the text rectangle";
    EXPECT_EQ(lit.second, 0) << "nothing outside it";

    // The entry is drawn once: a second DrawText without a layout draws nothing.
    (**m_Device).Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    m_Renderer.DrawText(m_Style, kTextRect);
    EXPECT_EQ(LitPixels(kTextRect), std::make_pair(0, 0));
}

TEST_F(GUIStyleTextGLESTest, StyleTextIsMaskedByTheClipRectangle)
{
    ASSERT_TRUE(LayOut().valid);
    ASSERT_TRUE(SetGUIClipTextureMatrix(Rectf(0.0f, 40.0f, 64.0f, 24.0f), m_Renderer));
    m_Renderer.DrawText(m_Style, kTextRect);
    EXPECT_EQ(LitPixels(kTextRect), std::make_pair(0, 0));
}

TEST_F(GUIClipShadersGLESTest, StyleTextNeedsTheTextModule)
{
    GUIStyle style;
    style.font.instanceID = MakeGameFont()->GetInstanceID();
    GUIDeviceStyleRenderer renderer;
    ASSERT_EQ(GetTextRenderingModule(), nullptr);
    EXPECT_FALSE(
        renderer.LayoutText(style, Rectf(0.0f, 0.0f, 40.0f, 20.0f), u"HI", 0.0f, ColorRGBA32(255, 255, 255, 255), 1.0f).valid);
}
} // namespace
