// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Streamed upload records: the pool, jobs run inline without workers, the cube path that reads whole face
// chains and drops the skipped top levels after the read, and the resized copies made by the image-copy job.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Cubemap.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Textures/TextureStreamedUpload.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Drives streamed upload records by hand, with no file read: a test acquires a record, fills its
// fields, hands it a buffer through SetData and calls StartProcessing, then Upload where there is
// something to send, and recycles the record. Without worker threads the processing is finished
// when StartProcessing returns, so its results are checked straight away. The fixture keeps a
// recording device installed for the length of a test and deletes the cubes it handed out. The
// record pool is global state, which is why the tests give back what they acquire.
class TextureUploadJobsTests : public ::testing::Test
{
protected:
    // Runs before the members are destroyed, so the cubes release their texture IDs while m_Device
    // is still installed.
    void TearDown() override
    {
        for (Cubemap* cube : m_Cubes)
            DeleteObjectInstance(cube);
    }
    // Sets the fields of a streamed cube directly and allocates no pixels. The path is not opened
    // by these tests; it marks the cube as streamed, and the offset of 128 lets a test see that it
    // reaches the record.
    Cubemap* MakeStreamedCube(int size, int mipCount)
    {
        Cubemap* cube = KORVA_NEW(Cubemap, kMemTexture)(kMemTexture);
        Object::AllocateAndRegisterInstanceID(cube);
        cube->Reset();
        cube->m_Width = cube->m_Height = size;
        cube->m_MipCount = mipCount;
        cube->m_TextureFormat = kTexFormatRGBA32;
        cube->m_StreamData.path = "/data/cube.resource";
        cube->m_StreamData.offset = 128;
        m_Cubes.push_back(cube);
        return cube;
    }

    ScopedTextureTestDevice m_Device;
    std::vector<Cubemap*> m_Cubes;
};

// A job function receives nothing but the record, so the count lives outside it. A plain int is
// enough because the job runs on the test's own thread.
int s_TextureUploadJobRuns = 0;
void CountingJob(TextureStreamedUpload*)
{
    ++s_TextureUploadJobRuns;
}
} // namespace

TEST_F(TextureUploadJobsTests, ThePoolServesRecordsAndAllocatesWhenEmpty)
{
    DestroyTextureUploadPool();
    CreateTextureUploadPool();
    ASSERT_EQ(GetTextureUploadPoolCount(), 32);
    std::vector<TextureStreamedUpload*> taken;
    // One more than the 32 records of a new pool, so the last Acquire has to allocate. That record
    // joins the pool when recycled, which is why the count ends at 33 and not 32.
    for (int i = 0; i < 33; ++i)
        taken.push_back(TextureStreamedUpload::Acquire());
    EXPECT_EQ(GetTextureUploadPoolCount(), 0);
    taken[0]->mipSkip = 3;
    taken[0]->name = "kept?";
    for (TextureStreamedUpload* record : taken)
        record->Recycle();
    EXPECT_EQ(GetTextureUploadPoolCount(), 33);
    TextureStreamedUpload* again = TextureStreamedUpload::Acquire();
    EXPECT_EQ(again->mipSkip, 0); // records come back cleared
    EXPECT_TRUE(again->name.empty());
    again->Recycle();
    // The pool stays destroyed after this test, so a test that needs pooled records has to create
    // it again, as this one does at its start.
    DestroyTextureUploadPool();
    EXPECT_EQ(GetTextureUploadPoolCount(), 0);
    TextureStreamedUpload::Acquire()->Recycle(); // without a pool a record is made and deleted
}

TEST_F(TextureUploadJobsTests, WithoutWorkerThreadsAJobRunsInline)
{
    // With workers the job could go to another thread and the checks below would race with it, so
    // the test stops here.
    ASSERT_TRUE(!IsJobQueueCreated() || GetJobQueueWorkerCount() == 0);
    s_TextureUploadJobRuns = 0;
    TextureStreamedUpload* record = TextureStreamedUpload::Acquire();
    JobFence fence;
    RunJobOrInline(fence, &CountingJob, record);
    EXPECT_EQ(s_TextureUploadJobRuns, 1);
    // A fence without a group has nothing to wait for: the job was over before RunJobOrInline
    // returned.
    EXPECT_FALSE(fence.HasGroup());
    record->Recycle();
}

TEST_F(TextureUploadJobsTests, ACubeWithMipSkipTwoEndsWithCompleteSixtyFourPixelFaces)
{
    Cubemap* cube = MakeStreamedCube(256, 9);
    TextureStreamedUpload* record = TextureStreamedUpload::Acquire();
    record->packedSettings = PackUploadSettings(9, cube->m_TextureSettings, kTexDimCUBE, 0);
    record->mipSkip = 2;
    record->textureID = cube->GetTextureID();
    cube->FillUploadRequest(*record, 2);
    // A 256 face with 9 mips has 87381 texels, 349524 bytes; the 64 face left after two skipped
    // levels has 5461 texels, 21844 bytes. The read covers six full faces, and the extra room
    // holds six kept ones.
    const size_t fullFace = CalculateMipChainSize(256, 256, kTexFormatRGBA32, 9);
    const size_t keptFace = CalculateMipChainSize(64, 64, kTexFormatRGBA32, 7);
    EXPECT_EQ(record->size, fullFace * 6);
    EXPECT_EQ(record->faceSize, fullFace);
    EXPECT_EQ(record->extraRoom, keptFace * 6);
    EXPECT_EQ(record->offset, 128u);
    EXPECT_EQ(cube->m_TextureSettings.m_WrapU, kTexWrapClamp);
    EXPECT_EQ((record->packedSettings >> 14) & 0xF, static_cast<uint32_t>(kTexDimCUBE));

    // The read buffer: each face's bytes carry the face index in the high bits and their offset in the low ones.
    std::vector<uint8_t> buffer(record->GetTotalSize());
    // Face times 40 plus a remainder below 37 stays under 256 and gives each face its own value
    // range. The kept part starts 327680 bytes into a face, where the remainder is 8, so face 2
    // must begin with 88; bytes taken from the wrong face or from the top level would differ.
    for (size_t i = 0; i < fullFace * 6; ++i)
        buffer[i] = static_cast<uint8_t>((i / fullFace) * 40 + (i % fullFace) % 37);
    // The extra room follows the read data in the same buffer. The kept chains need it, and the
    // source bytes stay intact for the comparison below.
    record->SetData(AsyncUploadArgs{record, buffer.data(), record->size, buffer.data() + record->size, record->extraRoom});
    const JobFence fence = record->StartProcessing();
    EXPECT_FALSE(fence.HasGroup()); // inline
    EXPECT_EQ(record->jobKind, 3);
    EXPECT_EQ(record->width, 64);
    EXPECT_EQ(record->height, 64);
    EXPECT_EQ(record->mipCount, 7);
    EXPECT_EQ(record->faceSize, keptFace);
    ASSERT_EQ(record->GetDataSize(), keptFace * 6);
    for (size_t face = 0; face < 6; ++face)
    {
        SCOPED_TRACE(face);
        const uint8_t* kept = record->GetData() + face * keptFace;
        EXPECT_EQ(std::memcmp(kept, buffer.data() + face * fullFace + fullFace - keptFace, keptFace), 0);
    }
    // The job runs once per record.
    record->StartProcessing();
    EXPECT_EQ(record->width, 64);

    ASSERT_TRUE(record->Upload(*m_Device));
    // The first count rules out a cube upload for another ID or size; the second pins the single
    // call to this cube at the reduced size.
    EXPECT_EQ(m_Device->CountCalls("UploadTextureCube("), 1);
    EXPECT_EQ(m_Device->CountCalls(("UploadTextureCube(" + std::to_string(cube->GetTextureID().m_ID) + ", 64)").c_str()), 1);
    record->Recycle();
}

TEST_F(TextureUploadJobsTests, ADropThatDoesNotFitTheReadBufferIsRefused)
{
    TextureStreamedUpload* record = TextureStreamedUpload::Acquire();
    record->packedSettings = PackUploadSettings(9, GLTextureSettings(), kTexDimCUBE, 0);
    record->format = kTexFormatRGBA32;
    record->width = record->height = 256;
    record->mipCount = 9;
    record->mipSkip = 2;
    record->name = "sky";
    // Holds exactly the six full chains. The kept ones would need another 131064 bytes, so the
    // record must stay at 256 and keep pointing at the data it was given.
    std::vector<uint8_t> buffer(CalculateMipChainSize(256, 256, kTexFormatRGBA32, 9) * 6); // no room behind
    record->SetData(AsyncUploadArgs{record, buffer.data(), static_cast<uint32_t>(buffer.size()), nullptr, 0});
    LogCapture log;
    record->StartProcessing();
    EXPECT_EQ(log.Messages(), "Dropping the top mip levels of cubemap sky failed: the read buffer is too small.\n");
    EXPECT_EQ(record->width, 256);
    EXPECT_EQ(record->GetData(), buffer.data());
    record->Recycle();
}

TEST_F(TextureUploadJobsTests, TheImageCopyJobFillsTheResizedCopiesBeforeTheUpload)
{
    // A 3 x 1 RGBA32 texture on a device that takes only powers of two: copies of 4 x 1.
    struct Case
    {
        int usageMode;
        bool scaled;
    };
    // Usage mode 0 gets a padded and a scaled copy, mode 6 the padded one alone.
    for (const Case c : {Case{0, true}, Case{6, false}})
    {
        SCOPED_TRACE(c.usageMode);
        TextureStreamedUpload* record = TextureStreamedUpload::Acquire();
        record->packedSettings = PackUploadSettings(1, GLTextureSettings(), kTexDim2D, c.usageMode);
        record->format = kTexFormatRGBA32;
        record->width = 3;
        record->height = 1;
        record->usageMode = c.usageMode;
        record->resize = true;
        std::vector<uint8_t> buffer = {0, 0, 0, 255, 120, 0, 0, 255, 240, 0, 0, 255};
        record->SetData(AsyncUploadArgs{record, buffer.data(), static_cast<uint32_t>(buffer.size()), nullptr, 0});
        const JobFence fence = record->StartProcessing();
        EXPECT_FALSE(fence.HasGroup()); // inline
        EXPECT_EQ(record->jobKind, 1);
        ASSERT_NE(record->GetPaddedCopy(), nullptr);
        ASSERT_EQ(record->GetScaledCopy() != nullptr, c.scaled);
        const SharedTextureData& padded = *record->GetPaddedCopy();
        EXPECT_EQ(padded.m_Width, 4);
        // Byte 8 is the red of texel 2 and byte 12 the red of texel 3, the column that the 3 wide
        // source does not have.
        EXPECT_EQ(padded.GetData()[8], 240);  // the source's last texel...
        EXPECT_EQ(padded.GetData()[12], 240); // ...repeated into the padding
        if (c.scaled)
        {
            EXPECT_EQ(record->GetScaledCopy()->GetData()[0], 0);
            EXPECT_EQ(record->GetScaledCopy()->GetData()[4], 79); // 0xAAAA / 0x10000 of the way from 0 to 120, truncated
        }
        ASSERT_TRUE(record->Upload(*m_Device));
        // The device keeps the uploads of both cases, so the one just made is the last entry.
        const size_t uploads = m_Device->uploads.size();
        ASSERT_GE(uploads, 1u);
        EXPECT_EQ(m_Device->uploads[uploads - 1].width, 4);
        record->Recycle();
    }
}
