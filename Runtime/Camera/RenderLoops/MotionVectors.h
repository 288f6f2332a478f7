// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The motion-vector pass of one camera: a screen-sized texture of per-pixel screen-space motion since the last
// frame, published as "_CameraMotionVectorsTexture". A full-screen pass derives the camera's motion from depth
// and the change of its view-projection; then the opaque objects that move by themselves (or ask for it) are
// redrawn with the "MOTIONVECTORS" pass, sorted like the opaque list. The render loop runs it once per camera after
// the skybox. The camera keeps the only cross-frame state: its last and current non-jittered view-projection.
// Main thread; the object draws run through GfxDevice::ExecuteAsync after the sort job.
#pragma once

#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/DynamicArray.h"

class Camera;
class Shader;
class SharedMaterialData;
struct RenderLoopContext;
struct RenderNode;
struct RenderObjectData;
namespace Glimstack
{
class Pass;
}

// Renderer motion-vector modes (renderer flag bits 10-11).
enum MotionVectorMode : uint32_t
{
    kMotionVectorsCamera = 0,    // camera motion only: never redrawn
    kMotionVectorsObject = 1,    // redrawn when it moved
    kMotionVectorsForceZero = 2, // always redrawn, with "_ForceNoMotion" 1
};

// Matrices of a node closer than this in every element count as unchanged.
inline constexpr float kMotionVectorMatrixEpsilon = 0.00001f;

// One object the pass redraws; plain data, copied by value.
struct MotionVectorObjectData
{
    SharedMaterialData* materialData = nullptr; // the pass's material, or the object's own with its own pass
    Shader* shader = nullptr;
    Glimstack::Pass* pass = nullptr;
    int32_t passIndex = -1;
    int32_t objectIndex = -1; // into the copied opaque list
    Matrix4x4f previousViewProjection = Matrix4x4f::identity;
    Matrix4x4f previousObjectToWorld = Matrix4x4f::identity;
    Matrix4x4f nonJitteredViewProjection = Matrix4x4f::identity;
    Matrix4x4f stereoPreviousViewProjection[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    Matrix4x4f stereoNonJitteredViewProjection[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
};

/// The motion-vector pass type's pass of the shader's active subshader, its index in `outIndex`; null when none.
Glimstack::Pass* FindMotionVectorPass(Shader* shader, int* outIndex);
/// Appends a copy of `templateRecord` for each opaque entry the object pass draws (see the header), in list order;
/// an entry whose own shader has a motion-vector pass gets its own material, shader and pass.
void BuildMotionVectorRecords(const RenderNode* nodes, const dynamic_array<RenderObjectData>& objects,
                              const MotionVectorObjectData& templateRecord, dynamic_array<MotionVectorObjectData>& out);
/// True when `a` draws before `b`: layering key, queue, coarse distance, static batch (descending), distance
/// (descending), realtime lightmap (descending), object index.
bool MotionVectorObjectSorter(const dynamic_array<RenderObjectData>& objects, const RenderNode* nodes,
                              const MotionVectorObjectData& a, const MotionVectorObjectData& b);
/// The motion-vector shader setting is on, its shader exists and is supported, and the texture format renders.
bool SupportsMotionVectors();
/// Projection x view of this frame without jitter, in the device's clip-space convention (mono).
Matrix4x4f CalculateNonJitteredViewProjection(const Camera& camera);
/// The same for eye 0 or 1 of a stereo camera, from the eye's non-jittered projection and its view.
Matrix4x4f CalculateNonJitteredViewProjection(const Camera& camera, int eye);
/// The view-projections the pass compares, in the template: under single-pass stereo both eyes' (the camera's
/// last-frame matrix of each eye and this frame's); for a stereo camera drawn eye by eye the device's active eye's;
/// else the camera's own.
void PrepareMotionVectorMatrices(const Camera& camera, MotionVectorObjectData& templateRecord);
/// Stores this frame's matrices of the template back into the camera's slots of the same case, for the next frame.
void StoreMotionVectorMatrices(Camera& camera, const MotionVectorObjectData& templateRecord);
/// The whole pass for the context's camera; nothing (and the global texture untouched) unless the camera's depth
/// texture mode has both the depth and the motion-vector bit and the pass is supported.
void RenderMotionVectors(RenderLoopContext& context);
/// Forgets the cached motion-vector material (engine clean-up).
void ClearMotionVectorMaterial();
