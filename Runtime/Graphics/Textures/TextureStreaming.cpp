// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/TextureStreaming.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Graphics/Textures/Image.h"
#include "Runtime/Graphics/Textures/SharedTextureData.h"
#include "Runtime/Graphics/Textures/Texture2D.h"
#include "Runtime/Graphics/Textures/TextureSettings.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Settings/QualitySettings.h"

// Picks a mip level for streamed textures from camera distance and a memory budget, then requests
// the reloads that lead there. Textures and renderers register into shared tables; Update waits
// for the previous job, settles finished loads, issues the reloads that job chose, refreshes one
// batch of renderers and starts the next job. The job measures that batch, merges it with the
// others, fits the budget and writes a load order for the following Update. The tables are
// reference counted and copied before a write while the job holds them; the results are guarded by
// the job fence alone.
struct TextureStreamingManager::JobData
{
    int batchIndex = 0;
    dynamic_array<StreamingCamera> cameras;
    // In bytes, and compared with streamed and non-streamed textures together, so a large
    // nonStreamingMemory leaves less for the chains.
    uint64_t budget = 0;
    uint64_t nonStreamingMemory = 0;
    int maxReduction = 0;
    int masterLimit = 0;
    bool forceReduction = false;
    TextureStreamingData* data = nullptr; // a reference the job drops when done
    // Held without a reference, so code outside the job may change the results only after the
    // fence has been synced.
    TextureStreamingResults* results = nullptr;
    TextureStreamingStatistics statistics;
};

namespace
{
TextureStreamingManager* s_TextureStreamingManager = nullptr;
const TextureStreamingRendererHooks* s_TextureStreamingHooks = nullptr;

// An entryWord keeps the entry count in its low 30 bits and two flags above it, so a new count has
// to be masked in without touching the flags.
constexpr uint32_t kStreamingCountMask = 0x3FFFFFFFu;
constexpr uint32_t kStreamingRebuildBit = 0x40000000u;
constexpr uint32_t kStreamingActiveBit = 0x80000000u;

// Decodes the mip part of loadedMip and requestedMip: 0x05 and 0x85 both give 5, and 0x7F gives
// 127 - 128 = -1, so bit 7 never affects a comparison of mips.
int StreamingMip7(uint8_t value)
{
    // The low 7 bits as a signed value.
    return (value & 0x40) != 0 ? static_cast<int>(value & 0x7F) - 128 : value & 0x7F;
}
// Replaces the mip but keeps bit 7, which TextureStreamingListBuilder::AddTexture sets on
// loadedMip: mip 2 put into 0x85 gives 0x82.
uint8_t StreamingWithMip7(uint8_t value, int mip)
{
    return static_cast<uint8_t>((value & 0x80) | (static_cast<uint32_t>(mip) & 0x7F));
}
// The current quality level's streaming values; the defaults of a level without quality settings.
const QualitySetting& StreamingQuality()
{
    static const QualitySetting kDefaults;
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr && !quality->GetLevels().empty() ? quality->GetCurrent() : kDefaults;
}

// A freed slot carries a texel count of -1, so this test tells live slots from those waiting on
// the free list.
bool StreamingIsUsed(const StreamingTexture& texture)
{
    return texture.texelCount >= 0.0f;
}
// A request is open while the two mips differ; PollPendingLoads closes it by copying the requested
// mip over the loaded one.
bool StreamingHasPendingRequest(const StreamingTexture& texture)
{
    return StreamingMip7(texture.requestedMip) != StreamingMip7(texture.loadedMip);
}
// A mip index above 8 counts as size 0, a negative one as mip 0.
int64_t StreamingChainSize(const StreamingTexture& texture, int mip)
{
    mip = std::max(mip, 0);
    return mip >= kStreamingChainLevels ? 0 : texture.chainSize[mip];
}

// Growth of a table for `needed` elements: at least 100, doubling when that is enough, else exactly.
template <class T> void StreamingReserve(dynamic_array<T>& array, size_t needed)
{
    const size_t capacity = array.capacity();
    if (needed <= capacity)
        return;
    array.reserve(std::max<size_t>(100, capacity * 2 >= needed ? capacity * 2 : needed));
}

// A texture with one level has nothing to drop, and one with neither pixel data nor a stream path
// has nothing to reload from; both are tracked as plain memory instead.
bool StreamingIsStreamingTexture(const Texture2D& texture)
{
    return texture.m_StreamingMipmaps && texture.CountMipmaps() > 1 &&
           (texture.GetSharedTextureData() != nullptr || !texture.GetStreamData().path.empty());
}

// Sums from the smallest tabled level upwards, so each entry already includes those after it. A
// 4x4 texture at 4 bytes per pixel with 3 mips has levels of 64, 16 and 4 bytes and gives 84, 20,
// 4, then zeros.
void StreamingFillChainSizes(const Texture2D& texture, int32_t out[kStreamingChainLevels])
{
    // Crunched textures are measured in the format they decode to, since that is what occupies
    // memory after the upload.
    const TextureFormat format = GetUncrunchedTextureFormat(texture.GetTextureFormat());
    const int width = texture.GetDataWidth();
    const int height = texture.GetDataHeight();
    int64_t sum = 0;
    for (int mip = kStreamingChainLevels - 1; mip >= 0; --mip)
    {
        if (mip < texture.CountMipmaps())
            sum += static_cast<int64_t>(CalculateImageSize(std::max(1, width >> mip), std::max(1, height >> mip), format));
        out[mip] = static_cast<int32_t>(sum);
    }
}

// A smaller key means more important. The inverted priority fills the top 8 bits, so priority 127
// gives 0 and -128 gives 255, and the distance decides only between equal priorities.
uint32_t StreamingSortKey(int priority, float distance)
{
    // 16777215 is the largest 24-bit value; a greater distance would spill into the priority bits.
    const float clamped = std::min(distance, 16777215.0f);
    return (static_cast<uint32_t>(127 - priority) << 24) | static_cast<uint32_t>(clamped);
}

void TextureStreamingJobFunction(void* userData)
{
    RunTextureStreamingJob(*static_cast<TextureStreamingManager::JobData*>(userData));
}

// Step 1 and 3's starting mip of a slot.
int StreamingStartMip(const StreamingTexture& texture, int maxReduction, int masterLimit)
{
    const int start = StreamingIsUsed(texture) && texture.forcedMip < 128 ? texture.forcedMip : 127;
    return std::max(std::min(start, maxReduction), masterLimit);
}

// Computes the wanted mip and nearest distance per texture slot for one batch of renderers. It
// writes that batch's array only; the other batches keep what they measured in earlier runs, which
// StreamingCombine relies on.
void StreamingMeasureBatch(TextureStreamingManager::JobData& job)
{
    TextureStreamingData& data = *job.data;
    TextureStreamingResults& results = *job.results;
    if (job.batchIndex >= static_cast<int>(results.batchResults.size()))
        return;
    dynamic_array<StreamingBatchTexture>& batch = results.batchResults[job.batchIndex];
    const int slotCount = static_cast<int>(data.textures.size());
    // The array is reset first because the loop below takes minimums; without this a texture whose
    // renderers moved away would keep its old fine mip.
    for (int slot = 0; slot < slotCount && slot < static_cast<int>(batch.size()); ++slot)
        batch[slot] = StreamingBatchTexture{kStreamingFarDistance, static_cast<uint8_t>(StreamingStartMip(
                                                                       data.textures[slot], job.maxReduction, job.masterLimit))};
    // Must cover the same renderers that Update refreshed before it started the job, hence the
    // same batch arithmetic.
    const int first = job.batchIndex * results.renderersPerBatch;
    const int last = std::min(first + results.renderersPerBatch, static_cast<int>(data.renderers.size()));
    for (const StreamingCamera& camera : job.cameras)
    {
        // Pixels covered by one unit at distance 1. A height of 1080 and a 60 degree field of view
        // give 540 / tan(30°), about 935, and a squared screenScale of about 874800.
        const float halfHeight =
            static_cast<float>(camera.pixelHeight) * 0.5f / std::tan(camera.fieldOfView * 3.14159265358979f / 360.0f);
        const float screenScale = halfHeight * halfHeight;
        for (int r = first; r < last; ++r)
        {
            const StreamingRenderer& renderer = data.renderers[r];
            const int count = static_cast<int>(renderer.entryWord & kStreamingCountMask);
            for (int e = 0; e < count && renderer.firstEntry >= 0; ++e)
            {
                const StreamingRendererTexture& entry = data.entries[renderer.firstEntry + e];
                const int slot = entry.textureSlot;
                // Entries can name a slot that was freed after the renderer's list was built, so
                // the validity flag that SetUpJob refreshed is checked here.
                if (slot < 0 || slot >= slotCount || slot >= static_cast<int>(batch.size()) || data.textureValid[slot] == 0)
                    continue;
                const StreamingTexture& texture = data.textures[slot];
                StreamingBatchTexture& out = batch[slot];
                // 255 means no forced mip. A forced one skips the distance measurement, and its
                // far distance places the texture last among those of equal priority.
                if (texture.forcedMip != 255)
                {
                    out.mip = texture.forcedMip;
                    out.distance = kStreamingFarDistance;
                    continue;
                }
                float distance = 0.0f;
                for (int axis = 0; axis < 3; ++axis)
                {
                    // Per axis the distance to the box surface, not to its centre, and 0 inside
                    // the box. The sum stays squared, which the halved logarithm below makes up
                    // for.
                    const float d = std::max(std::fabs(camera.position[axis] - renderer.bounds.GetCenter()[axis]) -
                                                 renderer.bounds.GetExtent()[axis],
                                             0.0f);
                    distance += d * d;
                }
                int mip = 0;
                // A camera inside or touching the bounds keeps mip 0; log2 of 0 would be minus
                // infinity, which has no valid conversion to int.
                if (distance >= 1e-6f)
                {
                    // Each doubling of the distance adds one mip. For 1024x1024 texels, density 1,
                    // squared distance 100 and screenScale 874800 the ratio is about 120, half its
                    // log2 is 3.45, and mip 3 results before the limits.
                    const float m =
                        0.5f * std::log2(distance * texture.texelCount / (screenScale * entry.density)) + camera.mipBias;
                    mip = static_cast<int>(std::floor(m));
                }
                // The limits also lift negative values: a texture magnified on screen yields a mip
                // below 0 and ends at the master limit.
                mip = std::max(std::min(mip, job.maxReduction), job.masterLimit);
                // The finest mip asked for by a camera or renderer wins, so a distant object
                // cannot blur a texture that a near one also shows.
                out.mip = static_cast<uint8_t>(std::min<int>(out.mip, mip));
                out.distance = std::min(out.distance, distance);
            }
        }
    }
}

// Merges the batch arrays by taking minimums. Only one batch is fresh per job, so a full picture
// of the scene builds up over batchCount runs.
void StreamingCombine(TextureStreamingManager::JobData& job)
{
    TextureStreamingData& data = *job.data;
    TextureStreamingResults& results = *job.results;
    const int slotCount = std::min<int>(static_cast<int>(data.textures.size()), static_cast<int>(results.textureResults.size()));
    for (int slot = 0; slot < slotCount; ++slot)
    {
        const uint8_t start = static_cast<uint8_t>(StreamingStartMip(data.textures[slot], job.maxReduction, job.masterLimit));
        results.textureResults[slot] = StreamingTextureResult{kStreamingFarDistance, start, start, 0};
    }
    for (const dynamic_array<StreamingBatchTexture>& batch : results.batchResults)
    {
        const int count = std::min<int>(slotCount, static_cast<int>(batch.size()));
        for (int slot = 0; slot < count; ++slot)
        {
            StreamingTextureResult& result = results.textureResults[slot];
            result.distance = std::min(result.distance, batch[slot].distance);
            // assignedMip starts out equal to desiredMip; StreamingFitBudget then changes only the
            // assigned one, so the wish stays readable next to the outcome.
            result.desiredMip = result.assignedMip = std::min(result.desiredMip, batch[slot].mip);
        }
    }
}

// Sorts the slots by importance, then moves assignedMip until the total meets the budget. It needs
// the merged results from StreamingCombine and leaves behind the order and statistics that
// StreamingBuildLoadOrder reads.
void StreamingFitBudget(TextureStreamingManager::JobData& job)
{
    TextureStreamingData& data = *job.data;
    TextureStreamingResults& results = *job.results;
    const int slotCount = std::min<int>(static_cast<int>(data.textures.size()), static_cast<int>(results.textureResults.size()));
    const int64_t nonStreaming = static_cast<int64_t>(job.nonStreamingMemory);
    const int64_t budget = static_cast<int64_t>(job.budget);
    int64_t full = 0, desired = 0, current = 0;
    for (int slot = 0; slot < slotCount; ++slot)
    {
        const StreamingTexture& texture = data.textures[slot];
        if (!StreamingIsUsed(texture))
            continue;
        full += StreamingChainSize(texture, 0);
        desired += StreamingChainSize(texture, results.textureResults[slot].desiredMip);
        current += StreamingChainSize(texture, StreamingMip7(texture.loadedMip));
    }
    // afterBudgetTotal starts at the desired total here and is overwritten at the end of this
    // function, once the assigned mips are final.
    job.statistics = TextureStreamingStatistics{
        nonStreaming, budget, nonStreaming + current, nonStreaming + desired, nonStreaming + desired, nonStreaming + full};

    results.order.resize_uninitialized(slotCount);
    for (int slot = 0; slot < slotCount; ++slot)
    {
        results.order[slot] = slot;
        StreamingTextureResult& result = results.textureResults[slot];
        result.sortKey = StreamingSortKey(data.textures[slot].priority, result.distance);
    }
    // Most important first: high priority, then small distance. Slots with equal keys may come out
    // in either order, as std::sort is not stable.
    std::sort(results.order.begin(), results.order.end(),
              [&](int32_t a, int32_t b) { return results.textureResults[a].sortKey < results.textureResults[b].sortKey; });

    int64_t total = nonStreaming + desired;
    // A forced reduction with the total already inside the budget does not enter the loop below;
    // its effect is then just that the branch keeping finer requested mips is bypassed.
    if (job.forceReduction || budget < total)
    {
        // Starts at the lowest priority in use and rises by one per pass, which gives low
        // priorities a head start. With priorities 0 and 2, the first two passes reduce only the
        // former and the third is the first to touch both.
        int level = 256;
        for (int slot = 0; slot < slotCount; ++slot)
            if (StreamingIsUsed(data.textures[slot]))
                level = std::min<int>(level, data.textures[slot].priority);
        while (total > budget)
        {
            bool skipped = false;
            const int64_t before = total;
            // Walks from the least important slot and takes at most one mip from each per pass, so
            // the loss is spread out instead of emptying one texture. It stops as soon as the
            // total fits.
            for (int position = slotCount - 1; position >= 0 && total > budget; --position)
            {
                const int slot = results.order[position];
                const StreamingTexture& texture = data.textures[slot];
                StreamingTextureResult& result = results.textureResults[slot];
                // Level 8 is the last one in the size table, so a slot that has reached it has
                // nothing further to give.
                if (!StreamingIsUsed(texture) || result.assignedMip > 7)
                    continue;
                if (texture.priority > level)
                {
                    skipped = true;
                    continue;
                }
                if (result.assignedMip < job.maxReduction)
                {
                    // Adds a difference that is zero or negative: going from mip 0 to 1 with chain
                    // sizes 84 and 20 changes the total by -64.
                    total +=
                        StreamingChainSize(texture, result.assignedMip + 1) - StreamingChainSize(texture, result.assignedMip);
                    ++result.assignedMip;
                }
            }
            // Ends the loop when a pass saved nothing and held no texture back for its priority.
            // Without it a budget smaller than the non-streamed memory would loop forever.
            if (!skipped && total == before)
                break;
            ++level;
        }
    }
    else
    {
        // There is room, so textures keep a finer mip they were already asked to load instead of
        // dropping it when the camera moves off. This avoids reloading back and forth while memory
        // is plentiful.
        for (int position = 0; position < slotCount; ++position)
        {
            const int slot = results.order[position];
            const StreamingTexture& texture = data.textures[slot];
            StreamingTextureResult& result = results.textureResults[slot];
            const int requested = StreamingMip7(texture.requestedMip);
            // 0x7F is -1 in seven bits and stands for no usable mip; it would otherwise compare as
            // finer than mip 0.
            if (!StreamingIsUsed(texture) || (texture.requestedMip & 0x7F) == 0x7F || requested >= result.assignedMip)
                continue;
            const int64_t next = total + StreamingChainSize(texture, requested) - StreamingChainSize(texture, result.assignedMip);
            // Stops at the first texture that does not fit instead of trying smaller ones behind
            // it, so a less important texture does not take the room of a more important one.
            if (next > budget)
                break;
            result.assignedMip = static_cast<uint8_t>(requested);
            total = next;
        }
    }
    job.statistics.afterBudgetTotal = total;
}

// Turns assigned mips into a short list of reloads, interleaving sharpenings from the front of the
// order with drops from its back. A drop is placed ahead of a sharpening when that one needs the
// memory first.
void StreamingBuildLoadOrder(TextureStreamingManager::JobData& job)
{
    TextureStreamingData& data = *job.data;
    TextureStreamingResults& results = *job.results;
    const int slotCount = std::min<int>(static_cast<int>(data.textures.size()), static_cast<int>(results.textureResults.size()));
    // SetUpJob sized loadOrder to the allowed number of file requests, so its size is the limit on
    // what one job may propose.
    const int capacity = static_cast<int>(results.loadOrder.size());
    int64_t pendingCost = 0;
    for (int slot = 0; slot < slotCount; ++slot)
    {
        const StreamingTexture& texture = data.textures[slot];
        if (StreamingIsUsed(texture) && StreamingHasPendingRequest(texture))
            pendingCost += StreamingChainSize(texture, StreamingMip7(texture.requestedMip)) -
                           StreamingChainSize(texture, StreamingMip7(texture.loadedMip));
    }
    // currentTotal counts loaded mips, so the cost of requests still under way is taken off too. A
    // pending drop has a negative cost and therefore adds room.
    int64_t free = static_cast<int64_t>(job.budget) - job.statistics.currentTotal - pendingCost;
    // Slots with an open request are left out of both kinds; a second request before the first has
    // settled would make the loaded mip ambiguous.
    auto isSharpen = [&](int slot)
    {
        const StreamingTexture& texture = data.textures[slot];
        return StreamingIsUsed(texture) && !StreamingHasPendingRequest(texture) &&
               results.textureResults[slot].assignedMip < StreamingMip7(texture.loadedMip);
    };
    auto isDrop = [&](int slot)
    {
        const StreamingTexture& texture = data.textures[slot];
        return StreamingIsUsed(texture) && !StreamingHasPendingRequest(texture) &&
               StreamingMip7(texture.loadedMip) < results.textureResults[slot].assignedMip;
    };
    int sharpen = 0;
    while (sharpen < slotCount && !isSharpen(results.order[sharpen]))
        ++sharpen;
    int drop = slotCount - 1;
    while (drop >= 0 && !isDrop(results.order[drop]))
        --drop;
    int written = 0;
    const int steps = std::min(slotCount, capacity) + 1;
    for (int step = 0; step < steps && written < capacity; ++step)
    {
        const bool hasSharpen = sharpen < slotCount;
        const bool hasDrop = drop >= 0;
        if (hasSharpen)
        {
            const int slot = results.order[sharpen];
            const StreamingTexture& texture = data.textures[slot];
            const int64_t cost = StreamingChainSize(texture, results.textureResults[slot].assignedMip) -
                                 StreamingChainSize(texture, StreamingMip7(texture.loadedMip));
            // With 10 bytes free, a sharpening of 64 and a drop worth 80, the drop is written
            // first and raises free to 90; the sharpening follows and leaves 26. Once no drops
            // remain, sharpenings are written whatever free says.
            if (free >= cost || !hasDrop)
            {
                results.loadOrder[written++] = slot;
                free -= cost;
                do
                    ++sharpen;
                while (sharpen < slotCount && !isSharpen(results.order[sharpen]));
                continue;
            }
        }
        if (!hasDrop)
            break;
        const int slot = results.order[drop];
        const StreamingTexture& texture = data.textures[slot];
        results.loadOrder[written++] = slot;
        free += StreamingChainSize(texture, StreamingMip7(texture.loadedMip)) -
                StreamingChainSize(texture, results.textureResults[slot].assignedMip);
        do
            --drop;
        while (drop >= 0 && !isDrop(results.order[drop]));
    }
    results.loadOrderCount = written;
}
} // namespace

// ---- Tables ----

TextureStreamingData::TextureStreamingData() : ThreadSharedObject<TextureStreamingData>(kMemTexture)
{
    std::fill(std::begin(freeBlocks), std::end(freeBlocks), -1);
}

// Copies the tables but repacks the entries block by block, leaving unused blocks behind. That
// makes the copy serve both for writing beside a running job and for compaction.
TextureStreamingData::TextureStreamingData(const TextureStreamingData& other)
    : ThreadSharedObject<TextureStreamingData>(other.GetMemoryLabel()), textures(other.textures), renderers(other.renderers),
      textureValid(other.textureValid), freeTextureSlot(other.freeTextureSlot), textureCount(other.textureCount),
      freeTextureSlotCount(other.freeTextureSlotCount)
{
    std::fill(std::begin(freeBlocks), std::end(freeBlocks), -1);
    for (int index = 0; index < static_cast<int>(renderers.size()); ++index)
    {
        const StreamingRenderer& source = other.renderers[index];
        const int count = static_cast<int>(source.entryWord & kStreamingCountMask);
        // The copied index refers to the other object's entries and must not survive; the flag
        // bits above the count do, so pending rebuilds are not lost.
        renderers[index].firstEntry = -1;
        renderers[index].entryWord &= ~kStreamingCountMask;
        if (count == 0 || source.firstEntry < 0)
            continue;
        AllocateEntries(index, count);
        std::copy_n(other.entries.begin() + source.firstEntry, count, entries.begin() + renderers[index].firstEntry);
    }
}

// Takes a slot from the free list or appends one, keeping textures and textureValid the same
// length. The requested and loaded mips start equal, so a new slot has no open request.
int TextureStreamingData::AllocateTextureSlot(float texelCount, int priority, int initialMip, const int32_t* chainSizes)
{
    ++textureCount;
    StreamingReserve(textures, textureCount);
    StreamingReserve(textureValid, textureCount);
    int slot;
    if (freeTextureSlot >= 0)
    {
        slot = freeTextureSlot;
        --freeTextureSlotCount;
        // A free slot stores the index of the next free one in chainSize[0]; it has to be read
        // before the chain sizes are copied over it below.
        freeTextureSlot = textures[slot].chainSize[0];
        textureValid[slot] = 0;
    }
    else
    {
        slot = static_cast<int>(textures.size());
        textures.push_back(StreamingTexture());
        textureValid.push_back(0);
    }
    StreamingTexture& texture = textures[slot];
    texture.texelCount = texelCount;
    texture.priority = static_cast<int8_t>(std::clamp(priority, -128, 127));
    texture.forcedMip = 255;
    texture.requestedMip = StreamingWithMip7(texture.requestedMip, initialMip);
    texture.loadedMip = StreamingWithMip7(texture.loadedMip, initialMip);
    std::copy_n(chainSizes, kStreamingChainLevels, texture.chainSize);
    return slot;
}

// Puts the slot at the head of the free list without shrinking the table, so the indices held by
// other textures and by renderer entries stay in range.
void TextureStreamingData::FreeTextureSlot(int slot)
{
    --textureCount;
    textures[slot].chainSize[0] = freeTextureSlot;
    freeTextureSlot = slot;
    ++freeTextureSlotCount;
    textures[slot].texelCount = -1.0f;
    textureValid[slot] = 0;
}

// Gives a renderer a block of exactly `count` entries and records it in its word. A block the
// renderer still holds is not released here, so callers that want it reused call ReleaseEntries
// first.
void TextureStreamingData::AllocateEntries(int rendererIndex, int count)
{
    StreamingReserve(entries, entries.size() + count);
    int first;
    // Blocks below 32 entries are recycled by exact size. The list for a size is threaded through
    // textureSlot of each block's first entry, with -1 as its end.
    if (count < 32 && freeBlocks[count] >= 0)
    {
        first = freeBlocks[count];
        freeBlocks[count] = entries[first].textureSlot;
        freeEntries -= count;
    }
    else
    {
        first = static_cast<int>(entries.size());
        entries.resize_initialized(entries.size() + count, StreamingRendererTexture{-1, 1.0f});
    }
    usedEntries += count;
    StreamingRenderer& renderer = renderers[rendererIndex];
    renderer.firstEntry = first;
    renderer.entryWord = (renderer.entryWord & ~kStreamingCountMask) | static_cast<uint32_t>(count);
}

// Returns the block to its size's list and clears the renderer's link and count but not its flags.
// A renderer without entries is left alone, so calling it twice does no harm.
void TextureStreamingData::ReleaseEntries(int rendererIndex)
{
    StreamingRenderer& renderer = renderers[rendererIndex];
    const int count = static_cast<int>(renderer.entryWord & kStreamingCountMask);
    if (renderer.firstEntry < 0 || count == 0)
        return;
    usedEntries -= count;
    freeEntries += count;
    // Blocks of 32 or more join no list; they just count as free and raise the ratio until a
    // compaction drops them.
    if (count < 32)
    {
        entries[renderer.firstEntry].textureSlot = freeBlocks[count];
        freeBlocks[count] = renderer.firstEntry;
    }
    renderer.firstEntry = -1;
    renderer.entryWord &= ~kStreamingCountMask;
}

// Share of the entry table in released blocks: 30 free of 100 entries give 0.3. An empty table
// gives 0, so it does not trigger a compaction.
float TextureStreamingData::GetFreeEntryRatio() const
{
    return entries.empty() ? 0.0f : static_cast<float>(freeEntries) / static_cast<float>(entries.size());
}

TextureStreamingResults::TextureStreamingResults() : ThreadSharedObject<TextureStreamingResults>(kMemTexture) {}

TextureStreamingResults::TextureStreamingResults(const TextureStreamingResults& other)
    : ThreadSharedObject<TextureStreamingResults>(other.GetMemoryLabel()), maxReduction(other.maxReduction),
      masterLimit(other.masterLimit), batchResults(other.batchResults), order(other.order), textureResults(other.textureResults),
      loadOrder(other.loadOrder), rendererCount(other.rendererCount), renderersPerBatch(other.renderersPerBatch),
      batchCount(other.batchCount), loadOrderCount(other.loadOrderCount)
{
}

// Called back while a renderer lists its textures. The kind is checked because a non-streamed
// texture's m_StreamingIndex counts in a different table and would hit an unrelated slot here.
void TextureStreamingListBuilder::AddTexture(int32_t textureInstanceID, float density)
{
    Object* object = InstanceIDToObject(textureInstanceID);
    if (object == nullptr || !object->Is<Texture2D>())
        return;
    Texture2D& texture = static_cast<Texture2D&>(*object);
    const int slot = texture.m_StreamingIndex;
    if (!StreamingIsStreamingTexture(texture) || slot < 0 || m_Data == nullptr ||
        slot >= static_cast<int>(m_Data->textures.size()))
        return;
    // Marks the slot as listed by a renderer. The write goes straight into the shared tables, so
    // they must have been made unique before the list is built.
    m_Data->textures[slot].loadedMip |= 0x80;
    m_Entries.push_back(StreamingRendererTexture{slot, density});
}

// Stores the pointer itself, so the hooks must outlive their use and stay set as long as renderers
// are registered.
void SetTextureStreamingRendererHooks(const TextureStreamingRendererHooks* hooks)
{
    s_TextureStreamingHooks = hooks;
}

// ---- Manager ----

TextureStreamingManager::TextureStreamingManager()
    : m_Data(KORVA_NEW(TextureStreamingData, kMemTexture)()), m_Results(KORVA_NEW(TextureStreamingResults, kMemTexture)()),
      m_Job(new JobData())
{
}

TextureStreamingManager::~TextureStreamingManager()
{
    // The job may still be reading the tables, so it is waited for before anything is taken apart.
    SyncJob();
    for (Texture2D* texture : m_StreamingTextures)
        if (texture != nullptr)
            texture->m_StreamingIndex = -1;
    for (Texture2D* texture : m_NonStreamingTextures)
        texture->m_StreamingIndex = -1;
    if (s_TextureStreamingHooks != nullptr)
        for (Object* renderer : m_Renderers)
            *s_TextureStreamingHooks->indexOf(*renderer) = -1;
    m_Data->Release();
    m_Results->Release();
    delete m_Job;
}

// Waits for the job and drops its table reference if it is still held. A job that ran has already
// released it and set the pointer to null, so the reference is not dropped twice.
void TextureStreamingManager::SyncJob()
{
    SyncFence(m_JobFence);
    if (m_Job->data != nullptr)
    {
        m_Job->data->Release();
        m_Job->data = nullptr;
    }
}

// Copy on write: while the job holds a reference, the manager moves to its own copy and the job
// keeps reading the old tables. References into m_Data taken before this call may be stale after
// it.
void TextureStreamingManager::MakeDataUnique()
{
    if (m_Data->GetRefCount() == 1)
        return;
    TextureStreamingData* copy = KORVA_NEW(TextureStreamingData, kMemTexture)(*m_Data);
    m_Data->Release();
    m_Data = copy;
}

void TextureStreamingManager::MakeResultsUnique()
{
    // The job writes the results it was handed: wait for it before changing them.
    SyncJob();
}

// Copying is what compacts, see the copy constructor. Above a threshold of 0.2, for instance, 30
// free entries of 100 trigger it and 15 do not; a running job keeps the old tables alive through
// its reference.
void TextureStreamingManager::CompactIfNeeded(float threshold)
{
    if (threshold >= m_Data->GetFreeEntryRatio())
        return;
    TextureStreamingData* copy = KORVA_NEW(TextureStreamingData, kMemTexture)(*m_Data);
    m_Data->Release();
    m_Data = copy;
}

// A memory budget of 0 counts as switched off, as do a device without partial mip chains and a
// suspended manager.
bool TextureStreamingManager::IsStreamingActive() const
{
    return GetGraphicsCaps().hasPartialMipChains != 0 && m_Active && m_MemoryBudget != 0 && !m_Suspended;
}

// The reduction is raised to at least the master limit, so the range between the two cannot turn
// empty.
int TextureStreamingManager::GetMaxLevelReduction() const
{
    return std::max(StreamingQuality().streamingMipmapsMaxLevelReduction, GetMasterTextureLimit());
}

// Registers a texture once; false before initialization or when it already has an index. Depending
// on the kind, m_StreamingIndex is a slot in the job's tables or a position in the non-streamed
// list.
bool TextureStreamingManager::AddTexture(Texture2D& texture)
{
    if (!m_Initialized)
        return false;
    MakeDataUnique();
    if (texture.m_StreamingIndex != -1)
        return false;
    if (StreamingIsStreamingTexture(texture))
    {
        int32_t chain[kStreamingChainLevels];
        StreamingFillChainSizes(texture, chain);
        // While streaming is active the slot starts out as loaded at the coarsest allowed mip, and
        // the job then asks for finer ones; otherwise it counts as fully loaded.
        const int initialMip = IsStreamingActive() ? GetMaxLevelReduction() : 0;
        const float texels = static_cast<float>(texture.GetDataWidth()) * static_cast<float>(texture.GetDataHeight());
        const int slot = m_Data->AllocateTextureSlot(texels, texture.m_StreamingMipmapsPriority, initialMip, chain);
        ++m_StreamingTextureCount;
        texture.m_StreamingIndex = slot;
        if (slot >= static_cast<int>(m_StreamingTextures.size()))
            m_StreamingTextures.resize_initialized(slot + 1, nullptr);
        m_StreamingTextures[slot] = &texture;
    }
    else
    {
        texture.m_StreamingIndex = static_cast<int>(m_NonStreamingTextures.size());
        m_NonStreamingTextures.push_back(&texture);
        // RemoveTexture subtracts the same field again, so m_CompleteImageSize has to stay
        // unchanged while the texture is registered.
        m_NonStreamingMemory += static_cast<uint64_t>(texture.m_CompleteImageSize);
    }
    m_Dirty = true;
    return true;
}

bool TextureStreamingManager::RemoveTexture(Texture2D& texture)
{
    const int index = texture.m_StreamingIndex;
    if (index == -1)
        return false;
    MakeDataUnique();
    // The index alone does not say which table it belongs to, so the stored pointer decides.
    if (index < static_cast<int>(m_StreamingTextures.size()) && m_StreamingTextures[index] == &texture)
    {
        m_Data->FreeTextureSlot(index);
        m_StreamingTextures[index] = nullptr;
        --m_StreamingTextureCount;
    }
    else if (index < static_cast<int>(m_NonStreamingTextures.size()) && m_NonStreamingTextures[index] == &texture)
    {
        m_NonStreamingMemory -= static_cast<uint64_t>(texture.m_CompleteImageSize);
        Texture2D* last = m_NonStreamingTextures.back();
        // The last texture fills the gap. If the removed texture is itself the last, it briefly
        // gets its own index back, which is why the index is cleared only after this block.
        m_NonStreamingTextures[index] = last;
        last->m_StreamingIndex = index;
        m_NonStreamingTextures.pop_back();
    }
    texture.m_StreamingIndex = -1;
    m_Dirty = true;
    return true;
}

// Updates the active flag and asks for a rebuilt texture list when a renderer becomes active.
// `force` asks for it on an active renderer too; an inactive one gets its rebuild on its next
// activation anyway.
void TextureStreamingManager::RefreshActivity(int index, bool force)
{
    const bool active = s_TextureStreamingHooks != nullptr && s_TextureStreamingHooks->isActive(*m_Renderers[index]);
    StreamingRenderer& record = m_Data->renderers[index];
    // Compares against the flag from the previous call, so it has to run before the flag is
    // overwritten.
    if (active && ((record.entryWord & kStreamingActiveBit) == 0 || force))
        record.entryWord |= kStreamingRebuildBit;
    record.entryWord = active ? record.entryWord | kStreamingActiveBit : record.entryWord & ~kStreamingActiveBit;
}

// Appends to m_Renderers and to the table's renderers in step, since one index addresses both. For
// a renderer already known it just refreshes the activity and still returns true.
bool TextureStreamingManager::AddRenderer(Object& renderer)
{
    if (!m_Initialized || s_TextureStreamingHooks == nullptr)
        return false;
    CompactIfNeeded(0.2f);
    MakeDataUnique();
    int32_t& index = *s_TextureStreamingHooks->indexOf(renderer);
    if (index == -1)
    {
        index = static_cast<int>(m_Renderers.size());
        m_Data->renderers.push_back(StreamingRenderer());
        m_Renderers.push_back(&renderer);
    }
    RefreshActivity(index, false);
    return true;
}

bool TextureStreamingManager::RemoveRenderer(Object& renderer)
{
    if (s_TextureStreamingHooks == nullptr)
        return false;
    int32_t& index = *s_TextureStreamingHooks->indexOf(renderer);
    if (index == -1)
        return false;
    MakeDataUnique();
    // Released before the last renderer is copied over this record; afterwards the block's
    // position would be lost.
    m_Data->ReleaseEntries(index);
    const int last = static_cast<int>(m_Renderers.size()) - 1;
    m_Data->renderers[index] = m_Data->renderers[last];
    m_Renderers[index] = m_Renderers[last];
    *s_TextureStreamingHooks->indexOf(*m_Renderers[index]) = index;
    m_Data->renderers.pop_back();
    m_Renderers.pop_back();
    // Comes last because `index` is the renderer's own field: when the last renderer is removed,
    // the line that re-indexes the moved one writes to this same field.
    index = -1;
    return true;
}

// Drops the old entries at once and leaves the new list to Update, so until its batch comes round
// the renderer contributes to no texture.
void TextureStreamingManager::OnRendererTexturesChanged(Object& renderer)
{
    if (!m_Initialized || s_TextureStreamingHooks == nullptr)
        return;
    const int index = *s_TextureStreamingHooks->indexOf(renderer);
    if (index < 0)
        return;
    MakeDataUnique();
    m_Data->ReleaseEntries(index);
    RefreshActivity(index, true);
}

// The loaded mip of a streamed texture. Non-streamed and unregistered ones fail the pointer check
// and report 0, the full resolution.
int TextureStreamingManager::GetLoadedMip(const Texture2D& texture) const
{
    const int index = texture.m_StreamingIndex;
    if (index < 0 || index >= static_cast<int>(m_StreamingTextures.size()) || m_StreamingTextures[index] != &texture)
        return 0;
    return StreamingMip7(m_Data->textures[index].loadedMip);
}

void TextureStreamingManager::RebuildTextureList(int index)
{
    TextureStreamingListBuilder builder;
    builder.m_Data = m_Data;
    // A false result keeps the renderer's present entries, unlike a true result with an empty
    // list, which clears them.
    if (!s_TextureStreamingHooks->buildTextureList(*m_Renderers[index], builder))
        return;
    StreamingRenderer& record = m_Data->renderers[index];
    if (builder.m_Entries.empty())
    {
        record.firstEntry = -1;
        record.entryWord &= ~kStreamingCountMask;
        return;
    }
    // The previous block stays unused until the next compaction.
    const int count = static_cast<int>(builder.m_Entries.size());
    m_Data->AllocateEntries(index, count);
    std::copy_n(builder.m_Entries.begin(), count, m_Data->entries.begin() + m_Data->renderers[index].firstEntry);
}

// Runs ahead of each Update, which is cheap because the setters return early on an unchanged
// value. The active state goes first since SetRenderersPerFrame ignores calls while streaming is
// inactive.
void TextureStreamingManager::ApplyQualitySettings()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    if (quality == nullptr || quality->GetLevels().empty())
        return;
    const QualitySetting& level = quality->GetCurrent();
    SetActive(level.streamingMipmapsActive);
    SetMemoryBudget(level.streamingMipmapsMemoryBudget);
    if (level.streamingMipmapsRenderersPerFrame != m_Results->renderersPerBatch)
        SetRenderersPerFrame(level.streamingMipmapsRenderersPerFrame);
}

void TextureStreamingManager::SetMemoryBudget(float megabytes)
{
    // Computed in double so that large budgets keep their precision; 512 megabytes become
    // 536870912 bytes.
    const uint64_t bytes = static_cast<uint64_t>(static_cast<double>(megabytes) * 1024.0 * 1024.0);
    if (bytes == m_MemoryBudget)
        return;
    m_MemoryBudget = bytes;
    m_Dirty = true;
    // A zero budget makes IsStreamingActive false, so the job no longer runs and the textures are
    // brought back through the full resolution path in Update.
    if (bytes == 0)
    {
        ResetToFullResolution();
        m_PendingFullReset = true;
    }
}

void TextureStreamingManager::SetActive(bool active)
{
    if (active == m_Active)
        return;
    // Set before Rescan, which reads it to choose between gathering objects and clearing the
    // results.
    m_Active = active;
    Rescan();
    if (active)
        m_Initialized = true;
    else
    {
        ResetToFullResolution();
        m_PendingFullReset = true;
        m_Dirty = true;
    }
}

void TextureStreamingManager::Rescan()
{
    if (GetGraphicsCaps().hasPartialMipChains != 0 && m_Active)
    {
        if (!m_Initialized)
        {
            // Set before the loop because AddTexture refuses textures until it is true. The full
            // search runs only this once; later textures have to register themselves.
            m_Initialized = true;
            dynamic_array<Object*> textures(kMemTempAlloc);
            FindAllObjectsOfType(TypeOf<Texture2D>(), textures, false);
            for (Object* texture : textures)
                AddTexture(static_cast<Texture2D&>(*texture));
        }
        // Renderers are gathered on each activation; AddRenderer accepts those already known
        // without adding them twice.
        if (s_TextureStreamingHooks != nullptr && s_TextureStreamingHooks->gatherRenderersInScene != nullptr)
        {
            dynamic_array<Object*> renderers(kMemTempAlloc);
            s_TextureStreamingHooks->gatherRenderersInScene(renderers);
            for (Object* renderer : renderers)
                AddRenderer(*renderer);
        }
    }
    else
    {
        // The job writes these arrays, so it must have finished before they are cleared.
        MakeResultsUnique();
        m_Results->textureResults.clear();
        m_Results->order.clear();
        m_Results->batchResults.clear();
        m_Results->rendererCount = 0;
    }
    // -1 marks the current total as not known until a job has measured it.
    m_Statistics.currentTotal = -1;
}

// Counts below 1 are refused because ResizeBatches divides by this value.
void TextureStreamingManager::SetRenderersPerFrame(int count)
{
    if (GetGraphicsCaps().hasPartialMipChains == 0 || !m_Active || count < 1)
        return;
    MakeResultsUnique();
    m_Results->renderersPerBatch = count;
    ResizeBatches();
}

void TextureStreamingManager::ResizeBatches()
{
    TextureStreamingResults& results = *m_Results;
    const int rendererCount = results.rendererCount;
    // Rounds up: 1000 renderers at 512 per batch give (1000 + 511) / 512 = 2. At least one batch
    // remains even without renderers.
    results.batchCount = std::max(1, (rendererCount + results.renderersPerBatch - 1) / results.renderersPerBatch);
    const size_t slots = m_Data->textures.size();
    while (static_cast<int>(results.batchResults.size()) < results.batchCount)
    {
        dynamic_array<StreamingBatchTexture> batch(kMemTexture);
        // A new batch starts at the far distance and the coarsest mip, so until it is measured it
        // cannot make StreamingCombine choose a finer level.
        batch.resize_initialized(slots, StreamingBatchTexture{kStreamingFarDistance, results.maxReduction});
        results.batchResults.push_back(std::move(batch));
    }
    while (static_cast<int>(results.batchResults.size()) > results.batchCount)
        results.batchResults.pop_back();
}

// Rewrites the job's decisions to the master limit for the slots that have results. It loads
// nothing itself; IssueFullResolutionRequests does that over the next updates.
void TextureStreamingManager::ResetToFullResolution()
{
    MakeDataUnique();
    MakeResultsUnique();
    const int mip = std::max(0, GetMasterTextureLimit());
    const int count =
        std::min<int>(static_cast<int>(m_Data->textures.size()), static_cast<int>(m_Results->textureResults.size()));
    for (int slot = 0; slot < count; ++slot)
        if (StreamingIsUsed(m_Data->textures[slot]))
            m_Results->textureResults[slot].desiredMip = m_Results->textureResults[slot].assignedMip = static_cast<uint8_t>(mip);
}

// Closes requests whose upload has finished by making the loaded mip equal to the requested one,
// and recounts those still open, which limits how many new ones may start.
void TextureStreamingManager::PollPendingLoads()
{
    int pending = 0;
    for (int slot = 0; slot < static_cast<int>(m_Data->textures.size()); ++slot)
    {
        StreamingTexture& texture = m_Data->textures[slot];
        if (!StreamingIsUsed(texture) || !StreamingHasPendingRequest(texture))
            continue;
        Texture2D* owner = m_StreamingTextures[slot];
        if (owner == nullptr || owner->IsUploadDone())
        {
            MakeDataUnique();
            m_Data->textures[slot].loadedMip =
                StreamingWithMip7(m_Data->textures[slot].loadedMip, StreamingMip7(texture.requestedMip));
        }
        else
            ++pending;
    }
    m_PendingLoads = pending;
}

// Issues the reloads chosen by the job that was started in an earlier Update. The flag is cleared
// first so that one result is not applied twice.
void TextureStreamingManager::ApplyLoadOrder()
{
    if (!m_JobHasResults)
        return;
    m_JobHasResults = false;
    m_Statistics = m_Job->statistics;
    // With 8 requests allowed, 5 pending and 6 listed, the first 3 entries are tried. Entries
    // skipped below still use up their place.
    const int count =
        std::clamp(StreamingQuality().streamingMipmapsMaxFileIORequests - m_PendingLoads, 0, m_Results->loadOrderCount);
    int accepted = 0;
    for (int i = 0; i < count; ++i)
    {
        const int slot = m_Results->loadOrder[i];
        // The tables may have changed since the job ran: slots are added or freed, and Rescan can
        // clear the results, so each slot is checked again.
        if (slot < 0 || slot >= static_cast<int>(m_Data->textures.size()) ||
            slot >= static_cast<int>(m_Results->textureResults.size()))
            continue;
        const StreamingTexture& texture = m_Data->textures[slot];
        if (!StreamingIsUsed(texture) || StreamingHasPendingRequest(texture) || m_StreamingTextures[slot] == nullptr)
            continue;
        const int assigned = m_Results->textureResults[slot].assignedMip;
        // A texture that declines the reload keeps its old requested mip, so no open request is
        // recorded and a later job can propose it again.
        if (assigned == StreamingMip7(texture.loadedMip) || !m_StreamingTextures[slot]->ReloadWithMipLimit(assigned))
            continue;
        MakeDataUnique();
        m_Data->textures[slot].requestedMip = StreamingWithMip7(m_Data->textures[slot].requestedMip, assigned);
        ++m_PendingLoads;
        ++accepted;
    }
    m_RequestCount += static_cast<uint64_t>(accepted);
}

// Used while streaming is off. It reloads textures at the master limit in the last sorted order,
// if that still matches the slot count, else in slot order.
void TextureStreamingManager::IssueFullResolutionRequests()
{
    const int limit = std::max(0, StreamingQuality().streamingMipmapsMaxFileIORequests - m_PendingLoads);
    const int mip = std::max(0, GetMasterTextureLimit());
    const int slotCount = static_cast<int>(m_Data->textures.size());
    const bool ordered = static_cast<int>(m_Results->order.size()) == slotCount;
    int handled = 0;
    for (int i = 0; i < slotCount && handled < limit; ++i)
    {
        const int slot = ordered ? m_Results->order[i] : i;
        const StreamingTexture& texture = m_Data->textures[slot];
        if (!StreamingIsUsed(texture) || StreamingMip7(texture.loadedMip) == 0 || StreamingMip7(texture.requestedMip) == 0)
            continue;
        // Counted before the reload is attempted, so refused reloads also use up the limit and the
        // work per update stays bounded.
        ++handled;
        if (m_StreamingTextures[slot] == nullptr || !m_StreamingTextures[slot]->ReloadWithMipLimit(mip))
            continue;
        MakeDataUnique();
        m_Data->textures[slot].requestedMip = StreamingWithMip7(m_Data->textures[slot].requestedMip, mip);
        ++m_PendingLoads;
        ++m_RequestCount;
    }
}

bool TextureStreamingManager::IsFullResetPending() const
{
    for (int slot = 0; slot < static_cast<int>(m_Data->textures.size()); ++slot)
    {
        const StreamingTexture& texture = m_Data->textures[slot];
        if (!StreamingIsUsed(texture))
            continue;
        // Slots beyond the results, which Rescan may have cleared, are compared with their
        // requested mip; for them the reset is over when no request is open.
        const int target = slot < static_cast<int>(m_Results->textureResults.size()) ? m_Results->textureResults[slot].assignedMip
                                                                                     : StreamingMip7(texture.requestedMip);
        if (StreamingMip7(texture.loadedMip) != target)
            return true;
    }
    return false;
}

// Sizes the result arrays and fills the job's input on the calling thread. False without textures
// or renderers, in which case no table reference is taken and the job must not be started.
bool TextureStreamingManager::SetUpJob()
{
    if (m_Data->textures.empty() || m_Renderers.empty())
        return false;
    TextureStreamingResults& results = *m_Results;
    results.masterLimit = static_cast<uint8_t>(std::clamp(m_Job->masterLimit, 0, 255));
    results.maxReduction = static_cast<uint8_t>(std::clamp(m_Job->maxReduction, 0, 255));
    results.rendererCount = static_cast<int>(m_Renderers.size());
    // Needs rendererCount and maxReduction from the lines above, for the number of batches and the
    // value new ones start with.
    ResizeBatches();
    const size_t slots = m_Data->textures.size();
    for (dynamic_array<StreamingBatchTexture>& batch : results.batchResults)
        if (batch.size() != slots)
            batch.resize_initialized(slots, StreamingBatchTexture{kStreamingFarDistance, results.maxReduction});
    if (results.textureResults.size() != slots)
    {
        results.textureResults.resize_initialized(
            slots, StreamingTextureResult{kStreamingFarDistance, results.maxReduction, results.maxReduction, 0});
        results.order.resize_initialized(slots, 0);
    }
    results.loadOrder.resize_initialized(static_cast<size_t>(std::max(0, StreamingQuality().streamingMipmapsMaxFileIORequests)),
                                         0);

    JobData& job = *m_Job;
    // The batch count may have shrunk since the counter was checked in Update, so an index past
    // the end falls back to batch 0.
    job.batchIndex = m_BatchCounter < results.batchCount ? m_BatchCounter : 0;
    job.nonStreamingMemory = m_NonStreamingMemory;
    job.forceReduction = m_ForceReduction;
    job.cameras = m_ExtraCameras;
    if (m_UseCameras && StreamingQuality().streamingMipmapsAddAllCameras && s_TextureStreamingHooks != nullptr &&
        s_TextureStreamingHooks->gatherCameras != nullptr)
        s_TextureStreamingHooks->gatherCameras(job.cameras);
    // Taken as a snapshot for the job, so slots allocated with the flag at 0 become measurable
    // from here on.
    for (size_t slot = 0; slot < slots; ++slot)
        m_Data->textureValid[slot] = StreamingIsUsed(m_Data->textures[slot]) ? 1 : 0;
    // This reference is the job's own. From here until it is released, MakeDataUnique copies the
    // tables instead of changing them under the job.
    m_Data->AddRef();
    job.data = m_Data;
    job.results = m_Results;
    return true;
}

void TextureStreamingManager::Update()
{
    if (!m_Initialized)
        return;
    // Everything below reads or changes the tables and results, so the previous job must be
    // finished first.
    SyncJob();
    if (m_PendingLoads > 0)
        PollPendingLoads();
    if (IsStreamingActive())
    {
        // Provisional values for a frame without job results; ApplyLoadOrder replaces them when
        // there are some.
        m_Statistics = TextureStreamingStatistics{static_cast<int64_t>(m_NonStreamingMemory),
                                                  static_cast<int64_t>(m_MemoryBudget),
                                                  -1,
                                                  static_cast<int64_t>(m_NonStreamingMemory),
                                                  static_cast<int64_t>(m_NonStreamingMemory),
                                                  static_cast<int64_t>(m_NonStreamingMemory)};
        ApplyLoadOrder();
        CompactIfNeeded(0.1f);
        // Gives memory back once more than a tenth of the array is unused: 89 results in a
        // capacity of 100 shrink, 95 do not.
        if (m_Results->textureResults.capacity() != 0 &&
            0.1f < 1.0f - static_cast<float>(m_Results->textureResults.size()) /
                              static_cast<float>(m_Results->textureResults.capacity()))
            m_Results->textureResults.shrink_to_fit();
        // The counter moves on once per update, so with 4 batches a renderer's bounds and activity
        // are refreshed every fourth update.
        if (m_BatchCounter >= m_Results->batchCount)
            m_BatchCounter = 0;
        const int first = m_BatchCounter * m_Results->renderersPerBatch;
        const int last = std::min(first + m_Results->renderersPerBatch, static_cast<int>(m_Renderers.size()));
        if (first < last)
            MakeDataUnique();
        for (int index = first; index < last; ++index)
        {
            RefreshActivity(index, false);
            StreamingRenderer& record = m_Data->renderers[index];
            if ((record.entryWord & kStreamingRebuildBit) != 0)
            {
                RebuildTextureList(index);
                // The record is looked up again after the rebuild, and the flag is cleared even
                // when the renderer supplied no list, so it is not asked again until its next
                // change.
                m_Data->renderers[index].entryWord &= ~kStreamingRebuildBit;
            }
            m_Data->renderers[index].bounds = s_TextureStreamingHooks->getWorldBounds(*m_Renderers[index]);
        }
        // SetUpJob copies the two limits from the job into the results, so they have to be set
        // before it is called.
        m_Job->budget = m_MemoryBudget;
        m_Job->masterLimit = GetMasterTextureLimit();
        m_Job->maxReduction = GetMaxLevelReduction();
        if (SetUpJob())
        {
            // Even when the job runs inline, its results are applied in the next Update, so both
            // paths behave alike.
            m_JobHasResults = true;
            if (IsJobQueueCreated() && GetJobQueueWorkerCount() > 0)
                ScheduleJob(&m_JobFence, &TextureStreamingJobFunction, m_Job);
            else
                TextureStreamingJobFunction(m_Job);
        }
        ++m_BatchCounter;
    }
    else
    {
        if (m_PendingFullReset)
        {
            IssueFullResolutionRequests();
            // Stays set until the loaded mips reach their targets, which takes several updates
            // when there are more textures than allowed requests.
            m_PendingFullReset = IsFullResetPending();
        }
        // No job runs here to produce statistics, so the totals are summed directly, and only
        // after something changed.
        if (m_Dirty)
        {
            int64_t full = static_cast<int64_t>(m_NonStreamingMemory);
            for (const StreamingTexture& texture : m_Data->textures)
                if (StreamingIsUsed(texture))
                    full += texture.chainSize[0];
            m_Statistics = TextureStreamingStatistics{
                static_cast<int64_t>(m_NonStreamingMemory), static_cast<int64_t>(m_MemoryBudget), -1, full, full, full};
            m_Dirty = false;
        }
    }
    // Extra cameras count for one update; the job already has its own copy of the list.
    m_ExtraCameras.clear();
}

// The steps depend on each other in this order: merging needs the measured batch, fitting needs
// the merged mips, and the load order needs the sorted slots and the current total.
void RunTextureStreamingJob(TextureStreamingManager::JobData& job)
{
    StreamingMeasureBatch(job);
    StreamingCombine(job);
    StreamingFitBudget(job);
    StreamingBuildLoadOrder(job);
    // Released as the last step, since the tables are read up to here; the null pointer tells
    // SyncJob that this reference is gone.
    job.data->Release();
    job.data = nullptr;
}

TextureStreamingManager* GetTextureStreamingManager()
{
    return s_TextureStreamingManager;
}

// Creates the manager and hooks its update into the player loop; a second call does nothing.
void InitializeTextureStreamingManager()
{
    if (s_TextureStreamingManager != nullptr)
        return;
    s_TextureStreamingManager = new TextureStreamingManager();
    PlayerLoopCallbacks::Get().stepFunctions[kEarlyUpdateUpdateTextureStreamingManager] = &UpdateTextureStreamingManager;
}

void CleanupTextureStreamingManager()
{
    // Unhooked before the delete, so the player loop is not left with a step for a destroyed
    // manager.
    PlayerLoopCallbacks::Get().stepFunctions[kEarlyUpdateUpdateTextureStreamingManager] = nullptr;
    delete s_TextureStreamingManager;
    s_TextureStreamingManager = nullptr;
}

void UpdateTextureStreamingManager()
{
    if (s_TextureStreamingManager == nullptr)
        return;
    // Applied first, so a changed budget or active state already takes effect in this frame's
    // Update.
    s_TextureStreamingManager->ApplyQualitySettings();
    s_TextureStreamingManager->Update();
}
