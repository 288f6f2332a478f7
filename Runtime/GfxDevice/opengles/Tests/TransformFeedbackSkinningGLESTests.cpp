// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Transform-feedback skinning on the live context (Mesa llvmpipe) against a CPU reference, method choice, keys and
// the generated shader text.
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "Platform/iOS/GLES/DisplayGLES.h"
#include "Runtime/GfxDevice/opengles/GLESApi.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The limits steer the method choice through bone capacity. 1024 components are 256 vectors, less
// 10, over 3 rows per bone, which holds 82 bones. 64 components are 16 vectors and hold (16 - 10)
// / 3 = 2 bones, so a larger pose has to use a uniform buffer or, with those off, a texture.
SkinningLimitsGLES LimitsFor(int method)
{
    SkinningLimitsGLES limits;
    limits.maxVertexUniformComponents = method == kTFMethodUniforms ? 1024 : 64; // 64 → uniform limit 2
    limits.hasUniformBuffers = method == kTFMethodUniformBuffer;
    limits.maxUniformBlockSize = 16384;
    limits.maxTextureSize = 2048;
    limits.maxUniformBufferBindings = 24;
    return limits;
}

TEST(TransformFeedbackSkinning, KeysRoundingAndMethodChoice)
{
    // 33 goes up to the next step, while 40 already sits on one and must not move to the next.
    EXPECT_EQ(RoundSkinningBoneCount(33), 40);
    EXPECT_EQ(RoundSkinningBoneCount(40), 40);
    // The multipliers are 2^16, 2^19 and 2^25, so each argument has its own bit range: 4 fills
    // bits 16 to 18 and the 2 starts at bit 19. The sum here is 1343488007, still below 2^32.
    EXPECT_EQ(TransformFeedbackSkinKey(4, 7, 2, 40), 4ull * 65536 + 7 + 2ull * 524288 + 40ull * 33554432);
    // 128 × 2^25 = 2^32 wraps in the 32-bit sum.
    EXPECT_EQ(TransformFeedbackSkinKey(1, 1, 0, 128), 65536ull + 1);

    ScopedLiveGLESDevice device; // the uniform-buffer and texture methods upload through it
    ASSERT_NE(device.Get(), nullptr);
    // Sized for the largest count used below, 96. The matrices can stay zero because only the
    // choice of method is checked.
    std::vector<float> bones(96 * 16, 0.0f);
    SkinningLimitsGLES limits = LimitsFor(kTFMethodUniforms); // (256 - 10) / 3 = 82
    // Uniform buffers are on from the start, which shows that plain uniforms win as long as the
    // bones fit into 82.
    limits.hasUniformBuffers = true;
    {
        TransformFeedbackSkinPoseBuffer pose(limits);
        UpdateTransformFeedbackPose(pose, bones.data(), 33);
        EXPECT_EQ(pose.roundedBoneCount, 40);
        ASSERT_NE(pose.method, nullptr);
        EXPECT_EQ(pose.method->GetKind(), kTFMethodUniforms);
        // Kept only for the pointer comparison. 48 bones still fit into 82, so the same method
        // object must stay; 96 do not, and the pose has to switch.
        const TFMethod* first = pose.method;
        UpdateTransformFeedbackPose(pose, bones.data(), 48);
        EXPECT_EQ(pose.method, first); // still handles 48
        UpdateTransformFeedbackPose(pose, bones.data(), 96);
        EXPECT_EQ(pose.method->GetKind(), kTFMethodUniformBuffer);
    }
    // With 96 bones over the uniform limit and no uniform buffers, the texture is the method left.
    limits.hasUniformBuffers = false;
    {
        TransformFeedbackSkinPoseBuffer pose(limits);
        UpdateTransformFeedbackPose(pose, bones.data(), 96);
        EXPECT_EQ(pose.method->GetKind(), kTFMethodTexture);
    }
}

TEST(TransformFeedbackSkinning, GeneratedShaderWithoutTangentsIsExact)
{
    // The comparison is exact, down to the blanks before some line ends. Each bone is three vec4
    // rows, and the vector stands left of the matrix, so each output component is a dot product
    // with one row: a first row of (1, 0, 0, 5) gives x + 5. Normals use w = 0 and so ignore the
    // translation. Two weights are rescaled to sum to 1, for example 0.3 and 0.1 to 0.75 and 0.25.
    const std::string expected =
        "#version 300 es\n"
        "\n"
        "const int max_bone_count = 40;\n"
        "const highp float max_bone_count_inv = 1.0 / float(max_bone_count); \n"
        "const highp float half_texel = 0.5 * max_bone_count_inv; \n"
        "layout(location=0) in vec3 in_vertex;\n"
        "layout(location=1) in vec3 in_normal;\n"
        "layout(location=2) in vec2 in_boneIndices;\n"
        "layout(location=3) in vec2 in_boneWeights;\n"
        "out vec3 out_pos;\n"
        "out vec3 out_normal;\n"
        "\n"
        "uniform vec4 bones[max_bone_count*3];\n"
        "#define GET_MATRIX(idx) mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2], "
        "vec4(0.0, 0.0, 0.0, 1.0))\n"
        "\n"
        "void main(void)\n"
        "{\n"
        "\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n"
        " vec2 normWeights = in_boneWeights / (in_boneWeights.x + in_boneWeights.y);\n"
        " mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * normWeights.x;\n"
        "\tif(normWeights.y > 0.0)\n"
        "\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * normWeights.y;\n"
        "\tout_pos = (inpos * localToWorldMatrix).xyz;\n"
        "\tgl_Position = vec4(out_pos.xyz, 1.0);\n"
        "\tout_normal = ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix).xyz;\n"
        "}\n";
    // Without the tangent flag there is no tangent input, and the bone attributes move up to
    // locations 2 and 3, directly after the normal.
    EXPECT_EQ(BuildSkinningVertexShaderSource(2, kSkinCapturePosition | kSkinNormals, kTFMethodUniforms, 40, true), expected);
    // The bone texture is sampled at high precision: ES vertex samplers otherwise default to lowp.
    EXPECT_NE(BuildSkinningVertexShaderSource(1, kSkinCapturePosition, kTFMethodTexture, 8, true)
                  .find("uniform highp sampler2D bones;\n"),
              std::string::npos);
}

constexpr int kSourceFloats = kSkinSourceFloats;
constexpr int kOutFloats = kSkinOutFloats;

// The parameter pair is bones per vertex, then the skinning method.
class LiveSkinningTest : public testing::TestWithParam<std::tuple<int, int>>
{
protected:
    void SetUp() override
    {
        m_Device = std::make_unique<ScopedLiveGLESDevice>();
        ASSERT_NE(m_Device->Get(), nullptr);
        // Draws need a complete framebuffer even with rasterisation off; the surfaceless context has none.
        ASSERT_TRUE(CreateDisplayFramebufferGLES(**m_Device, 16, 16));
    }
    void TearDown() override
    {
        // The framebuffer has to go while the context still exists, so the device is reset last.
        DestroyDisplayFramebufferGLES();
        m_Device.reset();
    }
    std::unique_ptr<ScopedLiveGLESDevice> m_Device;
};

TEST_P(LiveSkinningTest, CapturedVerticesMatchCpuSkinning)
{
    const int bonesPerVertex = std::get<0>(GetParam());
    const int method = std::get<1>(GetParam());
    constexpr int kBones = 5;
    constexpr int kVertices = 37;

    // The seed depends only on the parameters, so a failing case gets the same data on the next
    // run with the same standard library.
    std::mt19937 random(1234u + static_cast<unsigned>(bonesPerVertex * 3 + method));
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    // The lower bound keeps the sum of four weights at 0.2 or more, so the division below never
    // meets zero.
    std::uniform_real_distribution<float> weight(0.05f, 1.0f);
    std::vector<float> bones(kBones * 16);
    for (int b = 0; b < kBones; ++b)
    {
        // Elements 3, 7, 11 and 15 become 0, 0, 0, 1, the constant fourth row that the shader's
        // GET_MATRIX adds itself. Other values there could not be reproduced on the GPU.
        for (int i = 0; i < 16; ++i)
            bones[b * 16 + i] = (i % 4 == 3) ? (i == 15 ? 1.0f : 0.0f) : value(random);
    }
    std::vector<float> source(static_cast<size_t>(kVertices) * kSourceFloats);
    for (int v = 0; v < kVertices; ++v)
    {
        float* in = &source[static_cast<size_t>(v) * kSourceFloats];
        // Position takes floats 0 to 2, the normal 3 to 5 and the tangent 6 to 9. The byte offsets
        // in the job below must follow this layout.
        for (int i = 0; i < 10; ++i)
            in[i] = value(random);
        float sum = 0;
        for (int b = 0; b < 4; ++b)
        {
            // Indices are stored as whole floats from 0 to 4, since the shader declares them as
            // float vectors and converts with int(). A vertex may name the same bone twice.
            in[10 + b] = static_cast<float>(random() % kBones);
            in[14 + b] = weight(random);
            sum += in[14 + b];
        }
        // The sum covers all four weights, so a two-bone case reads a pair that adds up to less
        // than 1 and puts the shader's own rescaling to the test: 0.4 and 0.3 become about 0.571
        // and 0.429.
        for (int b = 0; b < 4; ++b)
            in[14 + b] /= sum;
    }
    std::vector<float> expected;
    CpuSkinReference(source, bones, bonesPerVertex, kVertices, expected);

    TransformFeedbackSkinPoseBuffer pose(LimitsFor(method));
    UpdateTransformFeedbackPose(pose, bones.data(), kBones);
    // Five bones fit into 82 but not into 2, so each set of limits leads to its own method.
    // Without this check a case could pass on the wrong path.
    ASSERT_EQ(pose.method->GetKind(), method);

    GLuint buffers[2];
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(source.size() * 4), source.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    // Transform feedback writes into existing storage and does not enlarge it, so room for every
    // captured vertex is allocated up front.
    glBufferData(GL_ARRAY_BUFFER, kVertices * kOutFloats * 4, nullptr, GL_DYNAMIC_COPY);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    SkinningJobGLES job;
    job.sourceBuffer = buffers[0];
    job.stride = kSourceFloats * 4;
    job.positionOffset = 0;
    job.normalOffset = 12;
    job.tangentOffset = 24;
    job.boneIndicesOffset = 40;
    job.boneWeightsOffset = 56;
    job.destinationBuffer = buffers[1];
    job.pose = &pose;
    job.vertexCount = kVertices;
    job.bonesPerVertex = bonesPerVertex;
    job.channelFlags = kSkinCapturePosition | kSkinNormals | kSkinTangents;

    TransformFeedbackSkinnerGLES skinner;
    // Passing true draws at once; with false the job would only be queued and the buffer would
    // hold no results yet.
    ASSERT_TRUE(skinner.SkinWithTransformFeedback(job, true));
    // Discard left enabled would make later draws produce no pixels.
    EXPECT_FALSE(glIsEnabled(GL_RASTERIZER_DISCARD));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    glBindBuffer(GL_COPY_READ_BUFFER, buffers[1]);
    // Mapping for read without the unsynchronized flag waits for the pending GPU writes, so no
    // explicit finish is needed.
    const auto* mapped =
        static_cast<const float*>(glMapBufferRange(GL_COPY_READ_BUFFER, 0, kVertices * kOutFloats * 4, GL_MAP_READ_BIT));
    ASSERT_NE(mapped, nullptr);
    // The tolerance is relative above magnitude 1 and absolute below it: 4e-5 for an expected 4.0,
    // but 1e-5 for 0.2.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(mapped[i], expected[i], 1e-5 * std::max(1.0f, std::fabs(expected[i]))) << "float " << i;
    glUnmapBuffer(GL_COPY_READ_BUFFER);
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    skinner.ReleaseTransformFeedbackPrograms();
    glDeleteBuffers(2, buffers);
}

INSTANTIATE_TEST_SUITE_P(BonesAndMethods, LiveSkinningTest,
                         testing::Combine(testing::Values(1, 2, 4),
                                          testing::Values(kTFMethodUniforms, kTFMethodUniformBuffer, kTFMethodTexture)));

// Its tests use TEST_F and therefore have no parameter, so GetParam must not be called in them.
class LiveSkinningQueueTest : public LiveSkinningTest
{
protected:
    void SetUp() override
    {
        LiveSkinningTest::SetUp();
        const std::vector<float> source(4 * kSourceFloats, 0.5f);
        glGenBuffers(2, m_Buffers);
        glBindBuffer(GL_ARRAY_BUFFER, m_Buffers[0]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(source.size() * 4), source.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, m_Buffers[1]);
        // Room for four vertices of three floats, 48 bytes, which is enough for a captured
        // position and nothing more.
        glBufferData(GL_ARRAY_BUFFER, 4 * 3 * 4, nullptr, GL_DYNAMIC_COPY);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        m_Job.sourceBuffer = m_Buffers[0];
        m_Job.stride = kSourceFloats * 4;
        m_Job.boneIndicesOffset = 40;
        m_Job.destinationBuffer = m_Buffers[1];
        m_Job.vertexCount = 4;
        m_Job.bonesPerVertex = 1;
        // Sixteen identity matrices, with ones at elements 0, 5, 10 and 15, cover the largest bone
        // count the queue tests pass.
        m_Bones.assign(16 * 16, 0.0f);
        for (int b = 0; b < 16; ++b)
            m_Bones[b * 16] = m_Bones[b * 16 + 5] = m_Bones[b * 16 + 10] = m_Bones[b * 16 + 15] = 1.0f;
    }
    void TearDown() override
    {
        // m_Skinner is a member and is destroyed only after TearDown, when the context is gone, so
        // its programs are released here first.
        m_Skinner.ReleaseTransformFeedbackPrograms();
        glDeleteBuffers(2, m_Buffers);
        LiveSkinningTest::TearDown();
    }
    GLuint m_Buffers[2] = {};
    SkinningJobGLES m_Job;
    std::vector<float> m_Bones;
    TransformFeedbackSkinnerGLES m_Skinner;
};

TEST_F(LiveSkinningQueueTest, JobsWithoutFlushOnlyQueueAndTheFlushDrawsThemGroupedByProgram)
{
    TransformFeedbackSkinPoseBuffer small(LimitsFor(kTFMethodUniforms));
    TransformFeedbackSkinPoseBuffer large(LimitsFor(kTFMethodUniforms));
    UpdateTransformFeedbackPose(small, m_Bones.data(), 8);
    UpdateTransformFeedbackPose(large, m_Bones.data(), 16);

    // The poses alternate so that grouping can be seen: in call order the programs would be large,
    // small, large, small. Both poses must outlive the flush because the jobs carry pointers to
    // them.
    for (TransformFeedbackSkinPoseBuffer* pose : {&large, &small, &large})
    {
        m_Job.pose = pose;
        ASSERT_TRUE(m_Skinner.SkinWithTransformFeedback(m_Job, false));
    }
    EXPECT_EQ(m_Skinner.GetPendingJobCount(), 3u);
    EXPECT_TRUE(m_Skinner.GetLastFlushPrograms().empty());
    // Programs are built when a job is queued, and the two jobs with 16 bones share one.
    EXPECT_EQ(m_Skinner.GetProgramCount(), 2u);

    m_Job.pose = &small;
    ASSERT_TRUE(m_Skinner.SkinWithTransformFeedback(m_Job, true));
    EXPECT_EQ(m_Skinner.GetPendingJobCount(), 0u);
    const std::vector<uint32_t>& drawn = m_Skinner.GetLastFlushPrograms();
    // The flushing call adds its own job to the three waiting ones. Sorted order with two equal
    // pairs proves the grouping without assuming which program has the lower value.
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_TRUE(std::is_sorted(drawn.begin(), drawn.end()));
    EXPECT_EQ(drawn[0], drawn[1]);
    EXPECT_NE(drawn[1], drawn[2]);
    EXPECT_EQ(drawn[2], drawn[3]);
    EXPECT_FALSE(glIsEnabled(GL_RASTERIZER_DISCARD));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(LiveSkinningQueueTest, TextureMethodUsesThreeTexturesInTurn)
{
    TransformFeedbackSkinPoseBuffer pose(LimitsFor(kTFMethodTexture));
    m_Job.pose = &pose;
    std::vector<uint32_t> textures;
    for (int draw = 0; draw < 4; ++draw)
    {
        // Each update moves on to the next texture, so the fourth one returns to the first.
        UpdateTransformFeedbackPose(pose, m_Bones.data(), 8);
        textures.push_back(GetCurrentSkinningTextureGLES(*pose.method));
        ASSERT_TRUE(m_Skinner.SkinWithTransformFeedback(m_Job, true));
    }
    EXPECT_NE(textures[0], 0u);
    EXPECT_NE(textures[0], textures[1]);
    EXPECT_NE(textures[1], textures[2]);
    // Comparing neighbours alone would also accept two textures used alternately.
    EXPECT_NE(textures[0], textures[2]);
    EXPECT_EQ(textures[3], textures[0]);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
TEST_F(LiveSkinningQueueTest, ALinkFailureLogsDeletesItsObjectsAndTheNextCallBuildsAgain)
{
    TransformFeedbackSkinPoseBuffer pose(LimitsFor(kTFMethodUniforms));
    UpdateTransformFeedbackPose(pose, m_Bones.data(), 8);
    m_Job.pose = &pose;
    GLESApi& api = (*m_Device)->GetApi();
    // A program never linked reports a failed link status.
    const auto link = api.gl.glLinkProgram;
    // The stub leaves the program unlinked while all other calls still reach the real driver.
    api.gl.glLinkProgram = [](uint32_t) {};
    {
        // The block limits the log and the call counts to the failing attempt.
        LogCapture capture;
        GLESCallCounter counter(api);
        EXPECT_FALSE(m_Skinner.SkinWithTransformFeedback(m_Job, true));
        EXPECT_TRUE(capture.Contains("ERROR: Unable to link Transform Feedback shader!\n")) << capture.Text();
        EXPECT_EQ(counter.Count("glCreateProgram"), 1);
        EXPECT_EQ(counter.Count("glDeleteProgram"), 1);
        EXPECT_EQ(counter.Count("glDeleteShader"), 1); // the vertex shader; the shared fragment shader stays
    }
    api.gl.glLinkProgram = link;
    // A failed program must not stay cached, or the next call would find it instead of building
    // again. The job is not left in the queue either.
    EXPECT_EQ(m_Skinner.GetProgramCount(), 0u);
    EXPECT_EQ(m_Skinner.GetPendingJobCount(), 0u);

    // The same job and pose now succeed without another pose update.
    EXPECT_TRUE(m_Skinner.SkinWithTransformFeedback(m_Job, true));
    EXPECT_EQ(m_Skinner.GetProgramCount(), 1u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
} // namespace
