// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/AsyncReadbackManager.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A device whose copies finish when the test says so; a blocking update finishes them at once. The copy writes
// the byte pattern offset + i.
class ReadbackDevice : public GfxDeviceRecording
{
public:
    // Status 1 marks the copy as in flight. The list keeps the raw data pointer and its own copy
    // of desc, and no byte is written until UpdateAsyncReadbackData matches that pointer, so both
    // data and desc.destination have to stay alive until then.
    void SubmitAsyncReadback(GfxAsyncReadbackData* data, const GfxAsyncReadbackRequestDesc& desc) override
    {
        data->status = 1;
        m_InFlight.push_back({data, desc});
    }
    // A plain poll gives up here until m_Finish is set, while a blocking call goes on regardless.
    // Each call completes at most one copy, the one submitted with the same data pointer; an
    // unknown pointer changes nothing.
    void UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait) override
    {
        if (wait)
            ++m_Waits;
        if (!wait && !m_Finish)
            return;
        for (auto it = m_InFlight.begin(); it != m_InFlight.end(); ++it)
        {
            if (it->first != data)
                continue;
            const GfxAsyncReadbackRequestDesc& desc = it->second;
            // For kind 0 the width is already a byte count. Other kinds are taken as 16 bytes per
            // layer, which fits the 2 x 2 region of 4-byte texels in the texture test: depth 3
            // gives 48 bytes.
            const uint64_t bytes = desc.kind == 0 ? desc.width : 16ull * desc.depth;
            auto* out = static_cast<uint8_t*>(desc.destination);
            for (uint64_t i = 0; i < bytes; ++i)
                out[i] = static_cast<uint8_t>(desc.x + i);
            data->status = 0;
            // erase invalidates both the iterator and the desc reference, so the function has to
            // return at once instead of going on with the loop.
            m_InFlight.erase(it);
            return;
        }
    }
    std::vector<std::pair<GfxAsyncReadbackData*, GfxAsyncReadbackRequestDesc>> m_InFlight;
    bool m_Finish = false;
    // Counts every blocking update, including one that matches no copy in flight.
    int m_Waits = 0;
};

// Stores the requests in a vector owned by the test rather than in itself, so the calls can still
// be read once the callback object is gone. The vector has to live until the last Invoke.
class RecordingCallback : public AsyncReadbackCallback
{
public:
    explicit RecordingCallback(std::vector<AsyncGPUReadbackRequest>* calls) : m_Calls(calls) {}
    void Invoke(const AsyncGPUReadbackRequest& request) override { m_Calls->push_back(request); }
    std::vector<AsyncGPUReadbackRequest>* m_Calls;
};

class AsyncReadbackTest : public testing::Test
{
protected:
    void SetUp() override { SetGfxDevice(&m_Device); }
    void TearDown() override
    {
        // Has to come before the device is cleared: copies still in flight are finished by
        // blocking updates on the current device, and tests such as the argument checks leave
        // accepted requests behind.
        m_Manager.ReleaseAllReadbacks();
        SetGfxDevice(nullptr);
    }
    ReadbackDevice m_Device;
    AsyncReadbackManager m_Manager;
};

// A source with a GPU buffer and a nonzero ID, which passes the checks as it stands. Its size in
// bytes is count * stride, so Buffer(16, 4) offers 64 bytes.
ReadbackBufferSource Buffer(uint64_t count, uint64_t stride)
{
    ReadbackBufferSource buffer;
    buffer.hasGpuBuffer = true;
    buffer.bufferID.m_ID = 7;
    buffer.count = count;
    buffer.stride = stride;
    return buffer;
}

// A 16 x 16 texture with five mips of side 16, 8, 4, 2 and 1. Mip 3 is therefore 2 x 2, and mip 5
// is the first index out of range.
ReadbackTextureSource Texture16(TextureFormat format = 4)
{
    ReadbackTextureSource texture;
    texture.textureID.m_ID = 21;
    texture.dimension = 2;
    texture.width = texture.height = 16;
    texture.mipCount = 5;
    texture.format = format;
    return texture;
}
} // namespace

TEST_F(AsyncReadbackTest, BufferArgumentsAreCheckedWith64BitSums)
{
    const ReadbackBufferSource good = Buffer(16, 4);
    ReadbackBufferSource noGpu = good;
    noGpu.hasGpuBuffer = false;
    struct Case
    {
        const ReadbackBufferSource* buffer;
        uint32_t size;
        uint32_t offset;
        const char* message; // null: accepted
    };
    // The source holds 64 bytes. Reading 60 from offset 8 would end at 68 and is refused, 64 from
    // offset 0 fits exactly, and a size of zero is refused with the same out of bounds message.
    const Case cases[] = {
        {nullptr, 4, 0, "AsyncGPUReadback - ComputeBuffer is NULL"},
        {&noGpu, 4, 0, "AsyncGPUReadback - ComputeBufferID is invalid"},
        {&good, 0, 0, "AsyncGPUReadback - Out of bounds arguments - src offset:0 dst size:0 src size:64"},
        {&good, 60, 8, "AsyncGPUReadback - Out of bounds arguments - src offset:8 dst size:60 src size:64"},
        // 0xFFFFFFF0 + 0x20 wraps to 16 in 32 bits: must still be refused.
        {&good, 0xFFFFFFF0u, 0x20, "AsyncGPUReadback - Out of bounds arguments - src offset:32 dst size:4294967280 src size:64"},
        {&good, 64, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        // A new capture for each case keeps a message logged by an earlier case from satisfying
        // the check, and lets the accepted case demand an empty log.
        LogCapture log;
        const AsyncGPUReadbackRequest request = m_Manager.RequestBufferReadback(c.buffer, c.size, c.offset);
        if (c.message != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.message)) << log.Text();
            // Refused arguments give an empty request, with no node and version 0. A request that
            // passes the checks but fails on the device does get a node.
            EXPECT_EQ(request.node, nullptr);
            EXPECT_EQ(request.version, 0u);
        }
        else
        {
            EXPECT_TRUE(request.IsValid());
            EXPECT_EQ(log.Text(), "");
        }
    }
}

TEST_F(AsyncReadbackTest, TextureArgumentsAreChecked)
{
    const ReadbackTextureSource good = Texture16();
    const ReadbackTextureSource dxt5 = Texture16(12);
    ReadbackTextureSource noID = good;
    noID.textureID.m_ID = 0;
    struct Case
    {
        const ReadbackTextureSource* texture;
        uint32_t mip, x, width;
        const char* message;
    };
    // The bounds cases use mip 3, which is 16 >> 3 = 2 texels wide: x 1 plus width 2 reaches 3 and
    // is refused, while x 0 plus width 2 just fits.
    const Case cases[] = {
        {nullptr, 0, 0, 1, "AsyncGPUReadback - Texture is NULL"},
        {&noID, 0, 0, 1, "AsyncGPUReadback - TextureID is invalid"},
        {&dxt5, 0, 0, 1, "AsyncGPUReadback - Compressed texture format is not supported"},
        {&good, 5, 0, 1, "AsyncGPUReadback - Invalid mipIndex: 5"},
        {&good, 0, 0, 0, "AsyncGPUReadback - width, height and depth cannot be 0"},
        {&good, 3, 1, 2, "AsyncGPUReadback - Out of bounds arguments - src offset:(1,0,0) dst dim:(2,1,1) src dim:(2,2,1)"},
        // x + width wraps to 1 in 32 bits: must still be refused.
        {&good, 3, 0xFFFFFFFFu, 2,
         "AsyncGPUReadback - Out of bounds arguments - src offset:(4294967295,0,0) dst dim:(2,1,1) src dim:(2,2,1)"},
        {&good, 3, 0, 2, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message != nullptr ? c.message : "accepted");
        LogCapture log;
        // Only mip, x and width vary; the region stays one texel high and one deep at y 0 and z 0.
        // The result is the number of bytes needed, and 0 can stand for refusal because empty
        // regions are refused too.
        const uint64_t needed = ValidateTextureReadback(c.texture, c.mip, c.x, c.width, 0, 1, 0, 1, 4);
        if (c.message != nullptr)
        {
            EXPECT_EQ(needed, 0u);
            EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        }
        else
        {
            EXPECT_EQ(needed, 8u); // 2 x 1 texels of 4 bytes
        }
    }
}

TEST_F(AsyncReadbackTest, SmallResultsStayInlineAndDataLivesUntilTheNextPoll)
{
    const ReadbackBufferSource buffer = Buffer(64, 4);
    const AsyncGPUReadbackRequest small = m_Manager.RequestBufferReadback(&buffer, 64, 0);
    // One byte more than the small request, which puts the two on either side of the inline limit:
    // 64 bytes fit in the node's inlineBuffer, 65 get storage of their own.
    const AsyncGPUReadbackRequest large = m_Manager.RequestBufferReadback(&buffer, 65, 3);
    ASSERT_TRUE(small.IsValid());
    ASSERT_TRUE(large.IsValid());
    EXPECT_EQ(small.node->request.buffer, small.node->request.inlineBuffer);
    EXPECT_NE(large.node->request.buffer, large.node->request.inlineBuffer);
    EXPECT_EQ(large.node->request.desc.x, 3u);

    std::vector<AsyncGPUReadbackRequest> calls;
    m_Manager.SetReadbackCallback(large.node, new RecordingCallback(&calls));
    EXPECT_TRUE(calls.empty()); // in flight: kept

    // m_Finish is still false, so this poll finds neither copy done and both requests stay
    // pending.
    m_Manager.Update();
    EXPECT_FALSE(large.IsDone());
    EXPECT_EQ(m_Manager.GetPendingCount(), 2);

    m_Device.m_Finish = true;
    // This poll sees both copies finished, moves the nodes to the completed list and runs the
    // callback once.
    m_Manager.Update();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].node, large.node);
    EXPECT_TRUE(large.IsDone());
    EXPECT_FALSE(large.HasError());
    ASSERT_NE(large.GetLayerData(0), nullptr);
    // The device writes offset + i, so byte 64 of a copy from offset 3 holds 67. It is also the
    // last of the 65 bytes, which shows the copy reached the end.
    EXPECT_EQ(static_cast<const uint8_t*>(large.GetLayerData(0))[64], 3 + 64);
    EXPECT_EQ(m_Manager.GetCompletedCount(), 2);

    // The next poll recycles the completed nodes. A finished result can be read only between two
    // polls; after that the old handle is invalid and its data pointer is null.
    m_Manager.Update();
    EXPECT_FALSE(large.IsValid());
    EXPECT_EQ(large.GetLayerData(0), nullptr);
    EXPECT_EQ(m_Manager.GetFreeCount(), 2);

    // A recycled node hands out a new version.
    const AsyncGPUReadbackRequest again = m_Manager.RequestBufferReadback(&buffer, 4, 0);
    // Both nodes are free and the test does not rely on which one is handed out first.
    EXPECT_TRUE(again.node == small.node || again.node == large.node);
    EXPECT_NE(again.version, 0u);
}

TEST_F(AsyncReadbackTest, TextureRequestDescribesTheRegionAndLayers)
{
    ReadbackTextureSource texture = Texture16();
    texture.dimension = 5;
    texture.depth = 4;
    // Takes a 2 x 2 region at (2,0) of mip 1, which is 8 x 8, from layers 1 to 3 of the four. One
    // layer needs 2 * 2 * 4 = 16 bytes, so the node reserves 48.
    const AsyncGPUReadbackRequest request = m_Manager.RequestTextureReadback(&texture, 1, 2, 2, 0, 2, 1, 3, 4);
    ASSERT_TRUE(request.IsValid());
    const GfxAsyncReadbackRequestDesc& desc = request.node->request.desc;
    EXPECT_EQ(desc.source, 21u);
    EXPECT_EQ(desc.kind, 4u);
    EXPECT_EQ(desc.mipIndex, 1u);
    EXPECT_EQ(desc.z, 1u);
    EXPECT_EQ(desc.depth, 3u);
    EXPECT_NE(desc.format, 0u);
    EXPECT_EQ(request.GetLayerCount(), 3);
    EXPECT_EQ(request.GetLayerDataSize(), 16u);
    EXPECT_EQ(request.node->request.capacity, 48u);
}

TEST_F(AsyncReadbackTest, FailedRequestCallsBackAtOnceAndNullDeviceFailsWithItsMessage)
{
    ScopedTestGfxDevice nullDevice; // the base device cannot read back
    const ReadbackBufferSource buffer = Buffer(4, 4);
    LogCapture log;
    const AsyncGPUReadbackRequest request = m_Manager.RequestBufferReadback(&buffer, 16, 0);
    EXPECT_TRUE(log.Contains("This GfxDevice does not support asynchronous readback"));
    // Unlike refused arguments, a failure on the device yields a valid request that carries the
    // error, so the caller can poll it or attach a callback as usual.
    ASSERT_TRUE(request.IsValid());
    EXPECT_TRUE(request.HasError());

    std::vector<AsyncGPUReadbackRequest> calls;
    // The request has already failed, so the callback runs inside this call without waiting for a
    // poll. The later Update must not run it a second time.
    m_Manager.SetReadbackCallback(request.node, new RecordingCallback(&calls));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].version, request.version);
    m_Manager.SetReadbackCallback(request.node, nullptr); // only drops
    m_Manager.Update();
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(m_Manager.GetCompletedCount(), 1);
    // Releases the failed node while nullDevice is still in scope, leaving nothing for TearDown to
    // release.
    m_Manager.ReleaseAllReadbacks();
}

TEST_F(AsyncReadbackTest, ReleaseAllWaitsForCopiesInFlight)
{
    const ReadbackBufferSource buffer = Buffer(256, 4);
    const AsyncGPUReadbackRequest first = m_Manager.RequestBufferReadback(&buffer, 128, 0);
    // At 8 bytes this result is inline, while the first one at 128 is not, so the release is
    // checked for both kinds of storage.
    const AsyncGPUReadbackRequest second = m_Manager.RequestBufferReadback(&buffer, 8, 0);
    m_Manager.ReleaseAllReadbacks();
    // m_Finish is never set here, so only blocking updates can empty m_InFlight, and two waits for
    // two requests means one wait each.
    EXPECT_EQ(m_Device.m_Waits, 2);
    EXPECT_TRUE(m_Device.m_InFlight.empty());
    EXPECT_FALSE(first.IsValid());
    EXPECT_FALSE(second.IsValid());
    EXPECT_EQ(m_Manager.GetFreeCount(), 2);
}

TEST(AsyncReadbackManagerSetup, CreationInstallsThePollAndTheUnloadRelease)
{
    CreateAsyncReadbackManager();
    ASSERT_NE(GetAsyncReadbackManager(), nullptr);
    EXPECT_NE(PlayerLoopCallbacks::Get().stepFunctions[kEarlyUpdateUpdateAsyncReadbackManager], nullptr);
    DestroyAsyncReadbackManager();
    EXPECT_EQ(GetAsyncReadbackManager(), nullptr);
    // Destroying the manager also clears the loop's function slot, so the player loop is not left
    // polling a manager that is gone.
    EXPECT_EQ(PlayerLoopCallbacks::Get().stepFunctions[kEarlyUpdateUpdateAsyncReadbackManager], nullptr);
}
