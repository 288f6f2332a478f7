// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The dispatcher's retry clock and its reading of a response. A failure waits the next entry of the retry delays
// (the first entry is only used by Reset, the last one repeats; 60 s without a list). A response is delivered when
// the transfer succeeded below 500, or the server refused the batch with 4xx; 408 and 429 are the server asking
// for a retry and are retried like 5xx and transport failures, so their events are not lost.
// Threads: OnFailure from the web request's completion thread, Reset and IsDue from the main thread; the fields
// are atomic.
#pragma once

#include <atomic>
#include <cstdint>

#include "Runtime/Utilities/DynamicArray.h"

namespace CloudWebService
{
/// True when the batch counts as delivered (its events are removed); false when it must be posted again.
bool IsBatchDelivered(uint32_t responseCode, bool transferFailed);

class DispatchBackoff
{
public:
    /// Starts the wait after a failure at `nowSeconds`; returns the delay in seconds.
    uint32_t OnFailure(const dynamic_array<int32_t>& delays, uint32_t nowSeconds);
    /// A delivered batch: no wait pending, next failure waits the second entry again.
    void OnDelivered();
    /// A new session: back to the start of the list; a pending wait becomes the first entry (60 s without a list).
    void Reset(const dynamic_array<int32_t>& delays);
    /// True once, when a pending wait is over at `nowSeconds` (the wait is then cleared).
    bool TakeDue(uint32_t nowSeconds);
    /// Starts a wait of `seconds` at `nowSeconds` without touching the list position (the continuous-request pause).
    void Wait(uint32_t seconds, uint32_t nowSeconds);
    uint32_t GetDelay() const { return m_Delay.load(); }

private:
    std::atomic<uint64_t> m_Index{0};
    std::atomic<uint32_t> m_FailureTime{0};
    std::atomic<uint32_t> m_Delay{0};
};
} // namespace CloudWebService
