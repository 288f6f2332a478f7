// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Blit.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ImmediateModeState.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Shaders/GraphicsBindings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

namespace
{
// Draws a texture into a render target as a unit-square quad, once per material pass. BlitTexture
// picks a cached built-in material and hands over to BlitTextureWithMaterial, while BlitMultiTap
// runs its own pass loop with several texture coordinates per vertex. Both loops apply a pass,
// then the temporary property sheet, then emit the quad, and scope objects put the changed device
// state back. The script functions check the destination and forward to these three.
constexpr uint32_t kBlitMaterialHideFlags = 61;
// Surface flag of the target binding when the render texture bound before was multisampled.
constexpr uint32_t kBlitResolvePreviousTarget = kRTBindResolveBoundTargets;

const char* const kBlitShaderNames[kBlitMaterialKindCount] = {
    "Hidden/BlitCopy",
    "Hidden/VR/BlitTexArraySlice",
    "Hidden/BlitCopyDepth",
    "Hidden/ConvertTexture",
    "Hidden/BlitToDepth",
    "Hidden/BlitToDepth_MSAA",
    "Hidden/VR/BlitTexArraySliceToDepth",
    "Hidden/VR/BlitTexArraySliceToDepth_MSAA",
};
// By instance ID: a cached material destroyed by someone else is made again instead of being used.
InstanceID s_BlitMaterials[kBlitMaterialKindCount] = {};

// Property names are interned once and kept together. The main texture carries companion names for
// its scale-offset, texel size and HDR decode values.
struct BlitNames
{
    TexturePropertyName mainTex;
    int32_t cameraDepthST = InternPropertyName("_CameraDepthTexture_ST");
    int32_t cameraDepthNormalsST = InternPropertyName("_CameraDepthNormalsTexture_ST");
    int32_t lastCameraDepthST = InternPropertyName("_LastCameraDepthTexture_ST");
    int32_t lastCameraDepthNormalsST = InternPropertyName("_LastCameraDepthNormalsTexture_ST");
    int32_t blurOffsets = InternPropertyName("_BlurOffsets");

    BlitNames()
    {
        mainTex.name = InternPropertyName("_MainTex");
        mainTex.scaleOffsetName = InternPropertyName("_MainTex_ST");
        mainTex.texelSizeName = InternPropertyName("_MainTex_TexelSize");
        mainTex.hdrDecodeName = InternPropertyName("_MainTex_HDR");
    }
};
const BlitNames& Names()
{
    // Built on the first call, so no property name is interned during static initialisation.
    static const BlitNames s_Names;
    return s_Names;
}

RenderTexture* AsRenderTexture(Texture* texture)
{
    // Null and textures of another kind both give null. Where null means the back buffer, the
    // caller has to test the original pointer as well.
    return texture != nullptr && texture->Is<RenderTexture>() ? static_cast<RenderTexture*>(texture) : nullptr;
}

bool ActiveTargetIsMultisampled()
{
    // This looks at the target bound now, so it has to be asked before SetDestinationActive
    // replaces that target.
    const RenderTexture* active = RenderTexture::GetActive(0);
    return active != nullptr && active->GetAntiAliasing() > 1;
}

// The destination's surfaces (the back buffer's when it has none) with one colour target at mip 0.
void SetDestinationActive(RenderTexture* destination, int depthSlice, int cubeFace, uint32_t bindingFlags)
{
    // The slice survives only for a destination whose dimension is 3, 5 or 6; for others, and for
    // the back buffer, it becomes 0.
    destination = EnsureRenderTextureCreated(destination);
    if (destination == nullptr)
        depthSlice = 0;
    else if (const int dimension = destination->GetDimension(); dimension != 3 && dimension != 5 && dimension != 6)
        depthSlice = 0;
    RenderTexture::SetActive(destination, 0, cubeFace, depthSlice, bindingFlags);
}

// The eye's scale-offset of the camera depth textures: one eye covers the whole target.
void SetEyeProperties(ShaderPropertySheet& sheet)
{
    const BlitNames& names = Names();
    // Scale 1 and offset 0 leave the depth texture coordinates unchanged.
    const float eye[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    for (int32_t name :
         {names.cameraDepthST, names.cameraDepthNormalsST, names.lastCameraDepthST, names.lastCameraDepthNormalsST})
        sheet.SetVector(name, eye);
}

// Puts the blit projection (unit square, depth -1..100) and an identity view on the device, turns wireframe off
// and restores both when it ends.
class BlitDeviceScope
{
public:
    // m_Matrices is constructed before the body loads the blit projection, so it sees the caller's
    // matrices. It is destroyed after the destructor body has run.
    explicit BlitDeviceScope(GfxDevice& device) : m_Device(device), m_Matrices(device), m_Wireframe(device.GetWireframe())
    {
        if (m_Wireframe)
            m_Device.SetWireframe(false);
        LoadOrthoMatrices(m_Device, -1.0f, 100.0f);
    }
    ~BlitDeviceScope()
    {
        if (m_Wireframe)
            m_Device.SetWireframe(true);
    }
    // A copy would restore the device state a second time.
    BlitDeviceScope(const BlitDeviceScope&) = delete;
    BlitDeviceScope& operator=(const BlitDeviceScope&) = delete;

private:
    GfxDevice& m_Device;
    DeviceMVPMatricesState m_Matrices;
    bool m_Wireframe;
};

// The blit's quad goes through the device's immediate geometry. The pass was applied by the blit itself, so the
// script-facing check for a bound program (GL.End's) does not apply.
class BlitQuad
{
public:
    BlitQuad(GfxDevice& device, int channels) : m_Device(device)
    {
        // The check is off before the geometry begins and comes back on only after ImmediateEnd,
        // so the whole quad is covered.
        m_Device.GetImmediateModeState().SetSkipMaterialCheck(true);
        m_Device.ImmediateBegin(kPrimitiveQuads, static_cast<uint32_t>(channels));
    }
    ~BlitQuad()
    {
        m_Device.ImmediateEnd();
        m_Device.GetImmediateModeState().SetSkipMaterialCheck(false);
    }
    BlitQuad(const BlitQuad&) = delete;
    BlitQuad& operator=(const BlitQuad&) = delete;

private:
    GfxDevice& m_Device;
};

// Counts the passes of the first subshader only. Without a shader, a runtime shader or a subshader
// the result is 0, so BlitTextureWithMaterial draws nothing for pass -1 and rejects every explicit
// pass.
int FirstSubShaderPassCount(const Material& material)
{
    const Shader* shader = material.GetShader();
    const Glimstack::RuntimeShader* runtime = shader != nullptr ? shader->GetGlimstackShaderConst() : nullptr;
    return runtime != nullptr && runtime->GetSubShaderCount() > 0 ? runtime->GetSubShader(0).GetPassCount() : 0;
}

// Null when there is no render manager as well as when no camera is current.
Camera* CurrentCamera()
{
    RenderManager* manager = GetRenderManagerPtr();
    return manager != nullptr ? manager->GetCurrentCamera() : nullptr;
}

// The script blits: the main thread's global context, and render-texture destinations only (scripts cannot name
// anything else; a null destination is the back buffer).
void ScriptBlit(Texture* source, Texture* destination, int slice, const Vector2f& scale, const Vector2f& offset)
{
    ShaderGlobalContext* context = GetShaderGlobalContext();
    // A destination of another texture kind would turn into null in the cast and the blit would
    // land on the back buffer, so it is refused here.
    if (context == nullptr || (destination != nullptr && AsRenderTexture(destination) == nullptr))
        return;
    BlitTexture(*context, source, AsRenderTexture(destination), slice, scale, offset, kBlitSetRenderTarget);
}

void ScriptBlitWithMaterial(Texture* source, Texture* destination, int slice, Material& material, int pass, bool setRenderTarget,
                            const Vector2f& scale, const Vector2f& offset)
{
    ShaderGlobalContext* context = GetShaderGlobalContext();
    if (context == nullptr || (destination != nullptr && AsRenderTexture(destination) == nullptr))
        return;
    // Without setRenderTarget the destination may still be bound, because BlitTextureWithMaterial
    // also rebinds for a multisampled target or an active random-write target.
    BlitTextureWithMaterial(*context, source, AsRenderTexture(destination), slice, material, pass,
                            setRenderTarget ? uint32_t{kBlitSetRenderTarget} : 0u, -1, scale, offset);
}

void ScriptBlitMultiTap(Texture* source, Texture* destination, int slice, Material& material, const Vector2f* offsets,
                        int offsetCount)
{
    ShaderGlobalContext* context = GetShaderGlobalContext();
    if (context == nullptr || (destination != nullptr && AsRenderTexture(destination) == nullptr))
        return;
    BlitMultiTap(*context, source, AsRenderTexture(destination), slice, material, offsetCount, offsets, -1);
}

const ScriptBlitFunctions kScriptBlits = {&ScriptBlit, &ScriptBlitWithMaterial, &ScriptBlitMultiTap};
} // namespace

Material* GetBlitMaterial(int kind)
{
    if (kind < 0 || kind >= kBlitMaterialKindCount)
        return nullptr;
    if (s_BlitMaterials[kind] != kInstanceIDNone)
    {
        Object* cached = InstanceIDToObject(s_BlitMaterials[kind]);
        // The type is tested before the static cast, since the ID alone does not prove that the
        // object is a material.
        if (cached != nullptr && cached->Is<Material>())
            return static_cast<Material*>(cached);
        s_BlitMaterials[kind] = kInstanceIDNone;
    }
    const ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(kBlitShaderNames[kind]) : nullptr;
    if (shader == nullptr)
    {
        KORVA_ERROR("Unable to blit. Shader is not yet initialized!");
        // Nothing is cached on this path, so the next call looks the shader up again.
        return nullptr;
    }
    Material* material = Material::CreateMaterial(*shader, kBlitMaterialHideFlags);
    // A failed creation stores the empty ID, which also makes the next call try again.
    s_BlitMaterials[kind] = material != nullptr ? material->GetInstanceID() : kInstanceIDNone;
    return material;
}

// Forgets the IDs without destroying the materials; the next GetBlitMaterial call for a kind
// creates a new one.
void ClearBlitMaterials()
{
    for (InstanceID& material : s_BlitMaterials)
        material = kInstanceIDNone;
}

void BlitTexture(ShaderGlobalContext& context, Texture* source, RenderTexture* destination, int depthSlice, const Vector2f& scale,
                 const Vector2f& offset, uint32_t flags)
{
    // When both are null this branch is skipped and the equality test below returns without
    // drawing.
    if (source == nullptr && destination != nullptr)
    {
        // Copy what is on the back buffer: the part the camera being rendered covers, else the whole destination.
        RectT<int> rect(0, 0, destination->GetWidth(), destination->GetHeight());
        if (Camera* camera = CurrentCamera())
            rect = RoundRectfToRectInt(camera->GetRenderRectangle());
        destination->GrabPixels(rect.x, rect.y, rect.width, rect.height);
        return;
    }
    // A texture cannot be copied onto itself; two null pointers end here too.
    if (source == destination)
        return;
    const RenderTexture* sourceTexture = AsRenderTexture(source);
    const int kind = sourceTexture != nullptr && sourceTexture->IsDepthFormat() ? kBlitCopyDepth : kBlitCopy;
    Material* material = GetBlitMaterial(kind);
    if (material == nullptr)
        return;
    // The first -1 runs every pass and the second one names no cube face.
    BlitTextureWithMaterial(context, source, destination, depthSlice, *material, -1, flags, -1, scale, offset);
}

void BlitTextureWithMaterial(ShaderGlobalContext& context, Texture* source, RenderTexture* destination, int depthSlice,
                             Material& material, int pass, uint32_t flags, int cubeFace, const Vector2f& scale,
                             const Vector2f& offset)
{
    const BlitNames& names = Names();
    // The main texture is bound whenever the material has that property. A caller who passes the
    // flag forces the binding even for a material without it.
    if ((flags & kBlitBindMainTexture) == 0 && material.HasProperty(names.mainTex.name))
        flags |= kBlitBindMainTexture;
    const int passCount = FirstSubShaderPassCount(material);
    int firstPass = 0;
    int endPass = passCount;
    // Passes run from firstPass up to but not including endPass. With three passes, -1 gives 0 to
    // 3, pass 1 gives 1 to 2, and pass 3 is refused before any device state changes.
    if (pass != -1)
    {
        if (pass < 0 || pass >= passCount)
        {
            KORVA_ERROR("Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)", pass, material.GetName(),
                        passCount);
            return;
        }
        firstPass = pass;
        endPass = pass + 1;
    }

    GfxDevice& device = GetGfxDevice();
    // Lives until the function returns, so the projection and wireframe setting hold for all
    // passes.
    BlitDeviceScope scope(device);
    // If none of these conditions holds, destination, slice and face are ignored and the quad goes
    // to whatever target is bound.
    if ((flags & kBlitSetRenderTarget) != 0 || ActiveTargetIsMultisampled() || device.HasActiveRandomWriteTarget())
    {
        uint32_t bindingFlags = (flags & kBlitKeepViewport) != 0 ? uint32_t{kRTBindKeepViewport} : 0u;
        // Asked again before the rebinding, because the flag concerns the target that is about to
        // be replaced.
        if (ActiveTargetIsMultisampled())
            bindingFlags |= kBlitResolvePreviousTarget;
        SetDestinationActive(destination, depthSlice, cubeFace, bindingFlags);
    }

    float texelX = 1.0f, texelY = 1.0f;
    if (source != nullptr)
        source->GetTexelSize(texelX, texelY);
    // A negative vertical texel size marks a source stored upside down.
    const bool flipped = source != nullptr && texelY < 0.0f;
    // A padded image covers only its data area of the texture.
    float rectWidth = 1.0f, rectHeight = 1.0f;
    if (source != nullptr && source->m_LightmapFormat == 6 && source->GetGPUWidth() > 0 && source->GetGPUHeight() > 0)
    {
        // Data 96 texels wide in a 128-texel texture gives 0.75, so the quad never samples the
        // padding. The size tests above keep the divisor from being zero.
        rectWidth = static_cast<float>(source->GetDataWidth()) / static_cast<float>(source->GetGPUWidth());
        rectHeight = static_cast<float>(source->GetDataHeight()) / static_cast<float>(source->GetGPUHeight());
    }

    // Per-blit values go into this temporary sheet, so the caller's material keeps its own texture
    // and scale-offset.
    ShaderPropertySheet sheet(kMemTempAlloc);
    if ((flags & kBlitBindMainTexture) != 0)
    {
        sheet.SetTexture(names.mainTex, source);
        const float scaleOffset[4] = {scale.x, scale.y, offset.x, offset.y};
        sheet.SetVector(names.mainTex.scaleOffsetName, scaleOffset);
    }
    SetEyeProperties(sheet);

    // Vertices (0,0) (0,1) (1,1) (1,0) at depth 0.1; v runs the other way for an upside-down source.
    const float u0 = 0.0f, u1 = rectWidth;
    // With rectHeight 0.75 and a flipped source, the vertices at y 0 get v 0.75 and those at y 1
    // get v 0.
    const float vLow = flipped ? rectHeight : 0.0f;
    const float vHigh = flipped ? 0.0f : rectHeight;
    const float quad[4][4] = {{0, 0, u0, vLow}, {0, 1, u0, vHigh}, {1, 1, u1, vHigh}, {1, 0, u1, vLow}};
    for (int index = firstPass; index < endPass; ++index)
    {
        // SetPass returns the vertex channels the quad needs, or -1 for a pass that is skipped
        // while the remaining ones still run.
        const int channels = material.SetPass(index, context, 0);
        if (channels == -1)
            continue;
        // Applied after SetPass so that the sheet's values are in place on top of the pass just
        // set.
        device.ApplyShaderProperties(sheet);
        // Destroyed at the end of each iteration, which ends this quad before the next pass is
        // set.
        BlitQuad draw(device, channels);
        for (const float* vertex : quad)
        {
            // Texture coordinates come before the position, because in immediate mode the vertex
            // call takes the coordinates current at that moment.
            device.ImmediateTexCoordAll(vertex[2], vertex[3], 0.0f);
            device.ImmediateVertex(vertex[0], vertex[1], 0.1f);
        }
    }
}

void BlitMultiTap(ShaderGlobalContext& context, Texture* source, RenderTexture* destination, int depthSlice, Material& material,
                  int offsetCount, const Vector2f* offsets, int cubeFace)
{
    const BlitNames& names = Names();
    // Unlike BlitTextureWithMaterial, this always binds the destination. The multisample test is
    // an argument, so it is evaluated while the old target is still active.
    SetDestinationActive(destination, depthSlice, cubeFace, ActiveTargetIsMultisampled() ? kBlitResolvePreviousTarget : 0u);

    const bool hasMainTex = material.HasProperty(names.mainTex.name);
    ShaderPropertySheet sheet(kMemTempAlloc);
    bool flipped = false;
    // These stay zero without a source, which collapses every tap onto the vertex's own
    // coordinates.
    float invWidth = 0.0f, invHeight = 0.0f;
    if (source != nullptr)
    {
        if (hasMainTex)
        {
            sheet.SetTexture(names.mainTex, source);
            const float scaleOffset[4] = {1.0f, 1.0f, 0.0f, 0.0f};
            sheet.SetVector(names.mainTex.scaleOffsetName, scaleOffset);
        }
        float texelX = 1.0f, texelY = 1.0f;
        source->GetTexelSize(texelX, texelY);
        flipped = texelY < 0.0f;
        // Offsets are given in texels: at width 256 an offset of 2 moves u by 0.0078125. A zero
        // size yields 0 instead of a division by zero.
        invWidth = source->GetGPUWidth() > 0 ? 1.0f / static_cast<float>(source->GetGPUWidth()) : 0.0f;
        invHeight = source->GetGPUHeight() > 0 ? 1.0f / static_cast<float>(source->GetGPUHeight()) : 0.0f;
    }
    SetEyeProperties(sheet);

    GfxDevice& device = GetGfxDevice();
    {
        BlitDeviceScope scope(device);
        // With no offsets the pair is zero and the array is not read, so it may be null when
        // offsetCount is 0.
        const float first[2] = {offsetCount > 0 ? offsets[0].x : 0.0f, offsetCount > 0 ? offsets[0].y : 0.0f};
        const float vLow = flipped ? 1.0f : 0.0f;
        const float vHigh = flipped ? 0.0f : 1.0f;
        const float quad[4][4] = {{0, 0, 0, vLow}, {0, 1, 0, vHigh}, {1, 1, 1, vHigh}, {1, 0, 1, vLow}};
        const int passCount = material.GetPassCount();
        for (int index = 0; index < passCount; ++index)
        {
            // Set before SetPass so that the pass picks it up. It holds the first offset in x and
            // y and the flip as 1 or 0 in the last component, and it is written to the caller's
            // material, where it remains after the blit.
            material.SetColor(names.blurOffsets, ColorRGBAf(first[0], first[1], 0.0f, flipped ? 1.0f : 0.0f));
            const int channels = material.SetPass(index, context, 0);
            if (channels == -1)
                continue;
            device.ApplyShaderProperties(sheet);
            BlitQuad draw(device, channels);
            for (const float* vertex : quad)
            {
                // The device keeps 8 coordinate units; further offsets are dropped there.
                for (int unit = 0; unit < offsetCount; ++unit)
                {
                    // The vertical offset changes sign with the flip, so a tap moves the same way
                    // across the image. At height 128 an offset of 1 adds 0.0078125 to v, or
                    // subtracts it for a flipped source.
                    const float dy = flipped ? -offsets[unit].y : offsets[unit].y;
                    device.ImmediateTexCoord(unit, offsets[unit].x * invWidth + vertex[2], dy * invHeight + vertex[3], 0.0f);
                }
                device.ImmediateVertex(vertex[0], vertex[1], 0.1f);
            }
        }
    }
    // The material ends up with no main texture, whatever it held before the call and even when
    // source was null.
    if (hasMainTex)
        material.SetTexture(names.mainTex.name, nullptr);
}

const ScriptBlitFunctions& GetScriptBlits()
{
    // The table has static storage, so the returned reference can be kept.
    return kScriptBlits;
}
