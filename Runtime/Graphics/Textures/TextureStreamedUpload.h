// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// One asynchronous upload of a texture's pixels from its resource file: what Texture::StartAsyncUpload and the
// texture kind's FillUploadRequest put in, and what the upload manager's callbacks read. Records come from a pool
// of 32 made with the Texture class (an empty pool allocates more); taken on the loading or main thread, owned by
// the upload manager's callbacks once queued, back in the pool through Recycle. After the read at most one CPU
// job runs on the bytes (the resized copies, dropping a cube's top mips or decrunching), on a worker or inline
// when there is none; the upload waits for its fence, so the record is touched by one thread at a time.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/Graphics/Textures/TextureSettings.h"
#include "Runtime/Utilities/BasicString.h"

class SharedTextureData;

class TextureStreamedUpload : public AsyncTextureUpload
{
public:
    const char* GetTextureName() const override { return name.c_str(); }
    const char* GetResourcePath() const override { return path.c_str(); }
    uint32_t GetResourceOffset() const override { return offset; }
    uint32_t GetMainSize() const override { return size; }
    /// The size plus the room a cube's mip drop copies its kept chains into.
    uint32_t GetTotalSize() const override { return size + extraRoom; }
    void SetData(const AsyncUploadArgs& args) override;
    /// Once per record: the resized copies of a 2D texture the device takes only at another size, else the cube
    /// mip drop for a cube with a mip skip, else decrunching for crunched data; an empty fence when nothing runs.
    JobFence StartProcessing() override;
    /// 2D textures through UploadTexture2DData, cubes as six faces, then their sampler settings; false for
    /// other kinds.
    bool Upload(GfxDevice& device) override;
    TextureID GetTextureID() const override { return textureID; }
    const char* GetDebugName() const override { return name.c_str(); }
    /// Back to the pool (deleted when the pool is gone).
    void Recycle() override;

    /// A cleared record from the pool, or a new one when the pool is empty or not made. Any thread.
    static TextureStreamedUpload* Acquire();

    /// The bytes the upload will read (the job's output once a job ran) and their count.
    const uint8_t* GetData() const { return m_Data; }
    uint32_t GetDataSize() const { return m_DataSize; }
    /// Drops `mipSkip` top levels of all six faces in place: each face's kept chain is copied, faces one after
    /// another, into the room behind the read data; sizes, mip count and face size follow. Refused (logged,
    /// record unchanged) when the read buffer is too small for it.
    void DropCubemapTopMips();
    /// Fills the resized copies from the read data, every image and level: the scaled one (not for usage mode
    /// 6) bilinearly, the padded one with repeated edges or zero-filled blocks.
    void CopyUploadedImages();
    /// The copies the upload sends instead of the read data, null until made.
    const SharedTextureData* GetScaledCopy() const { return m_Scaled; }
    const SharedTextureData* GetPaddedCopy() const { return m_Padded; }
    /// Decodes crunched data into block data the device takes (a 2D texture without its skipped top levels); on
    /// failure "DoDeCruncherJob failed." and the record uploads nothing.
    void Decrunch();

    // Filled by the texture.
    TextureID textureID;
    core::string name;
    int forcedFallbackFormat = 4;
    bool downscaleFallback = false;
    int dataWidth = 0, dataHeight = 0;
    float mipBias = 0.0f;
    // Mip count bits 0-7, anisotropy 8-13, dimension 14-17, usage mode 18-21, filter 22-24, wrap U 25-26,
    // wrap V 27-28, wrap W 29-30.
    uint32_t packedSettings = 0;
    int sRGB = 0;
    int mipSkip = 0;
    GLTextureSettings settings;
    // The kind's part (Texture2D::FillUploadRequest).
    TextureFormat format = 0;
    core::string path;
    uint32_t offset = 0;
    uint32_t size = 0;
    int width = 0, height = 0;
    int imageCount = 1;
    int mipCount = 1;
    int uploadFlags = 0;
    int usageMode = 0;
    uint64_t faceSize = 0;  // cube requests: bytes of one face with its chain
    uint32_t extraRoom = 0; // bytes read behind the data for the cube mip drop
    uint8_t jobKind = 0;    // 0 none yet, 1 resized copies, 2 decrunch, 3 cube mip drop: the job runs once
    // Devices without the NPOT support the texture needs get resized copies (Texture2D::UploadTexture's rule):
    // the scaled one to the texture ID (or, for usage mode 6, the padded one), the padded one to the second ID.
    bool resize = false;
    bool hasMips = false;
    bool useSecondTexture = false;
    TextureID secondTextureID;

private:
    friend struct TextureUploadPool;
    /// Clears every field but the pool link.
    void Clear();

    uint8_t* m_Data = nullptr;
    uint32_t m_DataSize = 0;
    uint32_t m_BufferSize = 0;    // data plus extra bytes of the read buffer
    uint8_t* m_Decoded = nullptr; // decrunched data (label TempJobAlloc), owned until the record is recycled
    bool m_DecodeFailed = false;
    // The resized copies (one reference each), released when the record is recycled.
    SharedTextureData* m_Scaled = nullptr;
    SharedTextureData* m_Padded = nullptr;
    struct TextureUploadPoolNode* m_PoolNode = nullptr;
};

/// Runs `job` on `record` at once when the job queue has no workers (or none exists), else schedules it as one
/// job and stores its fence in `fence`.
void RunJobOrInline(JobFence& fence, void (*job)(TextureStreamedUpload* record), TextureStreamedUpload* record);
/// The pool of 32 upload records, made and destroyed with the Texture class. Destroying frees the records in
/// the pool; records still queued are deleted by their Recycle.
void CreateTextureUploadPool();
void DestroyTextureUploadPool();
/// Records waiting in the pool (tests).
int GetTextureUploadPoolCount();

/// The packed sampler word of an upload request.
uint32_t PackUploadSettings(int mipCount, const GLTextureSettings& settings, int dimension, int usageMode);
