// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/LightProbeProxyVolume.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/SceneLightingSnapshot.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/Textures/VolumeTextures.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Null outside the span between create and destroy; OnLightProbesChanged relies on that to ignore
// late calls.
LightProbeProxyVolumeManager* s_ProxyVolumeManager = nullptr;
// Applies to each axis, in custom mode too. The largest grid has 32768 probes, which makes 512 job
// items and rows of 128 texels.
constexpr uint32_t kProxyVolumeMaxResolution = 32;
constexpr uint32_t kProxyVolumeItemSize = 64;
constexpr uint32_t kProxyVolumeTextureHideFlags = 61;

// The power of two nearest `c` (ties up); 0 stays 0.
uint32_t ProxyVolumeNearestPowerOfTwo(uint32_t c)
{
    if (c == 0)
        return 0;
    uint32_t p = 1;
    while (p < c)
        p <<= 1;
    // 5 lies 1 above 4 and 3 below 8, so it becomes 4; 6 is equally far from both and becomes 8.
    return c - p / 2 < p - c ? p / 2 : p;
}

// Null when the volume has no game object or that object has no transform; callers must handle
// both.
Transform* ProxyVolumeTransform(const LightProbeProxyVolume& volume)
{
    return volume.gameObject != nullptr ? static_cast<Transform*>(volume.gameObject->FindComponentOfType(TypeOf<Transform>()))
                                        : nullptr;
}

// Adds the boxes of the renderers of `transform`'s subtree that use proxy volumes; a walk that ends with the box
// still empty adds the transform's position +/- 0.5 (world space only).
void ProxyVolumeBoundsWalk(Transform& transform, const Matrix4x4f* worldToLocal, MinMaxAABB& box)
{
    GameObject* object = transform.GetGameObjectPtr();
    if (object != nullptr)
        for (int i = 0; i < object->GetComponentCount(); ++i)
        {
            Component* component = object->GetComponentAtIndex(i);
            if (component == nullptr || !component->Is<Renderer>() || !object->IsActiveInHierarchy())
                continue;
            auto* renderer = static_cast<Renderer*>(component);
            const AABB& world = renderer->GetWorldAABB();
            // Usage 2 selects proxy volumes. The second test drops boxes that are nearly a point,
            // with a half diagonal below about 0.000345.
            if (renderer->GetLightProbeUsage() != 2 || Dot(world.GetExtent(), world.GetExtent()) <= 1.1920929e-7f)
                continue;
            if (worldToLocal == nullptr)
            {
                box.Encapsulate(world.GetMin());
                box.Encapsulate(world.GetMax());
                continue;
            }
            const Vector3f lo = world.GetMin(), hi = world.GetMax();
            // After a rotation any of the eight corners can become an extreme, so two would not
            // do. The bits of `corner` pick the sides: 5 means high x, low y, high z.
            for (int corner = 0; corner < 8; ++corner)
                box.Encapsulate(worldToLocal->MultiplyPoint3(
                    Vector3f((corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y, (corner & 4) ? hi.z : lo.z)));
        }
    for (int32_t i = 0; i < transform.GetChildCount(); ++i)
        if (Transform* child = transform.GetChild(i))
            ProxyVolumeBoundsWalk(*child, worldToLocal, box);
    // Children run first, so in a subtree without matching renderers the first leaf reached sets
    // the box, and its parents then find it valid.
    if (worldToLocal == nullptr && !box.IsValid())
    {
        const Vector3f position = transform.GetPosition();
        box.Encapsulate(position - Vector3f(0.5f, 0.5f, 0.5f));
        box.Encapsulate(position + Vector3f(0.5f, 0.5f, 0.5f));
    }
}

// One probe of the grid: where it samples and the four texels it fills.
struct ProxyVolumeProbeEntry
{
    Vector3f position;
    uint32_t texels[4];
};

// The work of one job index. Each item has its own hint and snapshot copy, while `texels` points
// into one buffer shared by the items. No lock is needed because no two probes share a texel.
struct ProxyVolumeFillItem
{
    SceneLightingSnapshot snapshot;
    int32_t hint;
    dynamic_array<ProxyVolumeProbeEntry> entries{kMemTempAlloc};
    ColorRGBAf* texels;
};

void ProxyVolumeFillJob(void* userData, unsigned index)
{
    ProxyVolumeFillItem& item = static_cast<ProxyVolumeFillItem*>(userData)[index];
    for (const ProxyVolumeProbeEntry& entry : item.entries)
    {
        LightProbeSample sample;
        // With no cells to search, probe -1 yields zero light and an occlusion of 1 in each
        // channel.
        if (!LightProbes::GetInterpolationWeights(item.snapshot, entry.position, item.hint, sample))
            LightProbes::InitSingleProbeSample(-1, sample);
        // Entries follow grid order, so the cell just found is usually close to the next probe's
        // cell.
        item.hint = sample.index;
        float occlusion[4];
        LightProbes::InterpolateOcclusionMask(item.snapshot, sample, occlusion);
        SphericalHarmonicsL2 sh;
        LightProbes::InterpolateSH(item.snapshot, sample, kLightProbeModeBakedRealtime, sh);
        // One texel per colour channel: coefficients 3, 1 and 2 in RGB, and coefficient 0 less
        // coefficient 6 in alpha. Coefficients 4, 5, 7 and 8 are not stored.
        for (int channel = 0; channel < 3; ++channel)
            item.texels[entry.texels[channel]] =
                ColorRGBAf(sh.Get(channel, 3), sh.Get(channel, 1), sh.Get(channel, 2), sh.Get(channel, 0) - sh.Get(channel, 6));
        item.texels[entry.texels[3]] = ColorRGBAf(occlusion[0], occlusion[1], occlusion[2], occlusion[3]);
    }
}

// Takes the pointer by reference and clears it, so a second call on the same slot does nothing.
void DestroyProxyVolumeTexture(Texture3D*& texture)
{
    if (texture == nullptr)
        return;
    DeleteObjectInstance(texture);
    texture = nullptr;
}

// A plain function to hand to the callback list; the constructor and destructor must pass this
// same one for the removal to match.
void ProxyVolumeLightProbesChanged()
{
    LightProbeProxyVolumeManager::OnLightProbesChanged();
}
} // namespace

void ComputeProxyVolumeResolution(const LightProbeProxyVolume& volume, const Vector3f& size, uint32_t out[3])
{
    const float density = std::clamp(volume.probeDensity, 0.01f, 1.0f);
    for (int axis = 0; axis < 3; ++axis)
    {
        uint32_t count;
        // A custom count is raised to at least 1 but not rounded to a power of two; only the cap
        // below applies.
        if (volume.resolutionMode != 0)
            count = static_cast<uint32_t>(std::max(volume.customResolution[axis], 1));
        else
        {
            // A size of 12 at density 0.5 gives 6.5, cut to 6 and rounded to 8 probes. A size of 0
            // gives 0, which the next line raises to 1.
            const float c = std::max(size[axis] * density + 0.5f, 0.0f);
            count = std::max(ProxyVolumeNearestPowerOfTwo(static_cast<uint32_t>(c)), 1u);
        }
        out[axis] = std::min(count, kProxyVolumeMaxResolution);
    }
}

int GetProxyVolumeJobItemCount(uint32_t x, uint32_t y, uint32_t z)
{
    // Rounds up so that the last, partly filled item is counted: 4 x 4 x 5 = 80 probes need 2
    // items.
    return static_cast<int>((x * y * z + kProxyVolumeItemSize - 1) / kProxyVolumeItemSize);
}

void GetProxyVolumeSamplingBounds(const LightProbeProxyVolume& volume, Vector3f& center, Vector3f& extents)
{
    center = volume.boundsCenter;
    extents = volume.boundsExtents;
    if (volume.probePositionMode != 0)
        return;
    // Probes are sampled at cell centres, so in mode 0 the box grows until the outermost centres
    // lie on the original faces. With 4 probes an extent of 3 becomes 4; the cells are 2 wide and
    // the centres fall at -3, -1, 1 and 3. A single probe stays at the centre, which also avoids a
    // division by zero.
    for (int axis = 0; axis < 3; ++axis)
    {
        const float n = static_cast<float>(volume.resolution[axis]);
        if (n > 1.0f)
            extents[axis] *= n / (n - 1.0f);
    }
}

AABB ComputeProxyVolumeAutomaticBounds(Transform& root, bool local)
{
    MinMaxAABB box;
    const Matrix4x4f worldToLocal = root.GetWorldToLocalMatrix();
    ProxyVolumeBoundsWalk(root, local ? &worldToLocal : nullptr, box);
    // Reached only by a local walk that found no renderer, as a world walk adds at least a box
    // around a transform. The result is a unit cube at the local origin.
    if (!box.IsValid())
        return AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
    return AABB(box.GetCenter(), box.GetExtent());
}

LightProbeProxyVolumeManager::LightProbeProxyVolumeManager()
{
    EngineCallbacks::Get().lightProbesChanged.Register(&ProxyVolumeLightProbesChanged);
}

LightProbeProxyVolumeManager::~LightProbeProxyVolumeManager()
{
    EngineCallbacks::Get().lightProbesChanged.Unregister(&ProxyVolumeLightProbesChanged);
}

void LightProbeProxyVolumeManager::AddVolume(LightProbeProxyVolume& volume)
{
    // A second entry would make the volume update twice per pass and take the later index.
    if (std::find(m_Volumes.begin(), m_Volumes.end(), &volume) == m_Volumes.end())
        m_Volumes.push_back(&volume);
}

void LightProbeProxyVolumeManager::RemoveVolume(LightProbeProxyVolume& volume)
{
    // Erasing shifts the volumes behind this one; their `index` is renewed by the next Update.
    m_Volumes.erase(std::remove(m_Volumes.begin(), m_Volumes.end(), &volume), m_Volumes.end());
    DestroyProxyVolumeTexture(volume.combinedSH[0]);
    DestroyProxyVolumeTexture(volume.combinedSH[1]);
}

void LightProbeProxyVolumeManager::OnLightProbesChanged()
{
    if (s_ProxyVolumeManager == nullptr)
        return;
    // Outside play mode each volume reacts. In play mode only refresh mode 0 does: mode 1 refills
    // anyway, and other modes wait for `dirty` to be set elsewhere.
    for (LightProbeProxyVolume* volume : s_ProxyVolumeManager->m_Volumes)
        if (!IsApplicationPlaying() || volume->refreshMode == 0)
            volume->dirty = true;
}

void LightProbeProxyVolumeManager::Update()
{
    if (m_Volumes.empty())
        return;
    m_RenderData.clear();
    const LightProbes* probes = GetActiveLightProbes();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool formatSupported = caps.IsFormatSupported(89, 0, 0) || caps.IsFormatSupported(52, 0, 0);
    // Proxy volumes are a graphics tier's choice.
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const int tier = caps.shaderTier;
    // The tier is range-checked before it is used as an index, and missing graphics settings count
    // as not allowed.
    const bool tierAllows =
        graphics != nullptr && tier >= 0 && tier < kGraphicsTierCount && graphics->GetTierSettings(tier).enableLPPV;
    m_Usable = probes != nullptr && probes->GetData().GetNumProbes() > 0 && formatSupported && tierAllows;
    // Render data is appended in list order, so `volume.index` is also the volume's place in
    // m_RenderData.
    for (size_t i = 0; i < m_Volumes.size(); ++i)
    {
        UpdateVolume(*m_Volumes[i], static_cast<int>(i));
        m_RenderData.push_back(MakeRenderData(*m_Volumes[i]));
    }
}

void LightProbeProxyVolumeManager::UpdateBounds(LightProbeProxyVolume& volume)
{
    Transform* transform = ProxyVolumeTransform(volume);
    if (transform == nullptr)
        return;
    if (volume.boundingBoxMode == kProxyVolumeBoundsCustom)
    {
        const float inf = std::numeric_limits<float>::infinity();
        // An infinite size marks a custom box not set yet. It is fitted once to the renderers in
        // local space; later calls see finite numbers and keep them.
        if (volume.customBoxSize == Vector3f(inf, inf, inf))
        {
            const AABB local = ComputeProxyVolumeAutomaticBounds(*transform, true);
            volume.customBoxSize = local.GetExtent() * 2.0f;
            volume.customBoxOrigin = local.GetCenter();
        }
        // The centre stays zero because FillTextures and MakeRenderData put customBoxOrigin into
        // their matrices; adding it here would apply it twice.
        volume.boundsCenter = Vector3f(0, 0, 0);
        volume.boundsExtents = volume.customBoxSize * 0.5f;
    }
    else
    {
        const AABB bounds =
            ComputeProxyVolumeAutomaticBounds(*transform, volume.boundingBoxMode == kProxyVolumeBoundsAutomaticLocal);
        volume.boundsCenter = bounds.GetCenter();
        volume.boundsExtents = bounds.GetExtent();
    }
    // Outside play mode, or in refresh mode 0, changed bounds request a refill. The previous
    // values are stored in any mode, so one change is noticed once.
    const bool tracksChanges = !IsApplicationPlaying() || volume.refreshMode == 0;
    if (tracksChanges && (!(volume.boundsCenter == volume.previousCenter) || !(volume.boundsExtents == volume.previousExtents)))
        volume.dirty = true;
    volume.previousCenter = volume.boundsCenter;
    volume.previousExtents = volume.boundsExtents;
}

void LightProbeProxyVolumeManager::UpdateResolution(LightProbeProxyVolume& volume)
{
    Vector3f size = volume.boundsExtents * 2.0f;
    // Density counts probes per world unit, so local bounds are scaled first. The absolute value
    // keeps a mirrored, negative scale from producing a negative size.
    if (volume.boundingBoxMode != kProxyVolumeBoundsAutomaticWorld)
        if (Transform* transform = ProxyVolumeTransform(volume))
        {
            const Vector3f scale = transform->GetWorldScaleLossy();
            size = Vector3f(size.x * std::fabs(scale.x), size.y * std::fabs(scale.y), size.z * std::fabs(scale.z));
        }
    uint32_t resolution[3];
    ComputeProxyVolumeResolution(volume, size, resolution);
    const bool tracksChanges = !IsApplicationPlaying() || volume.refreshMode == 0;
    // Must run before the copy below, which overwrites the old resolution it compares with.
    if (tracksChanges && !std::equal(resolution, resolution + 3, volume.resolution))
        volume.dirty = true;
    std::copy_n(resolution, 3, volume.resolution);
}

void LightProbeProxyVolumeManager::UpdateVolume(LightProbeProxyVolume& volume, int index)
{
    volume.index = static_cast<int16_t>(index);
    // The order matters: the resolution is derived from the bounds, and the fill uses both.
    UpdateBounds(volume);
    UpdateResolution(volume);
    // `dirty` is left as it is, so a request made while volumes are unusable is served once they
    // become usable.
    if (!m_Usable)
        return;
    if (volume.refreshMode != 1 && !volume.dirty)
        return;
    FillTextures(volume);
    volume.dirty = false;
}

void LightProbeProxyVolumeManager::FillTextures(LightProbeProxyVolume& volume)
{
    const uint32_t x = volume.resolution[0], y = volume.resolution[1], z = volume.resolution[2];
    // Both buffers are remade when either is missing or of another size.
    bool matches = true;
    // The width is 4 * x because each probe has four texels: three for light and one for
    // occlusion.
    for (Texture3D* texture : volume.combinedSH)
        matches = matches && texture != nullptr && texture->GetDataWidth() == static_cast<int>(4 * x) &&
                  texture->GetDataHeight() == static_cast<int>(y) && texture->GetDepth() == static_cast<int>(z);
    if (!matches)
        for (Texture3D*& texture : volume.combinedSH)
        {
            DestroyProxyVolumeTexture(texture);
            texture = KORVA_NEW(Texture3D, kMemTexture)(kMemTexture);
            Object::AllocateAndRegisterInstanceID(texture);
            texture->Reset();
            texture->AwakeAfterLoad(4);
            texture->SetHideFlags(kProxyVolumeTextureHideFlags);
            if (!texture->InitTexture(static_cast<int>(4 * x), static_cast<int>(y), static_cast<int>(z), kTexFormatRGBAFloat,
                                      false))
            {
                // The device refused the size (it has logged why): no textures until the resolution changes.
                DestroyProxyVolumeTexture(volume.combinedSH[0]);
                DestroyProxyVolumeTexture(volume.combinedSH[1]);
                return;
            }
            texture->SetName("LPPV_CombinedSHCoefficients");
            texture->SetFilterMode(1);
            texture->SetAnisoLevel(0);
            texture->SetWrapMode(1);
        }
    // The new data goes into the buffer that was not current, leaving the texture of the previous
    // render data untouched. MakeRenderData runs afterwards and picks up the flipped index.
    volume.currentBuffer ^= 1;
    Texture3D* target = volume.combinedSH[volume.currentBuffer];

    SceneLightingSnapshot snapshot;
    CaptureSceneLightingSettings(snapshot, GetRenderSettingsPtr());
    dynamic_array<ColorRGBAf> texels(kMemTempAlloc);
    texels.resize_initialized(static_cast<size_t>(4) * x * y * z, ColorRGBAf(0, 0, 0, 0));
    const int itemCount = GetProxyVolumeJobItemCount(x, y, z);
    std::vector<ProxyVolumeFillItem> items(static_cast<size_t>(itemCount));
    Vector3f center, extents;
    GetProxyVolumeSamplingBounds(volume, center, extents);
    const Vector3f min = center - extents, size = extents * 2.0f;
    Matrix4x4f volumeToWorld = Matrix4x4f::identity;
    // World bounds keep the identity, since their probe positions are already in world space.
    if (Transform* transform = ProxyVolumeTransform(volume);
        transform != nullptr && volume.boundingBoxMode != kProxyVolumeBoundsAutomaticWorld)
    {
        volumeToWorld = transform->GetLocalToWorldMatrix();
        if (volume.boundingBoxMode == kProxyVolumeBoundsCustom)
        {
            // The product applies the box origin first and the transform second. The transform is
            // copied because volumeToWorld is also the output.
            Matrix4x4f origin = Matrix4x4f::identity;
            origin.SetTranslate(volume.customBoxOrigin);
            const Matrix4x4f localToWorld = volumeToWorld;
            MultiplyMatrices3x4(localToWorld, origin, volumeToWorld);
        }
    }
    uint32_t entry = 0;
    for (uint32_t k = 0; k < z; ++k)
        for (uint32_t j = 0; j < y; ++j)
        {
            // A row holds four blocks of x texels. With x = 8 and y = 4, row j = 1 of slice k = 2
            // starts at 288, and probe i = 3 fills 291, 299, 307 and 315.
            const uint32_t rowStart = (k * y + j) * 4 * x;
            for (uint32_t i = 0; i < x; ++i, ++entry)
            {
                const Vector3f local(min.x + (i + 0.5f) / x * size.x, min.y + (j + 0.5f) / y * size.y,
                                     min.z + (k + 0.5f) / z * size.z);
                ProxyVolumeProbeEntry probe;
                probe.position = volumeToWorld.MultiplyPoint3(local);
                for (uint32_t t = 0; t < 4; ++t)
                    probe.texels[t] = rowStart + t * x + i;
                // Probes are dealt out in runs of 64: entry 63 goes to item 0 and entry 64 to item
                // 1.
                ProxyVolumeFillItem& item = items[entry / kProxyVolumeItemSize];
                item.entries.push_back(probe);
            }
        }
    for (ProxyVolumeFillItem& item : items)
    {
        item.snapshot = snapshot;
        // FindTetrahedron turns -1 into cell 0, so each item begins its own walk there.
        item.hint = -1;
        item.texels = texels.data();
    }
    JobFence fence;
    ScheduleJobForEach(&fence, &ProxyVolumeFillJob, items.data(), itemCount);
    // The jobs use the local `items` and `texels`, so they must finish before the pixels are
    // uploaded and before this function returns.
    SyncFence(fence);
    if (target != nullptr)
    {
        target->SetPixels(static_cast<int>(texels.size()), texels.data(), 0);
        target->Apply(false);
    }
}

ProxyVolumeRenderData LightProbeProxyVolumeManager::MakeRenderData(const LightProbeProxyVolume& volume) const
{
    ProxyVolumeRenderData data;
    const Texture3D* combined = volume.combinedSH[volume.currentBuffer];
    data.combinedTexture = combined != nullptr ? combined->GetInstanceID() : kInstanceIDNone;
    // The fill blends baked and realtime light into the combined texture, so no separate realtime
    // texture is named.
    data.realtimeTexture = kInstanceIDNone;
    GetProxyVolumeSamplingBounds(volume, data.samplingCenter, data.samplingExtents);
    data.worldToVolume = Matrix4x4f::identity;
    if (Transform* transform = ProxyVolumeTransform(volume))
    {
        data.worldToVolume = transform->GetWorldToLocalMatrix();
        // The inverse of the mapping in FillTextures: world to local first, then minus the box
        // origin. With the origin at (1, 0, 0), local (3, 0, 0) becomes (2, 0, 0).
        if (volume.boundingBoxMode == kProxyVolumeBoundsCustom)
        {
            Matrix4x4f origin = Matrix4x4f::identity;
            origin.SetTranslate(-volume.customBoxOrigin);
            const Matrix4x4f worldToLocal = data.worldToVolume;
            MultiplyMatrices3x4(origin, worldToLocal, data.worldToVolume);
        }
    }
    // The matrix above is filled for world bounds too; this flag tells whether the sampling bounds
    // are in the volume's own space.
    data.localSpace = volume.boundingBoxMode != kProxyVolumeBoundsAutomaticWorld;
    data.quality = volume.qualityMode == 1;
    return data;
}

LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManager()
{
    return s_ProxyVolumeManager;
}

void CreateLightProbeProxyVolumeManager()
{
    if (s_ProxyVolumeManager == nullptr)
        s_ProxyVolumeManager = new LightProbeProxyVolumeManager();
}

void DestroyLightProbeProxyVolumeManager()
{
    // The destructor removes the callback. Clearing the pointer afterwards lets a later create
    // call build a new manager.
    delete s_ProxyVolumeManager;
    s_ProxyVolumeManager = nullptr;
}
