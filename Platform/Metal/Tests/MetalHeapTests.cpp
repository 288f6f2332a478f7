// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Heaps: buffers and textures placed in one block of memory, its used size, and the bytes of resources made
// aliasable going to later placements.
#include "Platform/Metal/MetalHeap.h"
#include "Platform/Metal/Tests/MetalLayerTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Testing/LogCapture.h"

namespace
{
using namespace metal;

class MetalHeapTests : public MetalLayerTest
{
protected:
    Ref<Heap> MakeHeap(size_t size, StorageMode storage = StorageMode::Shared)
    {
        HeapDescriptor descriptor;
        descriptor.size = size;
        descriptor.storage = storage;
        Ref<Heap> heap = m_Device->NewHeap(descriptor);
        EXPECT_TRUE(heap);
        return heap;
    }
};

TEST_F(MetalHeapTests, ABufferTakesItsBytesFromTheHeapUntilItIsReleased)
{
    Ref<Heap> heap = MakeHeap(64 * 1024);
    ASSERT_TRUE(heap);
    EXPECT_EQ(heap->Size(), 64u * 1024);
    EXPECT_EQ(heap->UsedSize(), 0u);
    const SizeAndAlign taken = m_Device->HeapBufferSizeAndAlign(1000, StorageMode::Shared);
    EXPECT_GE(taken.size, 1000u);
    Ref<Buffer> buffer = heap->NewBuffer(1000);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(buffer->GetHeap(), heap.Get());
    EXPECT_EQ(buffer->Storage(), StorageMode::Shared);
    EXPECT_EQ(heap->UsedSize(), taken.size);
    const std::vector<uint8_t> zeros(1000, 0);
    ASSERT_NE(buffer->Contents(), nullptr);
    EXPECT_EQ(std::memcmp(buffer->Contents(), zeros.data(), 1000), 0) << "a shared heap buffer starts zero-filled";
    buffer = nullptr;
    EXPECT_EQ(heap->UsedSize(), 0u);
    EXPECT_EQ(heap->MaxAvailableSize(1), 64u * 1024) << "the freed range joins the rest again";
}

TEST_F(MetalHeapTests, BuffersOfAHeapNeverOverlapAndTheGpuCopiesBetweenThem)
{
    Ref<Heap> heap = MakeHeap(64 * 1024);
    ASSERT_TRUE(heap);
    std::vector<Ref<Buffer>> buffers;
    for (uint8_t i = 0; i < 4; ++i)
    {
        buffers.push_back(heap->NewBuffer(4096));
        ASSERT_TRUE(buffers.back());
        std::memset(buffers.back()->Contents(), 0x10 + i, 4096);
    }
    Ref<CommandBuffer> commands = m_Queue->MakeCommandBuffer();
    Ref<BlitCommandEncoder> blit = commands->MakeBlitCommandEncoder();
    blit->CopyFromBuffer(buffers[0].Get(), 0, buffers[3].Get(), 2048, 1024);
    blit->EndEncoding();
    commands->Commit();
    commands->WaitUntilCompleted();
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(buffers[i]->Contents()),
                                       static_cast<uint8_t*>(buffers[i]->Contents()) + 4096),
                  std::vector<uint8_t>(4096, static_cast<uint8_t>(0x10 + i)))
            << "buffer " << i;
    const auto* last = static_cast<const uint8_t*>(buffers[3]->Contents());
    EXPECT_EQ(last[2047], 0x13);
    EXPECT_EQ(last[2048], 0x10);
    EXPECT_EQ(last[3071], 0x10);
    EXPECT_EQ(last[3072], 0x13);
}

TEST_F(MetalHeapTests, AnAliasableBufferGivesItsBytesToTheNextPlacement)
{
    const SizeAndAlign taken = m_Device->HeapBufferSizeAndAlign(4096, StorageMode::Shared);
    Ref<Heap> heap = MakeHeap(taken.size);
    ASSERT_TRUE(heap);
    Ref<Buffer> first = heap->NewBuffer(4096);
    ASSERT_TRUE(first);
    EXPECT_EQ(heap->MaxAvailableSize(1), 0u);
    {
        LogCapture log;
        EXPECT_FALSE(heap->NewBuffer(4096)) << "the heap is full";
        EXPECT_EQ(log.Text(), "") << "a full heap is no error: callers fall back";
    }
    EXPECT_FALSE(first->IsAliasable());
    first->MakeAliasable();
    EXPECT_TRUE(first->IsAliasable());
    EXPECT_EQ(heap->UsedSize(), 0u);
    first->MakeAliasable(); // once only: the bytes are not given back twice
    Ref<Buffer> second = heap->NewBuffer(4096);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Contents(), first->Contents()) << "the new buffer lies on the aliasable one's bytes";
    EXPECT_EQ(heap->UsedSize(), taken.size);
    first = nullptr;
    EXPECT_EQ(heap->UsedSize(), taken.size) << "releasing the aliasable buffer leaves the second's bytes placed";
    EXPECT_FALSE(heap->NewBuffer(16));
}

TEST_F(MetalHeapTests, TheLargestPlacementFollowsTheFreeRangesAndTheirAlignment)
{
    const SizeAndAlign taken = m_Device->HeapBufferSizeAndAlign(256, StorageMode::Shared);
    Ref<Heap> heap = MakeHeap(4 * taken.size);
    ASSERT_TRUE(heap);
    std::vector<Ref<Buffer>> buffers;
    for (int i = 0; i < 4; ++i)
        buffers.push_back(heap->NewBuffer(256));
    buffers[1] = nullptr;
    EXPECT_EQ(heap->MaxAvailableSize(1), taken.size);
    buffers[2] = nullptr;
    EXPECT_EQ(heap->MaxAvailableSize(1), 2 * taken.size) << "neighbouring free ranges are joined";
    EXPECT_EQ(heap->MaxAvailableSize(4 * taken.size), 0u) << "no free byte lies at that alignment before the last buffer";
    EXPECT_TRUE(heap->NewBuffer(2 * 256));
}

TEST_F(MetalHeapTests, TexturesArePlacedInAHeapOfTheirStorage)
{
    Ref<Heap> heap = MakeHeap(1024 * 1024, StorageMode::Private);
    ASSERT_TRUE(heap);
    TextureDescriptor descriptor;
    descriptor.width = descriptor.height = 4;
    Ref<Texture> texture = heap->NewTexture(descriptor);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetHeap(), heap.Get());
    EXPECT_GE(heap->UsedSize(), 64u);
    const std::vector<uint32_t> texels(16, 0xFF00FF00u);
    texture->ReplaceRegion({0, 0, 4, 4}, 0, 0, texels.data(), 16);
    Ref<CommandBuffer> commands = m_Queue->MakeCommandBuffer();
    EXPECT_EQ(ReadBack<uint32_t>(*commands, texture.Get()), texels);
    Ref<Texture> view = texture->NewTextureView(PixelFormat::RGBA8Unorm, TextureType::Type2D, {0, 1}, {0, 1});
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetHeap(), heap.Get());
    descriptor.storage = StorageMode::Shared;
    LogCapture log;
    EXPECT_FALSE(heap->NewTexture(descriptor));
    EXPECT_TRUE(log.Contains("Heap NewTexture: the texture's storage mode")) << log.Text();
    texture = nullptr;
    view = nullptr;
    EXPECT_EQ(heap->UsedSize(), 0u);
}

TEST_F(MetalHeapTests, AResourceKeepsItsHeapAlive)
{
    Ref<Heap> heap = MakeHeap(8192);
    ASSERT_TRUE(heap);
    Ref<Buffer> buffer = heap->NewBuffer(100);
    ASSERT_TRUE(buffer);
    heap = nullptr;
    std::memset(buffer->Contents(), 7, 100);
    EXPECT_EQ(static_cast<uint8_t*>(buffer->Contents())[99], 7);
}

TEST_F(MetalHeapTests, BadHeapsAndAliasingOutsideAHeapAreRefused)
{
    struct Case
    {
        HeapDescriptor descriptor;
        const char* message;
    };
    const Case cases[] = {{{0, StorageMode::Private}, "NewHeap: size 0 is not allowed"},
                          {{4096, StorageMode::Memoryless}, "NewHeap: a heap cannot be memoryless"}};
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(m_Device->NewHeap(c.descriptor)) << c.message;
        EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    }
    Ref<Buffer> plain = m_Device->NewBuffer(16, StorageMode::Shared);
    plain->SetLabel("plain");
    LogCapture log;
    plain->MakeAliasable();
    EXPECT_TRUE(log.Contains("MakeAliasable: the buffer 'plain' is not in a heap")) << log.Text();
    EXPECT_FALSE(plain->IsAliasable());
    EXPECT_EQ(plain->GetHeap(), nullptr);
}

TEST_F(MetalHeapTests, ThePurgeableStateIsKeptAndReported)
{
    Ref<Heap> heap = MakeHeap(4096);
    ASSERT_TRUE(heap);
    EXPECT_EQ(heap->SetPurgeableState(PurgeableState::Volatile), PurgeableState::NonVolatile);
    EXPECT_EQ(heap->SetPurgeableState(PurgeableState::KeepCurrent), PurgeableState::Volatile);
    EXPECT_EQ(heap->SetPurgeableState(PurgeableState::NonVolatile), PurgeableState::Volatile);
}
} // namespace
