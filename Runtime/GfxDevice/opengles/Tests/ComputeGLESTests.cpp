// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Compute on the live OpenGL ES 3.1+ context (Mesa llvmpipe) and the barrier bookkeeping.
#include <GLES3/gl32.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/GfxDevice/opengles/ComputeGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/GLESTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Runs compute programs, buffers, images and atomic counters on a live context and checks both
// what they produce and which memory barriers they cause. The fixture's tests pass m_Barriers to
// the calls that bind, dispatch and read. Its issue callback records the bits in m_Issued and then
// hands them to glMemoryBarrier, so a test can count barriers while the GPU still gets them. A
// write by itself issues nothing: the barrier comes when a later read or draw needs it. The
// ComputeBarrierBookkeeping tests check the same accounting with plain numbers and no context of
// their own.
class ComputeGLESTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The context has to exist before the gl calls below. A failed assertion here ends SetUp,
        // and googletest then skips the test body.
        m_Device = std::make_unique<ScopedLiveGLESDevice>(ScopedLiveGLESDevice::kES31);
        ASSERT_NE(m_Device->Get(), nullptr);
        GLint major = 0, minor = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        // Compute shaders enter OpenGL ES at 3.1, so 3.0 stops the test here, while 3.2 or any 4.x
        // passes.
        ASSERT_TRUE(major > 3 || (major == 3 && minor >= 1)) << major << "." << minor;
        // The lambda captures nothing and reaches the list through its user argument, so issueUser
        // must be set before the first barrier is issued.
        m_Barriers.issue = [](uint32_t bits, void* user)
        {
            static_cast<std::vector<uint32_t>*>(user)->push_back(bits);
            glMemoryBarrier(bits);
        };
        m_Barriers.issueUser = &m_Issued;
    }
    // Runs even when SetUp stopped at an assertion; resetting a pointer that holds nothing does no
    // harm.
    void TearDown() override { m_Device.reset(); }

    std::unique_ptr<ScopedLiveGLESDevice> m_Device;
    ComputeBarrierStateGLES m_Barriers;
    std::vector<uint32_t> m_Issued;
};

// Eight invocations per group, so 4 groups cover indices 0 to 31. With scale 3, invocation 5
// writes 5 * 5 * 3 = 75. The #version directive follows the opening parenthesis directly because
// it must be on the shader's first line.
constexpr const char* kWriteSquares = R"(#version 310 es
layout(local_size_x = 8) in;
layout(std430, binding = 0) buffer Out { uint values[]; };
uniform uint scale;
void main() { uint i = gl_GlobalInvocationID.x; values[i] = i * i * scale; }
)";

TEST_F(ComputeGLESTest, DispatchWritesAStorageBufferThatReadsBack)
{
    ComputeProgramGLES* program = CreateComputeProgramGLES(kWriteSquares);
    ASSERT_NE(program, nullptr);

    ComputeBufferGLES buffer;
    buffer.size = 32 * 4;
    glGenBuffers(1, &buffer.buffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, buffer.buffer);
    // A null source leaves the contents undefined, so the squares read back later can only come
    // from the shader.
    glBufferData(GL_SHADER_STORAGE_BUFFER, buffer.size, nullptr, GL_DYNAMIC_COPY);

    ComputeUniformGLES scale;
    scale.type = 2;
    scale.location = glGetUniformLocation(program->program, "scale");
    const uint32_t three = 3;
    // The size is given in bytes and the answer is the number of elements set: 4 bytes make one.
    EXPECT_EQ(SetComputeUniformGLES(program, scale, 4, &three), 1);

    BindComputeStorageBufferGLES(m_Barriers, buffer, 0, true);
    DispatchComputeProgramGLES(m_Barriers, program, 4, 1, 1);

    std::vector<uint32_t> values(32);
    ASSERT_TRUE(GetComputeBufferDataGLES(m_Barriers, buffer, values.data(), buffer.size, 0));
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(values[i], i * i * 3) << i;
    // The read waited for the shader's write with one buffer-update barrier; a second read needs none.
    ASSERT_EQ(m_Issued.size(), 1u);
    EXPECT_EQ(m_Issued[0], static_cast<uint32_t>(GL_BUFFER_UPDATE_BARRIER_BIT));
    // Eight bytes from byte 4 are elements 1 and 2, so values[0] now holds 1 * 1 * 3 = 3. No
    // dispatch ran since the first read, so the barrier count stays at 1.
    ASSERT_TRUE(GetComputeBufferDataGLES(m_Barriers, buffer, values.data(), 8, 4));
    EXPECT_EQ(values[0], 3u);
    EXPECT_EQ(m_Issued.size(), 1u);
    // Reads outside the buffer are refused.
    EXPECT_FALSE(GetComputeBufferDataGLES(m_Barriers, buffer, values.data(), 8, buffer.size - 4));

    glDeleteBuffers(1, &buffer.buffer);
    // Destroying also sets the caller's pointer to null, which the next line checks.
    DestroyComputeProgramGLES(program);
    EXPECT_EQ(program, nullptr);
}

TEST_F(ComputeGLESTest, LinkFailureLogsAndAnswersNull)
{
    // Compiles, but a program without main() cannot link.
    constexpr const char* kNoMain = R"(#version 310 es
layout(local_size_x = 1) in;
void helper() {}
)";
    // The capture has to be open before the program is created, because the link error is logged
    // during that call.
    LogCapture capture;
    ComputeProgramGLES* program = CreateComputeProgramGLES(kNoMain);
    EXPECT_EQ(program, nullptr);
    EXPECT_NE(capture.Text().find("ERROR: Unable to link compute shader!"), std::string::npos) << capture.Text();
}

TEST_F(ComputeGLESTest, ImageWrittenByADispatchGetsOneTextureFetchBarrierBeforeTheNextDraw)
{
    // One invocation per group, so the 4 by 4 dispatch below touches each of the 16 texels once.
    constexpr const char* kFill = R"(#version 310 es
layout(local_size_x = 1) in;
layout(rgba8, binding = 0) writeonly uniform highp image2D target;
void main() { imageStore(target, ivec2(gl_GlobalInvocationID.xy), vec4(1.0, 0.5, 0.0, 1.0)); }
)";
    ComputeProgramGLES* program = CreateComputeProgramGLES(kFill);
    ASSERT_NE(program, nullptr);
    ImageTextureGLES image;
    image.target = GL_TEXTURE_2D;
    image.internalFormat = GL_RGBA8;
    glGenTextures(1, &image.texture);
    glBindTexture(GL_TEXTURE_2D, image.texture);
    // OpenGL ES accepts only textures with immutable storage for image binding; glTexImage2D would
    // make the bind fail.
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);

    ASSERT_TRUE(BindImageTextureGLES(m_Barriers, image, 0, false));
    DispatchComputeProgramGLES(m_Barriers, program, 4, 4, 1);
    EXPECT_TRUE(m_Issued.empty());

    // The first pass finds the image written after the last texture fetch barrier and issues one.
    // The second finds that write covered and issues nothing, which gives the single entry checked
    // after the loop.
    for (int draw = 0; draw < 2; ++draw)
    {
        NoteTextureSampledGLES(m_Barriers, image);
        m_Barriers.enabledMask = kBarrierMaskDraw;
        m_Barriers.IssuePendingBarriers();
    }
    ASSERT_EQ(m_Issued.size(), 1u);
    // Tested as one bit, not for equality: the call may carry other pending bits, as long as they
    // lie within the draw mask.
    EXPECT_NE(m_Issued[0] & GL_TEXTURE_FETCH_BARRIER_BIT, 0u);
    EXPECT_EQ(m_Issued[0] & ~kBarrierMaskDraw, 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    glDeleteTextures(1, &image.texture);
    DestroyComputeProgramGLES(program);
}

TEST_F(ComputeGLESTest, SrgbImageBindsNothingWithoutTextureViews)
{
    ImageTextureGLES image;
    // No texture is created under this name. The bind has to be refused by the format alone.
    image.texture = 1;
    image.target = GL_TEXTURE_2D;
    image.internalFormat = GL_SRGB8_ALPHA8;
    EXPECT_FALSE(BindImageTextureGLES(m_Barriers, image, 0, false));
    // A refused bind must not count as a write, or a later draw would wait for a shader that never
    // touched the image.
    EXPECT_EQ(image.writeStamp, 0u);
    EXPECT_EQ(m_Barriers.pending, 0u);
}

TEST_F(ComputeGLESTest, UniformSizeMismatchesWarnOrRefuse)
{
    constexpr const char* kVectors = R"(#version 310 es
layout(local_size_x = 1) in;
layout(std430, binding = 0) buffer Out { vec4 values[]; };
uniform vec4 pair[2];
void main() { values[0] = pair[0]; values[1] = pair[1]; }
)";
    ComputeProgramGLES* program = CreateComputeProgramGLES(kVectors);
    ASSERT_NE(program, nullptr);
    ComputeUniformGLES pair;
    pair.location = glGetUniformLocation(program->program, "pair");
    // Four rows times two array elements make the 8 floats that the sizes below are measured
    // against.
    pair.rows = 4;
    pair.arraySize = 2;
    const float data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    {
        LogCapture capture;
        // 40 bytes are 10 floats. The first 8 are set, the last two dropped, and the answer is the
        // count actually set.
        EXPECT_EQ(SetComputeUniformGLES(program, pair, 40, data), 8);
        EXPECT_NE(capture.Text().find("ComputeShader: Trying to set uniform with 10 elements whereas only 8 were "
                                      "expected. The excess data is being discarded."),
                  std::string::npos)
            << capture.Text();
    }
    float read[8] = {};
    glGetUniformfv(program->program, pair.location, read);
    glGetUniformfv(program->program, pair.location + 1, read + 4);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(read[i], data[i]);
    {
        const float other[6] = {-1, -1, -1, -1, -1, -1};
        LogCapture capture;
        // 24 bytes are 6 floats, fewer than 8. Nothing is set, not even the first vec4, so the
        // earlier value 1 must still be there afterwards.
        EXPECT_EQ(SetComputeUniformGLES(program, pair, 24, other), 0);
        EXPECT_NE(capture.Text().find("ComputeShader: Trying to set uniform with 6 elements whereas 8 were expected. "
                                      "Could not set uniform."),
                  std::string::npos)
            << capture.Text();
    }
    glGetUniformfv(program->program, pair.location, read);
    EXPECT_EQ(read[0], 1.0f);
    DestroyComputeProgramGLES(program);
}

TEST(ComputeBarrierBookkeeping, RandomWriteTargetIndexPastSevenIsIgnored)
{
    RandomWriteTargetsGLES targets;
    LogCapture capture;
    // Valid indices are 0 to 7, so 8 is the first one refused.
    targets.SetTexture(8, 5);
    EXPECT_NE(capture.Text().find("Random write target index out of bounds"), std::string::npos);
    EXPECT_FALSE(targets.HasActive());
    targets.SetTexture(2, 5);
    // A slot holds a texture or a buffer, not both: setting buffer 7 clears texture 5 from slot 2.
    targets.SetBuffer(2, 7);
    EXPECT_EQ(targets.highest, 2);
    EXPECT_EQ(targets.textures[2], 0u);
    EXPECT_EQ(targets.buffers[2], 7u);
    targets.Clear();
    EXPECT_FALSE(targets.HasActive());
    EXPECT_EQ(targets.buffers[2], 0u);
}

TEST(ComputeBarrierBookkeeping, BitsOutsideTheMaskStayPendingAndStampsAdvance)
{
    std::vector<uint32_t> issued;
    ComputeBarrierStateGLES barriers;
    barriers.issue = [](uint32_t bits, void* user) { static_cast<std::vector<uint32_t>*>(user)->push_back(bits); };
    barriers.issueUser = &issued;
    EXPECT_EQ(barriers.counter, 1u);
    EXPECT_EQ(barriers.enabledMask, 0x3C2Fu);

    barriers.IssuePendingBarriers(); // nothing pending: no call, counter and mask unchanged
    EXPECT_TRUE(issued.empty());
    EXPECT_EQ(barriers.counter, 1u);

    // Both writes carry stamp 2, newer than any barrier so far, so pending becomes 0x2040. The
    // mask 0x3C2F lets 0x2000 through and holds back 0x40.
    barriers.MarkPendingIfWritten(kBarrierCommand, 2); // 0x40: only indirect draws wait on it
    barriers.MarkPendingIfWritten(kBarrierShaderStorage, 2);
    barriers.IssuePendingBarriers();
    ASSERT_EQ(issued.size(), 1u);
    EXPECT_EQ(issued[0], 0x2000u);
    EXPECT_EQ(barriers.pending, 0x40u);
    // The barrier takes the counter's value before the step, 1, and then the counter moves to 2.
    // Writes stamped later therefore count as not yet covered.
    EXPECT_EQ(barriers.lastStamp[kBarrierShaderStorage], 1u);
    EXPECT_EQ(barriers.counter, 2u);

    // The indirect mask applies to one issue only; afterwards the mask is back at the draw mask.
    barriers.enabledMask = kBarrierMaskIndirectDraw;
    barriers.IssuePendingBarriers();
    ASSERT_EQ(issued.size(), 2u);
    EXPECT_EQ(issued[1], 0x40u);
    EXPECT_EQ(barriers.enabledMask, kBarrierMaskDraw);

    barriers.EnsureBarrier(kBarrierFramebuffer, 1); // written at 1, never covered: issued at once
    barriers.EnsureBarrier(kBarrierFramebuffer, 1); // covered now
    ASSERT_EQ(issued.size(), 3u);
    EXPECT_EQ(issued[2], 0x400u);
}
} // namespace

namespace
{
TEST_F(ComputeGLESTest, CounterBuffersBoundAlternatelyAtOneOffsetKeepTheirOwnCounts)
{
    constexpr const char* kCount = R"(#version 310 es
layout(local_size_x = 1) in;
layout(binding = 0, offset = 0) uniform atomic_uint hits;
void main() { atomicCounterIncrement(hits); }
)";
    ComputeProgramGLES* program = CreateComputeProgramGLES(kCount);
    ASSERT_NE(program, nullptr);
    // The contents start at zero so that the counts are known. The copy target keeps the storage
    // and counter bindings as they are.
    const auto makeBuffer = [](uint32_t size)
    {
        uint32_t name = 0;
        const std::vector<uint8_t> zeros(size, 0);
        glGenBuffers(1, &name);
        glBindBuffer(GL_COPY_WRITE_BUFFER, name);
        glBufferData(GL_COPY_WRITE_BUFFER, size, zeros.data(), GL_DYNAMIC_COPY);
        glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
        return name;
    };
    ComputeBufferGLES a, b, results;
    a.buffer = makeBuffer(16);
    a.size = 16;
    a.counterBuffer = makeBuffer(4);
    b.buffer = makeBuffer(16);
    b.size = 16;
    b.counterBuffer = makeBuffer(4);
    results.buffer = makeBuffer(8);
    results.size = 8;

    AtomicCounterSlotsGLES slots;
    const uint64_t placement = 0; // binding 0 at byte offset 0
    // Set while b is not bound, so the value has to be in place when b is bound later.
    slots.SetCounterValue(b, 100);
    slots.BindCounter(m_Barriers, a, placement);
    DispatchComputeProgramGLES(m_Barriers, program, 5, 1, 1);
    slots.BindCounter(m_Barriers, b, placement);
    DispatchComputeProgramGLES(m_Barriers, program, 3, 1, 1);
    // Binding a again must keep b's count and continue a's from 5. The groups hold one invocation
    // each, so a ends at 5 + 2 = 7 and b at 100 + 3 = 103.
    slots.BindCounter(m_Barriers, a, placement);
    DispatchComputeProgramGLES(m_Barriers, program, 2, 1, 1);

    slots.CopyCount(m_Barriers, a, results, 0);
    slots.CopyCount(m_Barriers, b, results, 4);
    uint32_t counts[2] = {};
    ASSERT_TRUE(GetComputeBufferDataGLES(m_Barriers, results, counts, 8, 0));
    EXPECT_EQ(counts[0], 7u);
    EXPECT_EQ(counts[1], 103u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // A placement past the 256 slots is refused.
    slots.BindCounter(m_Barriers, b, uint64_t{1024} << 32);
    // The refused bind leaves b at offset 0, where it was last bound.
    EXPECT_EQ(b.counterOffset, 0);

    // The slots let go of both buffers before their names are deleted, since GL may hand a deleted
    // name out again.
    slots.Forget(a);
    slots.Forget(b);
    for (uint32_t name : {a.buffer, a.counterBuffer, b.buffer, b.counterBuffer, results.buffer})
        glDeleteBuffers(1, &name);
    DestroyComputeProgramGLES(program);
}
} // namespace

namespace
{
TEST_F(ComputeGLESTest, IndirectDispatchReadsGroupCountsFromABufferAndUploadsStampTheBuffer)
{
    ComputeProgramGLES* program = CreateComputeProgramGLES(kWriteSquares);
    ASSERT_NE(program, nullptr);
    ComputeUniformGLES scale;
    scale.type = 2;
    scale.location = glGetUniformLocation(program->program, "scale");
    const uint32_t one = 1;
    SetComputeUniformGLES(program, scale, 4, &one);

    ComputeBufferGLES out;
    out.size = 32 * 4;
    glGenBuffers(1, &out.buffer);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, out.buffer);
    glBufferData(GL_SHADER_STORAGE_BUFFER, out.size, nullptr, GL_DYNAMIC_COPY);
    const std::vector<uint32_t> zeros(32, 0);
    // Elements 16 to 31 are written by no invocation, so the zeros expected there at the end come
    // from this upload.
    SetComputeBufferDataGLES(m_Barriers, out, zeros.data(), 0, 0);
    EXPECT_NE(m_Barriers.pending & GL_BUFFER_UPDATE_BARRIER_BIT, 0u);

    uint32_t arguments = 0;
    const uint32_t groups[4] = {0, 2, 1, 1}; // read at byte offset 4: two groups of eight
    glGenBuffers(1, &arguments);
    glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, arguments);
    glBufferData(GL_DISPATCH_INDIRECT_BUFFER, sizeof(groups), groups, GL_STATIC_DRAW);
    // With nothing left bound to the target, the dispatch has to bind the argument buffer it is
    // given.
    glBindBuffer(GL_DISPATCH_INDIRECT_BUFFER, 0);

    BindComputeStorageBufferGLES(m_Barriers, out, 0, true);
    DispatchComputeProgramIndirectGLES(m_Barriers, program, 0, 0); // no argument buffer: nothing
    DispatchComputeProgramIndirectGLES(m_Barriers, program, arguments, 4);
    // Filled with 99, which is no expected result, so an element the read fails to fill shows up.
    std::vector<uint32_t> values(32, 99);
    ASSERT_TRUE(GetComputeBufferDataGLES(m_Barriers, out, values.data(), out.size, 0));
    // Two groups of eight write elements 0 to 15 with scale 1; the rest keep the uploaded zeros.
    for (uint32_t i = 0; i < 32; ++i)
        EXPECT_EQ(values[i], i < 16 ? i * i : 0u) << i;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    glDeleteBuffers(1, &arguments);
    glDeleteBuffers(1, &out.buffer);
    DestroyComputeProgramGLES(program);
}
} // namespace
