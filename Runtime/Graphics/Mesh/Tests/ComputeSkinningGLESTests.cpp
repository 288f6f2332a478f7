// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The skinning compute shader on a live OpenGL ES 3.1 device (Mesa llvmpipe), against the CPU kernels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Graphics/Mesh/ComputeSkinning.h"
#include "Runtime/Graphics/Mesh/SkinMeshInfo.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/VertexTransforms.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
constexpr int kVertexCount = 5;

class ComputeSkinningGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Device = std::make_unique<ScopedLiveGLESDevice>(ScopedLiveGLESDevice::kES31);
        ASSERT_NE(m_Device->Get(), nullptr);
        ASSERT_TRUE(InstallComputeSkinning());
        ASSERT_EQ(GetGraphicsCaps().hasComputeSkinning, 1);
    }
    void TearDown() override
    {
        for (GfxBuffer* buffer : m_Buffers)
        {
            const ComputeBufferID id{buffer->GetDesc().computeBufferID};
            Device().DeleteBuffer(buffer);
            Device().FreeComputeBufferID(id);
        }
        UninstallComputeSkinning();
        EXPECT_EQ(GetGraphicsCaps().hasComputeSkinning, 0);
        m_Device.reset();
    }
    GfxDeviceGLES& Device() { return **m_Device; }

    // A compute-readable buffer holding `bytes`.
    GfxBuffer* MakeBuffer(const void* data, size_t bytes, uint32_t stride, bool vertex)
    {
        GfxBufferDesc desc;
        desc.size = bytes;
        desc.target = (vertex ? kGfxBufferTargetVertex : 0u) | 4u;
        desc.stride = stride;
        desc.computeBufferID = Device().CreateComputeBufferID().m_ID;
        GfxBuffer* buffer = Device().CreateBuffer(desc);
        Device().InitializeBuffer(buffer, data, 0);
        m_Buffers.push_back(buffer);
        return buffer;
    }

    std::unique_ptr<ScopedLiveGLESDevice> m_Device;
    std::vector<GfxBuffer*> m_Buffers;
};

// Two bones: bone 0 stays, bone 1 turns 90 degrees about z around (1, 0, 0).
void ComputeSkinningTwoBonePose(Matrix4x4f pose[2])
{
    pose[0].SetIdentity();
    Matrix4x4f toJoint, turn;
    toJoint.SetTranslate(Vector3f(-1, 0, 0));
    QuaternionToMatrix(Quaternionf(0, 0, 0.70710678f, 0.70710678f), turn);
    pose[1].SetTranslate(Vector3f(1, 0, 0));
    pose[1].MultiplyBy(turn).MultiplyBy(toJoint);
}
} // namespace

TEST_F(ComputeSkinningGLESTest, EveryKernelSkinsLikeTheCPUKernels)
{
    Matrix4x4f pose[2];
    ComputeSkinningTwoBonePose(pose);
    // Influences with four bones; the last vertex names bone 2, outside the pose, which adds nothing.
    const BoneWeights4 four[kVertexCount] = {{{1, 0, 0, 0}, {0, 0, 0, 0}},
                                             {{1, 0, 0, 0}, {1, 0, 0, 0}},
                                             {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}},
                                             {{0.25f, 0.25f, 0.25f, 0.25f}, {1, 0, 1, 0}},
                                             {{0.6f, 0.3f, 0.1f, 0}, {1, 0, 2, 0}}};
    std::vector<BoneWeights2> two(kVertexCount);
    std::vector<int32_t> one(kVertexCount);
    for (int v = 0; v < kVertexCount; ++v)
    {
        const float sum = four[v].weight[0] + four[v].weight[1];
        two[static_cast<size_t>(v)] = {{four[v].weight[0] / sum, four[v].weight[1] / sum},
                                       {four[v].boneIndex[0], four[v].boneIndex[1]}};
        one[static_cast<size_t>(v)] = four[v].boneIndex[0];
    }
    one[4] = 2; // one bone outside the pose as well
    struct Case
    {
        int bones;
        uint32_t channels; // bit 0 position, 1 normal, 2 tangent
    };
    for (const Case c : {Case{1, 1}, Case{1, 3}, Case{1, 5}, Case{1, 7}, Case{2, 1}, Case{2, 3}, Case{2, 5}, Case{2, 7},
                         Case{4, 1}, Case{4, 3}, Case{4, 5}, Case{4, 7}})
    {
        SCOPED_TRACE(testing::Message() << c.bones << " bones, channels " << c.channels);
        const bool normals = (c.channels & 2) != 0, tangents = (c.channels & 4) != 0;
        const int floats = 3 + (normals ? 3 : 0) + (tangents ? 4 : 0);
        std::vector<float> source;
        for (int v = 0; v < kVertexCount; ++v)
        {
            const float x = 0.5f * static_cast<float>(v);
            for (float value : {x, 0.25f * x, -0.5f + x})
                source.push_back(value);
            if (normals)
                for (float value : {0.0f, 1.0f, 0.5f * x})
                    source.push_back(value);
            if (tangents)
                for (float value : {1.0f, 0.0f, x, v % 2 == 0 ? 1.0f : -1.0f})
                    source.push_back(value);
        }
        const void* influences = c.bones == 1   ? static_cast<const void*>(one.data())
                                 : c.bones == 2 ? static_cast<const void*>(two.data())
                                                : static_cast<const void*>(four);
        const size_t influenceBytes = static_cast<size_t>(GetBoneInfluenceSize(c.bones)) * kVertexCount;
        const size_t vertexBytes = source.size() * sizeof(float);

        // The CPU kernel's result.
        std::vector<float> expected(source.size(), 0.0f);
        SkinMeshInfo* info = AllocateSkinMeshInfo(2, 0);
        std::memcpy(static_cast<void*>(info->pose), pose, sizeof(pose));
        info->source = source.data();
        info->destination = expected.data();
        info->vertexStride = floats * 4;
        info->boneInfluences = influences;
        info->bonesPerVertex = c.bones;
        info->vertexCount = kVertexCount;
        info->hasNormals = normals ? 1 : 0;
        info->hasTangents = tangents ? 1 : 0;
        CheckSkinBoneIndices(*info);
        DeformSkinnedMesh(*info);
        ReleaseSkinMeshInfo(info);

        GfxBuffer* vertices = MakeBuffer(source.data(), vertexBytes, static_cast<uint32_t>(floats * 4), true);
        GfxBuffer* skin = MakeBuffer(influences, influenceBytes, static_cast<uint32_t>(GetBoneInfluenceSize(c.bones)), false);
        GfxBuffer* bones = MakeBuffer(nullptr, sizeof(pose), 64, false);
        std::vector<float> poison(source.size(), 12345.0f);
        GfxBuffer* output = MakeBuffer(poison.data(), vertexBytes, static_cast<uint32_t>(floats * 4), true);
        Device().UpdateSkinPoseBufferCompute(bones, nullptr, pose, 2, nullptr);
        Device().SkinOnGPUCompute(vertices, skin, bones, output, kVertexCount, c.bones, c.channels);
        std::vector<float> skinned(source.size(), 0.0f);
        Device().GetComputeBufferData(ComputeBufferID{output->GetDesc().computeBufferID}, skinned.data(), vertexBytes, 0);
        for (size_t i = 0; i < skinned.size(); ++i)
            EXPECT_NEAR(skinned[i], expected[i], 1e-5f) << "float " << i;
        // Vertex 1 follows bone 1 alone: (0.5, 0.125, 0) turns about (1, 0, 0) to (0.875, -0.5, 0).
        EXPECT_NEAR(skinned[static_cast<size_t>(floats)], 0.875f, 1e-5f);
        EXPECT_NEAR(skinned[static_cast<size_t>(floats) + 1], -0.5f, 1e-5f);
    }
}
