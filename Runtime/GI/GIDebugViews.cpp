// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GI/GIDebugViews.h"

#include <algorithm>

#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/GI/EnlightenRuntimeManager.h"
#include "Runtime/GI/GISystemTextures.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Draws debug pictures over the current view: a GI texture in a thin frame at a screen corner, and
// the wire box of a renderer's bounds. Both take a flat colour pass from a cached material, and
// the texture view adds a second material that decodes the texels. The layout and decode helpers
// compute plain values without touching the device. The two draw functions replace device matrices
// for their own use and set them back before returning, even when a material could not be made.
const ColorRGBAf kGIDebugOverlayColor(0.49019608f, 0.6901961f, 0.98039216f, 0.37254903f);

// The debug materials, made once from their shaders and kept for the process (instance IDs: a material that
// went away is made again).
Material* GIDebugMaterial(int32_t& cachedID, const char* shaderName)
{
    // The ID is looked up anew on each call, because the material may have been destroyed since.
    // An ID that no longer names a material leads to a new one.
    if (Object* cached = cachedID != 0 ? InstanceIDToObject(cachedID) : nullptr; cached != nullptr && cached->Is<Material>())
        return static_cast<Material*>(cached);
    const ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
    Material* material = shader != nullptr ? Material::CreateMaterial(*shader, kGITextureHideFlags) : nullptr;
    // A failure stores 0, so a later call tries again, for example once the shader can be found.
    cachedID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

int32_t gGIDebugTextureMaterial = 0;
int32_t gGIDebugColorMaterial = 0;

// Positions and texture coordinates are the same numbers from 0 to 1, so under the projection set
// in DrawGITextureView the quad fills whatever viewport is current.
void GIDebugUnitQuad(GfxDevice& device)
{
    device.ImmediateBegin(kPrimitiveQuads);
    const float corners[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (const auto& corner : corners)
    {
        // The coordinate is set before its vertex, since in immediate mode a vertex takes the
        // attributes current when it is issued.
        device.ImmediateTexCoordAll(corner[0], corner[1], 0.0f);
        device.ImmediateVertex(corner[0], corner[1], 0.0f);
    }
    device.ImmediateEnd();
}

// True means the pass is bound and the caller may issue vertices. On false the caller must draw
// nothing, as some other pass could still be bound.
bool GIDebugColorPass(const ColorRGBAf& color)
{
    Material* material = GIDebugMaterial(gGIDebugColorMaterial, "Unlit/Color");
    ShaderGlobalContext* context = GetShaderGlobalContext();
    if (material == nullptr || context == nullptr)
        return false;
    static const int32_t colorName = InternPropertyName("_Color");
    // The colour has to be set before SetPass, which binds the material's values.
    material->SetColor(colorName, color);
    return material->SetPass(0, *context, 0) != -1;
}
} // namespace

GITextureViewLayout ComputeGITextureViewLayout(int textureWidth, int textureHeight, float scale, int screenWidth,
                                               int screenHeight)
{
    GITextureViewLayout layout;
    layout.width = textureWidth;
    layout.height = textureHeight;
    layout.fitted = scale > 0.0f;
    layout.borderColor =
        layout.fitted ? ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f) : ColorRGBAf(0.9490196f, 0.72156864f, 0.26666668f, 1.0f);
    // Without a positive scale the texture keeps its own size. The size test also keeps the ratio
    // below from dividing by zero or becoming zero.
    if (!layout.fitted || textureWidth <= 0 || textureHeight <= 0)
        return layout;
    // The 10 pixels leave room for the frame and a margin. On a 1920 by 1080 screen at scale 1, a
    // is 1910 and b is 1070.
    const int a = static_cast<int>((static_cast<float>(screenWidth) - 10.0f + 0.5f) * scale);
    const int b = static_cast<int>((static_cast<float>(screenHeight) - 10.0f + 0.5f) * scale);
    const float ratio = static_cast<float>(textureHeight) / static_cast<float>(textureWidth);
    // The height is limited by the screen and by the width it would need, and the width then
    // follows from the height, which keeps the proportions. With a = 1910 and b = 1070, a 512 by
    // 256 texture has ratio 0.5 and becomes 1910 by 955, while a square one becomes 1070 by 1070.
    layout.height = std::min(b, static_cast<int>(ratio * static_cast<float>(a)));
    layout.width = static_cast<int>(static_cast<float>(layout.height) / ratio);
    return layout;
}

// Both ends of the numeric range count. The answer ends up in the view shader's _StaticUV1 value
// as 1 or 0.
bool IsStaticGITextureType(int type)
{
    return type == kGITextureBaked || type == kGITextureBakedDirectional || (type >= 8 && type <= 13);
}

Vector4f GetGITextureViewDecodeValues(int type, bool rgb9e5, const Vector4f& bakedDecode)
{
    // Irradiance in RGB9e5 form falls through to the last return and gets the same values as types
    // without a decode of their own.
    if (type == kGITextureIrradiance && !rgb9e5)
        return Vector4f(5.0f, 1.0f, 0.0f, 0.0f);
    if (type == kGITextureBaked)
        return bakedDecode;
    return Vector4f(-1.0f, 1.0f, 0.0f, 0.0f);
}

bool GetGITextureViewConvertsToLinear(int type, bool gammaColorSpace)
{
    // Albedo and directionality are left as they are in either colour space.
    return (type == kGITextureEmissive || type == kGITextureIrradiance) && gammaColorSpace;
}

void SetLightmapScaleOffset(const Vector4f& st)
{
    GfxDevice& device = GetGfxDevice();
    // Static and dynamic lightmaps get the same transform. A name without a builtin slot is
    // skipped, and the other one is still set.
    for (const char* name : {"korva_LightmapST", "korva_DynamicLightmapST"})
    {
        int slot = -1;
        if (FindBuiltinVector(name, &slot))
            SetBuiltinVector(device, slot, st.x, st.y, st.z, st.w);
    }
}

void DrawGITextureView(Texture* texture, Renderer*, int giTextureType, float scale)
{
    if (texture == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    // Saved before anything is changed, since this runs in the middle of a camera's rendering,
    // which relies on its own matrices.
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();

    const ScreenManager& screen = GetScreenManager();
    const GITextureViewLayout layout = ComputeGITextureViewLayout(texture->GetDataWidth(), texture->GetDataHeight(), scale,
                                                                  screen.GetWidth(), screen.GetHeight());
    Matrix4x4f projection;
    // Maps 0 to 1 across the whole viewport, with y = 0 at the top edge because bottom and top are
    // given as 1 and 0. Placing and sizing are thus left to the viewport alone.
    projection.SetOrtho(0.0f, 1.0f, 1.0f, 0.0f, -1.0f, 1.0f);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);

    // The frame is a filled quad drawn first. If its pass cannot be set, the texture is not drawn
    // either, but the matrices below are still restored.
    if (GIDebugColorPass(layout.borderColor))
    {
        // Starts one pixel before the picture and is two pixels larger each way, so when the
        // texture covers the middle a one-pixel border remains. A 100 by 50 picture at (5, 5) gets
        // a 102 by 52 frame at (4, 4).
        device.SetViewport(RectInt{4, 4, layout.width + 2, layout.height + 2});
        GIDebugUnitQuad(device);
        Material* view = GIDebugMaterial(gGIDebugTextureMaterial, "Hidden/GIDebug/TextureUV");
        ShaderGlobalContext* context = GetShaderGlobalContext();
        if (view != nullptr && context != nullptr)
        {
            static const int32_t mainTex = InternPropertyName("_MainTex");
            static const int32_t staticUV = InternPropertyName("_StaticUV1");
            static const int32_t decodeHDR = InternPropertyName("_Decode_HDR");
            static const int32_t toLinear = InternPropertyName("_ConvertToLinearSpace");
            const LightmapSettings* settings = GetLightmapSettings();
            // Used for baked textures only; without settings they get the same values as undecoded
            // types.
            const Vector4f baked = settings != nullptr ? settings->GetLightmapDecodeValues() : Vector4f(-1.0f, 1.0f, 0.0f, 0.0f);
            const Vector4f decode = GetGITextureViewDecodeValues(giTextureType, IsGIOutputRGB9e5(), baked);
            const float decodeValues[4] = {decode.x, decode.y, decode.z, decode.w};
            view->SetTexture(mainTex, texture);
            view->SetFloat(staticUV, IsStaticGITextureType(giTextureType) ? 1.0f : 0.0f);
            view->SetVector(decodeHDR, decodeValues);
            view->SetFloat(toLinear, GetGITextureViewConvertsToLinear(giTextureType, GetActiveColorSpace() == 0) ? 1.0f : 0.0f);
            // Scale 1 and offset 0 let the quad's coordinates through unchanged, so the whole
            // texture shows and not one renderer's part of it. Set before the pass is bound, like
            // the material values.
            SetLightmapScaleOffset(Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
            if (view->SetPass(0, *context, 0) != -1)
            {
                device.SetViewport(RectInt{5, 5, layout.width, layout.height});
                GIDebugUnitQuad(device);
            }
        }
    }
    device.SetProjectionMatrix(savedProjection);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

// The centre and extents are in world space, so only the world matrix is replaced; view and
// projection stay those of the current camera.
void DrawGIRendererBounds(const Vector3f& centre, const Vector3f& extents)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity);
    if (GIDebugColorPass(kGIDebugOverlayColor))
    {
        // Made 1 percent larger so the lines do not coincide with faces that touch the bounds.
        // With centre x 10 and extent 2 the box runs from 7.98 to 12.02.
        const Vector3f e = extents * 1.01f;
        auto corner = [&](float x, float y, float z)
        { return Vector3f(centre.x + x * e.x, centre.y + y * e.y, centre.z + z * e.z); };
        // The corners go round the rectangle, so neighbours in the array share an edge, and
        // bottom[i] lies straight below top[i]. The loops below depend on both.
        const Vector3f bottom[4] = {corner(-1, -1, -1), corner(1, -1, -1), corner(1, -1, 1), corner(-1, -1, 1)};
        const Vector3f top[4] = {corner(-1, 1, -1), corner(1, 1, -1), corner(1, 1, 1), corner(-1, 1, 1)};
        device.ImmediateBegin(kPrimitiveLines);
        auto line = [&](const Vector3f& a, const Vector3f& b)
        {
            device.ImmediateVertex(a.x, a.y, a.z);
            device.ImmediateVertex(b.x, b.y, b.z);
        };
        // The remainder joins corner 3 back to corner 0. The three loops give 4 edges each, 12
        // lines or 24 vertices in all.
        for (int i = 0; i < 4; ++i)
            line(bottom[i], bottom[(i + 1) % 4]);
        for (int i = 0; i < 4; ++i)
            line(top[i], top[(i + 1) % 4]);
        for (int i = 0; i < 4; ++i)
            line(bottom[i], top[i]);
        device.ImmediateEnd();
    }
    device.SetWorldMatrix(savedWorld);
}
