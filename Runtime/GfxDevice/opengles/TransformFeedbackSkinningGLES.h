// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// GPU skinning through transform feedback on OpenGL ES 3 class devices: a generated vertex shader blends up to four
// bone matrices per vertex and captures the skinned position, normal and tangent into a destination buffer with
// rasterisation off. Every GL call goes through gGL, so the device's shadowed state stays true; the device
// re-binds its own program and texture unit 0 after a pose upload or a flush. Bone matrices reach the shader as plain uniforms, a
// uniform buffer or a float texture, chosen by bone count and device limits. Render thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Channel flags of a skinning job.
enum SkinChannelFlagsGLES : uint32_t
{
    kSkinCapturePosition = 1,
    kSkinNormals = 2,
    kSkinTangents = 4
};

// Bone-matrix methods.
enum TFMethodKind
{
    kTFMethodUniforms = 0,
    kTFMethodUniformBuffer = 1,
    kTFMethodTexture = 2
};

// The device limits the method choice reads; tests force them.
struct SkinningLimitsGLES
{
    int maxVertexUniformComponents = 0;
    bool hasUniformBuffers = false;
    int maxUniformBlockSize = 0;
    int maxTextureSize = 0;
    int maxUniformBufferBindings = 0;
    bool es = true; // ES shading language; desktop levels otherwise
};
/// The limits of the current device (GLESCaps and GraphicsCaps).
SkinningLimitsGLES GetSkinningLimitsGLES();

/// Bone count rounded up to a multiple of 8.
int RoundSkinningBoneCount(int boneCount);
/// Program key: bonesPerVertex * 2^16 + flags + kind * 2^19 + rounded * 2^25, the shifted terms in 32 bits.
uint64_t TransformFeedbackSkinKey(int bonesPerVertex, uint32_t channelFlags, int kind, int roundedBoneCount);

class TFMethod
{
public:
    explicit TFMethod(int kind) : m_Kind(kind) {}
    virtual ~TFMethod() = default;
    TFMethod(const TFMethod&) = delete;
    TFMethod& operator=(const TFMethod&) = delete;

    virtual float* GetWriteBuffer(size_t floatCount) = 0;
    virtual void Commit() = 0;
    virtual void Bind(int32_t location) = 0;
    virtual void Unbind() = 0;
    virtual bool CanHandle(int roundedBoneCount) const = 0;
    int GetKind() const { return m_Kind; }

private:
    int m_Kind;
};

// Bone matrices of one skinned mesh: the rounded bone count and the method holding them.
struct TransformFeedbackSkinPoseBuffer
{
    int roundedBoneCount = 0;
    TFMethod* method = nullptr;
    SkinningLimitsGLES limits; // what the method was chosen against

    TransformFeedbackSkinPoseBuffer() = default;
    explicit TransformFeedbackSkinPoseBuffer(const SkinningLimitsGLES& deviceLimits) : limits(deviceLimits) {}
    ~TransformFeedbackSkinPoseBuffer() { delete method; }
    TransformFeedbackSkinPoseBuffer(const TransformFeedbackSkinPoseBuffer&) = delete;
    TransformFeedbackSkinPoseBuffer& operator=(const TransformFeedbackSkinPoseBuffer&) = delete;
};

/// Uploads `boneCount` column-major 4x4 matrices, choosing (or replacing) the method first.
void UpdateTransformFeedbackPose(TransformFeedbackSkinPoseBuffer& pose, const float* matrices, int boneCount);

/// The generated vertex shader. Inputs are numbered in channel order: position 0, normal, tangent, then bone
/// indices and weights, matching the attribute setup of the skinning draw.
std::string BuildSkinningVertexShaderSource(int bonesPerVertex, uint32_t channelFlags, int kind, int roundedBoneCount, bool es);
/// The fragment shader shared by every skinning program.
std::string BuildSkinningFragmentShaderSource(bool es);

// One vertex input of a skinning draw: GL buffer, stride, byte offset, engine vertex format and dimension.
struct SkinAttributeGLES
{
    uint32_t buffer = 0;
    uint32_t stride = 0;
    uint32_t offset = 0;
    int format = 0; // 0 float
    int dimension = 0;
};

// One skinning job: an interleaved source buffer (float position, normal, tangent, bone indices and weights at the
// given byte offsets; -1 for channels the job lacks) and a destination buffer receiving the captured vertices.
struct SkinningJobGLES
{
    uint32_t sourceBuffer = 0;
    int stride = 0;
    int positionOffset = 0;
    int normalOffset = -1;
    int tangentOffset = -1;
    int boneIndicesOffset = -1;
    int boneWeightsOffset = -1;
    uint32_t destinationBuffer = 0;
    TransformFeedbackSkinPoseBuffer* pose = nullptr;
    int vertexCount = 0;
    int bonesPerVertex = 1; // 1, 2 or 4
    uint32_t channelFlags = kSkinCapturePosition;
    // Inputs from separate streams (position, normal, tangent, bone indices, bone weights, only those present);
    // when attributeCount is 0 they come from the interleaved source buffer above.
    SkinAttributeGLES attributes[5];
    int attributeCount = 0;
};

class TransformFeedbackSkinnerGLES
{
public:
    TransformFeedbackSkinnerGLES() = default;
    ~TransformFeedbackSkinnerGLES();
    TransformFeedbackSkinnerGLES(const TransformFeedbackSkinnerGLES&) = delete;
    TransformFeedbackSkinnerGLES& operator=(const TransformFeedbackSkinnerGLES&) = delete;

    /// Queues the job (building its program on first use of its key); `flush` draws every queued job, grouped by
    /// program, with rasterisation off. False when the program could not be built (the job is skipped).
    bool SkinWithTransformFeedback(const SkinningJobGLES& job, bool flush);
    /// Draws every queued job now (nothing when none is queued).
    void FlushPending()
    {
        if (!m_Pending.empty())
            Flush();
    }
    /// Deletes the shared fragment shader and every cached program.
    void ReleaseTransformFeedbackPrograms();

    size_t GetProgramCount() const { return m_Programs.size(); }
    size_t GetPendingJobCount() const { return m_Pending.size(); }
    /// Program names in the order the last flush drew them.
    const std::vector<uint32_t>& GetLastFlushPrograms() const { return m_LastFlush; }

private:
    struct ProgramRecord
    {
        uint32_t program = 0;
        uint32_t vertexShader = 0;
        int32_t location = -1; // "bones" location, or the "MtxBlock" block index
    };
    struct PendingJob
    {
        SkinningJobGLES job;
        const ProgramRecord* record;
    };
    void Flush();

    uint32_t m_FragmentShader = 0;
    std::map<uint64_t, ProgramRecord> m_Programs;
    std::multimap<uint32_t, PendingJob> m_Pending;
    std::vector<uint32_t> m_LastFlush;
};

/// The GL texture the texture method binds next (0 for other methods); for tests of the three-texture cycle.
uint32_t GetCurrentSkinningTextureGLES(const TFMethod& method);
