// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Lens flares: screen-facing quads laid out along the line from a flare's screen position through the screen
// centre. The manager keeps one entry per flare (slots are reused) and, per camera, a brightness per entry that
// fades in at the entry's fade speed while a ray from the camera reaches the flare and out at half of it while
// something blocks the ray. The geometry of one flare is written from a copied description, so it touches
// neither the manager nor the flare asset.
// Main thread (entries, cameras, visibility; the occlusion rays run as jobs it waits for); WriteFlareGeometry runs
// on any thread.
#pragma once

#include <cstdint>
#include <map>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/InstanceID.h"

class Camera;
class Transform;

// One element of a flare asset (32 bytes, copied as is): its cell in the flare texture, its place along the
// flare line (0 at the flare, 1 at the view axis, beyond it mirrored), its size and colour and four flags.
struct FlareElement
{
    int32_t imageIndex = 0;
    float position = 0.0f;
    float size = 10.0f;
    ColorRGBAf color{1, 1, 1, 1};
    uint8_t useLightColor = 1;
    uint8_t rotate = 0;
    uint8_t zoom = 0;
    uint8_t fade = 1;
};
static_assert(sizeof(FlareElement) == 32);

// What the renderer reads of a flare asset.
struct FlareAssetData
{
    InstanceID texture = kInstanceIDNone;
    int32_t textureLayout = 0; // 0 to 5
    bool useFog = true;
    dynamic_array<FlareElement> elements{kMemRenderer};
};

// One flare vertex: position, colour, texture coordinate (24 bytes).
struct FlareVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(FlareVertex) == 24);

inline constexpr int kFlareVerticesPerElement = 4;
// Occlusion work is grouped in records of this many flares.
inline constexpr int kFlaresPerVisibilityRecord = 10;
// Layers 1 and 2 never block a light's flare.
inline constexpr int32_t kLightFlareIgnoreLayers = 6;

struct FlareEntry
{
    ColorRGBAf color{0, 0, 0, 0};
    Vector3f position{0, 0, 0}; // world position, or the forward direction of a directional flare
    InstanceID flare = kInstanceIDNone;
    Transform* transform = nullptr;
    int32_t layerBit = -1;
    int32_t ignoreLayers = -1;
    float brightness = 0.0f;
    float fadeSpeed = 3.0f;
    int32_t transformSystem = 0;
    bool directional = false;
    bool inUse = true;
};

class FlareManager
{
public:
    /// The first free slot (its brightness set to 0 for every camera), else a new one; the entry index.
    int32_t AddFlare(int32_t transformSystem);
    /// Marks the entry in use and stores everything (the transform through SetFlareTransform); an index out of range
    /// changes nothing.
    void UpdateFlare(int32_t index, InstanceID flare, Transform* transform, bool directional, const ColorRGBAf& color,
                     int32_t layerBit, int32_t ignoreLayers, float brightness, float fadeSpeed);
    /// Frees the slot (its transform cleared through SetFlareTransform); the cameras' brightness values stay until the
    /// slot is reused.
    void RemoveFlare(int32_t index);
    /// Points the entry at `transform` (null for none). When it changes, the old transform's node stops and the new
    /// one's starts carrying the bit of the entry's transform-replacement system, so that the entry follows the
    /// node when its Transform object is replaced instead of keeping a pointer to the destroyed one.
    void SetFlareTransform(FlareEntry& entry, Transform* transform);
    /// The entry's owner got a new Transform object in place of its old one (same node, which keeps the system's
    /// bit): the entry points at it. An index out of range changes nothing.
    void RetargetFlare(int32_t index, Transform* transform);
    /// The two transform-replacement systems ("s_HierarchySystemFlareTransformReplacement0" and "...1"; lights use
    /// 1): registered by the process-wide manager, none in a manager that never called this.
    void RegisterTransformSystems();
    void UnregisterTransformSystems();
    int32_t GetTransformSystem(int32_t index) const;
    /// The camera's brightness array, emptied and sized to the entry count, all 0.
    void AddCamera(const Camera& camera);
    void RemoveCamera(const Camera& camera);
    /// The camera's brightness per entry, null for a camera that was never added.
    const dynamic_array<float>* GetCameraBrightness(const Camera& camera) const;
    const dynamic_array<FlareEntry>& GetEntries() const { return m_Entries; }

    /// Refreshes the positions and fades each entry's brightness for `camera` towards 1 when the flare lies
    /// inside the viewport and the scene does not block the ray to it, else towards 0. `step` is the fade speed
    /// factor (the frame's delta time while playing, else 1). Nothing for a camera that was never added. The
    /// occlusion rays run as jobs of kFlaresPerVisibilityRecord flares each (inline without a job system), each
    /// writing only its flares' brightness, after one physics transform sync and with automatic syncing off.
    void UpdateFlareVisibility(const Camera& camera, float step);
    /// Draws the current camera's flares with `worldToView`: brightness updated first, then one draw per run
    /// of flares sharing a texture. Nothing without the flare material and its shader or a current camera.
    void RenderFlares(const Matrix4x4f& worldToView);

private:
    dynamic_array<FlareEntry> m_Entries{kMemRenderer};
    int32_t m_TransformSystems[2] = {-1, -1}; // hierarchy-change system handles, -1 unregistered
    std::map<const Camera*, dynamic_array<float>> m_CameraBrightness;
};

/// The next brightness: towards `target` by `step` (in) or half of it (out), within [0, 1].
float StepFlareBrightness(float brightness, float target, float step);
/// Whether a flare at `viewportPoint` (x, y in viewport units, z the distance) is tested for occlusion at all:
/// strictly inside the viewport, and nearer than the far distance unless directional.
bool IsFlareInView(const Vector3f& viewportPoint, bool directional, float farDistance);

// A cell of the flare texture before the v flip.
struct FlareCell
{
    float uMin, vMin, uMax, vMax;
};
/// The cell of element image `imageIndex` in texture layout `layout` (0 to 5), inset by the half texel.
FlareCell FlareCellRect(int32_t imageIndex, int32_t layout, float halfTexelX, float halfTexelY);

// Everything the geometry of one flare needs, copied out of the manager and the asset.
struct FlareGeometryInput
{
    Matrix4x4f worldToView;
    ColorRGBAf color{0, 0, 0, 0};
    Vector3f position{0, 0, 0};
    float brightness = 0.0f;
    float fogDensity = 0.0f;
    float twiceNear = 0.0f;
    float halfTexelX = 0.0f;
    float halfTexelY = 0.0f;
    int32_t textureLayout = 0;
    bool directional = false;
    bool useFog = false;
    bool linearColorSpace = false;
    const FlareElement* elements = nullptr;
    int32_t elementCount = 0;
};
/// Writes four view-space vertices per element to `vertices`.
void WriteFlareGeometry(const FlareGeometryInput& input, FlareVertex* vertices);

/// The process-wide manager (render manager start-up and clean-up).
void InitializeFlareManager();
void CleanupFlareManager();
/// Null outside the render manager's lifetime.
FlareManager* GetFlareManagerPtr();
