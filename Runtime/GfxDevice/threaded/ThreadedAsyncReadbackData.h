// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The readback record the device client hands out: the main thread polls `status`, the device's own record
// (`real`) lives on the render worker, which mirrors its status after every call on it together with the number
// of the request that status belongs to. The client takes the mirror only when that number is the latest
// submission, so the status of an older request never overrides a newer one.
// Created by the client's CreateAsyncReadbackData; freed by the worker (threaded) or the client (direct) after
// DeleteAsyncReadbackData, after which the main thread must not touch it.
#pragma once

#include <atomic>
#include <climits>
#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"

constexpr int32_t kGfxReadbackInProgress = 1;

struct ThreadedAsyncReadbackData : GfxAsyncReadbackData
{
    GfxAsyncReadbackData* real = nullptr;           // set on the thread that owns the real device
    int32_t submitted = 0;                          // requests submitted through this record; main thread
    std::atomic<int32_t> completedRequest{-1};      // request whose status is mirrored; worker writes (release)
    std::atomic<int32_t> mirroredStatus{INT32_MAX}; // the real record's status; worker writes (release)

    /// Publishes the real record's status as that of request `request`. The thread owning the real device.
    void Mirror(int32_t request)
    {
        mirroredStatus.store(real->status, std::memory_order_release);
        completedRequest.store(request, std::memory_order_release);
    }
    /// Takes the mirrored status when it belongs to the latest submission. Main thread.
    void TakeMirror()
    {
        if (completedRequest.load(std::memory_order_acquire) == submitted)
            status = mirroredStatus.load(std::memory_order_acquire);
    }
};
