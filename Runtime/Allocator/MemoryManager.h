// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The process-wide memory manager: routes every request to the allocator of its label.
#pragma once

#include <cstddef>

class MemoryManager
{
public:
    /// Gives the calling thread its own temporary stack allocator of `stackSize` bytes.
    void ThreadInitialize(size_t stackSize);
    /// Releases the calling thread's temporary allocator; on the main thread it also tears the manager down.
    void ThreadCleanup();
    /// Per-frame housekeeping of every allocator; main thread.
    void FrameMaintenance(bool cleanup);
};

/// The singleton, constructed on first use (possibly during static initialisation); any thread.
MemoryManager& GetMemoryManager();
/// Sets the manager up on the calling (main) thread with a 1 MiB temporary stack; idempotent.
void InitializeMemory();
