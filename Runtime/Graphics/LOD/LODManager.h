// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Level-of-detail selection. The LOD manager keeps one compact record per LOD group (world reference point, world
// size, per-LOD distance thresholds and fade words) and, per culling camera, which LODs of each group show and how
// far a cross-fade between two of them has gone. Group 0 is reserved (all zero): renderers without a group carry
// group index 0 and LOD mask 0. The quality level sets the LOD bias and the maximum LOD level. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

inline constexpr int kMaximumLODLevels = 8;

/// Fade words of a group record besides a positive band width (a float) and 0 (no fade).
inline constexpr uint32_t kLODFadeInterpolated = 0x80000000u;
inline constexpr uint32_t kLODFadeAnimated = 0x80000001u;
inline constexpr uint32_t kLODFadeAnimatedAfterFirst = 0x80000003u;

struct LODGroupRecord
{
    Vector3f worldReferencePoint = Vector3f(0, 0, 0);
    float worldSize = 0.0f;
    float cullDistance = 0.0f;
    int32_t lodCount = 0;
    float thresholds[kMaximumLODLevels] = {};
    uint32_t fadeWords[kMaximumLODLevels] = {};
    const void* group = nullptr; // the LOD group the record belongs to (context of its warnings)
    uint8_t forcedMask = 0;
};

enum LODFadeMode : int32_t
{
    kLODFadeModeNone = 0,
    kLODFadeModeCrossFade = 1,
    kLODFadeModeSpeedTree = 2, // interpolated per-LOD fade
};

// What a LOD group supplies to its record.
struct LODGroupDescription
{
    struct Level
    {
        float screenRelativeHeight = 0.0f;
        float fadeTransitionWidth = 0.0f;
        int rendererCount = 0;
    };
    int32_t fadeMode = kLODFadeModeNone;
    bool animateCrossFading = false;
    bool lastLODIsBillboard = false; // the last LOD lists exactly one renderer, a billboard renderer
    int lodCount = 0;
    Level levels[kMaximumLODLevels];
    int32_t contextInstanceID = 0; // for the warning
};

class LODManager
{
public:
    LODManager();
    ~LODManager();
    LODManager(const LODManager&) = delete;
    LODManager& operator=(const LODManager&) = delete;

    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    int GetMaximumLOD() const { return m_MaximumLOD; }
    void SetMaximumLOD(int level) { m_MaximumLOD = level; }
    static constexpr float kFadeDuration = 0.5f;

    /// A new zero record at the end; its index (never 0).
    uint32_t AddGroup();
    int GetGroupCount() const { return static_cast<int>(m_Groups.size()); }
    LODGroupRecord& GetGroup(uint32_t index) { return m_Groups[index]; }
    /// Rebuilds record `index` (not 0): thresholds, cull distance and fade words from the description. An
    /// eighth LOD with renderers in a fading mode logs "Cross-fading from LOD%d to Culled is disabled.".
    void UpdateGroup(uint32_t index, const LODGroupDescription& group, const Vector3f& worldReferencePoint, float worldSize);

    struct CameraData
    {
        int32_t cameraID = 0;
        double lastEvaluation = -1.0;
        dynamic_array<uint8_t> masks;
        dynamic_array<float> fades;
    };
    /// The camera's masks and fades, computed again when more than 0.001 s of real time passed since the last
    /// evaluation (`now`, seconds); created on first use with one entry per group.
    const CameraData& GetCameraLODData(int32_t cameraID, const LODParameters& parameters, float deltaTime, double now);
    /// Drops the data of cameras not evaluated for more than the fade duration before `now`.
    void GarbageCollectCameraLODData(double now);
    void RemoveCameraLODData(int32_t cameraID);
    int GetCameraDataCount() const { return static_cast<int>(m_Cameras.size()); }

    /// Every group's mask and fade for one camera.
    void ComputeLOD(CameraData& data, const LODParameters& parameters, float deltaTime) const;

private:
    dynamic_array<LODGroupRecord> m_Groups;
    float m_LODBias = 1.0f;
    int32_t m_MaximumLOD = 0;
    dynamic_array<CameraData*> m_Cameras;
};

/// The fade value of a renderer of LOD mask `rendererMask` in a group showing `groupMask` at fade `groupFade`:
/// non-positive for an interpolated single LOD, 0 when nothing fades, else the renderer's share of the cross-fade.
float ComputeLODFade(uint8_t rendererMask, uint8_t groupMask, float groupFade);

/// Created at start-up (with the renderer classes), destroyed at their clean-up; null outside.
LODManager* GetLODManagerPtr();
void CreateLODManager();
void DestroyLODManager();
