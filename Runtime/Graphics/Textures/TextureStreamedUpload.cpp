// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/TextureStreamedUpload.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/GfxDevice/TextureMipFitting.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureCrunch.h"
#include "Runtime/Graphics/Textures/TextureImageSet.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicStack.h"

// A pooled record's link on the pool's stack; the record owns it.
struct TextureUploadPoolNode : AtomicNode
{
    TextureStreamedUpload* record;
};

// Stock of upload records for reuse. Each record is created together with its stack node and keeps
// it while in use, so returning a record needs no allocation.
struct TextureUploadPool
{
    static constexpr int kInitialCount = 32;

    AtomicStack* stack = nullptr;
    // Raised before a push and lowered after a pop, so it can briefly run ahead of the stack but
    // does not fall below what is on it. Acquire goes by the pop, not by this number.
    std::atomic<int> count{0};

    static TextureStreamedUpload* NewRecord()
    {
        auto* record = new TextureStreamedUpload();
        record->m_PoolNode = new TextureUploadPoolNode();
        record->m_PoolNode->record = record;
        return record;
    }
    static AtomicNode* NodeOf(TextureStreamedUpload* record) { return record->m_PoolNode; }
    static void DeleteRecord(TextureStreamedUpload* record)
    {
        // The node goes first, since its pointer is read from the record.
        delete record->m_PoolNode;
        delete record;
    }
};

namespace
{
// Null while there is no pool; Acquire and Recycle then allocate and delete records directly.
std::atomic<TextureUploadPool*> s_TextureUploadPool{nullptr};

bool TextureStreamedUploadIsPowerOfTwo(int value)
{
    // A power of two has a single bit set: 64 & 63 is 0, while 96 & 95 is 64. Zero and negative
    // values are rejected first.
    return value > 0 && (value & (value - 1)) == 0;
}

void TextureUploadDropCubemapTopMipsJob(TextureStreamedUpload* record)
{
    record->DropCubemapTopMips();
}
void TextureUploadDecrunchJob(TextureStreamedUpload* record)
{
    record->Decrunch();
}
void TextureUploadCopyImagesJob(TextureStreamedUpload* record)
{
    record->CopyUploadedImages();
}

void TextureUploadRunJob(void* userData)
{
    // Takes over the heap pair made by RunJobOrInline and frees it after the call, so a scheduled
    // entry must run exactly once.
    auto* call = static_cast<std::pair<void (*)(TextureStreamedUpload*), TextureStreamedUpload*>*>(userData);
    call->first(call->second);
    delete call;
}
} // namespace

void RunJobOrInline(JobFence& fence, void (*job)(TextureStreamedUpload* record), TextureStreamedUpload* record)
{
    // Without workers the job finishes before this returns and the fence is left as it came in, so
    // waiting on it has nothing to wait for.
    if (!IsJobQueueCreated() || GetJobQueueWorkerCount() == 0)
    {
        job(record);
        return;
    }
    // The pair lives on the heap because the scheduling function may have returned by the time a
    // worker reads it. The record itself must stay alive until the fence completes.
    ScheduleJob(&fence, &TextureUploadRunJob,
                new std::pair<void (*)(TextureStreamedUpload*), TextureStreamedUpload*>(job, record));
}

void CreateTextureUploadPool()
{
    if (s_TextureUploadPool.load() != nullptr)
        return;
    auto* pool = new TextureUploadPool();
    pool->stack = CreateAtomicStack();
    for (int i = 0; i < TextureUploadPool::kInitialCount; ++i)
        pool->stack->Push(TextureUploadPool::NodeOf(TextureUploadPool::NewRecord()));
    pool->count.store(TextureUploadPool::kInitialCount);
    // Published only once filled, so a thread that sees the pool also sees its stack and initial
    // records.
    s_TextureUploadPool.store(pool);
}

void DestroyTextureUploadPool()
{
    // Detaching the pool first sends later Recycle calls down the delete path. Records still in
    // use are not on the stack, so they are freed there and not here.
    TextureUploadPool* pool = s_TextureUploadPool.exchange(nullptr);
    if (pool == nullptr)
        return;
    while (AtomicNode* node = pool->stack->Pop())
        TextureUploadPool::DeleteRecord(static_cast<TextureUploadPoolNode*>(node)->record);
    DestroyAtomicStack(pool->stack);
    delete pool;
}

int GetTextureUploadPoolCount()
{
    TextureUploadPool* pool = s_TextureUploadPool.load();
    return pool != nullptr ? pool->count.load() : 0;
}

TextureStreamedUpload* TextureStreamedUpload::Acquire()
{
    if (TextureUploadPool* pool = s_TextureUploadPool.load(); pool != nullptr)
    {
        // An empty stack falls through to a new record. Recycle pushes that one too, so the pool
        // can grow beyond its initial 32.
        if (AtomicNode* node = pool->stack->Pop())
        {
            pool->count.fetch_sub(1);
            return static_cast<TextureUploadPoolNode*>(node)->record;
        }
    }
    return TextureUploadPool::NewRecord();
}

void TextureStreamedUpload::Recycle()
{
    // Cleared before the push, because another thread may take the record the moment it is on the
    // stack. For the same reason nothing may touch the record after the push.
    Clear();
    TextureUploadPool* pool = s_TextureUploadPool.load();
    if (pool == nullptr)
    {
        TextureUploadPool::DeleteRecord(this);
        return;
    }
    pool->count.fetch_add(1);
    pool->stack->Push(m_PoolNode);
}

void TextureStreamedUpload::Clear()
{
    // Only what the record owns is released: the decoded buffer and its references to the two
    // copies. The read buffer behind m_Data is merely forgotten.
    if (m_Decoded != nullptr)
        KORVA_FREE(kMemTempJobAlloc, m_Decoded);
    for (SharedTextureData* copy : {m_Scaled, m_Padded})
        if (copy != nullptr)
            copy->ReleaseReference();
    // The assignment below resets every member, so the node is carried across it; otherwise it
    // would leak and the record could not be pooled again.
    TextureUploadPoolNode* node = m_PoolNode;
    *this = TextureStreamedUpload();
    m_PoolNode = node;
}

void TextureStreamedUpload::SetData(const AsyncUploadArgs& args)
{
    m_Data = args.data;
    m_DataSize = args.size;
    // Counts the spare bytes behind the loaded data as well; DropCubemapTopMips writes its result
    // there.
    m_BufferSize = args.size + args.extraSize;
}

// Starts at most one job, chosen by the texture's kind, and returns its fence. When no job
// applies, the fence stays empty and the data is uploaded as loaded.
JobFence TextureStreamedUpload::StartProcessing()
{
    JobFence fence;
    const int dimension = static_cast<int>((packedSettings >> 14) & 0xF);
    // A second call starts nothing, so data is not processed twice.
    if (jobKind != 0)
        return fence;
    if (resize && dimension == kTexDim2D && !IsCrunchedFormat(format) && m_Data != nullptr)
    {
        // The copies are allocated here on the calling thread, and the job only fills them.
        // Crunched textures are left out, as their copies can be made only from decoded blocks,
        // which happens in Upload.
        CreateResizedTextureCopies(width, height, format, std::max(1, imageCount), hasMips, usageMode != 6, &m_Scaled, &m_Padded);
        jobKind = 1;
        RunJobOrInline(fence, &TextureUploadCopyImagesJob, this);
    }
    else if (dimension == kTexDimCUBE && mipSkip > 0 && !IsCrunchedFormat(format))
    {
        jobKind = 3;
        RunJobOrInline(fence, &TextureUploadDropCubemapTopMipsJob, this);
    }
    else if (IsCrunchedFormat(format))
    {
        jobKind = 2;
        RunJobOrInline(fence, &TextureUploadDecrunchJob, this);
    }
    return fence;
}

void TextureStreamedUpload::DropCubemapTopMips()
{
    int keptWidth = width, keptHeight = height, dropped = 0;
    uint64_t droppedBytes = 0;
    // Reports how many levels really go, and the size of the first one kept.
    SkipMips(mipSkip, format, mipCount, &droppedBytes, &keptWidth, &keptHeight, &dropped, false);
    if (dropped <= 0 || m_Data == nullptr)
        return;
    const uint64_t kept = CalculateMipChainSize(keptWidth, keptHeight, format, mipCount - dropped);
    const uint64_t oldFace = m_DataSize / 6;
    // The first test keeps the source offset below from going negative, the second keeps the
    // writes inside the read buffer. On failure the record still describes the full chain.
    if (kept > oldFace || m_DataSize + 6 * kept > m_BufferSize)
    {
        KORVA_ERROR("Dropping the top mip levels of cubemap %s failed: the read buffer is too small.", name.c_str());
        return;
    }
    uint8_t* target = m_Data + m_DataSize;
    // Levels are stored largest first, so the kept ones are the tail of each face. For a 4 x 4
    // RGBA32 cube with three levels a face is 64 + 16 + 4 = 84 bytes; dropping one keeps 20,
    // copied from offset 64 to behind the 504 loaded bytes. Writing there keeps source and target
    // from overlapping.
    for (uint64_t face = 0; face < 6; ++face)
        std::memcpy(target + face * kept, m_Data + face * oldFace + oldFace - kept, kept);
    m_Data = target;
    // Size, dimensions, level count and face size change together, because Upload relies on them
    // agreeing.
    m_DataSize = static_cast<uint32_t>(6 * kept);
    width = keptWidth;
    height = keptHeight;
    mipCount -= dropped;
    faceSize = kept;
}

void TextureStreamedUpload::CopyUploadedImages()
{
    TextureImageSet loaded;
    loaded.data = m_Data;
    loaded.imageCount = std::max(1, imageCount);
    loaded.imageSize = m_DataSize / static_cast<uint32_t>(loaded.imageCount);
    loaded.width = width;
    loaded.height = height;
    loaded.format = format;
    loaded.mipCount = mipCount;
    // m_Padded must exist by now, which StartProcessing ensures by creating the copies before it
    // runs the job.
    FillResizedTextureCopies(loaded, m_Scaled, *m_Padded);
}

void TextureStreamedUpload::Decrunch()
{
    const int dimension = static_cast<int>((packedSettings >> 14) & 0xF);
    const bool cube = dimension == kTexDimCUBE;
    // The decoder starts at the first kept level, for cubes too: each face then holds the complete chain of the kept
    // top size, face after face, which is what a cube upload takes, so no cube mip drop follows (it would drop the
    // skipped levels a second time).
    const int skip = MipsToSkip(mipSkip, mipCount, width, height, false);
    // Both values are updated by the decoder: the byte count goes in as the crunched size and
    // comes back as the decoded size.
    uint32_t decodedSize = m_DataSize;
    TextureFormat decodedFormat = GetUncrunchedTextureFormat(format);
    m_Decoded = DecompressCrunchedTextureData(m_Data, decodedSize, decodedFormat, mipCount, width, height, cube ? 6 : 1,
                                              kMemTempJobAlloc, skip);
    if (m_Decoded == nullptr)
    {
        KORVA_ERROR("DoDeCruncherJob failed.");
        // m_Data still points at crunched bytes here; the flag makes Upload refuse them.
        m_DecodeFailed = true;
        return;
    }
    // From here on the record reads its own decoded buffer, which Clear frees.
    m_Data = m_Decoded;
    m_DataSize = decodedSize;
    format = decodedFormat;
    uploadFlags &= ~4;
    if (cube)
        faceSize = decodedSize / 6;
    if (skip > 0)
    {
        // Shifted sides stop at 1: a 256 x 4 texture with 3 levels skipped becomes 32 x 1.
        width = std::max(1, width >> skip);
        height = std::max(1, height >> skip);
        dataWidth = std::max(1, dataWidth >> skip);
        dataHeight = std::max(1, dataHeight >> skip);
        mipCount -= skip;
    }
}

// Must run after the fence from StartProcessing has completed, since the jobs rewrite the data
// pointer, format and sizes read here.
bool TextureStreamedUpload::Upload(GfxDevice& device)
{
    const int dimension = static_cast<int>((packedSettings >> 14) & 0xF);
    // Undecoded crunched blocks are never handed to the device.
    if (m_Data == nullptr || m_DecodeFailed || IsCrunchedFormat(format))
        return false;
    if (dimension == kTexDimCUBE)
    {
        // Data shorter than six whole faces is refused before the device is given a byte count.
        if (faceSize == 0 || m_DataSize < faceSize * 6)
            return false;
        device.UploadTextureCube(textureID, m_Data, static_cast<int>(faceSize * 6), static_cast<int>(faceSize), width,
                                 GetGraphicsFormat(format, sRGB != 0), mipCount, 1);
        settings.Apply(device, textureID, kTexDimCUBE, mipCount > 1, sRGB, 2,
                       !TextureStreamedUploadIsPowerOfTwo(width) || !TextureStreamedUploadIsPowerOfTwo(height));
        return true;
    }
    if (dimension != kTexDim2D)
        return false;
    TextureUploadData record;
    record.textureID = textureID;
    record.pixels = m_Data;
    record.byteSize = m_DataSize;
    record.width = width;
    record.height = height;
    record.mipCount = mipCount;
    record.format = format;
    record.forcedFallbackFormat = forcedFallbackFormat;
    record.uploadFlags = uploadFlags;
    record.usageMode = usageMode;
    record.sRGB = sRGB;
    record.mipSkip = 0; // the skipped levels were never read
    record.device = &device;
    record.downscaleFallback = downscaleFallback;
    if (!resize)
    {
        if (!UploadTexture2DData(record))
            return false;
        settings.Apply(device, textureID, kTexDim2D, mipCount > 1, sRGB, 2,
                       !TextureStreamedUploadIsPowerOfTwo(width) || !TextureStreamedUploadIsPowerOfTwo(height));
        return true;
    }

    const bool padded = usageMode == 6;
    // Copies are missing here when StartProcessing took the decrunch path instead of the resize
    // path.
    if (m_Padded == nullptr)
    {
        // Decrunched data gets its copies here, from the decoded blocks.
        const int images = std::max(1, imageCount);
        SharedTextureData* source = SharedTextureData::Create(kMemTexture, width, height, format, m_DataSize / images, images,
                                                              mipCount, SharedTextureData::kCreateAllocate);
        // Bounded by both sizes, so neither the loaded data nor the new record is overrun.
        std::memcpy(source->GetData(), m_Data, std::min<size_t>(m_DataSize, source->GetTotalImageSize()));
        MakeResizedTextureCopies(*source, hasMips, !padded, &m_Scaled, &m_Padded);
        // The temporary record is needed only while the copies are being made.
        source->ReleaseReference();
    }
    SharedTextureData* main = padded ? m_Padded : m_Scaled;
    // Starts from the shared description and replaces what differs per copy. The sampler settings
    // are likewise judged on the copy's own size and level count, not the original's.
    auto uploadCopy = [&](const SharedTextureData& data, TextureID id, int flags, bool paddedFlag)
    {
        TextureUploadData copy = record;
        copy.textureID = id;
        copy.pixels = data.GetData();
        copy.byteSize = static_cast<int64_t>(data.m_ImageSize);
        copy.width = data.m_Width;
        copy.height = data.m_Height;
        copy.mipCount = data.m_MipCount;
        copy.format = data.m_Format;
        copy.uploadFlags = flags;
        copy.padded = paddedFlag;
        const bool uploaded = UploadTexture2DData(copy);
        settings.Apply(device, id, kTexDim2D, data.m_MipCount > 1, sRGB, 2,
                       !TextureStreamedUploadIsPowerOfTwo(data.m_Width) || !TextureStreamedUploadIsPowerOfTwo(data.m_Height));
        return uploaded;
    };
    // The padded flag is set only when the copy is really larger than the image on some side.
    bool uploaded = uploadCopy(*main, textureID, uploadFlags, padded && (width < main->m_Width || height < main->m_Height));
    // The call stands before `&& uploaded` so that the second texture is uploaded even when the
    // first failed; the other order would skip it.
    if (!padded && useSecondTexture)
        uploaded = uploadCopy(*m_Padded, secondTextureID, 1, false) && uploaded;
    return uploaded;
}

uint32_t PackUploadSettings(int mipCount, const GLTextureSettings& settings, int dimension, int usageMode)
{
    // From bit 0 upwards: 8 bits of mip count, 6 of anisotropy, 4 of dimension, 4 of usage mode, 3
    // of filter and 2 for each wrap axis, with bit 31 left zero. A cube's dimension 4 is stored as
    // 4 << 14 = 65536, and `>> 14 & 0xF` in StartProcessing, Decrunch and Upload gets it back, so
    // these shifts must change together. Values too wide for their field lose their high bits: an
    // anisotropy of 64 is stored as 0.
    return (static_cast<uint32_t>(mipCount) & 0xFF) | ((static_cast<uint32_t>(settings.m_Aniso) & 0x3F) << 8) |
           ((static_cast<uint32_t>(dimension) & 0xF) << 14) | ((static_cast<uint32_t>(usageMode) & 0xF) << 18) |
           ((static_cast<uint32_t>(settings.m_FilterMode) & 0x7) << 22) |
           ((static_cast<uint32_t>(settings.m_WrapU) & 0x3) << 25) | ((static_cast<uint32_t>(settings.m_WrapV) & 0x3) << 27) |
           ((static_cast<uint32_t>(settings.m_WrapW) & 0x3) << 29);
}
