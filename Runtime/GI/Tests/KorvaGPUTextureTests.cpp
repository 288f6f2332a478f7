// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "Runtime/GI/KorvaGPUTexture.h"

namespace
{
// Counts frees per tag so that releases can be checked.
class KorvaGPUTextureCountingAllocator final : public gikit::Allocator
{
public:
    // The inner heap does the real work with the tag passed on, so a block goes back to the heap
    // it came from.
    void* Allocate(size_t size, size_t alignment, const char* tag) override { return m_Heap.Allocate(size, alignment, tag); }
    void Free(void* block, const char* tag) override
    {
        // The map creates a missing tag's count at zero, so the first free makes it 1.
        ++frees[tag];
        m_Heap.Free(block, tag);
    }
    // Empty because the fixture holds the allocator as a member and ends its life.
    void Release() override {}
    std::map<std::string, int> frees;

private:
    gikit::AnsiAllocator m_Heap;
};

class KorvaGPUTextureTest : public ::testing::Test
{
protected:
    // Installed before the test body so that its frees are counted; TearDown uninstalls it before
    // the member is destroyed.
    void SetUp() override { gikit::SetAllocator(&m_Allocator); }
    void TearDown() override { gikit::SetAllocator(nullptr); }
    KorvaGPUTextureCountingAllocator m_Allocator;
};

TEST_F(KorvaGPUTextureTest, NullUpdaterYieldsNoTexture)
{
    EXPECT_EQ(KorvaGPUTexture::Create(nullptr), nullptr);
}

TEST_F(KorvaGPUTextureTest, ReleasingATextureReleasesItsUpdaterOnce)
{
    uint32_t texels[4] = {};
    KorvaGPUTextureUpdater* updater = KorvaGPUTextureUpdater::Create(3, 16, texels, 2, 2, 1, 1);
    KorvaGPUTexture* texture = KorvaGPUTexture::Create(updater);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetUpdater(), updater);
    EXPECT_EQ(updater->GetTextureData(), texels);
    EXPECT_EQ(updater->GetRowPitch(), 16);
    EXPECT_EQ(updater->GetDepthPitch(), 0);
    EXPECT_TRUE(updater->Lock());
    EXPECT_EQ(updater->GetOutputType(), 1);
    // The texture owns its updater: this one call frees both, and neither pointer may be used
    // afterwards.
    texture->Release();
    // Exactly 1 rules out both a leak and a double free.
    EXPECT_EQ(m_Allocator.frees["KorvaGPUTextureUpdater"], 1);
    EXPECT_EQ(m_Allocator.frees["KorvaGPUTexture"], 1);
}

TEST_F(KorvaGPUTextureTest, UpdaterAcceptsOnlyItsOwnFormat)
{
    KorvaGPUTextureUpdater* updater = KorvaGPUTextureUpdater::Create(11, 0, nullptr, 1, 1, 0, 0);
    EXPECT_TRUE(updater->IsFormatCompatible(11));
    EXPECT_FALSE(updater->IsFormatCompatible(3));
    // No texture took this updater over, so the test releases it itself.
    updater->Release();
}
} // namespace
