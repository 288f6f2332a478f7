// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureMipFitting.h"

// Checks how many top mip levels are dropped for a requested skip, how the skipped bytes are
// summed, and which format replaces a compressed one. The tests steer the code through the shared
// graphics caps, so each resets them before it starts and again at the end to keep its limits from
// reaching other tests.
TEST(TextureMipFitting, MipsToSkipTable)
{
    ResetGraphicsCaps();
    struct Case
    {
        int requested, mipCount, width, height;
        bool keepOneMore;
        int maxTextureSize;
        int expected;
    };
    // With 64x64 and a request of 4, 64 >> 3 is 8 but 64 >> 4 is 4, so the skip stops at 3. Asking
    // to keep one more level lowers that to 2.
    const Case kCases[] = {
        {4, 7, 64, 64, false, 4096, 3},                                         // 8x8 is the smallest kept level
        {4, 7, 64, 64, true, 4096, 2},       {0, 7, 64, 64, true, 4096, 0},     // nothing kept: no extra level
        {9, 4, 1024, 1024, false, 4096, 3},                                     // capped at mip count - 1
        {0, 13, 4096, 4096, false, 1024, 2},                                    // oversize: skip until it fits
        {0, 3, 4096, 4096, false, 256, 2},                                      // but never the last level
        {1, 12, 2048, 16, false, 4096, 1},   {2, 12, 2048, 16, false, 4096, 1}, // 16 >> 2 is below 8
    };
    for (const Case& c : kCases)
    {
        GetGraphicsCaps().maxTextureSize = c.maxTextureSize;
        EXPECT_EQ(MipsToSkip(c.requested, c.mipCount, c.width, c.height, c.keepOneMore), c.expected)
            << c.requested << " " << c.width << "x" << c.height;
    }
    ResetGraphicsCaps();
}

TEST(TextureMipFitting, SkipMipsAddsTheSkippedBytes)
{
    ResetGraphicsCaps();
    GetGraphicsCaps().maxTextureSize = 4096;
    // Starts at 100 to show that SkipMips adds to the total and does not overwrite it.
    uint64_t bytes = 100;
    int width = 2048, height = 2048, skipped = -1;
    EXPECT_TRUE(SkipMips(2, 4, 12, &bytes, &width, &height, &skipped, false)); // TextureFormat 4: RGBA32
    EXPECT_EQ(skipped, 2);
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 512);
    // Levels 0 and 1 are skipped, at 4 bytes per pixel: 16777216 + 4194304 on top of the 100.
    EXPECT_EQ(bytes, 100u + 2048u * 2048u * 4u + 1024u * 1024u * 4u);

    GetGraphicsCaps().maxTextureSize = 256;
    bytes = 0;
    width = 4096;
    height = 4096;
    // Three levels allow a skip of at most 2, and 4096 >> 2 = 1024 is still above the limit of
    // 256, so the result is false. The outputs are updated all the same.
    EXPECT_FALSE(SkipMips(0, 4, 3, &bytes, &width, &height, &skipped, false));
    EXPECT_EQ(skipped, 2);
    EXPECT_EQ(width, 1024);
    ResetGraphicsCaps();
}

TEST(TextureMipFitting, DecompressedFormat)
{
    ResetGraphicsCaps();
    EXPECT_EQ(DecompressedFormatFor(24), 4u);
    EXPECT_EQ(DecompressedFormatFor(10), 4u);
    // Setting bit 0 of entry 48 moves format 24 from 4 to 17, while 25 stays at 4.
    GetGraphicsCaps().formatUsage[48] |= 1u;
    EXPECT_EQ(DecompressedFormatFor(24), 17u);
    EXPECT_EQ(DecompressedFormatFor(25), 4u);
    ResetGraphicsCaps();
}
