// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Shared by the skinned mesh renderer's and its manager's files only.
#pragma once

#include <vector>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/Transform.h"

class SkinnedMeshRendererManager;
class Renderer;
class RendererScene;
struct RendererUpdateJobHeader;
struct TransformAccess;

/// Made in SkinnedMeshRenderer::InitializeClass, deleted in its CleanupClass; null outside. Main thread.
extern SkinnedMeshRendererManager* s_SkinnedMeshRendererManager;

inline Transform* SkinnedRendererOwnTransform(const Component& renderer)
{
    GameObject* object = renderer.GetGameObjectPtr();
    return object != nullptr ? static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>())) : nullptr;
}

inline Matrix4x4f SkinnedRendererProduct(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out = a;
    out.MultiplyBy(b);
    return out;
}

// Scratch matrices: the stack for up to 31 bones, else the heap.
struct SkinnedRendererMatrices
{
    explicit SkinnedRendererMatrices(int count)
    {
        if (count > kStackCount)
        {
            heap.resize(static_cast<size_t>(count));
            data = heap.data();
        }
    }
    static constexpr int kStackCount = 31;
    alignas(16) Matrix4x4f stack[kStackCount]; // skeleton jobs write 16-byte aligned matrices
    std::vector<Matrix4x4f> heap;
    Matrix4x4f* data = stack;
};

// The renderer type's transform-update hooks (installed by SkinnedMeshRenderer::PostInitializeClass): with the
// manager they update its tracked renderers; without it every changed renderer is refreshed in the job itself.
void SkinnedMeshRendererBeforeUpdate(RendererScene& scene, int32_t);
RendererUpdateJobHeader* SkinnedTransformBeginAll(RendererScene& scene, int);
RendererUpdateJobHeader* SkinnedTransformBeginOne(RendererScene& scene, Renderer& renderer, int);
void SkinnedTransformJob(RendererUpdateJobHeader* data, uint32_t jobIndex, const TransformAccess* accesses, const uint64_t*,
                         uint32_t count);
void SkinnedTransformEnd(RendererUpdateJobHeader* data, int);
