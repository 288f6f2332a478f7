// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/opengles/TransformFeedbackSkinningGLES.h"

#include <GLES3/gl32.h>

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLESApi.h"
#include "Runtime/GfxDevice/opengles/GLESCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/ChunkedStringBuffer.h"

// Copies the driver limits into a plain value, so the choice of a bone method and of the shader
// dialect works from the struct and not from the live caps.
SkinningLimitsGLES GetSkinningLimitsGLES()
{
    const GLESCaps& caps = GetGLESCaps();
    SkinningLimitsGLES limits;
    limits.maxVertexUniformComponents = caps.maxVertexUniformComponents;
    limits.hasUniformBuffers = caps.hasUniformBuffers;
    limits.maxUniformBlockSize = caps.maxUniformBlockSize;
    limits.maxUniformBufferBindings = caps.maxUniformBufferBindings;
    limits.maxTextureSize = GetGraphicsCaps().maxTextureSize;
    // A context level of 0 counts as ES, so such a device gets the "#version 300 es" shader
    // sources.
    limits.es = IsGLESLevel(caps.contextLevel) || caps.contextLevel == 0;
    return limits;
}

// Rounds up to a multiple of 8: 1 gives 8, 8 stays 8, 9 gives 16. The result sizes the bone array
// in the shader source, so poses with nearly the same bone count can share one program instead of
// compiling one each.
int RoundSkinningBoneCount(int boneCount)
{
    return (boneCount + 7) & ~7;
}

uint64_t TransformFeedbackSkinKey(int bonesPerVertex, uint32_t channelFlags, int kind, int roundedBoneCount)
{
    const uint32_t shifted = static_cast<uint32_t>(bonesPerVertex) * (1u << 16) + channelFlags +
                             static_cast<uint32_t>(kind) * (1u << 19) + static_cast<uint32_t>(roundedBoneCount) * (1u << 25);
    return shifted;
}

namespace
{
// Components are counted as floats: dividing by 4 gives vec4 registers, 10 of them are kept out of
// the bone array, and each bone takes 3. With 1024 components that is (256 - 10) / 3 = 82. Callers
// compare with a strict less-than, so the largest rounded count that passes is 80.
int UniformBoneLimit(const SkinningLimitsGLES& limits)
{
    return (limits.maxVertexUniformComponents / 4 - 10) / 3;
}

// Bone data as plain uniforms. The matrices wait in CPU memory until Bind, because uniform values
// belong to a program and the program is known only at the draw.
class UniformTFMethod final : public TFMethod
{
public:
    explicit UniformTFMethod(const SkinningLimitsGLES& limits) : TFMethod(kTFMethodUniforms), m_Limits(limits) {}
    float* GetWriteBuffer(size_t floatCount) override
    {
        // Resized to the exact count, because Bind derives the number of vectors to upload from
        // the size: 8 bones are 96 floats, so 24 vec4.
        m_Data.resize(floatCount);
        return m_Data.data();
    }
    void Commit() override {}
    void Bind(int32_t location) override
    {
        // glUniform4fv writes to the program in use, so the skinning program must be made current
        // before Bind.
        gGL->gl.glUniform4fv(location, static_cast<GLsizei>(m_Data.size() / 4), m_Data.data());
    }
    void Unbind() override {}
    bool CanHandle(int n) const override { return n < UniformBoneLimit(m_Limits); }

private:
    SkinningLimitsGLES m_Limits;
    std::vector<float> m_Data;
};

// Bone data in a uniform buffer at binding point 0, refilled whole on every commit (the old storage is orphaned,
// so draws still reading it are not disturbed).
class UniformBufferTFMethod final : public TFMethod
{
public:
    explicit UniformBufferTFMethod(const SkinningLimitsGLES& limits) : TFMethod(kTFMethodUniformBuffer), m_Limits(limits) {}
    ~UniformBufferTFMethod() override
    {
        // Without a device the context is gone and the buffer with it, so there is nothing left to
        // delete.
        if (m_Buffer != 0 && gGL != nullptr)
            gGL->DeleteBuffer(m_Buffer);
    }
    float* GetWriteBuffer(size_t floatCount) override
    {
        m_Data.resize(floatCount);
        return m_Data.data();
    }
    void Commit() override
    {
        // The size follows the rounded bone count at 48 bytes per bone: 8 bones make 384 bytes,
        // which is the extent of the shader's bones array.
        const size_t bytes = m_Data.size() * sizeof(float);
        if (m_Buffer == 0)
            m_Buffer = gGL->CreateBuffer(kGLBufferCopyWrite, bytes, m_Data.data(), GL_STREAM_DRAW);
        else
            gGL->BufferData(m_Buffer, kGLBufferCopyWrite, bytes, m_Data.data(), GL_STREAM_DRAW);
    }
    // The location is not needed: the program's block was tied to binding point 0 when it was
    // linked, and the buffer is bound to that same point.
    void Bind(int32_t) override { gGL->BindUniformBuffer(0, m_Buffer); }
    void Unbind() override {}
    // A bone is three vec4, 48 bytes. A block limit of 16384 bytes holds 341 bones, so 336 is the
    // largest multiple of 8 that fits.
    bool CanHandle(int n) const override { return m_Limits.hasUniformBuffers && m_Limits.maxUniformBlockSize / 48 >= n; }

private:
    SkinningLimitsGLES m_Limits;
    std::vector<float> m_Data;
    uint32_t m_Buffer = 0;
};

// Bone i in row i of a 3-texel-wide RGBA32F texture; three textures used in turn so a texture is not rewritten
// while an earlier skinning draw may still read it.
class TextureTFMethod final : public TFMethod
{
public:
    explicit TextureTFMethod(const SkinningLimitsGLES& limits) : TFMethod(kTFMethodTexture), m_Limits(limits) {}
    ~TextureTFMethod() override
    {
        for (uint32_t& texture : m_Textures)
        {
            if (texture != 0 && gGL != nullptr)
                gGL->DeleteTexture(texture);
        }
    }
    float* GetWriteBuffer(size_t floatCount) override
    {
        // Twelve floats are one row of three RGBA texels. The CPU array below only grows, so
        // Commit has to take the height from m_Rows and not from the array's size.
        m_Rows = static_cast<int>(floatCount / 12);
        if (m_Data.size() < floatCount)
            m_Data.resize(floatCount);
        return m_Data.data();
    }
    void Commit() override
    {
        GLESApi& api = *gGL;
        uint32_t& texture = m_Textures[m_Current];
        if (m_Heights[m_Current] < m_Rows)
        {
            // Storage made with glTexStorage2D cannot be resized, so a slot that needs more rows
            // gets a new texture in place of the old one.
            if (texture != 0)
                api.DeleteTexture(texture);
            texture = api.CreateTexture();
            api.BindTexture(0, texture, GL_TEXTURE_2D);
            api.gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, 3, m_Rows);
            // Float textures are not filterable on ES: nearest sampling keeps the texture complete.
            api.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            api.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            m_Heights[m_Current] = m_Rows;
        }
        else
        {
            api.BindTexture(0, texture, GL_TEXTURE_2D);
        }
        api.gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 3, m_Rows, GL_RGBA, GL_FLOAT, m_Data.data());
        api.BindTexture(0, 0, GL_TEXTURE_2D);
    }
    void Bind(int32_t) override { gGL->BindTexture(0, m_Textures[m_Current], GL_TEXTURE_2D); }
    void Unbind() override
    {
        gGL->BindTexture(0, 0, GL_TEXTURE_2D);
        // The step to the next slot comes after the draw, so the following Commit writes a
        // different texture: 0, 1, 2, then 0 again.
        m_Current = (m_Current + 1) % 3;
    }
    // Each bone takes one row, so the texture height limit is the bone limit.
    bool CanHandle(int n) const override { return m_Limits.maxTextureSize >= n; }
    // Names the slot the last Commit filled until Unbind steps on. After that it is the next
    // slot's texture, which is 0 if that slot has not been used yet.
    uint32_t CurrentTexture() const { return m_Textures[m_Current]; }

private:
    SkinningLimitsGLES m_Limits;
    std::vector<float> m_Data;
    uint32_t m_Textures[3] = {};
    // Rows allocated in the texture of the same slot; 0 while the slot has none, which makes its
    // first Commit create one.
    int m_Heights[3] = {};
    int m_Current = 0;
    int m_Rows = 0;
};

// Tries plain uniforms, then a uniform buffer, then a texture; the caller owns the result. With
// 1024 uniform components and 16384-byte blocks, 80 bones use uniforms (80 < 82), 88 use a uniform
// buffer (88 <= 341) and 344 use a texture.
TFMethod* CreateMethod(int rounded, const SkinningLimitsGLES& limits)
{
    if (rounded < UniformBoneLimit(limits))
        return new UniformTFMethod(limits);
    if (limits.hasUniformBuffers && limits.maxUniformBlockSize / 48 >= rounded)
        return new UniformBufferTFMethod(limits);
    return new TextureTFMethod(limits);
}
} // namespace

uint32_t GetCurrentSkinningTextureGLES(const TFMethod& method)
{
    // The kind is tested first because the static_cast below is valid only for the texture method.
    if (method.GetKind() != kTFMethodTexture)
        return 0;
    return static_cast<const TextureTFMethod&>(method).CurrentTexture();
}

// Converts the pose's matrices into the three-row form the skinning shader reads and commits them
// to the pose's method, creating or replacing that method as needed. It has to run before a job
// with this pose is submitted, since a pose without a method is rejected there.
void UpdateTransformFeedbackPose(TransformFeedbackSkinPoseBuffer& pose, const float* matrices, int boneCount)
{
    // Empty input leaves the pose as it was, with its earlier method and bone data.
    if (matrices == nullptr || boneCount <= 0)
        return;
    const int rounded = RoundSkinningBoneCount(boneCount);
    // A method is replaced only when it cannot hold the new count, not when a preferred one would
    // do: a pose that moved to a uniform buffer at 88 bones keeps it when it drops back to 8.
    if (rounded != pose.roundedBoneCount && pose.method != nullptr && !pose.method->CanHandle(rounded))
    {
        delete pose.method;
        pose.method = nullptr;
    }
    // The program is picked by this count, so it has to change together with the bone data.
    pose.roundedBoneCount = rounded;
    if (pose.method == nullptr)
        pose.method = CreateMethod(rounded, pose.limits);

    // Space is taken for the rounded count, but only boneCount entries are filled below. With 5
    // bones, entries 5 to 7 are not written, so vertex bone indices must stay below boneCount.
    float* out = pose.method->GetWriteBuffer(static_cast<size_t>(rounded) * 12);
    const int count = std::min(rounded, boneCount);
    for (int bone = 0; bone < count; ++bone)
    {
        const float* m = matrices + bone * 16;
        float* row = out + bone * 12;
        for (int r = 0; r < 3; ++r)
        {
            // The source keeps element (row r, column c) at m[r + 4 * c], so row 1 is read from 1,
            // 5, 9 and 13. The translation lands in the fourth float of each row. The fourth
            // matrix row is dropped; the shader puts (0, 0, 0, 1) in its place.
            row[r * 4 + 0] = m[r + 0];
            row[r * 4 + 1] = m[r + 4];
            row[r * 4 + 2] = m[r + 8];
            row[r * 4 + 3] = m[r + 12];
        }
    }
    pose.method->Commit();
}

// Assembles the skinning vertex shader for one combination of channels, bones per vertex and bone
// storage. Attribute locations, output names and the names "bones" and "MtxBlock" are a contract
// with SkinWithTransformFeedback and Flush, so a change here needs the same change there.
std::string BuildSkinningVertexShaderSource(int bonesPerVertex, uint32_t channelFlags, int kind, int roundedBoneCount, bool es)
{
    const bool normals = (channelFlags & kSkinNormals) != 0;
    const bool tangents = (channelFlags & kSkinTangents) != 0;
    ChunkedStringBuffer text(512, kMemTempAlloc);
    text.Append("#version ");
    text.Append(es ? "300 es\n" : "150\n");
    text.Append("\n");
    // GLSL 1.50 has no layout(location) on vertex inputs of its own, so desktop needs the
    // extension; ES 3.00 has it built in.
    if (!es)
        text.Append("#extension GL_ARB_explicit_attrib_location : enable\n");
    text.Append("const int max_bone_count = ");
    text.AppendInteger(roundedBoneCount);
    text.Append(";\nconst");
    text.Append(es ? " highp " : " ");
    text.Append("float max_bone_count_inv = 1.0 / float(max_bone_count); \nconst");
    text.Append(es ? " highp " : " ");
    text.Append("float half_texel = 0.5 * max_bone_count_inv; \nlayout(location=");
    text.Append("0");
    text.Append(") in vec3 in_vertex;\n");
    int location = 1;
    if (normals)
    {
        text.Append("layout(location=");
        text.AppendInteger(location++);
        text.Append(") in vec3 in_normal;\n");
    }
    // The tangent's location is reserved before the bone inputs although its declaration is
    // written after them. With normals, tangents and 4 bones the order is position 0, normal 1,
    // tangent 2, indices 3, weights 4; without tangents the indices move to 2 and the weights to
    // 3.
    const int tangentLocation = location;
    if (tangents)
        ++location;
    // Other bone counts take the branch with a single float index and no weight input, which
    // matches Flush supplying weights only above one bone per vertex.
    if (bonesPerVertex == 2 || bonesPerVertex == 4)
    {
        const char* type = bonesPerVertex == 2 ? "vec2" : "vec4";
        text.Append("layout(location=");
        text.AppendInteger(location);
        text.Append(") in ");
        text.Append(type);
        text.Append(" in_boneIndices;\n");
        text.Append("layout(location=");
        text.AppendInteger(location + 1);
        text.Append(bonesPerVertex == 2 ? ") in vec2 in_boneWeights;\n" : ") in vec4 in_boneWeights;\n");
    }
    else
    {
        text.Append("layout(location=");
        text.AppendInteger(location);
        text.Append(") in ");
        text.Append(es ? "highp float" : "float");
        text.Append(" in_boneIndices;\n");
    }
    if (tangents)
    {
        text.Append("layout(location=");
        text.AppendInteger(tangentLocation);
        text.Append(") in vec4 in_tangent;\n");
    }
    text.Append("out vec3 out_pos;\n");
    if (normals)
        text.Append("out vec3 out_normal;\n");
    if (tangents)
        text.Append("out vec4 out_tangent;\n");
    text.Append("\n");
    if (kind == kTFMethodUniforms)
        text.Append("uniform vec4 bones[max_bone_count*3];\n");
    else if (kind == kTFMethodUniformBuffer)
        text.Append("uniform MtxBlock { vec4 bones[max_bone_count*3]; } Matrices;\n");
    else // ES vertex samplers default to lowp, which drivers may honour with half floats: bones need highp
        text.Append(es ? "uniform highp sampler2D bones;\n" : "uniform sampler2D bones;\n");
    // The three stored rows are passed to mat4 as columns, so the macro yields the transposed bone
    // matrix. That is why the vectors below stand on the left of the product.
    text.Append("#define GET_MATRIX(idx) ");
    if (kind == kTFMethodUniforms)
        text.Append("mat4( bones[int(idx)*3 + 0], bones[int(idx)*3 + 1], bones[int(idx)*3 + 2]");
    else if (kind == kTFMethodUniformBuffer)
        text.Append("mat4( Matrices.bones[int(idx)*3 + 0], Matrices.bones[int(idx)*3 + 1], "
                    "Matrices.bones[int(idx)*3 + 2]");
    else
    {
        // 0.166, 0.5 and 0.833 are close to the centres of three texels across. The half texel
        // does the same for rows: with 8 bones, index 2 gives 2/8 + 1/16 = 0.3125, the centre of
        // row 2 in a texture of 8 rows.
        text.Append("mat4(");
        text.Append("textureLod(bones, vec2(0.166, (float(idx) * max_bone_count_inv) + half_texel), 0.0), ");
        text.Append("textureLod(bones, vec2(0.5, (float(idx) * max_bone_count_inv) + half_texel), 0.0), ");
        text.Append("textureLod(bones, vec2(0.833, (float(idx) * max_bone_count_inv) + half_texel), 0.0) ");
    }
    text.Append(", vec4(0.0, 0.0, 0.0, 1.0))\n\nvoid main(void)\n{\n\tvec4 inpos = vec4(in_vertex.xyz, 1.0);\n");
    if (bonesPerVertex == 4)
    {
        // The first influence is applied unconditionally and the other three only when their
        // weight is above zero, which saves the matrix fetches. The weights are not normalised
        // here, so they have to add up to 1 in the vertex data.
        text.Append(" mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * in_boneWeights.x;\n");
        for (const char* c : {"y", "z", "w"})
        {
            text.Append("\tif(in_boneWeights.");
            text.Append(c);
            text.Append(" > 0.0)\n");
            text.Append("\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.");
            text.Append(c);
            text.Append(") * in_boneWeights.");
            text.Append(c);
            text.Append(";\n");
        }
    }
    else if (bonesPerVertex == 2)
    {
        // Two weights are scaled to add up to 1: 0.6 and 0.2 become 0.75 and 0.25. Their sum must
        // not be zero.
        text.Append(" vec2 normWeights = in_boneWeights / (in_boneWeights.x + in_boneWeights.y);\n");
        text.Append(" mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices.x) * normWeights.x;\n");
        text.Append("\tif(normWeights.y > 0.0)\n");
        text.Append("\t\tlocalToWorldMatrix += GET_MATRIX(in_boneIndices.y) * normWeights.y;\n");
    }
    else
    {
        text.Append(" mat4 localToWorldMatrix = GET_MATRIX(in_boneIndices);\n");
    }
    // Vector times transposed matrix takes the dot product with each stored row, and w = 1 brings
    // in the translation.
    text.Append("\tout_pos = (inpos * localToWorldMatrix).xyz;\n\tgl_Position = vec4(out_pos.xyz, 1.0);\n");
    // With w = 0 the translation drops out and only the 3x3 part acts. The result is not
    // renormalised, so scale in a bone shows in the normal's length.
    if (normals)
        text.Append("\tout_normal = ( vec4(in_normal.xyz, 0.0) * localToWorldMatrix).xyz;\n");
    // Only the tangent's xyz is transformed; w passes through unchanged.
    if (tangents)
        text.Append("\tout_tangent = vec4( ( vec4(in_tangent.xyz, 0.0) * localToWorldMatrix).xyz, in_tangent.w);\n");
    text.Append("}\n");
    const core::string joined = text.ToString();
    return std::string(joined.c_str(), joined.size());
}

// The fragment stage is there because ES links a program only with both stages. Flush draws with
// rasterization discarded, so its colour is not written anywhere.
std::string BuildSkinningFragmentShaderSource(bool es)
{
    std::string text = "#version ";
    text += es ? "300 es" : "150";
    text += "\n\n";
    if (es)
        text += "precision lowp float;\n";
    text += "out vec4 outcol;\n";
    text += "void main(void) { outcol = vec4(1.0, 1.0, 1.0, 1.0); }\n";
    return text;
}

namespace
{
// Stage codes of GLESApi::CompileShader: 0 vertex, 4 fragment. 0 on failure (the log went to the console).
uint32_t CompileStage(int stage, const std::string& source)
{
    uint32_t shader = gGL->CompileShader(stage, source.c_str());
    return gGL->CheckShader(shader) ? shader : 0;
}

void DeleteShaderName(uint32_t name)
{
    gGL->DeleteShader(name);
}

void DeleteProgramName(uint32_t name)
{
    gGL->DeleteProgram(name);
}
} // namespace

TransformFeedbackSkinnerGLES::~TransformFeedbackSkinnerGLES()
{
    ReleaseTransformFeedbackPrograms();
}

// Drops the compiled programs together with any queued jobs, which will then not be drawn. The
// skinner stays usable: the next job compiles what it needs again.
void TransformFeedbackSkinnerGLES::ReleaseTransformFeedbackPrograms()
{
    if (gGL == nullptr)
    {
        m_Programs.clear();
        m_Pending.clear();
        m_FragmentShader = 0;
        return; // the context went with the device
    }
    // The order against the programs does not matter, since GL keeps an attached shader alive
    // until the programs using it are gone.
    if (m_FragmentShader != 0)
        DeleteShaderName(m_FragmentShader);
    m_FragmentShader = 0;
    for (auto& entry : m_Programs)
    {
        DeleteProgramName(entry.second.program);
        DeleteShaderName(entry.second.vertexShader);
    }
    m_Programs.clear();
    m_Pending.clear(); // jobs point at the records just deleted
}

// Finds or builds the program for the job and queues the job; drawing happens in Flush. False
// means the job was not queued, because its pose has no bone data yet, the device is gone, or a
// shader failed to compile or link.
bool TransformFeedbackSkinnerGLES::SkinWithTransformFeedback(const SkinningJobGLES& job, bool flush)
{
    if (job.pose == nullptr || job.pose->method == nullptr || gGL == nullptr)
        return false;
    GLESApi& api = *gGL;
    // Kind and rounded count are read from the pose at submission, because an update of the pose
    // can change both and with them the program needed.
    const int kind = job.pose->method->GetKind();
    const bool es = job.pose->limits.es;
    const uint64_t key = TransformFeedbackSkinKey(job.bonesPerVertex, job.channelFlags, kind, job.pose->roundedBoneCount);
    auto found = m_Programs.find(key);
    if (found == m_Programs.end())
    {
        // One fragment shader serves all programs, so it is compiled with the first program and
        // kept until the release.
        if (m_FragmentShader == 0)
        {
            m_FragmentShader = CompileStage(4, BuildSkinningFragmentShaderSource(es));
            if (m_FragmentShader == 0)
            {
                PrintConsole("ERROR: Unable to compile Transform Feedback fragment shader!\n");
                return false;
            }
        }
        ProgramRecord record;
        record.vertexShader = CompileStage(
            0, BuildSkinningVertexShaderSource(job.bonesPerVertex, job.channelFlags, kind, job.pose->roundedBoneCount, es));
        if (record.vertexShader == 0)
        {
            PrintConsole("ERROR: Unable to compile Transform Feedback vertex shader!\n");
            return false;
        }
        record.program = api.gl.glCreateProgram();
        api.gl.glAttachShader(record.program, record.vertexShader);
        api.gl.glAttachShader(record.program, m_FragmentShader);
        // The list order is the layout of a destination vertex: position, normal, tangent, tightly
        // packed. All three make 12 + 12 + 16 = 40 bytes. Without kSkinCapturePosition the
        // position is still computed but not captured, and the later channels move forward.
        const char* varyings[3];
        int varyingCount = 0;
        if ((job.channelFlags & kSkinCapturePosition) != 0)
            varyings[varyingCount++] = "out_pos";
        if ((job.channelFlags & kSkinNormals) != 0)
            varyings[varyingCount++] = "out_normal";
        if ((job.channelFlags & kSkinTangents) != 0)
            varyings[varyingCount++] = "out_tangent";
        // Capture outputs take effect at link time, so they have to be set before glLinkProgram.
        api.gl.glTransformFeedbackVaryings(record.program, varyingCount, varyings, GL_INTERLEAVED_ATTRIBS);
        api.gl.glLinkProgram(record.program);
        if (!api.CheckProgram(record.program))
        {
            PrintConsole("ERROR: Unable to link Transform Feedback shader!\n");
            DeleteShaderName(record.vertexShader);
            return false;
        }
        if (kind == kTFMethodUniformBuffer)
        {
            record.location = static_cast<int32_t>(api.gl.glGetUniformBlockIndex(record.program, "MtxBlock"));
            // Ties the block to binding point 0, where the uniform buffer method binds its buffer.
            api.gl.glUniformBlockBinding(record.program, static_cast<GLuint>(record.location), 0);
        }
        else
        {
            record.location = api.gl.glGetUniformLocation(record.program, "bones");
            if (kind == kTFMethodTexture)
            {
                // glUniform1i acts on the program in use. The sampler unit is stored in the
                // program, so setting it once is enough; 0 is the unit the texture method binds
                // to.
                api.UseProgram(record.program, false);
                api.gl.glUniform1i(record.location, 0);
            }
        }
        // Stored only after a successful link, so a combination that failed is tried again on its
        // next job.
        found = m_Programs.emplace(key, record).first;
    }
    // The queue holds a pointer to the record inside m_Programs, so that container must not move
    // its elements when it grows. Flush reaches the bone data through the job's pose, which
    // therefore has to stay alive until then.
    m_Pending.emplace(found->second.program, PendingJob{job, &found->second});
    if (flush)
        Flush();
    return true;
}

// Draws the queued jobs into their destination buffers and empties the queue. The device must
// exist, as gGL is used without a test. m_LastFlush keeps the programs of this flush only, in draw
// order.
void TransformFeedbackSkinnerGLES::Flush()
{
    GLESApi& api = *gGL;
    m_LastFlush.clear();
    // Only the captured vertices matter, so the primitives are thrown away before rasterization.
    api.Enable(kGLCapRasterizerDiscard);
    const int maxAttributes = std::min(GetGLESCaps().maxVertexAttribs, static_cast<int>(GLESApi::kMaxVertexAttributes));
    for (auto& entry : m_Pending)
    {
        const SkinningJobGLES& job = entry.second.job;
        const ProgramRecord& record = *entry.second.record;
        m_LastFlush.push_back(record.program);
        api.BindTransformFeedbackBuffer(0, job.destinationBuffer);
        // The program has to be current before the method binds, because the uniform method
        // uploads into the program in use.
        api.UseProgram(record.program, false);
        job.pose->method->Bind(record.location);

        // Locations in channel order: position, normal, tangent, then bone indices and weights.
        SkinAttributeGLES inputs[5];
        int inputCount = job.attributeCount;
        // Attributes supplied by the job are used in the order given, so they must already follow
        // the shader's locations. Without any, the list is built from offsets into one interleaved
        // source buffer.
        if (inputCount > 0)
            std::copy(job.attributes, job.attributes + std::min(inputCount, 5), inputs);
        else
        {
            const auto interleaved = [&](int offset, int dimension)
            {
                // The index in the list becomes the attribute location, so leaving out a channel
                // shifts the later ones down just as in the shader source: with tangents, no
                // normals and 2 bones, tangent is 1, indices 2 and weights 3.
                inputs[inputCount++] = SkinAttributeGLES{job.sourceBuffer, static_cast<uint32_t>(job.stride),
                                                         static_cast<uint32_t>(offset), 0, dimension};
            };
            interleaved(job.positionOffset, 3);
            if ((job.channelFlags & kSkinNormals) != 0)
                interleaved(job.normalOffset, 3);
            if ((job.channelFlags & kSkinTangents) != 0)
                interleaved(job.tangentOffset, 4);
            interleaved(job.boneIndicesOffset, job.bonesPerVertex);
            if (job.bonesPerVertex > 1)
                interleaved(job.boneWeightsOffset, job.bonesPerVertex);
        }
        inputCount = std::min(inputCount, maxAttributes);
        for (int location = 0; location < inputCount; ++location)
        {
            const SkinAttributeGLES& input = inputs[location];
            api.SetVertexAttrib(location, input.buffer, input.format, input.dimension, input.stride, input.offset);
        }
        // Arrays left enabled by earlier draws would still be fetched from their old buffers, so
        // those beyond this job's inputs are switched off.
        for (int location = inputCount; location < maxAttributes; ++location)
            if ((api.GetEnabledVertexArrays() & (1u << location)) != 0)
                api.DisableVertexAttrib(location);

        api.DrawCapture(job.vertexCount);
        // Has to follow the draw, since the texture method takes its texture off the unit here.
        job.pose->method->Unbind();
    }
    m_Pending.clear();
    // Left on, this state would keep later ordinary draws from producing pixels.
    api.Disable(kGLCapRasterizerDiscard);
    // Binding point 0 is reset only where uniform buffer bindings exist.
    if (GetGLESCaps().maxUniformBufferBindings > 0)
        api.BindUniformBuffer(0, 0);
    // Releases the last destination buffer from capture, so later draws can read it as vertex
    // data.
    api.BindTransformFeedbackBuffer(0, 0);
}
