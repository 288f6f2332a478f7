// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/IMGUI/GUIDeviceRenderer.h"

#include <cstring>

#include "Modules/IMGUI/GUIDrawing.h"
#include "Modules/IMGUI/GUIStyleResources.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// Hidden from scenes and saving, never unloaded by asset clean-up.
constexpr uint32_t kGUIDeviceResourceHideFlags = 61;
constexpr char kGUITextureClipMaterialShader[] = "Hidden/Internal-GUITextureClip";
constexpr char kGUITextClipMaterialShader[] = "Hidden/Internal-GUITextureClipText";

// Held by reference so that a resource something else destroyed is made again instead of dangling.
PPtr<Texture2D> s_GUIDeviceClipTexture;
PPtr<Material> s_GUIDeviceTextureMaterial;
PPtr<Material> s_GUIDeviceTextMaterial;

// Quad vertex: GUI position, 8-bit colour, texture coordinate.
struct GUIDeviceVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};
// GUIDeviceVertexDeclaration states the byte offsets 0, 12 and 16 by hand and DrawGUITexture uses
// this size as the stride, so padding or a reordered field would make the device read the wrong
// data: 12 bytes of position, 4 of colour, 8 of texture coordinate.
static_assert(sizeof(GUIDeviceVertex) == 24);

// Returns the material in `cache` while that object exists, else finds the shader by name, makes a
// material and stores it back. Without a mapper or shader the cache stays as it was, so the next
// call searches, and logs, again.
Material* GUIDeviceClipMaterial(PPtr<Material>& cache, const char* shaderName)
{
    if (Material* cached = cache)
        return cached;
    const ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(core::string(shaderName)) : nullptr;
    if (shader == nullptr)
    {
        KORVA_ERROR("GUI drawing needs the shader \"%s\", which is not in the built-in shaders", shaderName);
        return nullptr;
    }
    Material* material = Material::CreateMaterial(*shader, kGUIDeviceResourceHideFlags);
    cache = material;
    return material;
}

VertexDeclaration* GUIDeviceVertexDeclaration(GfxDevice& device)
{
    VertexChannelsInfo channels = {};
    channels.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    channels.channels[kShaderChannelColor] = {0, 12, kChannelFormatColor, 4};
    channels.channels[kShaderChannelTexCoord0] = {0, 16, kChannelFormatFloat, 2};
    return device.GetVertexDeclarationFromCache(channels, 0);
}

// Resolves the ID on each call, so a texture destroyed since then gives null; so does an ID that
// belongs to some other kind of object.
Texture* GUIDeviceTexture(InstanceID id)
{
    Object* object = InstanceIDToObject(id);
    return object != nullptr && object->Is<Texture>() ? static_cast<Texture*>(object) : nullptr;
}

// The style's own font while it exists, else the GUI's default font.
TextRendering::Font* GUIDeviceStyleFont(const GUIStyle& style)
{
    Object* font = InstanceIDToObject(style.font.instanceID);
    if (font == nullptr || !font->Is<TextRendering::Font>())
        font = GetGUIDefaultFont();
    return font != nullptr && font->Is<TextRendering::Font>() ? static_cast<TextRendering::Font*>(font) : nullptr;
}

// Draws every submesh of `mesh` with the pass just set (which reads `channels`), at the device's matrices.
void DrawGUIDeviceMesh(GfxDevice& device, Mesh& mesh, uint32_t channels)
{
    MeshBuffers buffers;
    if (!mesh.PrepareDrawStreams(buffers, channels, nullptr, 0) || buffers.indexBuffer == nullptr)
        return;
    const uint32_t indexSize = GetMeshIndexSize(mesh.GetIndexFormat());
    for (uint32_t submesh = 0; submesh < mesh.GetSubMeshCount(); ++submesh)
    {
        const DrawBuffersRange range = mesh.GetSubMeshDrawRange(submesh, false);
        if (range.indexCount != 0)
            DrawMeshBuffers(device, buffers, indexSize, &range, 1);
    }
}

void DestroyGUIDeviceResource(Object* object)
{
    if (object != nullptr)
        DeleteObjectInstance(object);
}
} // namespace

// Fills the texture on the CPU, uploads it, then caches and publishes it. A failed InitTexture
// deletes the half-made object and leaves the cache empty, so the next call tries again.
Texture2D* GetGUIClipTexture()
{
    if (Texture2D* cached = s_GUIDeviceClipTexture)
        return cached;
    Texture2D* texture = CreateTexture2D(kMemTexture, 4);
    texture->SetHideFlags(kGUIDeviceResourceHideFlags);
    if (!texture->InitTexture(kGUIClipTextureSize, kGUIClipTextureSize, kTexFormatAlpha8, 0, 1, -1))
    {
        DeleteObjectInstance(texture);
        KORVA_ERROR("Could not create the GUI clip texture");
        return nullptr;
    }
    texture->SetName(kGUIClipTextureName);
    // The texels are written in place below, so this texture first needs data it shares with no
    // other.
    texture->UnshareTextureData();
    if (SharedTextureData* data = texture->GetSharedTextureData(); data != nullptr && data->GetData() != nullptr)
    {
        uint8_t* texel = data->GetData();
        for (int y = 0; y < kGUIClipTextureSize; ++y)
            for (int x = 0; x < kGUIClipTextureSize; ++x)
            {
                // Of the 256 texels, the 60 on the edge become 0 and the inner 14 x 14 become 255.
                // The clip matrix maps the clip rectangle onto coordinates 1/16 to 15/16, which is
                // the inner block, so a position inside reads 255 and one just outside reads 0.
                const bool border = x == 0 || y == 0 || x == kGUIClipTextureSize - 1 || y == kGUIClipTextureSize - 1;
                *texel++ = border ? 0 : 255;
            }
    }
    GLTextureSettings& settings = texture->GetSettings();
    // Point filtering keeps the step from 255 to 0 sharp at the clip edge. Clamping repeats the
    // zero border for coordinates beyond 0..1, so positions far outside the rectangle also read 0;
    // with repeat wrapping the visible block would appear again there.
    settings.m_FilterMode = kTexFilterNearest;
    settings.m_Aniso = 0;
    settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
    texture->ApplySettings();
    texture->UploadOnly();
    s_GUIDeviceClipTexture = texture;
    if (ShaderGlobalContext* context = GetShaderGlobalContext())
        context->properties.SetTexture(TexturePropertyName(InternPropertyName("_GUIClipTexture")), texture);
    return texture;
}

Material* GetGUITextureClipMaterial()
{
    // Worked out before the call below, which fills the cache and would hide that the material is
    // new. It covers both a reference that is not set and one whose object has been destroyed.
    const bool created = s_GUIDeviceTextureMaterial.GetInstanceID() == kInstanceIDNone ||
                         static_cast<Material*>(s_GUIDeviceTextureMaterial) == nullptr;
    Material* material = GUIDeviceClipMaterial(s_GUIDeviceTextureMaterial, kGUITextureClipMaterialShader);
    if (created && material != nullptr)
        material->SetFloat(InternPropertyName("_ManualTex2SRGB"), GetActiveColorSpace() == 1 ? 1.0f : 0.0f);
    return material;
}

Material* GetGUITextClipMaterial()
{
    return GUIDeviceClipMaterial(s_GUIDeviceTextMaterial, kGUITextClipMaterialShader);
}

void ReleaseGUIDeviceResources()
{
    KORVA_ASSERT_MAIN_THREAD();
    // Objects first, references last: the casts need the references to find the objects. Clearing
    // them afterwards makes the next Get call build new ones.
    DestroyGUIDeviceResource(static_cast<Texture2D*>(s_GUIDeviceClipTexture));
    DestroyGUIDeviceResource(static_cast<Material*>(s_GUIDeviceTextureMaterial));
    DestroyGUIDeviceResource(static_cast<Material*>(s_GUIDeviceTextMaterial));
    ForgetGUIDeviceResources();
}

void ForgetGUIDeviceResources()
{
    s_GUIDeviceClipTexture = nullptr;
    s_GUIDeviceTextureMaterial = nullptr;
    s_GUIDeviceTextMaterial = nullptr;
}

// Builds a 4 x 4 grid of vertices, which gives nine quads: corners of fixed size, edges stretched
// one way, the centre both ways. The grid is written anew for each pass. The view matrix is used
// as it stands; the world matrix is set to identity and not put back.
void DrawGUITexture(const Rectf& rect, Texture& texture, const RectOffset& border, const ColorRGBA32& color, Material& material,
                    int pass)
{
    KORVA_ASSERT_MAIN_THREAD();
    ShaderGlobalContext* context = GetShaderGlobalContext();
    if (!IsGfxDevice() || context == nullptr || rect.width <= 0.0f || rect.height <= 0.0f)
        return;
    GfxDevice& device = GetGfxDevice();
    const float texWidth = static_cast<float>(texture.GetDataWidth());
    const float texHeight = static_cast<float>(texture.GetDataHeight());
    // The borders are divided by these sizes below, so a texture without size is dropped here.
    if (texWidth <= 0.0f || texHeight <= 0.0f)
        return;
    // Four columns and rows: the borders keep their texel size, the middle stretches. GUI y grows down, texture
    // v up, so the rectangle's top row samples v = 1.
    const float xs[4] = {rect.x, rect.x + border.left, rect.x + rect.width - border.right, rect.x + rect.width};
    // With a texture 32 texels wide, left and right borders of 8 and a rectangle at x = 100 of
    // width 200, the columns lie at 100, 108, 292, 300 and sample u = 0, 0.25, 0.75, 1: 8 texels
    // over 8 points at each side, 16 texels over 184 points in the middle.
    const float us[4] = {0.0f, border.left / texWidth, 1.0f - border.right / texWidth, 1.0f};
    const float ys[4] = {rect.y, rect.y + border.top, rect.y + rect.height - border.bottom, rect.y + rect.height};
    const float vs[4] = {1.0f, 1.0f - border.top / texHeight, border.bottom / texHeight, 0.0f};

    material.SetTexture(InternPropertyName("_MainTex"), &texture);
    device.SetWorldMatrix(Matrix4x4f::identity);
    VertexDeclaration* declaration = GUIDeviceVertexDeclaration(device);
    DynamicVBO& vbo = device.GetDynamicVBO();
    // A negative `pass` walks through the passes from 0; otherwise the loop starts at `pass` and
    // ends after that one round, or draws nothing if the material has no such pass.
    const int firstPass = pass < 0 ? 0 : pass;
    // The pass count is read again after each pass: applying a pass may change the shader.
    for (int p = firstPass; p < material.GetPassCount() && (pass < 0 || p == pass); ++p)
    {
        if (material.SetPass(p, *context, 0) == -1)
            continue;
        DynamicVBOChunkHandle chunk;
        // 16 vertices of 24 bytes and 54 two-byte indices (9 quads of 6). When no chunk can be had
        // the whole draw ends, later passes included.
        if (!vbo.GetChunk(sizeof(GUIDeviceVertex), 16, 2, 54, kPrimitiveTriangles, &chunk))
            return;
        auto* vertices = static_cast<GUIDeviceVertex*>(chunk.vertexData);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                vertices[row * 4 + column] = {xs[column], ys[row], 0.0f, color, us[column], vs[row]};
        auto* indices = static_cast<uint16_t*>(chunk.indexData);
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
            {
                // The quad's top-left vertex; +1 is its right neighbour, +4 the one below and +5
                // the diagonal one. The centre quad (row 1, column 1) has corner 5 and becomes the
                // triangles 5, 6, 10 and 5, 10, 9.
                const uint16_t corner = static_cast<uint16_t>(row * 4 + column);
                const uint16_t quad[6] = {corner, static_cast<uint16_t>(corner + 1), static_cast<uint16_t>(corner + 5),
                                          corner, static_cast<uint16_t>(corner + 5), static_cast<uint16_t>(corner + 4)};
                std::memcpy(indices, quad, sizeof(quad));
                indices += 6;
            }
        vbo.ReleaseChunk(chunk, 16, 54);
        vbo.DrawChunk(chunk, declaration, nullptr);
    }
}

bool GUIDeviceStyleRenderer::TextureExists(InstanceID texture)
{
    return GUIDeviceTexture(texture) != nullptr;
}

Vector2f GUIDeviceStyleRenderer::TextureSize(InstanceID texture)
{
    const Texture* object = GUIDeviceTexture(texture);
    if (object == nullptr)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(static_cast<float>(object->GetDataWidth()), static_cast<float>(object->GetDataHeight()));
}

// Asks the text-mesh cache for a mesh and remembers the entry and its font for the DrawText that
// follows. m_Text is cleared first, so when the module, text, font or entry is missing, that
// DrawText finds no leftover from an earlier layout.
GUITextLayout GUIDeviceStyleRenderer::LayoutText(const GUIStyle& style, const Rectf&, const char16_t* text, float wrapWidth,
                                                 const ColorRGBA32& color, float pixelsPerUnit)
{
    m_Text = nullptr;
    TextRendering::ITextRendering* module = GetTextRenderingModule();
    if (module == nullptr || text == nullptr || text[0] == u'\0')
        return GUITextLayout{};
    TextRendering::Font* font = GUIDeviceStyleFont(style);
    if (font == nullptr)
        return GUITextLayout{};
    m_TextUnits.clear();
    for (const char16_t* unit = text; *unit != u'\0'; ++unit)
        m_TextUnits.push_back(static_cast<uint16_t>(*unit));
    // Alignment 3 takes it from the anchor; tab stops every 16 spaces, single line spacing, kept for 5 frames.
    TextRendering::TextMeshCacheEntry* entry = module->GetTextMesh(
        m_TextUnits.data(), static_cast<int>(m_TextUnits.size()), font, style.alignment, 3, style.richText, true, color,
        TextRendering::PackFontSizeAndStyle(style.fontSize, style.fontStyle), wrapWidth, 16.0f, 1.0f, pixelsPerUnit, 5);
    if (entry == nullptr)
        return GUITextLayout{};
    m_Text = entry;
    // Kept as an ID, not a pointer, so that DrawText notices when the font has been destroyed in
    // between.
    m_TextFont = font->GetInstanceID();
    return GUITextLayout{true, Vector2f(entry->textRect.width, entry->textRect.height)};
}

void GUIDeviceStyleRenderer::DrawTexture(const Rectf& rect, InstanceID texture, const ColorRGBA32& color,
                                         const RectOffset& border)
{
    Texture* object = GUIDeviceTexture(texture);
    Material* material = GetGUITextureClipMaterial();
    // The clip texture is not passed on, since the shader reads it as a global; the call is there
    // to have it made and published before the quad is drawn.
    if (object == nullptr || material == nullptr || GetGUIClipTexture() == nullptr)
        return;
    DrawGUITexture(rect, *object, border, color, *material);
}

void GUIDeviceStyleRenderer::DrawText(const GUIStyle&, const Rectf& rect)
{
    TextRendering::TextMeshCacheEntry* entry = m_Text;
    // Cleared before the checks, so the entry is used up even when one of them returns early.
    m_Text = nullptr;
    ShaderGlobalContext* context = GetShaderGlobalContext();
    Object* fontObject = InstanceIDToObject(m_TextFont);
    if (entry == nullptr || entry->mesh == nullptr || context == nullptr || !IsGfxDevice() || fontObject == nullptr ||
        !fontObject->Is<TextRendering::Font>())
        return;
    Material* material = GetGUITextClipMaterial();
    if (material == nullptr || GetGUIClipTexture() == nullptr)
        return;
    material->BuildProperties();
    // The text colour was already given to GetTextMesh, so the material's colour stays white. The
    // font texture is set on each draw because one material serves the fonts of different styles.
    material->SetColor(InternPropertyName("_Color"), ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    material->SetTexture(InternPropertyName("_MainTex"), static_cast<TextRendering::Font*>(fontObject)->GetTexture());

    GfxDevice& device = GetGfxDevice();
    // The view matrix carries the text's position during this draw. DrawGUITexture sets no view of
    // its own, so without the restore at the end later quads would be shifted by the text offset.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    // The mesh's origin goes to the entry's offset in the rectangle, on a device pixel.
    const Vector2f offset = AlignGUIPointToDevice(TextRendering::GetTextOffset(*entry, rect));
    Matrix4x4f view;
    view.SetTranslate(Vector3f(offset.x, offset.y, 0.0f));
    device.SetViewMatrix(view);
    device.SetWorldMatrix(Matrix4x4f::identity);
    // The pass count is read again after each pass: applying a pass may change the shader.
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
    {
        const int channels = material->SetPass(pass, *context, 0);
        if (channels != -1)
            DrawGUIDeviceMesh(device, *entry->mesh, static_cast<uint32_t>(channels));
    }
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void GUIDeviceStyleRenderer::SetClipMatrix(const Matrix4x4f& matrix)
{
    // Holds the index from the first successful name lookup, so later calls skip the search.
    // Without a device the lookup is not tried.
    static int clipMatrixSlot = -1;
    if (!IsGfxDevice() || (clipMatrixSlot < 0 && !FindBuiltinMatrix("korva_GUIClipTextureMatrix", &clipMatrixSlot)))
        return;
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    values.matrices[clipMatrixSlot] = matrix;
    // The matrix is written straight into the value array, so the change has to be flagged by
    // hand.
    values.dirty = 1;
}
