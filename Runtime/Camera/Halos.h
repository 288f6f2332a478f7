// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Halos: soft glowing squares around points in the world (lights with a halo). The manager keeps one record per
// halo; a camera draws all of its visible halos in one triangle-strip draw after the opaque objects and the skybox.
// Geometry is built in batches of 64 halos, 21 vertices each (a fan of eight triangles around the centre joined
// by degenerate triangles), faded near the camera and converted to linear colour in linear space.
// Main thread (rendering and record changes).
#pragma once

#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

class Camera;
class Material;
class Matrix4x4f;
class Transform;
struct ShaderGlobalContext;

inline constexpr int kHaloBatchSize = 64;
inline constexpr int kHaloVerticesPerHalo = 21;
// The centre is raised towards the camera by this fraction of the size (the float 0.333, not a third).
inline constexpr float kHaloCentreRaise = 0.333f;

// One halo vertex: position, colour, texture coordinate (24 bytes).
struct HaloVertex
{
    Vector3f position;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(HaloVertex) == 24);

class HaloManager
{
public:
    /// Registers the two transform-replacement systems that keep halos on their owners' new Transform objects.
    HaloManager();
    ~HaloManager();
    HaloManager(const HaloManager&) = delete;
    HaloManager& operator=(const HaloManager&) = delete;

    struct Halo
    {
        Transform* transform = nullptr;
        Vector3f worldPosition{0, 0, 0};
        Vector3f viewPosition{0, 0, 0};
        ColorRGBA32 color{0, 0, 0, 255};
        float size = 1.0f;
        int32_t handle = 0;
        uint32_t layerMask = 1;
        int32_t hierarchySystem = 0;
    };
    // The halos of one batch with the camera data its geometry needs.
    struct Batch
    {
        Halo halos[kHaloBatchSize];
        Vector3f cameraPosition;
        int32_t count = 0;
        bool stereo = false;
    };
    // What one batch writes: 21 vertices per halo, no indices.
    struct Instruction
    {
        uint32_t vertexCount;
        uint32_t indexCount;
        uint32_t vertexStride;
        uint32_t indexStride;
    };

    /// Appends a halo with the defaults; its handle is the last record's plus one, or 1 for an empty list.
    int32_t AddHalo(int32_t hierarchySystem);
    /// Sets the record's transform, colour, size and layer mask; an unknown handle changes nothing.
    void UpdateHalo(int32_t handle, Transform* transform, ColorRGBA32 color, uint32_t layerMask, float size);
    /// Removes the record, keeping the order of the others; an unknown handle changes nothing.
    void DeleteHalo(int32_t handle);
    /// Points the record at a Transform object that replaced its old one; an unknown handle changes nothing.
    void RetargetHalo(int32_t handle, Transform* transform);
    /// The registered change system of hierarchy system index 0 or 1; -1 when registration failed.
    int32_t GetTransformSystem(int32_t index) const;
    const dynamic_array<Halo>& GetHalos() const { return m_Halos; }
    /// True with halos and without a replacement shader.
    bool HasHalosToRender(bool replacementShader) const { return !m_Halos.empty() && !replacementShader; }

    /// Refreshes the positions and gathers the halos the camera sees (transform set, in front of the camera by
    /// more than the size, layer in the culling mask) into batches of 64; one instruction per batch. The total
    /// vertex count.
    uint32_t BuildBatches(const Matrix4x4f& worldToView, uint32_t cullingMask, const Vector3f& cameraPosition, bool stereo,
                          dynamic_array<Batch>& outBatches, dynamic_array<Instruction>& outInstructions);
    /// Draws the current camera's halos with the built-in halo shader in one draw; nothing without halos, with a
    /// replacement shader or without the shader.
    void RenderHalos(bool replacementShader, ShaderGlobalContext& context, const Matrix4x4f& worldToView);

private:
    Halo* Find(int32_t handle);
    /// Moves the record's interest bit from its old transform's hierarchy node to the new one's, then stores it.
    void SetHaloTransform(Halo& halo, Transform* transform);

    dynamic_array<Halo> m_Halos{kMemRenderer};
    int32_t m_TransformSystems[2] = {-1, -1};
};

/// Writes the 21 vertices of every halo of the batch to `vertices` (linear colour when `linearSpace`).
void WriteHaloGeometry(const HaloManager::Batch& batch, bool linearSpace, HaloVertex* vertices);
/// The halo colour faded for view depth `z` and size `s`: unchanged at z <= -2s, else each channel times
/// (floor((z * -255) / s - 255 + 0.5) + 1) / 256.
ColorRGBA32 FadeHaloColor(ColorRGBA32 color, float z, float s);

/// The process-wide manager, created on first use; DestroyHaloManager removes it (render manager clean-up).
HaloManager& GetHaloManager();
void DestroyHaloManager();
/// The render loop's halo step for the camera being rendered.
void RenderHaloStep(bool replacementShader, Camera& camera);
