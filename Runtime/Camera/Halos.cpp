// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Halos.h"

#include <cmath>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/TransformInterest.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/SinglePassStereoSupport.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
// Turns halo records into one triangle-strip draw per rendered view. Records are added, updated
// and deleted by handle; at render time RenderHaloStep chooses the view matrix, RenderHalos has
// BuildBatches copy the visible records into batches, and WriteHaloGeometry fills the vertex chunk
// from those copies in the same order. Records hold plain Transform pointers, so an interest bit
// on the transform's hierarchy node brings a callback when that object is replaced. The manager
// pointer and the material ID are shared by these steps and are reset together in
// DestroyHaloManager.
HaloManager* s_HaloManager = nullptr;
InstanceID s_HaloMaterial = kInstanceIDNone;

// Applies the sRGB decoding curve to one 8-bit channel; the added 0.5 rounds to nearest. Channel
// 128 is 0.502, decodes to about 0.216 and returns 55, while 0 and 255 map to themselves.
uint8_t HaloGammaToLinear(uint8_t channel)
{
    const float v = channel / 255.0f;
    float linear;
    if (v <= 0.04045f)
        linear = v / 12.92f;
    else if (v < 1.0f)
        linear = std::pow((v + 0.055f) / 1.055f, 2.4f);
    else
        linear = 1.0f;
    linear = linear < 0.0f ? 0.0f : linear > 1.0f ? 1.0f : linear;
    return static_cast<uint8_t>(linear * 255.0f + 0.5f);
}
} // namespace

// Needs z <= -s, which BuildBatches ensures by dropping nearer halos. Closer than that, t can go
// below zero and its conversion to an unsigned value would be meaningless.
ColorRGBA32 FadeHaloColor(ColorRGBA32 color, float z, float s)
{
    // Also keeps a size of 0 away from the division below: a halo of that size that passed
    // BuildBatches has z <= 0 and returns here.
    if (z <= -2.0f * s)
        return color;
    const float t = (z * -255.0f) / s - 255.0f + 0.5f;
    // f runs from 1 at z = -s, where even channel 255 becomes 0, up to 256 just short of z = -2s,
    // so the fade meets the unchanged colour without a step. With s = 1 and z = -1.5, t is 128, f
    // is 129 and a channel of 200 becomes 25800 >> 8 = 100.
    const uint32_t f = static_cast<uint32_t>(std::floor(t)) + 1;
    return ColorRGBA32(static_cast<uint8_t>((color.r * f) >> 8), static_cast<uint8_t>((color.g * f) >> 8),
                       static_cast<uint8_t>((color.b * f) >> 8), static_cast<uint8_t>((color.a * f) >> 8));
}

// The caller provides room for batch.count * 21 vertices. Positions come out in view space for a
// mono batch and in world space for a stereo one, and RenderHalos must set the view matrix to
// match.
void WriteHaloGeometry(const HaloManager::Batch& batch, bool linearSpace, HaloVertex* vertices)
{
    for (int index = 0; index < batch.count; ++index)
    {
        const HaloManager::Halo& halo = batch.halos[index];
        const float s = halo.size;
        ColorRGBA32 color = FadeHaloColor(halo.color, halo.viewPosition.z, s);
        // The fade is applied first, to the gamma values; converting first would give other
        // brightnesses because the curve is not linear. Alpha is coverage, not colour, and stays
        // as it is.
        if (linearSpace)
            color = ColorRGBA32(HaloGammaToLinear(color.r), HaloGammaToLinear(color.g), HaloGammaToLinear(color.b), color.a);
        Vector3f p;
        Vector3f c;
        Vector3f r;
        Vector3f u;
        if (!batch.stereo)
        {
            // View space looks along negative z, so adding to z brings the centre nearer to the
            // camera than the rim.
            p = halo.viewPosition;
            c = Vector3f(p.x, p.y, p.z + kHaloCentreRaise * s);
            r = Vector3f(s, 0, 0);
            u = Vector3f(0, s, 0);
        }
        else
        {
            p = halo.worldPosition;
            Matrix3x3f rotation;
            const Vector3f view = batch.cameraPosition - p;
            // A look rotation is undefined when the view direction is parallel to the up vector,
            // as for a camera straight above the halo, so the x axis then serves as up.
            if (!LookRotationToMatrix(view, Vector3f(0, 1, 0), &rotation))
                LookRotationToMatrix(view, Vector3f(1, 0, 0), &rotation);
            r = rotation.GetColumn(0) * s;
            u = rotation.GetColumn(1) * s;
            c = p - rotation.GetColumn(2) * (kHaloCentreRaise * s);
        }
        // Nine rim points, the first repeated at the end, alternate with the centre; each pair of
        // neighbouring rim points forms one of the eight visible triangles with the centre between
        // them. The doubled centre at both ends makes every triangle that spans two halos
        // degenerate, so the strip needs no restart. As 21 is odd, the winding flips from one halo
        // to the next.
        const struct
        {
            Vector3f position;
            float u, v;
        } layout[kHaloVerticesPerHalo] = {
            {c, 0.5f, 0.5f},         {c, 0.5f, 0.5f}, {p - r, 0.0f, 0.5f}, {c, 0.5f, 0.5f},
            {p - r - u, 0.0f, 0.0f}, {c, 0.5f, 0.5f}, {p - u, 0.5f, 0.0f}, {c, 0.5f, 0.5f},
            {p + r - u, 1.0f, 0.0f}, {c, 0.5f, 0.5f}, {p + r, 1.0f, 0.5f}, {c, 0.5f, 0.5f},
            {p + r + u, 1.0f, 1.0f}, {c, 0.5f, 0.5f}, {p + u, 0.5f, 1.0f}, {c, 0.5f, 0.5f},
            {p - r + u, 0.0f, 1.0f}, {c, 0.5f, 0.5f}, {p - r, 0.0f, 0.5f}, {c, 0.5f, 0.5f},
            {c, 0.5f, 0.5f},
        };
        for (int v = 0; v < kHaloVerticesPerHalo; ++v)
            vertices[index * kHaloVerticesPerHalo + v] = HaloVertex{layout[v].position, color, layout[v].u, layout[v].v};
    }
}

namespace
{
// A replaced Transform object (a RectTransform added in its place): the halo of the light on its game object follows
// the new transform instead of the destroyed one (the node keeps the system's bit across the replacement).
void OnHaloTransformsReplaced(const TransformAccess* entries, uint32_t count)
{
    // The callback reads the pointer directly: GetHaloManager would create a manager here just to
    // find no halos in it.
    if (s_HaloManager == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = entries[i].hierarchy->nodeTransform[entries[i].nodeIndex];
        GameObject* object = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        const Light* light =
            object != nullptr ? static_cast<const Light*>(object->FindComponentOfType(TypeOf<Light>())) : nullptr;
        // Handle 0 means the light has no halo, since AddHalo starts at 1.
        if (light != nullptr && light->GetHaloHandle() != 0)
            s_HaloManager->RetargetHalo(light->GetHaloHandle(), transform);
    }
}
} // namespace

HaloManager::HaloManager()
{
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    const char* names[2] = {"s_HierarchySystemHaloTransformReplacement0", "s_HierarchySystemHaloTransformReplacement1"};
    // Both systems share one callback, which finds the halo through the light and so needs no
    // system index.
    for (int index = 0; index < 2; ++index)
        m_TransformSystems[index] = dispatch.RegisterSystem(names[index], kHierarchyChangeReplaced, &OnHaloTransformsReplaced);
}

HaloManager::~HaloManager()
{
    for (int32_t& system : m_TransformSystems)
        GetTransformHierarchyChangeDispatch().UnregisterSystem(system);
}

int32_t HaloManager::GetTransformSystem(int32_t index) const
{
    return index >= 0 && index < 2 ? m_TransformSystems[index] : -1;
}

// Assigning the same transform is a no-op, so UpdateHalo can be called repeatedly without touching
// the hierarchy. Without a valid system the pointer is still stored, but no replacement callback
// will follow it.
void HaloManager::SetHaloTransform(Halo& halo, Transform* transform)
{
    if (halo.transform == transform)
        return;
    const int32_t system = GetTransformSystem(halo.hierarchySystem);
    if (system >= 0)
        MoveTransformInterest(halo.transform, transform, system);
    halo.transform = transform;
}

// Writes the pointer without SetHaloTransform on purpose: the node already carries the interest
// bit, and the old Transform object must not be used any more.
void HaloManager::RetargetHalo(int32_t handle, Transform* transform)
{
    if (Halo* halo = Find(handle))
        halo->transform = transform;
}

// The returned pointer is into m_Halos and holds only until a record is added or deleted.
HaloManager::Halo* HaloManager::Find(int32_t handle)
{
    for (Halo& halo : m_Halos)
        if (halo.handle == handle)
            return &halo;
    return nullptr;
}

int32_t HaloManager::AddHalo(int32_t hierarchySystem)
{
    Halo halo;
    halo.hierarchySystem = hierarchySystem;
    // Appending last + 1 and erasing in place keep handles ascending and unique. A handle can come
    // back, though: with 1, 2, 3 stored, deleting 3 makes the next halo 3 again, so callers must
    // drop a handle once they delete it.
    halo.handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    m_Halos.push_back(halo);
    return halo.handle;
}

void HaloManager::UpdateHalo(int32_t handle, Transform* transform, ColorRGBA32 color, uint32_t layerMask, float size)
{
    Halo* halo = Find(handle);
    if (halo == nullptr)
        return;
    SetHaloTransform(*halo, transform);
    halo->color = color;
    halo->size = size;
    halo->layerMask = layerMask;
}

void HaloManager::DeleteHalo(int32_t handle)
{
    for (size_t index = 0; index < m_Halos.size(); ++index)
        if (m_Halos[index].handle == handle)
        {
            // Takes the interest bit off the node while the record still knows its transform;
            // after the erase nothing could find it.
            SetHaloTransform(m_Halos[index], nullptr);
            m_Halos.erase(m_Halos.begin() + index);
            return;
        }
}

// Both output arrays are emptied first. With 70 visible halos it makes batches of 64 and 6, two
// instructions of 1344 and 126 vertices, and returns 1470.
uint32_t HaloManager::BuildBatches(const Matrix4x4f& worldToView, uint32_t cullingMask, const Vector3f& cameraPosition,
                                   bool stereo, dynamic_array<Batch>& outBatches, dynamic_array<Instruction>& outInstructions)
{
    outBatches.clear();
    outInstructions.clear();
    uint32_t total = 0;
    Batch* current = nullptr;
    auto finish = [&](Batch& batch)
    {
        const uint32_t vertices = static_cast<uint32_t>(batch.count) * kHaloVerticesPerHalo;
        outInstructions.push_back(Instruction{vertices, 0, sizeof(HaloVertex), 2});
        total += vertices;
    };
    for (Halo& halo : m_Halos)
    {
        if (halo.transform == nullptr)
            continue;
        // Positions are stored in the record before it is copied into a batch, so they belong to
        // the latest view only; a second eye overwrites them.
        halo.worldPosition = halo.transform->GetPosition();
        halo.viewPosition = worldToView.MultiplyPoint3(halo.worldPosition);
        // A halo of size 2 is kept at z = -2 and dropped at z = -1.5.
        if (halo.viewPosition.z > -halo.size || (halo.layerMask & cullingMask) == 0)
            continue;
        if (current == nullptr)
        {
            // Growing the array may move its batches, which is harmless only because no pointer to
            // an earlier batch is held here: current is null whenever a new one is started.
            outBatches.emplace_back();
            current = &outBatches.back();
            current->cameraPosition = cameraPosition;
            current->stereo = stereo;
        }
        current->halos[current->count++] = halo;
        if (current->count == kHaloBatchSize)
        {
            finish(*current);
            current = nullptr;
        }
    }
    if (current != nullptr)
        finish(*current);
    return total;
}

void HaloManager::RenderHalos(bool replacementShader, ShaderGlobalContext& context, const Matrix4x4f& worldToView)
{
    if (m_Halos.empty() || replacementShader)
        return;
    Material* material = GetBuiltinShaderMaterial(kLightHalo, s_HaloMaterial);
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (material == nullptr || camera == nullptr)
        return;
    Transform* cameraTransform = static_cast<Transform*>(camera->GetGameObject().FindComponentOfType(TypeOf<Transform>()));
    // The position matters for stereo batches alone; mono geometry never reads it.
    const Vector3f cameraPosition = cameraTransform != nullptr ? cameraTransform->GetPosition() : Vector3f(0, 0, 0);
    dynamic_array<Batch> batches(kMemTempAlloc);
    dynamic_array<Instruction> instructions(kMemTempAlloc);
    // A stereo camera's halos face its position in world space; a mono camera's are built in view space.
    const bool stereo = camera->GetStereoEnabled();
    const uint32_t total = BuildBatches(worldToView, camera->GetCullingMask(), cameraPosition, stereo, batches, instructions);
    if (total == 0)
        return;

    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    if (!vbo.GetChunk(sizeof(HaloVertex), total, 0, 0, kPrimitiveTriangleStrip, &chunk))
        return;
    // Without mapped memory the writing is skipped, but the chunk must still be released.
    if (chunk.vertexData != nullptr)
    {
        auto* vertices = static_cast<HaloVertex*>(chunk.vertexData);
        const bool linear = GetActiveColorSpace() == 1;
        for (const Batch& batch : batches)
        {
            WriteHaloGeometry(batch, linear, vertices);
            vertices += batch.count * kHaloVerticesPerHalo;
        }
    }
    vbo.ReleaseChunk(chunk, total, 0);

    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f world = device.GetWorldMatrix();
    // Mono vertices are already in view space, so the view matrix must be identity or they would
    // be transformed twice. Stereo vertices are in world space and need the device's own view.
    if (!stereo)
        device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    Shader* shader = material->GetShader();
    if (material->SetPass(0, context, shader != nullptr ? shader->GetActiveSubShaderIndex() : 0) != -1)
    {
        // These offsets and formats must follow HaloVertex: 12 bytes of position, 4 of colour, 8
        // of texture coordinate.
        VertexChannelsInfo channels{};
        channels.channels[0] = VertexChannelsInfo::Channel{0, 0, 0, 3};  // position, float x 3
        channels.channels[3] = VertexChannelsInfo::Channel{0, 12, 2, 4}; // colour, unorm8 x 4
        channels.channels[4] = VertexChannelsInfo::Channel{0, 16, 0, 2}; // texture coordinate 0, float x 2
        vbo.DrawChunk(chunk, device.GetVertexDeclaration(channels), nullptr);
    }
    // Restored even when the pass could not be set, so later draws see the matrices they had
    // before.
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
}

HaloManager& GetHaloManager()
{
    if (s_HaloManager == nullptr)
        s_HaloManager = new HaloManager();
    return *s_HaloManager;
}

void DestroyHaloManager()
{
    delete s_HaloManager;
    s_HaloManager = nullptr;
    s_HaloMaterial = kInstanceIDNone;
}

// Tests the pointer itself, so rendering without halos never creates the manager.
void RenderHaloStep(bool replacementShader, Camera& camera)
{
    if (s_HaloManager == nullptr || !s_HaloManager->HasHalosToRender(replacementShader))
        return;
    ShaderGlobalContext* context = GetShaderGlobalContext();
    if (context == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    if (device.GetDeviceFlags().singlePassStereo == 0)
    {
        s_HaloManager->RenderHalos(replacementShader, *context, camera.GetWorldToCameraMatrix());
        return;
    }
    // Single-pass stereo: the halos of each eye, with that eye's view, while that eye is the device's active one.
    const StereoscopicEye activeEye = static_cast<StereoscopicEye>(device.GetDeviceFlags().stereoActiveEye);
    for (int eye = 0; eye < 2; ++eye)
    {
        // The eye is made active before drawing because stereo geometry is drawn with the device's
        // view matrix; the eye found on entry is put back after the loop.
        device.SetStereoActiveEye(static_cast<StereoscopicEye>(eye));
        s_HaloManager->RenderHalos(replacementShader, *context, camera.GetStereoViewMatrix(eye));
    }
    device.SetStereoActiveEye(activeEye);
}
