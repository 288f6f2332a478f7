// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/StreamedClip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Runtime/Animation/Kinora/RuntimeAllocator.h"

namespace kinora
{
namespace
{
// Plays a clip back by turning its streamed, dense and constant curves into one flat run of floats
// for a given time. SampleClip drives it: the stream is advanced through the cache held in
// ClipState and its cubics evaluated, dense rows are blended, and stored constants are copied
// behind them. The clip itself is only read during sampling; playback position lives in the
// StreamCache, so each independent playback needs its own state. States and samples are allocated
// from the clip's counts before sampling, and must be freed with the allocator that made them.
constexpr int kStreamSegmentFloats = 5;
constexpr size_t kStreamFrameHeaderBytes = 8;
constexpr size_t kStreamKeyBytes = 20;

struct StreamKey
{
    int32_t curve;
    float coefficients[4];
};
// SeekStream copies stream bytes straight into this struct, so the field order and the size must
// match the stored record: 4 bytes of curve index plus 4 x 4 bytes of coefficients make 20, with
// no padding.
static_assert(sizeof(StreamKey) == kStreamKeyBytes);

// The pointer is cleared first, so a failed allocation leaves the cache without segments and the
// caller has only its own block to release. Zero curves succeed with a null array.
bool StreamAllocSegments(StreamCache& cache, uint32_t curveCount, RuntimeBaseAllocator& allocator)
{
    cache.m_Segments = nullptr;
    if (curveCount != 0)
    {
        cache.m_Segments = static_cast<float*>(allocator.Allocate(sizeof(float) * kStreamSegmentFloats * curveCount, 4));
        if (cache.m_Segments == nullptr)
            return false;
        // A curve whose first key has not been reached yet evaluates to 0, because all its
        // coefficients are 0.
        std::fill_n(cache.m_Segments, kStreamSegmentFloats * curveCount, 0.0f);
    }
    cache.m_CurveCount = curveCount;
    // Minus infinity is below any finite time, so the first seek goes forward from offset 0
    // without taking the rewind branch.
    cache.m_LastTime = -std::numeric_limits<float>::infinity();
    cache.m_StreamOffset = 0;
    return true;
}

// Blends linearly between the two stored rows around the requested time. With a rate of 10, a
// begin time of 0 and time 0.25, the position is 2.5, so each output is halfway between row 2 and
// row 3.
void DenseSample(const DenseClip& dense, float time, float* output)
{
    const uint32_t curveCount = dense.m_CurveCount;
    // Frames the sample array really holds; a short array limits them rather than being read past.
    const int64_t storedFrames = curveCount == 0 ? 0 : static_cast<int64_t>(dense.m_SampleArrayCount / curveCount);
    const int64_t frameCount = std::min<int64_t>(dense.m_FrameCount, storedFrames);
    if (frameCount <= 0)
    {
        std::fill_n(output, curveCount, 0.0f);
        return;
    }
    const float position = (time - dense.m_BeginTime) * dense.m_SampleRate;
    const float whole = std::trunc(position);
    const float fraction = position - whole;
    // The clamp comes before the integer conversion because converting a float outside the int64
    // range is undefined. The bounds are wide enough for both neighbours to settle on an end row:
    // -2 gives rows 0 and 0, frameCount gives the last row twice.
    const int64_t index =
        std::isfinite(whole) ? static_cast<int64_t>(std::clamp(whole, -2.0f, static_cast<float>(frameCount))) : 0;
    const int64_t a = std::clamp<int64_t>(index, 0, frameCount - 1);
    // At the last row b equals a, so the difference is 0 and the last row is held instead of a row
    // past the array being read.
    const int64_t b = std::clamp<int64_t>(index + 1, 0, frameCount - 1);
    const float* rowA = dense.m_SampleArray.Get() + a * curveCount;
    const float* rowB = dense.m_SampleArray.Get() + b * curveCount;
    for (uint32_t k = 0; k < curveCount; ++k)
        output[k] = rowA[k] + fraction * (rowB[k] - rowA[k]);
}
} // namespace

bool AllocStreamCache(const StreamedClip& streamedClip, StreamCache& cache, RuntimeBaseAllocator& allocator)
{
    return StreamAllocSegments(cache, streamedClip.curveCount, allocator);
}

bool AllocStreamCacheLike(const StreamCache& source, StreamCache& cache, RuntimeBaseAllocator& allocator)
{
    return StreamAllocSegments(cache, source.m_CurveCount, allocator);
}

void FreeStreamCache(StreamCache& cache, RuntimeBaseAllocator& allocator)
{
    allocator.Deallocate(cache.m_Segments);
    cache.m_Segments = nullptr;
    cache.m_CurveCount = 0;
}

// Applies every frame from the stored offset up to and including `time`. A frame need not hold a
// key for each curve; a curve without one keeps its earlier segment, which is why going back in
// time has to replay from the start.
void SeekStream(const StreamedClip& streamedClip, StreamCache& cache, float time)
{
    if (time == cache.m_LastTime)
        return;
    if (time < cache.m_LastTime)
    {
        cache.m_LastTime = -std::numeric_limits<float>::infinity();
        cache.m_StreamOffset = 0;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(streamedClip.data.Get());
    const size_t byteCount = static_cast<size_t>(streamedClip.dataCount) * sizeof(uint32_t);
    // The cache may have been sized for a different count than this clip has; the smaller one
    // bounds the segment writes below.
    const uint32_t curveCount = std::min(streamedClip.curveCount, cache.m_CurveCount);
    size_t offset = static_cast<size_t>(std::max(cache.m_StreamOffset, 0));
    while (offset + kStreamFrameHeaderBytes <= byteCount)
    {
        float frameTime;
        int32_t keyCount;
        // Copying the bytes out avoids reading the 32-bit words through pointers of another type.
        std::memcpy(&frameTime, bytes + offset, sizeof(float));
        std::memcpy(&keyCount, bytes + offset + 4, sizeof(int32_t));
        // A frame exactly at `time` is applied. The negated form also stops at a frame time that
        // is NaN, which a plain greater-than test would let through.
        if (!(frameTime <= time))
            break;
        // A frame whose keys would run past the data ends the stream.
        if (keyCount < 0 || static_cast<size_t>(keyCount) > (byteCount - offset - kStreamFrameHeaderBytes) / kStreamKeyBytes)
            break;
        // The keys are known to fit here. The check divides the remaining bytes rather than
        // multiplying keyCount, so a huge count cannot overflow: with 48 bytes after the header, 2
        // keys pass and 3 end the loop.
        const uint8_t* key = bytes + offset + kStreamFrameHeaderBytes;
        for (int32_t k = 0; k < keyCount; ++k, key += kStreamKeyBytes)
        {
            StreamKey record;
            std::memcpy(&record, key, sizeof(record));
            if (record.curve < 0 || static_cast<uint32_t>(record.curve) >= curveCount)
                continue;
            float* segment = cache.m_Segments + static_cast<size_t>(record.curve) * kStreamSegmentFloats;
            // Times in the cubic are relative to this start, so it must be stored with the
            // coefficients. If a frame has two keys for one curve, the later one wins.
            segment[0] = frameTime;
            std::copy_n(record.coefficients, 4, segment + 1);
        }
        offset += kStreamFrameHeaderBytes + kStreamKeyBytes * static_cast<size_t>(keyCount);
    }
    // The requested time is kept, not that of the last frame applied, so any earlier request
    // rewinds. The offset still points at the frame that stopped the loop, and the next forward
    // seek tests it again.
    cache.m_LastTime = time;
    cache.m_StreamOffset = static_cast<int32_t>(offset);
}

void SampleStream(const StreamedClip& streamedClip, StreamCache& cache, float* output, float time)
{
    SeekStream(streamedClip, cache, time);
    const uint32_t cachedCount = std::min(streamedClip.curveCount, cache.m_CurveCount);
    for (uint32_t i = 0; i < cachedCount; ++i)
    {
        const float* segment = cache.m_Segments + static_cast<size_t>(i) * kStreamSegmentFloats;
        const float d = time - segment[0];
        // Horner's form of the cubic. With d = 2 and coefficients 1, 0, -1, 3 it gives ((1*2 +
        // 0)*2 - 1)*2 + 3 = 9; at the key itself d is 0 and the result is the last coefficient.
        output[i] = ((segment[1] * d + segment[2]) * d + segment[3]) * d + segment[4];
    }
    // Curves the cache has no segment for are written as 0, so the caller always gets curveCount
    // floats and can place the dense values right after them.
    std::fill(output + cachedCount, output + streamedClip.curveCount, 0.0f);
}

Clip* AllocClip(RuntimeBaseAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(Clip), 8);
    return memory == nullptr ? nullptr : new (memory) Clip();
}

// The clip is changed only after the allocation succeeded, so a failure leaves its old count and
// pointer in place. An array set earlier is replaced, not freed.
bool AllocConstantClipData(ConstantClip& constantClip, uint32_t count, RuntimeBaseAllocator& allocator)
{
    float* data = nullptr;
    if (count != 0)
    {
        data = static_cast<float*>(allocator.Allocate(sizeof(float) * count, 4));
        if (data == nullptr)
            return false;
        std::fill_n(data, count, 0.0f);
    }
    constantClip.dataCount = count;
    constantClip.data.Set(data);
    return true;
}

uint32_t GetClipCurveCount(const Clip& clip)
{
    return clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.dataCount;
}

// Lets the caller choose a total that differs from the clip's own; whatever exceeds the streamed
// and dense curves counts as constant.
ClipState* AllocClipStateForCurveCount(const Clip& clip, uint32_t totalCurveCount, RuntimeBaseAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ClipState), 8);
    if (memory == nullptr)
        return nullptr;
    ClipState* state = new (memory) ClipState();
    if (!AllocStreamCache(clip.m_StreamedClip, state->m_StreamCache, allocator))
    {
        // Only the state block needs releasing, since the failed cache allocation left no
        // segments.
        allocator.Deallocate(state);
        return nullptr;
    }
    const uint32_t sampled = clip.m_StreamedClip.curveCount + clip.m_DenseClip.m_CurveCount;
    // With 4 streamed and 3 dense curves, a total of 10 leaves 3 constants. A total of 5 gives 0,
    // where an unsigned subtraction would wrap to a huge count.
    state->m_ConstantCurveCount = totalCurveCount > sampled ? totalCurveCount - sampled : 0;
    return state;
}

ClipState* AllocClipState(const Clip& clip, RuntimeBaseAllocator& allocator)
{
    return AllocClipStateForCurveCount(clip, GetClipCurveCount(clip), allocator);
}

// Copies the sizes, not the playback position: the new cache starts before the first frame and its
// first sample replays the stream up to that time.
ClipState* CloneClipState(const ClipState& source, RuntimeBaseAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ClipState), 8);
    if (memory == nullptr)
        return nullptr;
    ClipState* state = new (memory) ClipState();
    if (!AllocStreamCacheLike(source.m_StreamCache, state->m_StreamCache, allocator))
    {
        allocator.Deallocate(state);
        return nullptr;
    }
    state->m_ConstantCurveCount = source.m_ConstantCurveCount;
    return state;
}

void FreeClipState(ClipState* state, RuntimeBaseAllocator& allocator)
{
    if (state == nullptr)
        return;
    // The segments go first because their pointer is stored in the state block freed next.
    FreeStreamCache(state->m_StreamCache, allocator);
    allocator.Deallocate(state);
}

ClipSamples* AllocClipSamples(const Clip& clip, RuntimeBaseAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(ClipSamples), 8);
    if (memory == nullptr)
        return nullptr;
    ClipSamples* samples = new (memory) ClipSamples();
    const uint32_t count = GetClipCurveCount(clip);
    // A clip without curves keeps a null array, which SampleClip never writes to because all its
    // counts are 0.
    if (count != 0)
    {
        samples->m_Samples = static_cast<float*>(allocator.Allocate(sizeof(float) * count, 4));
        if (samples->m_Samples == nullptr)
        {
            allocator.Deallocate(samples);
            return nullptr;
        }
        std::fill_n(samples->m_Samples, count, 0.0f);
    }
    return samples;
}

void FreeClipSamples(ClipSamples* samples, RuntimeBaseAllocator& allocator)
{
    if (samples == nullptr)
        return;
    allocator.Deallocate(samples->m_Samples);
    allocator.Deallocate(samples);
}

// The samples must have room for all the clip's curves, as AllocClipSamples provides. With 4
// streamed, 3 dense and 2 constant curves, the parts start at indices 0, 4 and 7.
void SampleClip(const Clip& clip, float time, ClipState& state, ClipSamples& samples)
{
    float* cursor = samples.m_Samples;
    if (clip.m_StreamedClip.curveCount != 0)
    {
        SampleStream(clip.m_StreamedClip, state.m_StreamCache, cursor, time);
        cursor += clip.m_StreamedClip.curveCount;
    }
    if (clip.m_DenseClip.m_CurveCount != 0)
    {
        DenseSample(clip.m_DenseClip, time, cursor);
        cursor += clip.m_DenseClip.m_CurveCount;
    }
    // A state made for more constant curves than the clip stores copies only what is stored.
    const uint32_t constantCount = std::min(state.m_ConstantCurveCount, clip.m_ConstantClip.dataCount);
    // If the state counts fewer constants than the clip stores, the remaining floats keep their
    // previous contents.
    if (constantCount != 0)
        std::copy_n(clip.m_ConstantClip.data.Get(), constantCount, cursor);
}
} // namespace kinora
