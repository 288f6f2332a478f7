// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The runtime clip (streamed, dense and constant curves plus its value description) and its sampling into one
// flat array of curve samples, streamed first, then dense, then constant. The streamed part is a stream of key
// frames read forward through a per-instance cache:
//
//   frame: +0 time (float) | +4 keyCount (int32) | keyCount x { curve (int32), c0, c1, c2, c3 (float) }
//   a key's segment from the frame time t0: ((c0 d + c1) d + c2) d + c3 with d = t - t0
//
// Reading stops at the end of the data, at a frame whose keys would run past it, and skips keys whose curve is
// not below the curve count, so a damaged stream never reads or writes outside its arrays. Creation goes
// through a caller's RuntimeBaseAllocator; sampling allocates nothing. One clip instance per job; the Clip is
// read-only while evaluations run.
#pragma once

#include <cstdint>

#include "Runtime/Serialize/Transfer/OffsetPtr.h"

class RuntimeBaseAllocator;

namespace kinora
{
struct ValueArrayConstant;

struct StreamedClip
{
    uint32_t dataCount = 0;
    OffsetPtr<uint32_t> data; // the frame stream as 32-bit words
    uint32_t curveCount = 0;
};

struct DenseClip
{
    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0.0f;
    float m_BeginTime = 0.0f;
    uint32_t m_SampleArrayCount = 0;
    OffsetPtr<float> m_SampleArray; // frame-major: m_FrameCount x m_CurveCount
};

struct ConstantClip
{
    uint32_t dataCount = 0;
    OffsetPtr<float> data; // one value per constant curve
};

struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    OffsetPtr<ValueArrayConstant> m_Binding;
};

/// The active segment of every streamed curve and the position reached in the stream.
struct StreamCache
{
    float* m_Segments = nullptr; // m_CurveCount x {segment start time, c0, c1, c2, c3}
    uint32_t m_CurveCount = 0;
    float m_LastTime = 0.0f;    // -infinity before the first sample
    int32_t m_StreamOffset = 0; // byte offset of the first frame not yet applied
};

struct ClipState
{
    StreamCache m_StreamCache;
    uint32_t m_ConstantCurveCount = 0;
};

/// Streamed + dense + constant curve count floats, in that order.
struct ClipSamples
{
    float* m_Samples = nullptr;
};

/// Zeroed segments for the clip's curve count; false when the allocator fails.
bool AllocStreamCache(const StreamedClip& streamedClip, StreamCache& cache, RuntimeBaseAllocator& allocator);
/// The same with the source cache's curve count (segments zeroed, not copied).
bool AllocStreamCacheLike(const StreamCache& source, StreamCache& cache, RuntimeBaseAllocator& allocator);
void FreeStreamCache(StreamCache& cache, RuntimeBaseAllocator& allocator);
/// Brings the segments up to `time`: nothing for the same time, a rewind for an earlier one.
void SeekStream(const StreamedClip& streamedClip, StreamCache& cache, float time);
/// Seeks, then writes the streamed curves' values at `time` into output[0 .. curveCount).
void SampleStream(const StreamedClip& streamedClip, StreamCache& cache, float* output, float time);

/// A zeroed Clip; null when the allocator fails.
Clip* AllocClip(RuntimeBaseAllocator& allocator);
/// Sets the constant count and a zeroed array (null for 0); false when the allocator fails.
bool AllocConstantClipData(ConstantClip& constantClip, uint32_t count, RuntimeBaseAllocator& allocator);
/// Streamed + dense + constant curve counts.
uint32_t GetClipCurveCount(const Clip& clip);

/// Null when the allocator fails. Free with FreeClipState.
ClipState* AllocClipState(const Clip& clip, RuntimeBaseAllocator& allocator);
ClipState* AllocClipStateForCurveCount(const Clip& clip, uint32_t totalCurveCount, RuntimeBaseAllocator& allocator);
ClipState* CloneClipState(const ClipState& state, RuntimeBaseAllocator& allocator);
/// Null is ignored.
void FreeClipState(ClipState* state, RuntimeBaseAllocator& allocator);
/// Zeroed samples for every curve of the clip; null when the allocator fails.
ClipSamples* AllocClipSamples(const Clip& clip, RuntimeBaseAllocator& allocator);
void FreeClipSamples(ClipSamples* samples, RuntimeBaseAllocator& allocator);

/// Samples every curve of the clip at `time` into samples (streamed, dense, constant).
void SampleClip(const Clip& clip, float time, ClipState& state, ClipSamples& samples);
} // namespace kinora
