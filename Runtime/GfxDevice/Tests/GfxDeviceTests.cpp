// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/Tests/ManualPlatformClock.h"

namespace
{
// Checks the device base class through recording and null devices: default state, projection and
// view matrices, shared helper buffers, built-in parameter copies, skinning kernels, frame
// statistics and the vertex declaration cache. Most tests set state through the public calls and
// read back the derived values, often byte for byte. The matrix tests rely on element i holding i
// + 1, so a moved or negated element can be told from its value. Capabilities are global inputs
// that some tests change before a call.
Matrix4x4f MakeTestMatrix()
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = static_cast<float>(i + 1);
    return m;
}
} // namespace

TEST(GfxDevice, ConstructionDefaults)
{
    ScopedTestGfxDevice device;
    const BuiltinShaderParamValues& builtins = device->GetBuiltinParamValues();
    EXPECT_EQ(builtins.dirty, 0);
    // Vectors 8 to 15 start with 1 in their first component, whereas vector 0 starts with 0.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(builtins.vectors[8 + i][0], 1.0f);
    EXPECT_EQ(builtins.vectors[0][0], 0.0f);
    for (const TexEnvValue& texEnv : builtins.texEnvs)
    {
        // Compared as raw memory, so both the order of the members and the final -1 are part of
        // the check.
        const int32_t expected[6] = {0, 0, 1, 0, 0, -1};
        EXPECT_EQ(std::memcmp(&texEnv, expected, sizeof(expected)), 0);
    }
    const GfxScreenStats& screen = device->GetFrameStats().m_Screen;
    EXPECT_EQ(screen.width, 64);
    EXPECT_EQ(screen.height, 64);
    EXPECT_EQ(screen.valueA, 4);
    EXPECT_EQ(screen.valueB, 4);
    EXPECT_EQ(screen.valueC, 4);
    // 49152 equals 64 x 64 x 12, where 12 is the sum of the three values of 4 above.
    EXPECT_EQ(screen.bytes, 49152);
    EXPECT_EQ(device->GetDeviceFlags().stateDirty, 1);
    // -1 marks that nothing is active yet, for the cube face here and for the sub-pass below.
    EXPECT_EQ(device->GetDeviceFlags().activeCubeFace, -1);
    EXPECT_EQ(device->GetDeviceFlags().stereoActiveEye, kStereoscopicEyeMono);
    EXPECT_EQ(device->GetCurrentSubPass(), -1);
    EXPECT_EQ(device->GetFrameBufferInputName(0), TestPropertyName("_KorvaFBInput0"));
    EXPECT_EQ(device->GetDeviceLimitA(), 1);
    EXPECT_EQ(device->GetDeviceLimitB(), 128);
    EXPECT_EQ(device->ReservedOperationE(), 0);
    EXPECT_EQ(device->ReservedOperationI(), 0);
}

TEST(GfxDevice, InvertProjectionMatrixChangesTheProjectionOnce)
{
    ScopedTestGfxDevice device;
    device->SetProjectionMatrix(MakeTestMatrix());
    const Matrix4x4f before = device->GetDeviceProjectionMatrix();
    device->SetInvertProjectionMatrix(true);
    // Setting the same value again must do nothing. If each call flipped the matrix, this one
    // would undo the first.
    device->SetInvertProjectionMatrix(true);
    const Matrix4x4f& after = device->GetDeviceProjectionMatrix();
    // Elements 5 and 13 change sign, here 6 to -6 and 14 to -14, while element 1 keeps its value.
    EXPECT_EQ(after.m_Data[5], -before.m_Data[5]);
    EXPECT_EQ(after.m_Data[13], -before.m_Data[13]);
    EXPECT_EQ(after.m_Data[1], before.m_Data[1]);
    // The shader sees the same switch as a sign in vector 38: -1 while inverted, 1 otherwise.
    EXPECT_EQ(device->GetBuiltinParamValues().vectors[38][0], -1.0f);
    EXPECT_EQ(device->GetMatrixChangedFlags() & 2u, 2u);
    device->SetInvertProjectionMatrix(false);
    EXPECT_EQ(device->GetBuiltinParamValues().vectors[38][0], 1.0f);
    EXPECT_EQ(device->GetDeviceProjectionMatrix().m_Data[5], before.m_Data[5]);
}

TEST(GfxDevice, CalculateDeviceProjectionMatrixTable)
{
    ScopedTestGfxDevice device;
    const Matrix4x4f source = MakeTestMatrix();
    struct Case
    {
        bool clipMinusOneToOne, reversed, invert;
        float m1, m5, m2, m6, m10, m14;
    };
    // source: m1 2, m2 3, m3 4, m5 6, m6 7, m7 8, m9 10, m10 11, m11 12, m13 14, m14 15, m15 16
    const Case kCases[] = {
        {true, false, false, 2, 6, 3, 7, 11, 15},
        {true, false, true, 2, 6, 3, 7, 11, 15}, // invert ignored with clip depth -1..1
        {true, true, false, 2, 6, -3, -7, -11, -15},
        {false, false, false, 2, 6, 0.5f * 3 + 0.5f * 4, 0.5f * 7 + 0.5f * 8, 0.5f * 11 + 0.5f * 12, 0.5f * 15 + 0.5f * 16},
        {false, false, true, -2, -6, 0.5f * 3 + 0.5f * 4, 0.5f * 7 + 0.5f * 8, 0.5f * 11 + 0.5f * 12, 0.5f * 15 + 0.5f * 16},
        {false, true, false, 2, 6, -0.5f * 3 + 0.5f * 4, -0.5f * 7 + 0.5f * 8, -0.5f * 11 + 0.5f * 12, -0.5f * 15 + 0.5f * 16},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.clipMinusOneToOne << c.reversed << c.invert);
        // Reversed depth is read from the global capabilities and is not an argument, so it has to
        // be set before each call.
        GetGraphicsCaps().usesReverseZ = c.reversed ? 1 : 0;
        // The calculation works in place, so each row starts from a fresh copy.
        Matrix4x4f m = source;
        device->CalculateDeviceProjectionMatrix(m, c.clipMinusOneToOne, c.invert);
        EXPECT_FLOAT_EQ(m.m_Data[1], c.m1);
        EXPECT_FLOAT_EQ(m.m_Data[5], c.m5);
        EXPECT_FLOAT_EQ(m.m_Data[2], c.m2);
        EXPECT_FLOAT_EQ(m.m_Data[6], c.m6);
        EXPECT_FLOAT_EQ(m.m_Data[10], c.m10);
        EXPECT_FLOAT_EQ(m.m_Data[14], c.m14);
        EXPECT_FLOAT_EQ(m.m_Data[0], 1.0f);
    }
}

TEST(GfxDevice, SetViewMatrixResetsTheWorldMatrix)
{
    ScopedTestGfxDevice device;
    Matrix4x4f world = Matrix4x4f::identity;
    world.m_Data[12] = 5.0f;
    // A world matrix other than identity is needed here, or the reset done by SetViewMatrix could
    // not be seen.
    device->SetWorldMatrix(world);
    Matrix4x4f view = Matrix4x4f::identity;
    view.m_Data[13] = 3.0f;
    // Setting the view drops the world matrix, so a caller has to set the view first and the world
    // matrix after it.
    device->SetViewMatrix(view);
    EXPECT_TRUE(CompareApproximately(device->GetWorldMatrix(), Matrix4x4f::identity, 0.0f));
    EXPECT_TRUE(CompareApproximately(device->GetWorldViewMatrix(), view, 0.0f));
    // The inverse of a translation by 3 is a translation by -3.
    EXPECT_FLOAT_EQ(device->GetBuiltinParamValues().matrices[2].m_Data[13], -3.0f); // inverse view
    EXPECT_EQ(device->GetMatrixChangedFlags() & 1u, 1u);
    device->SetWorldMatrix(world);
    // World and view are multiplied: the world's 5 arrives in element 12, where the view has 0.
    EXPECT_FLOAT_EQ(device->GetWorldViewMatrix().m_Data[12], 5.0f);
}

TEST(GfxDevice, DefaultVertexBuffersGrowToPowersOfTwo)
{
    ScopedTestGfxDevice device;
    uint32_t stride = 0;
    // Three elements are rounded up to a power of two: 4 elements of 28 bytes, each holding the
    // same seven floats.
    GfxBuffer* three = device->GetDefaultVertexBuffer(1, 3, &stride);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(stride, 28u);
    EXPECT_EQ(three->GetDesc().size, 4u * 28u);
    const auto& bytes = static_cast<GfxBufferNull*>(three)->m_Data;
    const float expected[7] = {0, 0, -1, 1, 0, 0, -1};
    for (int e = 0; e < 4; ++e)
        EXPECT_EQ(std::memcmp(bytes.data() + e * 28, expected, 28), 0) << e;
    // Four elements still fit, so the same buffer comes back; five need a new one with room for 8.
    EXPECT_EQ(device->GetDefaultVertexBuffer(1, 4, &stride), three);
    GfxBuffer* five = device->GetDefaultVertexBuffer(1, 5, &stride);
    EXPECT_EQ(five->GetDesc().size, 8u * 28u);

    // A request for 0 elements still yields a buffer with one element of 16 bytes.
    GfxBuffer* kind0 = device->GetDefaultVertexBuffer(0, 0, &stride);
    EXPECT_EQ(stride, 16u);
    EXPECT_EQ(kind0->GetDesc().size, 16u);
    const uint8_t element0[16] = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(static_cast<GfxBufferNull*>(kind0)->m_Data.data(), element0, 16), 0);
    // A large request goes through a temporary array rather than the stack.
    GfxBuffer* large = device->GetDefaultVertexBuffer(0, 200, &stride);
    EXPECT_EQ(large->GetDesc().size, 256u * 16u);
    // Element 255 is the last of the 256 that 200 was rounded up to, so this shows that the fill
    // reaches the end.
    EXPECT_EQ(std::memcmp(static_cast<GfxBufferNull*>(large)->m_Data.data() + 255 * 16, element0, 16), 0);

    GetGraphicsCaps().disableDefaultVertexBuffers = 1;
    // With creation disabled, the existing buffer is returned even though 1000 elements do not
    // fit, and the stride is 0.
    EXPECT_EQ(device->GetDefaultVertexBuffer(0, 1000, &stride), large);
    EXPECT_EQ(stride, 0u);
}

TEST(GfxDevice, ProceduralQuadIndexBuffer)
{
    ScopedTestGfxDevice device;
    uint32_t indexStride = 0;
    // 16384 quads use 65536 vertices, so the highest index is 65535, the last that fits 16 bits.
    // The size is 16384 x 6 indices x 2 bytes = 196608.
    GfxBuffer* buffer16 = device->GetProceduralQuadIndexBuffer(16384, &indexStride);
    ASSERT_NE(buffer16, nullptr);
    EXPECT_EQ(buffer16->GetDesc().size, 196608u);
    EXPECT_EQ(indexStride, 2u);
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(static_cast<GfxBufferNull*>(buffer16)->m_Data.data());
    // The second quad starts at index 6 and uses vertices 4 to 7 as two triangles that share the
    // edge 4-6.
    const uint16_t quad1[6] = {4, 5, 6, 4, 6, 7};
    EXPECT_EQ(std::memcmp(indices + 6, quad1, sizeof(quad1)), 0);
    EXPECT_EQ(device->GetProceduralQuadIndexBuffer(10), buffer16);

    GetGraphicsCaps().has32BitIndexBuffer = 0;
    // One quad more needs index 65539, which 16 bits cannot hold, so without 32-bit indices there
    // is no buffer to return.
    EXPECT_EQ(device->GetProceduralQuadIndexBuffer(16385), nullptr);
    GetGraphicsCaps().has32BitIndexBuffer = 1;
    GfxBuffer* buffer32 = device->GetProceduralQuadIndexBuffer(16385, &indexStride);
    ASSERT_NE(buffer32, nullptr);
    EXPECT_EQ(indexStride, 4u);
    EXPECT_EQ(buffer32->GetDesc().size, 16385u * 24u);
    // This buffer grows to the exact number of quads, not to a power of two: 16390 x 6 x 4 bytes.
    // The smaller request that follows keeps the larger buffer.
    EXPECT_EQ(device->GetProceduralQuadIndexBuffer(16390)->GetDesc().size, 16390u * 24u);
    EXPECT_EQ(device->GetProceduralQuadIndexBuffer(16386)->GetDesc().size, 16390u * 24u);
}

TEST(GfxDevice, BuiltinParamsStateRoundTripsByteExact)
{
    ScopedTestGfxDevice source;
    source->SetProjectionMatrix(MakeTestMatrix());
    source->SetInvertProjectionMatrix(true);
    source->SetGlobalDepthBias(1.5f, 2.5f);
    source->GetBuiltinParamValues().vectors[74][2] = 9.0f;
    GfxBuiltinParamsState* saved = new GfxBuiltinParamsState();
    // Both states are zeroed before they are filled, because memcmp also compares padding bytes,
    // which would otherwise hold leftovers from the heap.
    std::memset(static_cast<void*>(saved), 0, sizeof(*saved));
    source->GetBuiltinParamsState(*saved);

    GfxDeviceNull* other = new GfxDeviceNull();
    // The copy carries more than the shader values: the invert switch and the global depth bias
    // must arrive as well.
    other->CopyBuiltinParamsFrom(*source);
    GfxBuiltinParamsState* copied = new GfxBuiltinParamsState();
    std::memset(static_cast<void*>(copied), 0, sizeof(*copied));
    other->GetBuiltinParamsState(*copied);
    EXPECT_EQ(std::memcmp(saved, copied, sizeof(GfxBuiltinParamsState)), 0);
    EXPECT_TRUE(other->IsInvertProjectionMatrix());
    float bias = 0, slope = 0;
    other->GetGlobalDepthBias(&bias, &slope);
    EXPECT_EQ(bias, 1.5f);
    EXPECT_EQ(slope, 2.5f);
    delete other;
    delete saved;
    delete copied;
}

TEST(GfxDevice, ComputeSkinningKernelAndGroups)
{
    struct Case
    {
        int vertices, bones;
        uint32_t mask;
        bool ok;
        int kernel, groups;
    };
    // Groups are the vertices divided by 64, rounded up, so 64 gives 1 and 65 gives 2. The kernel
    // adds a bone part (1, 2, 4 bones: 0, 4, 8) to a channel part (masks 1, 3, 7: 0, 1, 3), so 4
    // bones with mask 7 give 8 + 3 = 11. Masks 2 and 9 are refused.
    const Case kCases[] = {
        {100, 1, 1, true, 0, 2}, {64, 2, 1, true, 4, 1},  {65, 4, 1, true, 8, 2},  {1, 4, 7, true, 11, 1},
        {10, 2, 3, true, 5, 1},  {10, 1, 2, false, 0, 0}, {10, 1, 9, false, 0, 0},
    };
    for (const Case& c : kCases)
    {
        ComputeSkinningDispatch dispatch{-1, -1};
        EXPECT_EQ(ComputeSkinningKernel(c.vertices, c.bones, c.mask, &dispatch), c.ok);
        // After a refusal the dispatch values are not looked at; a caller has to test the result
        // first.
        if (c.ok)
        {
            EXPECT_EQ(dispatch.kernel, c.kernel);
            EXPECT_EQ(dispatch.groupsX, c.groups);
        }
    }
}

TEST(GfxDevice, ThreadableDeviceRefusesMainThreadShaders)
{
    ScopedTestGfxDevice device;
    LogCapture log;
    device->SetShadersMainThread(nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(log.Contains("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"));
    AsyncReadbackRequestDesc request;
    device->SubmitAsyncReadback(request);
    EXPECT_TRUE(log.Contains("This GfxDevice does not support asynchronous readback"));
    // The refusal is also written to the request, so a caller can detect it without reading the
    // log.
    EXPECT_EQ(request.status, 0x7FFFFFFF);
}

TEST(GfxDevice, FrameStatisticsTimingAndSaveRestore)
{
    // The clock is replaced before the device exists, so the times below come from Advance alone
    // and the results are exact.
    ManualPlatformClock clock(0.0);
    GetRealtimeSinceStartup();
    ScopedTestGfxDevice device;
    // This second passes outside a begin/end pair and must not show up in the main thread time.
    clock.Advance(1.0);
    device->BeginFrameStats();
    clock.Advance(0.25);
    device->EndFrameStats();
    EXPECT_FLOAT_EQ(device->GetFrameStats().m_MainThreadTime, 0.25f);
    // A second pair adds to the first until the statistics are reset: 0.25 + 0.25 = 0.5.
    device->BeginFrameStats();
    clock.Advance(0.25);
    device->EndFrameStats();
    EXPECT_FLOAT_EQ(device->GetFrameStats().m_MainThreadTime, 0.5f);
    device->ResetFrameStats();
    EXPECT_FLOAT_EQ(device->GetFrameStats().m_MainThreadTime, 0.0f);

    for (int i = 0; i < 10; ++i)
        device->RecordSetPassCall();
    EXPECT_EQ(device->GetFrameStats().m_Batch.setPassCalls, 10);
    device->GetFrameStats().m_Draw.drawCalls = 3;
    // The snapshot covers the batch counters too. The eleventh set-pass call, made after it,
    // disappears on restore and the count is 10 again.
    device->SaveDrawStats();
    device->GetFrameStats().m_Draw.drawCalls = 50;
    device->RecordSetPassCall();
    device->RestoreDrawStats();
    EXPECT_EQ(device->GetFrameStats().m_Draw.drawCalls, 3);
    EXPECT_EQ(device->GetFrameStats().m_Batch.setPassCalls, 10);
    // A reset clears the counters but not this member, and the screen values stay as well.
    device->GetFrameStats().m_Batch.kept = 7;
    device->ResetFrameStats();
    EXPECT_EQ(device->GetFrameStats().m_Batch.setPassCalls, 0);
    EXPECT_EQ(device->GetFrameStats().m_Batch.kept, 7);
    EXPECT_EQ(device->GetFrameStats().m_Screen.bytes, 49152);
}

TEST(GfxDevice, DynamicVBOIsCreatedOnceAndTakesFrames)
{
    ScopedTestGfxDevice device;
    DynamicVBO& vbo = device->GetDynamicVBO();
    EXPECT_EQ(&device->GetDynamicVBO(), &vbo);
    EXPECT_EQ(device->CountCalls("CreateDynamicVBO"), 1);
    device->NotifyDynamicVBOFrame(42);
    EXPECT_EQ(static_cast<DynamicVBORecording&>(vbo).m_Frame, 42u);
    DynamicVBOChunkHandle chunk;
    EXPECT_TRUE(vbo.GetChunk(60, 3, 0, 0, 1, &chunk));
    // The number of vertices written is given on release and stored in the caller's handle.
    vbo.ReleaseChunk(chunk, 3, 0);
    EXPECT_EQ(chunk.verticesWritten, 3u);
}

namespace
{
// Hands out a distinct fake declaration for every request and counts them.
class CountingDeclarationDevice : public GfxDeviceNull
{
public:
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo&) override
    {
        ++asked;
        // The first request yields 0x1000, the second 0x2000. These are not real objects and may
        // be compared but not dereferenced.
        return reinterpret_cast<VertexDeclaration*>(static_cast<uintptr_t>(0x1000 * asked));
    }
    int asked = 0;
};
} // namespace

TEST(GfxDevice, VertexDeclarationMRU)
{
    ScopedTestGfxDevice device;
    VertexChannelsInfo channels[5];
    // With the rest zeroed, the five keys differ in one offset and in nothing else.
    std::memset(static_cast<void*>(channels), 0, sizeof(channels));
    for (int i = 0; i < 5; ++i)
        channels[i].channels[0].offset = static_cast<uint8_t>(i + 1);
    GfxDeviceVertexDeclarationMRU mru;
    // Fills the four slots in turn. order lists slot numbers from most to least recently used, so
    // it now reads 3, 2, 1, 0.
    for (int i = 0; i < 4; ++i)
        mru.Lookup(*device, channels[i]);
    EXPECT_EQ(mru.order[0], 3);
    EXPECT_EQ(mru.order[3], 0);
    mru.Lookup(*device, channels[1]); // a hit moves slot 1 to the front
    EXPECT_EQ(mru.order[0], 1);
    EXPECT_EQ(mru.order[1], 3);
    // The hit left the order at 1, 3, 2, 0. The miss reuses slot 0 from the end and moves it to
    // the front, which gives 0, 1, 3, 2.
    mru.Lookup(*device, channels[4]); // evicts the least recently used: slot 0
    EXPECT_EQ(mru.order[0], 0);
    EXPECT_TRUE(mru.keys[0] == channels[4]);

    // Only misses ask the device; a hit returns the declaration the slot keeps.
    CountingDeclarationDevice counting;
    GfxDeviceVertexDeclarationMRU cold;
    VertexDeclaration* first = cold.Lookup(counting, channels[0]);
    VertexDeclaration* second = cold.Lookup(counting, channels[1]);
    EXPECT_EQ(counting.asked, 2);
    EXPECT_EQ(cold.Lookup(counting, channels[0]), first);
    EXPECT_EQ(cold.Lookup(counting, channels[1]), second);
    EXPECT_EQ(counting.asked, 2);
    EXPECT_NE(first, second);

    VertexChannelsInfo streams;
    std::memset(static_cast<void*>(&streams), 0, sizeof(streams));
    streams.channels[0] = {0, 0, 0, 3};
    streams.channels[3] = {2, 0, 0, 2};
    // The last value is the number of components, and 0 means that the channel is absent. Stream 1
    // is named only here, so it must not count as used, which leaves streams 0 and 2.
    streams.channels[5] = {1, 0, 0, 0}; // unused channel
    const VertexDeclaration declaration(streams);
    const uint8_t expected[4] = {1, 0, 1, 0};
    EXPECT_EQ(std::memcmp(declaration.m_StreamUsed, expected, 4), 0);
}
