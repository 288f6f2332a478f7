// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The kit's allocator, error sink and task execution.
#include "Platform/GIKit/KitTypes.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace gikit
{
namespace
{
// Holds the process-wide allocator and error sink, kept in atomics so they can be swapped while
// other threads read them, and runs tasks step by step. A null allocator selects the default one,
// and a null sink drops messages.
AnsiAllocator gKitDefaultAllocator;
std::atomic<Allocator*> gKitAllocator{nullptr};
std::atomic<ErrorSink> gKitErrorSink{nullptr};
} // namespace

void* AnsiAllocator::Allocate(size_t size, size_t alignment, const char*)
{
    if (alignment < sizeof(void*))
        alignment = sizeof(void*);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const size_t rounded = (size + alignment - 1) / alignment * alignment;
    // Asking for 20 bytes at alignment 16 allocates 32, and asking for 0 still allocates one
    // alignment unit.
    return std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
}

void AnsiAllocator::Free(void* block, const char*)
{
    std::free(block);
}

void SetAllocator(Allocator* allocator)
{
    gKitAllocator.store(allocator);
}

Allocator& GetAllocator()
{
    Allocator* allocator = gKitAllocator.load();
    return allocator != nullptr ? *allocator : gKitDefaultAllocator;
}

void SetErrorSink(ErrorSink sink)
{
    gKitErrorSink.store(sink);
}

void ReportError(const char* format, ...)
{
    ErrorSink sink = gKitErrorSink.load();
    if (sink == nullptr)
        return;
    char message[512];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 511 characters plus the terminator.
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    sink(message);
}

void RunTaskToCompletion(const Task& task)
{
    if (task.context == nullptr)
        return;
    while (ExecuteTaskStep(task.context, task.parameter))
    {
        // Checked after each step, so even a task cancelled beforehand runs one step.
        if (task.cancellation != nullptr && task.cancellation->IsCancelled())
            break;
    }
}
} // namespace gikit
