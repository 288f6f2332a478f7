// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/RenderLoops/DeferredReflections.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStacks.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Lighting/ReflectionProbe.h"
#include "Runtime/Camera/Lighting/ReflectionProbes.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/SceneLightingSnapshot.h"
#include "Runtime/Camera/RenderLoops/BuiltinShaderStateTrackers.h"
#include "Runtime/Camera/RenderLoops/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/DeferredShading.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/BuiltinTextures.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr int kReflectionsTextureKind = 14;
// The tests below require this bit, so reflections land only on pixels the G-buffer drew.
constexpr int kReflectionsStencilGeometry = 128;
// Scratch bit that marks the inside of one probe's box. As 0x10 it lies above bits 3 to 0, which
// the light-layer table hands out, so marking leaves those alone.
constexpr int kReflectionsStencilVolume = 0x10;

struct ReflectionNames
{
    int32_t lightAsQuad, srcBlend, dstBlend;
    TexturePropertyName reflections;
};

const ReflectionNames& DeferredReflectionNames()
{
    // Interned once, on the first call. The initializers follow the member order, so a name
    // inserted in one place must go in the same place in the other.
    static const ReflectionNames s_Names = {InternPropertyName("_LightAsQuad"), InternPropertyName("_SrcBlend"),
                                            InternPropertyName("_DstBlend"),
                                            TexturePropertyName(InternPropertyName("_CameraReflectionsTexture"))};
    return s_Names;
}

// A null probe counts as importance 1.
float ReflectionProbeImportance(const ReflectionProbe* probe)
{
    return probe != nullptr ? probe->GetSettings().m_Importance : 1.0f;
}

// Squared length of the half extents: enough to rank boxes and needs no square root. Half extents
// of (2, 2, 2) give 12, and (1, 1, 1) give 3.
float ReflectionProbeBoxSize(const ReflectionProbe* probe)
{
    return probe != nullptr ? SqrMagnitude(probe->GetBoxHalfExtents()) : 0.0f;
}

// Falls back to the origin when the probe has no game object or the object has no transform.
Vector3f ReflectionProbeWorldPosition(const ReflectionProbe& probe)
{
    const GameObject* object = probe.GetGameObjectPtr();
    const auto* transform =
        object != nullptr ? static_cast<const Transform*>(object->FindComponentOfType(TypeOf<Transform>())) : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

// The geometry stencil: only pixels the G-buffer drew; with marking also inside the marked box, clearing it.
GfxStencilState ReflectionGeometryStencil(bool marked)
{
    GfxStencilState state;
    state.enabled = 1;
    state.readMask = marked ? kReflectionsStencilGeometry | kReflectionsStencilVolume : kReflectionsStencilGeometry;
    state.writeMask = marked ? kReflectionsStencilVolume : 0xFF;
    // Marked, the zero operation runs on pass, stencil fail and depth fail alike, so the box's
    // draw wipes the volume bit wherever it touches, ready for the next probe. The write mask
    // confines that to 0x10. Unmarked, Keep changes nothing, even with a write mask of 0xFF.
    const uint8_t op = marked ? kDeferredStencilZero : kDeferredStencilKeep;
    SetStencilBothFaces(state, kDeferredCompareEqual, op, op, op);
    return state;
}

void DrawReflectionQuad(GfxDevice& device, Camera& camera, int channels)
{
    DeviceMVPMatricesState matrices(device);
    LoadOrthoMatrices(device, 0.0f, camera.GetFar());
    // The small factor puts the quad just beyond the near plane so that clipping does not remove
    // it; a near distance of 0.3 gives 0.3003.
    DrawQuadForEye(device, camera, channels, Rectf(0, 0, 1, 1), camera.GetNear() * 1.001f);
}
} // namespace

// Draw order for blending, where later probes cover earlier ones. Lower importance comes first; at
// equal importance the larger box does, so a small probe inside a big one shows on top. For
// example, squared sizes 12 and 3 draw in that order.
bool DeferredReflectionProbeLess(const ReflectionProbe* a, const ReflectionProbe* b)
{
    const float importanceA = ReflectionProbeImportance(a), importanceB = ReflectionProbeImportance(b);
    if (importanceA != importanceB)
        return importanceA < importanceB;
    return ReflectionProbeBoxSize(a) > ReflectionProbeBoxSize(b);
}

// Draws the sky reflection first, replacing the cleared colour, then blends each probe over it in
// sorted order. Returns null, before either camera event, when no target is available;
// CompositeDeferredReflections accepts that null and does nothing.
RenderTexture* RenderDeferredReflections(Camera& camera, Material& material, DeferredTemporaries& temporaries,
                                         RenderTexture* cameraTarget, RenderSurfaceBase* depth, bool hdr,
                                         ShaderGlobalContext& context)
{
    const int width = cameraTarget != nullptr ? cameraTarget->GetWidth() : -1;
    const int height = cameraTarget != nullptr ? cameraTarget->GetHeight() : -1;
    // The target follows the camera target's size and dynamic scaling because it is bound together
    // with `depth`.
    const uint32_t flags = cameraTarget != nullptr && cameraTarget->IsDynamicallyScaled() ? 0x40u : 0u;
    RenderTexture* texture = temporaries.Get(kReflectionsTextureKind, width, height, 0, GetCameraTargetColorFormat(hdr, true, 0),
                                             0, flags, "Deferred Reflections");
    if (texture == nullptr)
        return nullptr;
    GfxDevice& device = GetGfxDevice();
    RenderSurfaceBase* color = texture->GetColorSurface();
    ActivateDeferredTargets(1, &color, depth, texture, camera);
    // Clears colour only: the depth and stencil from the G-buffer pass are what the draws below
    // test against.
    device.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    device.SetObjectInvertCulling(false);
    camera.InvokeRenderEvent(kCameraEventBeforeReflections, context);

    const float nearDistance = 1.001f * camera.GetNear();
    const float farDistance = 0.999f * camera.GetFar();
    // The camera looks down its negative Z axis. A degenerate matrix yields a zero vector instead
    // of a division by zero.
    Vector3f forward = -camera.GetCameraToWorldMatrix().GetAxisZ();
    forward = Magnitude(forward) > 1e-5f ? Normalize(forward) : Vector3f(0, 0, 0);
    const Vector3f cameraPosition = camera.GetCameraToWorldMatrix().GetPosition();

    GfxRasterState frontRaster;
    frontRaster.cullMode = kDeferredCullFront;
    GfxDepthState greater;
    greater.depthWrite = 0;
    greater.depthFunc = kDeferredDepthGreater;
    GfxDepthState always;
    always.depthWrite = 0;
    always.depthFunc = kDeferredDepthAlways;
    GfxStencilState disabled;
    SetStencilBothFaces(disabled, kDeferredCompareAlways, kDeferredStencilKeep, kDeferredStencilKeep, kDeferredStencilKeep);
    device.SetStencilState(device.CreateStencilState(disabled), 0);
    const ReflectionNames& names = DeferredReflectionNames();

    // The sky: the default reflection under every probe.
    ReflectionProbes* probes = GetReflectionProbesPtr();
    ReflectionBlendData sky = probes != nullptr ? probes->GetDefaultReflectionData() : ReflectionBlendData{};
    // With no probes object, or the black cube as default, the sky draw is skipped and the cleared
    // black target stands in for it.
    const bool skyIsFallback = probes == nullptr || sky.slots[0].textureID == static_cast<int32_t>(GetBlackCubeTextureID().m_ID);
    sky.blendFactor = 1.0f;
    sky.slots[0].boxProjection = 0.0f;
    sky.slots[1].probePosition = Vector3f(0, 0, 0);
    sky.slots[1].boxProjection = 1.0f;
    SetReflectionProbesDirect(device, sky);
    context.properties.SetFloat(names.lightAsQuad, 1.0f);
    material.SetFloat(names.srcBlend, 1.0f);
    material.SetFloat(names.dstBlend, 0.0f);
    SceneLightingSnapshot lighting;
    CaptureSceneLightingSettings(lighting, GetRenderSettingsPtr());
    SHVectors ambient;
    for (int i = 0; i < SHShaderConstants::kCount; ++i)
        ambient.v[i] = lighting.ambientVectors.vectors[i];
    SetSHDirect(device, context.keywords, ambient, true);
    if (!skyIsFallback)
    {
        const int channels = material.SetPass(0, context, 0);
        if (channels != -1)
        {
            // States are set after SetPass, so they override those the pass applied. The quad sits
            // at the near plane, so depth must not decide; the stencil alone picks the pixels.
            device.SetDepthState(device.CreateDepthState(always));
            device.SetStencilState(device.CreateStencilState(ReflectionGeometryStencil(false)), kReflectionsStencilGeometry);
            DrawReflectionQuad(device, camera, channels);
        }
    }

    // Sorts a copy, leaving the order of the probes' own list untouched. Without a probes object
    // it stays empty, so the loop never dereferences the null pointer.
    dynamic_array<ReflectionProbe*> ordered(kMemTempAlloc);
    if (probes != nullptr)
        ordered.assign(probes->GetProbes().begin(), probes->GetProbes().end());
    std::sort(ordered.begin(), ordered.end(), &DeferredReflectionProbeLess);
    material.SetFloat(names.srcBlend, 5.0f);  // source alpha
    material.SetFloat(names.dstBlend, 10.0f); // one minus source alpha
    for (ReflectionProbe* probe : ordered)
    {
        const int64_t index = probe->GetTableIndex();
        // Skips a probe with no valid slot in the table, since the record and bounds are read by
        // this index.
        if (index < 0 || static_cast<size_t>(index) >= probes->GetTableRecords().size())
            continue;
        const ProbeRecord& record = probes->GetTableRecords()[static_cast<size_t>(index)];
        const AABB& bounds = probes->GetTableBounds()[static_cast<size_t>(index)];
        const float blend = probe->GetSettings().m_BlendDistance;
        const Vector3f center = bounds.GetCenter();
        // The drawn box grows by the blend distance on every side, so the fade zone is covered
        // too: half extent 5 with blend 1 gives 6, and a scale of 12.
        const Vector3f extents = bounds.GetExtent() + Vector3f(blend, blend, blend);
        Matrix4x4f boxMatrix;
        boxMatrix.SetTranslate(center);
        Matrix4x4f scale;
        scale.SetScale(extents * 2.0f);
        boxMatrix = MatrixProduct(boxMatrix, scale);

        // Starting from the sky data keeps its values, such as the blend factor of 1, in every
        // field not overwritten here.
        ReflectionBlendData data = sky;
        data.slots[0].boxCenter = center;
        data.slots[0].boxExtents = bounds.GetExtent();
        data.slots[0].textureID = record.textureID;
        std::copy_n(record.hdrDecode, 4, data.slots[0].hdrDecode);
        data.slots[0].probePosition = ReflectionProbeWorldPosition(*probe);
        data.slots[0].boxProjection = record.boxProjection ? 1.0f : 0.0f;
        data.slots[1].probePosition = Vector3f(0, 0, 0);
        // This field carries the blend distance in the second slot, kept above zero: a blend of 0
        // becomes 0.001.
        data.slots[1].boxProjection = std::max(blend, 0.001f);
        SetReflectionProbesDirect(device, data);

        DeviceMVPMatricesState matrices(device);
        // Distance from centre to corner, so the box lies within z - reach to z + reach whatever
        // the view direction. The plane tests may report a crossing the box itself does not make,
        // but do not overlook one. With z = 2 and reach = 5 the span is -3 to 7, which crosses a
        // near plane at 0.3.
        const float reach = Magnitude(extents);
        const float z = Dot(center - cameraPosition, forward);
        const bool spansBoth = farDistance <= z + reach && nearDistance >= z - reach;
        const bool spansOne = farDistance <= z + reach || nearDistance >= z - reach;
        const bool boxMesh = !spansBoth && HasBuiltinMesh("Cube.fbx");
        if (!boxMesh)
            LoadOrthoMatrices(device, 0.0f, camera.GetFar());
        context.properties.SetFloat(names.lightAsQuad, boxMesh ? 0.0f : 1.0f);
        // Marking counts both the front and back faces of the box, so it is used only when neither
        // plane can clip one away.
        const bool marked = boxMesh && !spansOne;
        if (marked)
            if (Material* stencilWrite = Material::GetStencilWriteMaterial())
            {
                GfxStencilState marking;
                marking.enabled = 1;
                marking.writeMask = kReflectionsStencilVolume;
                // Each face behind the scene surface inverts the volume bit. A surface inside the
                // box has only the back face behind it, one inversion, and ends up set. A surface
                // in front of the box gets two and one beyond it none, so both stay clear.
                SetStencilBothFaces(marking, kDeferredCompareAlways, kDeferredStencilKeep, kDeferredStencilKeep,
                                    kDeferredStencilInvert);
                const int channels = stencilWrite->SetPass(0, context, 0);
                BindStencilMarkingStates(device, marking, kReflectionsStencilGeometry);
                if (channels != -1)
                    DrawBuiltinMesh("Cube.fbx", boxMatrix, channels);
                // The marking states switched colour writes off; the default blend state ends that
                // before the probe's own pass is applied.
                device.SetBlendState(device.CreateBlendState(GfxBlendState()));
            }
        const int channels = material.SetPass(0, context, 0);
        if (channels == -1)
            continue;
        if (!boxMesh)
        {
            device.SetStencilState(device.CreateStencilState(ReflectionGeometryStencil(false)), kReflectionsStencilGeometry);
            DrawQuadForEye(device, camera, channels, Rectf(0, 0, 1, 1), nearDistance);
            continue;
        }
        // The near plane may cut the front faces away, so the back faces are drawn instead,
        // passing where the scene surface lies in front of them.
        if (nearDistance >= z - reach)
        {
            device.SetRasterState(device.CreateRasterState(frontRaster));
            device.SetDepthState(device.CreateDepthState(greater));
        }
        // The reference must equal the bits the state reads: 128 | 16 = 144 when marked, otherwise
        // 128.
        device.SetStencilState(device.CreateStencilState(ReflectionGeometryStencil(marked)),
                               marked ? kReflectionsStencilGeometry | kReflectionsStencilVolume : kReflectionsStencilGeometry);
        DrawBuiltinMesh("Cube.fbx", boxMatrix, channels);
    }
    // Stencil testing is turned off again so that the after-reflections event does not inherit the
    // last probe's test.
    device.SetStencilState(device.CreateStencilState(disabled), 0);
    camera.InvokeRenderEvent(kCameraEventAfterReflections, context);
    return texture;
}

void CompositeDeferredReflections(Camera& camera, Material& material, RenderTexture* reflections, RenderTexture* lightBuffer,
                                  RenderSurfaceBase* depth, bool hdr, ShaderGlobalContext& context)
{
    // Compositing uses pass 1, so a material with fewer than two passes leaves the light buffer as
    // it was.
    if (reflections == nullptr || material.GetPassCount() < 2)
        return;
    const ReflectionNames& names = DeferredReflectionNames();
    // The blend pair depends on the light buffer's range, 1 and 1 in HDR, 2 and 0 in LDR. It
    // replaces the pair the probe loop left on the material and has to be in place before SetPass.
    material.SetFloat(names.srcBlend, hdr ? 1.0f : 2.0f);
    material.SetFloat(names.dstBlend, hdr ? 1.0f : 0.0f);
    context.properties.SetTexture(names.reflections, reflections);
    context.properties.SetFloat(names.lightAsQuad, 1.0f);
    // A null light buffer means the back buffer, which ActivateDeferredTargets takes as a null
    // texture.
    RenderSurfaceBase* color = lightBuffer != nullptr ? lightBuffer->GetColorSurface() : nullptr;
    ActivateDeferredTargets(1, &color, depth, lightBuffer, camera);
    GfxDevice& device = GetGfxDevice();
    const int channels = material.SetPass(1, context, 0);
    if (channels != -1)
        DrawReflectionQuad(device, camera, channels);
}
