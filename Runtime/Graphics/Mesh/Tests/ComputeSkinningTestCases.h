// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The skinning compute shader's device tests: a two-bone pose, five vertices' influences with one, two and four
// bones, for each of the twelve kernels the source vertices and the CPU kernels' result, and the check that runs
// every kernel on a device with compute skinning installed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"

#include "Runtime/Graphics/Mesh/SkinMeshInfo.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/VertexTransforms.h"

inline constexpr int kComputeSkinningTestVertices = 5;

// Two bones: bone 0 stays, bone 1 turns 90 degrees about z around (1, 0, 0).
inline void ComputeSkinningTwoBonePose(Matrix4x4f pose[2])
{
    pose[0].SetIdentity();
    Matrix4x4f toJoint, turn;
    toJoint.SetTranslate(Vector3f(-1, 0, 0));
    QuaternionToMatrix(Quaternionf(0, 0, 0.70710678f, 0.70710678f), turn);
    pose[1].SetTranslate(Vector3f(1, 0, 0));
    pose[1].MultiplyBy(turn).MultiplyBy(toJoint);
}

struct ComputeSkinningTestCase
{
    int bones;
    uint32_t channels; // bit 0 position, 1 normal, 2 tangent
    int floats;        // per vertex
    std::vector<float> source;
    std::vector<uint8_t> influences; // the CPU layout of `bones` per vertex
    std::vector<float> expected;     // the CPU kernels' result
};

// Every kernel's case; the last vertex names bone 2, outside the pose, which adds nothing.
inline std::vector<ComputeSkinningTestCase> MakeComputeSkinningTestCases(const Matrix4x4f pose[2])
{
    constexpr int count = kComputeSkinningTestVertices;
    const BoneWeights4 four[count] = {{{1, 0, 0, 0}, {0, 0, 0, 0}},
                                      {{1, 0, 0, 0}, {1, 0, 0, 0}},
                                      {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}},
                                      {{0.25f, 0.25f, 0.25f, 0.25f}, {1, 0, 1, 0}},
                                      {{0.6f, 0.3f, 0.1f, 0}, {1, 0, 2, 0}}};
    std::vector<BoneWeights2> two(count);
    std::vector<int32_t> one(count);
    for (int v = 0; v < count; ++v)
    {
        const float sum = four[v].weight[0] + four[v].weight[1];
        two[static_cast<size_t>(v)] = {{four[v].weight[0] / sum, four[v].weight[1] / sum},
                                       {four[v].boneIndex[0], four[v].boneIndex[1]}};
        one[static_cast<size_t>(v)] = four[v].boneIndex[0];
    }
    one[4] = 2; // one bone outside the pose as well
    std::vector<ComputeSkinningTestCase> cases;
    for (const int bones : {1, 2, 4})
        for (const uint32_t channels : {1u, 3u, 5u, 7u})
        {
            ComputeSkinningTestCase c{bones, channels, 0, {}, {}, {}};
            const bool normals = (channels & 2) != 0, tangents = (channels & 4) != 0;
            c.floats = 3 + (normals ? 3 : 0) + (tangents ? 4 : 0);
            for (int v = 0; v < count; ++v)
            {
                const float x = 0.5f * static_cast<float>(v);
                for (float value : {x, 0.25f * x, -0.5f + x})
                    c.source.push_back(value);
                if (normals)
                    for (float value : {0.0f, 1.0f, 0.5f * x})
                        c.source.push_back(value);
                if (tangents)
                    for (float value : {1.0f, 0.0f, x, v % 2 == 0 ? 1.0f : -1.0f})
                        c.source.push_back(value);
            }
            const void* influences = bones == 1   ? static_cast<const void*>(one.data())
                                     : bones == 2 ? static_cast<const void*>(two.data())
                                                  : static_cast<const void*>(four);
            c.influences.resize(static_cast<size_t>(GetBoneInfluenceSize(bones)) * count);
            std::memcpy(c.influences.data(), influences, c.influences.size());
            c.expected.assign(c.source.size(), 0.0f);
            SkinMeshInfo* info = AllocateSkinMeshInfo(2, 0);
            std::memcpy(static_cast<void*>(info->pose), pose, 2 * sizeof(Matrix4x4f));
            info->source = c.source.data();
            info->destination = c.expected.data();
            info->vertexStride = c.floats * 4;
            info->boneInfluences = c.influences.data();
            info->bonesPerVertex = bones;
            info->vertexCount = count;
            info->hasNormals = normals ? 1 : 0;
            info->hasTangents = tangents ? 1 : 0;
            CheckSkinBoneIndices(*info);
            DeformSkinnedMesh(*info);
            ReleaseSkinMeshInfo(info);
            cases.push_back(std::move(c));
        }
    return cases;
}

// Runs every kernel on `device` (compute skinning installed) over compute-readable buffers it makes, each a vertex
// buffer where the engine makes one, and expects the CPU kernels' result; the buffers are left in `buffers`.
inline void ExpectEveryKernelSkinsLikeTheCPUKernels(GfxDevice& device, std::vector<GfxBuffer*>& buffers)
{
    const auto makeBuffer = [&device, &buffers](const void* data, size_t bytes, uint32_t stride, bool vertex)
    {
        GfxBufferDesc desc;
        desc.size = bytes;
        desc.target = (vertex ? kGfxBufferTargetVertex : 0u) | 4u;
        desc.stride = stride;
        desc.computeBufferID = device.CreateComputeBufferID().m_ID;
        GfxBuffer* buffer = device.CreateBuffer(desc);
        device.InitializeBuffer(buffer, data, 0);
        buffers.push_back(buffer);
        return buffer;
    };
    Matrix4x4f pose[2];
    ComputeSkinningTwoBonePose(pose);
    for (const ComputeSkinningTestCase& c : MakeComputeSkinningTestCases(pose))
    {
        SCOPED_TRACE(testing::Message() << c.bones << " bones, channels " << c.channels);
        const size_t vertexBytes = c.source.size() * sizeof(float);
        const uint32_t stride = static_cast<uint32_t>(c.floats * 4);
        GfxBuffer* vertices = makeBuffer(c.source.data(), vertexBytes, stride, true);
        GfxBuffer* skin =
            makeBuffer(c.influences.data(), c.influences.size(), static_cast<uint32_t>(GetBoneInfluenceSize(c.bones)), false);
        GfxBuffer* bones = makeBuffer(nullptr, sizeof(pose), 64, false);
        const std::vector<float> poison(c.source.size(), 12345.0f);
        GfxBuffer* output = makeBuffer(poison.data(), vertexBytes, stride, true);
        device.UpdateSkinPoseBufferCompute(bones, nullptr, pose, 2, nullptr);
        device.SkinOnGPUCompute(vertices, skin, bones, output, kComputeSkinningTestVertices, c.bones, c.channels);
        std::vector<float> skinned(c.source.size(), 0.0f);
        device.GetComputeBufferData(ComputeBufferID{output->GetDesc().computeBufferID}, skinned.data(), vertexBytes, 0);
        for (size_t i = 0; i < skinned.size(); ++i)
            EXPECT_NEAR(skinned[i], c.expected[i], 1e-5f) << "float " << i;
        // Vertex 1 follows bone 1 alone: (0.5, 0.125, 0) turns about (1, 0, 0) to (0.875, -0.5, 0).
        EXPECT_NEAR(skinned[static_cast<size_t>(c.floats)], 0.875f, 1e-5f);
        EXPECT_NEAR(skinned[static_cast<size_t>(c.floats) + 1], -0.5f, 1e-5f);
    }
}
