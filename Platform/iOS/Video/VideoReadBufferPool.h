// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The process-wide pool of read buffers the media loader answers custom-scheme data requests from. Eight size
// classes: class k holds free buffers of 2^(17 + k) bytes (128 KiB to 16 MiB), 16-byte aligned, label Video; the
// most recently returned buffer of a class is lent first. A one-second trim timer on the low-priority queue runs
// while any buffer is pooled and frees buffers that stayed unused (TrimReadBufferPool).
// Threads: acquire and release from any thread; classes are locked one at a time, buffers freed outside the locks.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kVideoReadBufferClassCount = 8;
inline constexpr int kVideoReadBufferSmallestShift = 17; // 128 KiB

/// The size class of a request of `size` bytes: max(ceil(log2 size) − 17, 0), at most 7.
int GetReadBufferSizeClass(uint64_t size);
/// A buffer of the request's class size (pooled or new); the caller returns it with ReleaseReadBuffer.
void* AcquireReadBuffer(uint64_t size);
/// Returns a buffer got for a request of `size` bytes; any thread.
void ReleaseReadBuffer(void* buffer, uint64_t size);
/// One tick of the trim timer: for each class, frees entries from the oldest while their age exceeds the threshold
/// (10 − entries, at least 1 when compared, +1 per buffer freed), then ages the rest by one.
void TrimReadBufferPool();
/// Starts the trim timer when buffers are pooled and none runs; stops it when nothing is pooled.
void UpdateReadBufferTrimTimer();

uint32_t GetPooledReadBufferCount();
/// Pooled buffers of class k, and the age of entry i (0 = the oldest) — for tests.
size_t GetPooledReadBufferCount(int sizeClass);
uint32_t GetPooledReadBufferAge(int sizeClass, size_t index);
bool IsReadBufferTrimTimerRunning();
/// Frees every pooled buffer and stops the timer (runtime clean-up; tests).
void ClearReadBufferPool();
