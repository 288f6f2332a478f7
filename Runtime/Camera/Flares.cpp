// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Flares.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/TransformInterest.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Modules/PhysicsModuleInterface.h"
#include "Runtime/Modules/RaycastInterface.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
// Keeps the lens flares of lights, fades them per camera by whether they are in view and
// unblocked, and draws them as textured quads. The manager's entries and each camera's brightness
// array share one index, so they must grow together. RenderFlares drives a frame: it has
// UpdateFlareVisibility refresh positions and run the ray jobs, then gathers the flares still lit,
// writes their quads in view space and draws neighbours with the same texture in one run.
// InitializeFlareManager must run first; it also registers the systems that report replaced
// transforms.
FlareManager* s_FlareManager = nullptr;
InstanceID s_FlareMaterial = kInstanceIDNone;

// A flare collected for drawing: its geometry input and its texture.
struct FlareDraw
{
    FlareGeometryInput input;
    Texture* texture;
};

// Draws `vertexCount` vertices of `draws` as quads with the flare texture of the first.
void DrawFlareRun(const FlareDraw* draws, size_t count, uint32_t vertexCount, Material& material, ShaderGlobalContext& context)
{
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    DynamicVBOChunkHandle chunk;
    // vertexCount must equal the run's element counts times kFlareVerticesPerElement, because the
    // writes below advance through the chunk without checking its size.
    if (!vbo.GetChunk(sizeof(FlareVertex), vertexCount, 0, 0, kPrimitiveQuads, &chunk))
        return;
    if (chunk.vertexData != nullptr)
    {
        auto* vertices = static_cast<FlareVertex*>(chunk.vertexData);
        for (size_t index = 0; index < count; ++index)
        {
            WriteFlareGeometry(draws[index].input, vertices);
            vertices += draws[index].input.elementCount * kFlareVerticesPerElement;
        }
    }
    vbo.ReleaseChunk(chunk, vertexCount, 0);
    static const TexturePropertyName s_FlareTextureName{InternPropertyName("_FlareTexture")};
    // Set before SetPass, which receives this context. The first draw can speak for the run
    // because RenderFlares groups only equal textures.
    context.properties.SetTexture(s_FlareTextureName, draws[0].texture);
    Shader* shader = material.GetShader();
    if (material.SetPass(0, context, shader != nullptr ? shader->GetActiveSubShaderIndex() : 0) == -1)
        return;
    // The offsets must match FlareVertex: three floats fill bytes 0 to 11, four colour bytes 12 to
    // 15, and the texture coordinate starts at 16.
    VertexChannelsInfo channels{};
    channels.channels[0] = VertexChannelsInfo::Channel{0, 0, 0, 3};  // position, float x 3
    channels.channels[3] = VertexChannelsInfo::Channel{0, 12, 2, 4}; // colour, unorm8 x 4
    channels.channels[4] = VertexChannelsInfo::Channel{0, 16, 0, 2}; // texture coordinate 0, float x 2
    vbo.DrawChunk(chunk, device.GetVertexDeclaration(channels), nullptr);
}

// A directional flare's ray stands for "towards the sky": it is this long.
constexpr float kFlareDirectionalRayLength = 10000.0f;

// Falls back to the world origin when the camera's game object has no transform.
Vector3f FlareCameraPosition(const Camera& camera)
{
    const auto* transform = static_cast<const Transform*>(camera.GetGameObject().FindComponentOfType(TypeOf<Transform>()));
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

// Whether the scene blocks the ray from the camera to the flare.
bool IsFlareOccluded(const FlareEntry& entry, const Vector3f& cameraPosition)
{
    IRaycast* raycast = GetRaycastInterface();
    // Without a raycast interface nothing can block a flare.
    if (raycast == nullptr)
        return false;
    Vector3f direction;
    float length;
    if (entry.directional)
    {
        // For a directional flare, position holds the light's forward direction, so its negative
        // points back towards the source.
        direction = -entry.position;
        length = kFlareDirectionalRayLength;
    }
    else
    {
        const Vector3f towards = entry.position - cameraPosition;
        length = Magnitude(towards);
        // A flare exactly at the camera gives no direction; returning here avoids a division by
        // zero.
        if (length <= 0.0f)
            return false;
        direction = towards / length;
    }
    RaycastHit hit;
    // The mask is inverted: a bit set in ignoreLayers takes that layer out of the test. An
    // ignoreLayers of 4 leaves out only layer 2.
    return raycast->Raycast(Ray(cameraPosition, direction), ~entry.ignoreLayers, 0, hit, length);
}

// A replaced Transform object: the flare entry of the light on its game object now follows the new transform (the
// node keeps the system's bit across the replacement).
void OnFlareTransformsReplaced(const TransformAccess* entries, uint32_t count)
{
    FlareManager* manager = GetFlareManagerPtr();
    if (manager == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        // Read through the hierarchy node, which holds the replacement, because the flare entry
        // still points at the old object.
        Transform* transform = entries[i].hierarchy->nodeTransform[entries[i].nodeIndex];
        GameObject* object = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        const Light* light =
            object != nullptr ? static_cast<const Light*>(object->FindComponentOfType(TypeOf<Light>())) : nullptr;
        // A handle of -1 marks a light without a flare entry.
        if (light != nullptr && light->GetFlareHandle() != -1)
            manager->RetargetFlare(light->GetFlareHandle(), transform);
    }
}

// One flare of an occlusion record: the entry (read only), its brightness for the camera and its viewport point.
struct FlareVisibilityItem
{
    const FlareEntry* entry;
    float* brightness;
    Vector3f viewport;
};

// One job's batch, so the rays are shared out in groups and not as one job per flare.
struct FlareVisibilityRecord
{
    int count = 0;
    FlareVisibilityItem flares[kFlaresPerVisibilityRecord];
};

// Filled on the calling thread. The jobs write nothing but the floats the items point to, and each
// float belongs to one flare.
struct FlareVisibilityJobData
{
    Vector3f cameraPosition;
    float farDistance = 0.0f;
    float step = 0.0f;
    int flareCount = 0;
    dynamic_array<FlareVisibilityRecord> records{kMemTempAlloc};
};

// One record's flares: each brightness fades towards 1 when the flare is in view and nothing blocks the ray to it,
// else towards 0. Job thread; writes only its own flares' brightness.
void FlareVisibilityJob(void* userData, unsigned index)
{
    const FlareVisibilityJobData& data = *static_cast<const FlareVisibilityJobData*>(userData);
    const FlareVisibilityRecord& record = data.records[index];
    for (int i = 0; i < record.count; ++i)
    {
        const FlareVisibilityItem& item = record.flares[i];
        const FlareEntry& entry = *item.entry;
        float target = 0.0f;
        // The cheap viewport test comes first, so a flare outside the view costs no ray.
        if (IsFlareInView(item.viewport, entry.directional, data.farDistance) && !IsFlareOccluded(entry, data.cameraPosition))
            target = 1.0f;
        *item.brightness = StepFlareBrightness(*item.brightness, target, entry.fadeSpeed * data.step);
    }
}

uint8_t FlareGammaToLinearByte(uint8_t channel)
{
    // The clamp and the added 0.5 round to the nearest byte without wrapping: 1.0 gives 255.5,
    // which truncates to 255.
    const float linear = std::clamp(GammaToLinearSpace(channel / 255.0f), 0.0f, 1.0f);
    return static_cast<uint8_t>(linear * 255.0f + 0.5f);
}

// Colours are multiplied in gamma space, so the brightness is converted to a gamma factor first.
// The fade flag matters only together with useLightColor; without the light's colour the
// brightness is always applied.
ColorRGBA32 FlareVertexColor(const FlareElement& element, const ColorRGBAf& entryColor, float brightness, bool linear)
{
    const float c = LinearToGammaSpace(brightness);
    ColorRGBAf color = element.color;
    if (element.useLightColor != 0)
    {
        color = ColorRGBAf(color.r * entryColor.r, color.g * entryColor.g, color.b * entryColor.b, color.a * entryColor.a);
        if (element.fade != 0)
            color = ColorRGBAf(color.r * c, color.g * c, color.b * c, color.a * c);
    }
    else
    {
        color = ColorRGBAf(color.r * c, color.g * c, color.b * c, color.a * c);
    }
    ColorRGBA32 result(color);
    // Linear rendering needs linear vertex colours. Alpha is not gamma encoded and passes through
    // unchanged.
    if (linear)
        result = ColorRGBA32(FlareGammaToLinearByte(result.r), FlareGammaToLinearByte(result.g), FlareGammaToLinearByte(result.b),
                             result.a);
    return result;
}
} // namespace

// Takes the first free slot before growing the vector, so indices held by other lights stay put.
// The slot carries only its transform system until UpdateFlare fills in the rest and marks it as
// used.
int32_t FlareManager::AddFlare(int32_t transformSystem)
{
    for (size_t index = 0; index < m_Entries.size(); ++index)
    {
        if (m_Entries[index].inUse)
            continue;
        m_Entries[index] = FlareEntry();
        m_Entries[index].transformSystem = transformSystem;
        // Wipes what the slot's last flare left behind, so the new one fades in from 0 for each
        // camera.
        for (auto& [camera, brightness] : m_CameraBrightness)
            brightness[index] = 0.0f;
        return static_cast<int32_t>(index);
    }
    FlareEntry entry;
    entry.transformSystem = transformSystem;
    m_Entries.push_back(entry);
    // The arrays must grow with m_Entries, since later code reads both with the same index.
    for (auto& [camera, brightness] : m_CameraBrightness)
        brightness.push_back(0.0f);
    return static_cast<int32_t>(m_Entries.size() - 1);
}

void FlareManager::UpdateFlare(int32_t index, InstanceID flare, Transform* transform, bool directional, const ColorRGBAf& color,
                               int32_t layerBit, int32_t ignoreLayers, float brightness, float fadeSpeed)
{
    // An index out of range, such as -1 for no flare, is ignored.
    if (index < 0 || static_cast<size_t>(index) >= m_Entries.size())
        return;
    FlareEntry& entry = m_Entries[index];
    entry.inUse = true;
    entry.flare = flare;
    // Goes through the setter, not a plain assignment, so that the change interest moves from the
    // old transform to the new one.
    SetFlareTransform(entry, transform);
    entry.directional = directional;
    entry.color = color;
    entry.layerBit = layerBit;
    entry.ignoreLayers = ignoreLayers;
    // The flare's own strength. Drawing multiplies it by the camera's fade value, which this call
    // leaves alone.
    entry.brightness = brightness;
    entry.fadeSpeed = fadeSpeed;
}

void FlareManager::RemoveFlare(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Entries.size())
        return;
    // Gives up the transform before the slot is freed: reuse overwrites the whole entry, and the
    // pointer needed for this would be lost.
    SetFlareTransform(m_Entries[index], nullptr);
    m_Entries[index].inUse = false;
}

void FlareManager::SetFlareTransform(FlareEntry& entry, Transform* transform)
{
    if (entry.transform == transform)
        return;
    // A negative system means no tracking is registered for this entry, so only the pointer
    // changes.
    const int32_t system = GetTransformSystem(entry.transformSystem);
    if (system >= 0)
        MoveTransformInterest(entry.transform, transform, system);
    entry.transform = transform;
}

// Unlike SetFlareTransform, this leaves the change interest alone, because it already sits on the
// node that the new transform took over.
void FlareManager::RetargetFlare(int32_t index, Transform* transform)
{
    if (index >= 0 && static_cast<size_t>(index) < m_Entries.size())
        m_Entries[index].transform = transform;
}

// Slots that already hold a system are skipped, so a repeated call registers nothing twice. Both
// systems share one callback; an entry's transformSystem picks the one that tracks it.
void FlareManager::RegisterTransformSystems()
{
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    const char* names[2] = {"s_HierarchySystemFlareTransformReplacement0", "s_HierarchySystemFlareTransformReplacement1"};
    for (int index = 0; index < 2; ++index)
        if (m_TransformSystems[index] < 0)
            m_TransformSystems[index] =
                dispatch.RegisterSystem(names[index], kHierarchyChangeReplaced, &OnFlareTransformsReplaced);
}

void FlareManager::UnregisterTransformSystems()
{
    for (int32_t& system : m_TransformSystems)
        GetTransformHierarchyChangeDispatch().UnregisterSystem(system);
}

// Accepts 0 or 1. Other indices give -1, which SetFlareTransform reads as no tracking.
int32_t FlareManager::GetTransformSystem(int32_t index) const
{
    return index >= 0 && index < 2 ? m_TransformSystems[index] : -1;
}

void FlareManager::AddCamera(const Camera& camera)
{
    dynamic_array<float>& brightness = m_CameraBrightness[&camera];
    // Resizing fills only added elements, so without this a camera added again would keep its old
    // brightness values.
    brightness.clear();
    brightness.resize_initialized(m_Entries.size(), 0.0f);
}

void FlareManager::RemoveCamera(const Camera& camera)
{
    m_CameraBrightness.erase(&camera);
}

const dynamic_array<float>* FlareManager::GetCameraBrightness(const Camera& camera) const
{
    const auto found = m_CameraBrightness.find(&camera);
    return found != m_CameraBrightness.end() ? &found->second : nullptr;
}

// Runs in two steps: transforms and the camera are read on this thread and stored in records, then
// the jobs cast the rays and fade the values. A camera that was not added has no array and is
// skipped.
void FlareManager::UpdateFlareVisibility(const Camera& camera, float step)
{
    const auto found = m_CameraBrightness.find(&camera);
    if (found == m_CameraBrightness.end())
        return;
    dynamic_array<float>& brightness = found->second;
    FlareVisibilityJobData data;
    data.cameraPosition = FlareCameraPosition(camera);
    data.farDistance = camera.GetFar();
    data.step = step;
    for (size_t index = 0; index < m_Entries.size(); ++index)
    {
        FlareEntry& entry = m_Entries[index];
        if (!entry.inUse)
            continue;
        // Position holds a world direction for directional flares and a world point for others.
        // Without a transform the last value stays.
        if (entry.transform != nullptr)
            entry.position =
                entry.directional ? entry.transform->TransformDirection(Vector3f(0, 0, 1)) : entry.transform->GetPosition();
        // Starts a new record whenever the last one is full, including for the first flare. Items
        // point into m_Entries and brightness, and neither may grow before the jobs are done.
        if (data.flareCount % kFlaresPerVisibilityRecord == 0)
            data.records.push_back(FlareVisibilityRecord());
        FlareVisibilityRecord& record = data.records.back();
        FlareVisibilityItem& item = record.flares[record.count++];
        item.entry = &entry;
        item.brightness = &brightness[index];
        // A direction has no place of its own, so the point one unit along it from the camera is
        // projected instead.
        item.viewport = camera.WorldToViewportPoint(entry.directional ? data.cameraPosition + entry.position : entry.position);
        ++data.flareCount;
    }
    if (data.records.empty())
        return;
    // The rays see this frame's transforms; automatic syncing stays off while the jobs query the scene.
    IPhysics* physics = GetPhysicsModule();
    const bool autoSync = physics != nullptr && physics->GetAutoSyncTransforms();
    if (physics != nullptr)
    {
        physics->AutoSyncTransforms();
        physics->SetAutoSyncTransforms(false);
    }
    const int recordCount = static_cast<int>(data.records.size());
    if (IsJobQueueCreated())
    {
        JobFence fence;
        ScheduleJobForEach(&fence, &FlareVisibilityJob, &data, recordCount);
        // The records live on this stack and the jobs query the scene, so they must end before the
        // sync setting is restored and the function returns.
        SyncFence(fence);
    }
    else
        for (int record = 0; record < recordCount; ++record)
            FlareVisibilityJob(&data, static_cast<unsigned>(record));
    if (physics != nullptr)
        physics->SetAutoSyncTransforms(autoSync);
}

void FlareManager::RenderFlares(const Matrix4x4f& worldToView)
{
    Material* material = GetBuiltinShaderMaterial(kLensFlare, s_FlareMaterial);
    Camera* camera = GetRenderManager().GetCurrentCamera();
    ShaderGlobalContext* context = GetShaderGlobalContext();
    if (material == nullptr || material->GetShader() == nullptr || camera == nullptr || context == nullptr)
        return;
    const RenderSettings* settings = GetRenderSettingsPtr();
    // Disabled fog is expressed as density 0, which makes the factor in WriteFlareGeometry exp(0)
    // = 1.
    const float fogDensity = settings != nullptr && settings->GetFog() ? settings->GetFogDensity() : 0.0f;
    const float twiceNear = 2.0f * camera->GetNear();

    const TimeManager* time = GetTimeManagerPtr();
    // Outside play mode the step is a fixed 1 instead of the frame time: with a fade speed of 1, a
    // visible flare reaches full brightness in a single draw.
    UpdateFlareVisibility(*camera, IsApplicationPlaying() && time != nullptr ? time->GetDeltaTime() : 1.0f);
    if (m_Entries.empty())
        return;

    // Relies on AddCamera having made an array for the current camera.
    const dynamic_array<float>& brightness = m_CameraBrightness.find(camera)->second;
    dynamic_array<FlareDraw> draws(kMemTempAlloc);
    const bool linear = GetActiveColorSpace() == 1;
    for (size_t index = 0; index < m_Entries.size(); ++index)
    {
        const FlareEntry& entry = m_Entries[index];
        // Fully faded flares are left out before their asset is looked up; the negated comparison
        // drops NaN as well.
        if (!entry.inUse || !(brightness[index] > 0.0f))
            continue;
        // The entry holds an ID instead of a pointer, so an asset that cannot be found or is not a
        // Flare is skipped here.
        Object* object = InstanceIDToObject(entry.flare);
        const Flare* flare = object != nullptr && object->Is<Flare>() ? static_cast<const Flare*>(object) : nullptr;
        Texture* texture = flare != nullptr ? flare->GetTexture() : nullptr;
        if (texture == nullptr || flare->GetElements().empty())
            continue;
        FlareDraw draw{};
        FlareGeometryInput& input = draw.input;
        input.worldToView = worldToView;
        input.color = entry.color;
        input.position = entry.position;
        input.brightness = entry.brightness * brightness[index];
        input.fogDensity = fogDensity;
        input.twiceNear = twiceNear;
        texture->GetTexelSize(input.halfTexelX, input.halfTexelY);
        // Half a texel is the inset that keeps texture filtering from picking up the neighbouring
        // cell.
        input.halfTexelX *= 0.5f;
        input.halfTexelY *= 0.5f;
        input.textureLayout = flare->GetTextureLayout();
        input.directional = entry.directional;
        input.useFog = flare->GetUseFog();
        input.linearColorSpace = linear;
        // Walks the records as a plain FlareElement array, which works because a static_assert
        // keeps both types the same size. The pointer is borrowed, so the elements must not change
        // before the draws below.
        input.elements = &flare->GetElements()[0].element;
        input.elementCount = static_cast<int32_t>(flare->GetElements().size());
        draw.texture = texture;
        draws.push_back(draw);
    }
    if (draws.empty())
        return;

    // Vertices are in view space: the view and world matrices are identity while the flares draw.
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f world = device.GetWorldMatrix();
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    size_t runStart = 0;
    uint32_t runVertices = 0;
    // Goes one past the end to flush the last run. For textures A, A, B the first two are drawn at
    // index 2 and the third at index 3. Entry order is kept, so equal textures that are not
    // neighbours are drawn separately.
    for (size_t index = 0; index <= draws.size(); ++index)
    {
        if (index == draws.size() || (index > runStart && draws[index].texture != draws[runStart].texture))
        {
            DrawFlareRun(&draws[runStart], index - runStart, runVertices, *material, *context);
            runStart = index;
            runVertices = 0;
        }
        // Counted after the flush, so the draw that brings a new texture belongs to the new run.
        if (index < draws.size())
            runVertices += static_cast<uint32_t>(draws[index].input.elementCount * kFlareVerticesPerElement);
    }
    // Hands back the saved matrices, so later draws are not left with identity.
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
}

// Fades in at the full step and out at half of it: from 0.5 with step 0.2, target 1 gives 0.7 and
// target 0 gives 0.4. The result is limited to 0 and 1, not to the target, which suits callers
// that pass only those two.
float StepFlareBrightness(float brightness, float target, float step)
{
    if (target > brightness)
        return std::min(brightness + step, 1.0f);
    if (target < brightness)
        return std::max(brightness - step * 0.5f, 0.0f);
    return brightness;
}

// Points on the viewport's edge count as outside. Directional flares have no distance and skip the
// far check; for others the negated comparison also rejects a NaN depth.
bool IsFlareInView(const Vector3f& viewportPoint, bool directional, float farDistance)
{
    if (!directional && !(viewportPoint.z < farDistance))
        return false;
    return viewportPoint.x > 0.0f && viewportPoint.x < 1.0f && viewportPoint.y > 0.0f && viewportPoint.y < 1.0f;
}

// Picks the texture rectangle of an image, shrunk by the half texels hx and hy. Here v grows
// downwards from the top of the image, and WriteFlareGeometry flips it. Negative indices count as
// 0, since a negative remainder would land outside the texture.
FlareCell FlareCellRect(int32_t imageIndex, int32_t layout, float hx, float hy)
{
    const int32_t i = std::max(imageIndex, 0);
    if (layout >= 2)
    {
        // Layouts from 2 up are square grids of n by n. Layout 5 gives n = 4, so image 6 is column
        // 2, row 1 and covers u 0.5 to 0.75 and v 0.25 to 0.5 before the inset.
        const int32_t n = layout - 1;
        const float c = static_cast<float>(i % n);
        const float r = static_cast<float>(i / n);
        const float cell = 1.0f / static_cast<float>(n);
        return {c * cell + hx, r * cell + hy, (c + 1.0f) * cell - hx, (r + 1.0f) * cell - hy};
    }
    const bool even = (i % 2) == 0;
    if (layout == 0)
    {
        if (i == 0)
            return {hx, hy, 1.0f - hx, 0.5f - hy};
        // Image 0 has the top half; the others go in pairs below it, odd on the left and even on
        // the right. Image 4 gives r = 1, so u is 0.5 to 1 and v 0.75 to 1.
        const float r = static_cast<float>((i - 1) / 2);
        return {(even ? 0.5f : 0.0f) + hx, 0.5f + 0.25f * r + hy, (even ? 1.0f : 0.5f) - hx, 0.5f + 0.25f * (r + 1.0f) - hy};
    }
    switch (i)
    {
    case 0:
        return {0.0f, 0.0f, 1.0f - hx, 0.5f - hy};
    case 1:
        return {0.0f, 0.5f, 0.5f - hx, 0.75f - hy};
    case 2:
        return {0.0f, 0.75f, 0.5f - hx, 1.0f - hy};
    default:
        break;
    }
    // From image 3 on, small cells fill the lower right quarter in pairs. Image 6 gives r = 1 and
    // is even, so u is 0.75 to 1 and v 0.625 to 0.75.
    const float r = static_cast<float>((i - 3) / 2);
    return {(even ? 0.75f : 0.5f) + hx, 0.5f + 0.125f * r + hy, (even ? 1.0f : 0.75f) - hx, 0.5f + 0.125f * (r + 1.0f) - hy};
}

void WriteFlareGeometry(const FlareGeometryInput& input, FlareVertex* vertices)
{
    // A directional flare has no position, so it is placed towards its source at twice the near
    // distance, beyond the near plane. It is transformed as a vector, so the camera's translation
    // has no effect.
    const Vector3f point = input.directional ? input.worldToView.MultiplyVector3(-(input.position * input.twiceNear))
                                             : input.worldToView.MultiplyPoint3(input.position);
    const float fx = point.x;
    const float fy = point.y;
    const float z = point.z;
    const float length = std::sqrt(fx * fx + fy * fy);
    // The unit direction from the view axis to the flare, used to turn rotating elements. Close to
    // the axis it falls back to (1, 0) instead of dividing by almost zero.
    const float dx = length > 0.00001f ? fx / length : 1.0f;
    const float dy = length > 0.00001f ? fy / length : 0.0f;
    float brightness = input.brightness;
    if (input.useFog)
    {
        // Squaring makes the sign of z irrelevant: density 0.1 at z = -10 gives exp(-1), about
        // 0.37. Directional flares use their short placed distance here.
        const float fog = input.fogDensity * z;
        brightness *= std::exp(-(fog * fog));
    }
    for (int32_t index = 0; index < input.elementCount; ++index)
    {
        const FlareElement& element = input.elements[index];
        const FlareCell cell = FlareCellRect(element.imageIndex, input.textureLayout, input.halfTexelX, input.halfTexelY);
        const float v0 = 1.0f - cell.vMin;
        const float v1 = 1.0f - cell.vMax;
        // Scaling by depth cancels the perspective division, so the size on screen does not change
        // with distance. At z = -10, size 50 gives s = -5.
        float s = z * element.size * 0.01f;
        if (element.zoom != 0)
            s *= brightness;
        // A rotating quad has its diagonal along (dx, dy). The corner of an unrotated quad lies
        // about 1.41 times s from the centre, so 1.4 keeps the size nearly equal.
        const float sx = element.rotate != 0 ? 1.4f * s * dx : s;
        const float sy = element.rotate != 0 ? 1.4f * s * dy : s;
        const ColorRGBA32 color = FlareVertexColor(element, input.color, brightness, input.linearColorSpace);
        const float p = element.position;
        // Moves the element along the line through the view axis: position 0 is at the flare, 1 on
        // the axis and 2 mirrored on the far side.
        const Vector3f centre(fx * (1.0f - p), fy * (1.0f - p), z);
        FlareVertex* quad = vertices + index * kFlareVerticesPerElement;
        // With a negative z, s is negative too, so this corner lies at the upper right, where uMax
        // and v0 belong.
        quad[0] = FlareVertex{centre + Vector3f(-sx, -sy, 0), color, cell.uMax, v0};
        quad[1] = FlareVertex{centre + Vector3f(sy, -sx, 0), color, cell.uMin, v0};
        quad[2] = FlareVertex{centre + Vector3f(sx, sy, 0), color, cell.uMin, v1};
        quad[3] = FlareVertex{centre + Vector3f(-sy, sx, 0), color, cell.uMax, v1};
    }
}

// A second call keeps the existing manager and its registered systems.
void InitializeFlareManager()
{
    if (s_FlareManager == nullptr)
    {
        s_FlareManager = new FlareManager();
        s_FlareManager->RegisterTransformSystems();
    }
}

void CleanupFlareManager()
{
    // Unregistered while the manager still exists, because it holds the system indices.
    if (s_FlareManager != nullptr)
        s_FlareManager->UnregisterTransformSystems();
    delete s_FlareManager;
    s_FlareManager = nullptr;
    s_FlareMaterial = kInstanceIDNone;
}

FlareManager* GetFlareManagerPtr()
{
    return s_FlareManager;
}
