// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Light probe proxy volumes: a regular grid of light probe samples over a box, stored in 3D textures, so that large
// renderers can be lit per pixel from the grid instead of from one interpolated probe. The manager holds the
// registered volume records, works out each frame their bounds and resolution, refills the textures of the
// volumes that need it (a parallel job over items of 64 grid points) and publishes one render-data record per
// volume for the camera renders. The volume component itself is not part of this system: whatever owns a volume
// record registers it with the manager.
//
// Main thread; the fill job runs on worker threads, each item writing only its own texels.
#pragma once

#include <cstdint>
#include <limits>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/InstanceID.h"

class GameObject;
class Texture3D;
class Transform;

enum LightProbeProxyVolumeBoundsMode : int32_t
{
    kProxyVolumeBoundsAutomaticLocal = 0,
    kProxyVolumeBoundsAutomaticWorld = 1,
    kProxyVolumeBoundsCustom = 2,
};

/// The fields of a volume the manager reads and writes.
struct LightProbeProxyVolume
{
    GameObject* gameObject = nullptr; // its Transform gives the volume's matrices
    int32_t boundingBoxMode = kProxyVolumeBoundsAutomaticLocal;
    int32_t resolutionMode = 0; // 0 automatic (probe density), else custom
    int32_t refreshMode = 0;    // 0 automatic, 1 every frame, else dirty only outside play mode
    int32_t qualityMode = 0;    // 1 is published as the quality flag
    int32_t customResolution[3] = {4, 4, 4};
    float probeDensity = 1.0f;
    Vector3f customBoxSize = Vector3f(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                                      std::numeric_limits<float>::infinity()); // all infinite: not set yet
    Vector3f customBoxOrigin = Vector3f(0, 0, 0);
    int32_t probePositionMode = 0; // 0: sampling bounds stretched so probes sit on the box faces
    Vector3f boundsCenter = Vector3f(0, 0, 0);
    Vector3f boundsExtents = Vector3f(0, 0, 0);
    Vector3f previousCenter = Vector3f(0, 0, 0);
    Vector3f previousExtents = Vector3f(0, 0, 0);
    uint32_t resolution[3] = {1, 1, 1}; // each 1..32
    int16_t index = -1;
    Texture3D* combinedSH[2] = {nullptr, nullptr}; // owned, double buffered
    int32_t currentBuffer = 0;
    bool dirty = true;
};

struct ProxyVolumeRenderData
{
    InstanceID combinedTexture;
    InstanceID realtimeTexture; // the default 3D texture while no realtime GI exists
    Vector3f samplingCenter;
    Vector3f samplingExtents;
    Matrix4x4f worldToVolume;
    bool localSpace; // bounds modes 0 and 2
    bool quality;    // quality mode 1
};

/// Probes per axis: custom counts raised to 1; or from the density (clamped to 0.01..1) over `size`, rounded to the
/// nearest power of two (ties up) and raised to 1. Each axis is limited to 32.
void ComputeProxyVolumeResolution(const LightProbeProxyVolume& volume, const Vector3f& size, uint32_t out[3]);
/// Items of at most 64 grid points the fill job splits a grid into.
int GetProxyVolumeJobItemCount(uint32_t x, uint32_t y, uint32_t z);
/// The sampling bounds: with probe position mode 0 each extent stretched by n / (n - 1) for its axis count n > 1.
void GetProxyVolumeSamplingBounds(const LightProbeProxyVolume& volume, Vector3f& center, Vector3f& extents);
/// Automatic bounds of the hierarchy of `root` (world space, or the volume's local space when `local`): the
/// world boxes of active renderers that use proxy volumes; a walk that ends empty adds its transform's position
/// +/- 0.5 (world), or the unit box at the origin (local).
AABB ComputeProxyVolumeAutomaticBounds(Transform& root, bool local);

class LightProbeProxyVolumeManager
{
public:
    LightProbeProxyVolumeManager();
    ~LightProbeProxyVolumeManager();
    LightProbeProxyVolumeManager(const LightProbeProxyVolumeManager&) = delete;
    LightProbeProxyVolumeManager& operator=(const LightProbeProxyVolumeManager&) = delete;

    void AddVolume(LightProbeProxyVolume& volume);
    /// Leaves the list and destroys the volume's textures.
    void RemoveVolume(LightProbeProxyVolume& volume);

    /// The frame's work: bounds and resolution of every volume, and a refill of those that need it while the
    /// manager is usable (light probes present and the device takes the textures). Before culling.
    void Update();
    void UpdateVolume(LightProbeProxyVolume& volume, int index);
    /// Marks every volume that follows light probe changes dirty.
    static void OnLightProbesChanged();

    bool IsUsable() const { return m_Usable; }
    const dynamic_array<ProxyVolumeRenderData>& GetRenderData() const { return m_RenderData; }
    const dynamic_array<LightProbeProxyVolume*>& GetVolumes() const { return m_Volumes; }

private:
    void UpdateBounds(LightProbeProxyVolume& volume);
    void UpdateResolution(LightProbeProxyVolume& volume);
    void FillTextures(LightProbeProxyVolume& volume);
    ProxyVolumeRenderData MakeRenderData(const LightProbeProxyVolume& volume) const;

    dynamic_array<LightProbeProxyVolume*> m_Volumes;
    dynamic_array<ProxyVolumeRenderData> m_RenderData;
    bool m_Usable = false;
};

LightProbeProxyVolumeManager* GetLightProbeProxyVolumeManager();
void CreateLightProbeProxyVolumeManager();
void DestroyLightProbeProxyVolumeManager();
