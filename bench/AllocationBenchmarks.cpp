// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Allocation through the memory manager against glibc malloc and mimalloc, on one thread and on eight.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <string>

#include "Runtime/Allocator/MemoryMacros.h"
#include "bench/BenchmarkCases.h"

namespace
{
constexpr size_t kSizes[8] = {16, 32, 48, 64, 96, 128, 192, 256};
constexpr int kWindow = 1024;

using AllocateFunction = void* (*)(size_t);
using FreeFunction = void (*)(void*);

struct Allocator
{
    AllocateFunction allocate;
    FreeFunction release;
};

void* KorvaDefaultAllocate(size_t size)
{
    return AllocateMemory(size, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__);
}

void KorvaDefaultFree(void* pointer)
{
    FreeMemory(pointer, kMemDefault);
}

void* KorvaTempJobAllocate(size_t size)
{
    return AllocateMemory(size, 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__);
}

void KorvaTempJobFree(void* pointer)
{
    FreeMemory(pointer, kMemTempJobAlloc);
}

void* GlobalNew(size_t size)
{
    return ::operator new(size);
}

void GlobalDelete(void* pointer)
{
    ::operator delete(pointer);
}

// mimalloc's own entry points, from the library loaded privately: malloc stays glibc's for the process. Left out
// in sanitized builds, whose runtime owns malloc.
Allocator LoadMimalloc()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return {nullptr, nullptr};
#else
    void* library = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return {nullptr, nullptr};
    return {reinterpret_cast<AllocateFunction>(dlsym(library, "mi_malloc")),
            reinterpret_cast<FreeFunction>(dlsym(library, "mi_free"))};
#endif
}

// One allocate and one free per iteration, sizes cycling from 16 to 256 bytes.
void AllocateFree(benchmark::State& state, Allocator allocator)
{
    size_t i = 0;
    for (auto _ : state)
    {
        void* block = allocator.allocate(kSizes[i++ & 7]);
        benchmark::DoNotOptimize(block);
        allocator.release(block);
    }
}

// A window of 1024 live blocks per thread: each iteration frees the oldest block and allocates a new one.
void Window(benchmark::State& state, Allocator allocator)
{
    void* blocks[kWindow];
    for (int i = 0; i < kWindow; ++i)
        blocks[i] = allocator.allocate(kSizes[i & 7]);
    size_t i = 0;
    for (auto _ : state)
    {
        const size_t slot = i & (kWindow - 1);
        allocator.release(blocks[slot]);
        blocks[slot] = allocator.allocate(kSizes[(i * 7) & 7]);
        benchmark::DoNotOptimize(blocks[slot]);
        ++i;
    }
    for (void* block : blocks)
        allocator.release(block);
}

void Register(const std::string& caseName, const char* implementation, Allocator allocator,
              void (*body)(benchmark::State&, Allocator), int threads)
{
    if (allocator.allocate == nullptr || allocator.release == nullptr)
        return;
    benchmark::RegisterBenchmark((caseName + "/" + implementation).c_str(), body, allocator)->Threads(threads)->UseRealTime();
}
} // namespace

void RegisterAllocationBenchmarks()
{
    const Allocator korva{&KorvaDefaultAllocate, &KorvaDefaultFree};
    const Allocator glibc{&std::malloc, &std::free};
    const Allocator mimalloc = LoadMimalloc();

    struct Case
    {
        const char* name;
        void (*body)(benchmark::State&, Allocator);
        int threads;
    };
    const Case cases[] = {
        {"alloc_free_16-256B_1thread", &AllocateFree, 1},
        {"window1024_1thread", &Window, 1},
        {"window1024_8threads", &Window, 8},
    };
    for (const Case& c : cases)
    {
        Register(c.name, "korva", korva, c.body, c.threads);
        Register(c.name, "glibc", glibc, c.body, c.threads);
        Register(c.name, "mimalloc", mimalloc, c.body, c.threads);
    }
    // Global new and delete of the engine (through the memory manager) against the same peers.
    Register("new_delete_16-256B_1thread", "korva", {&GlobalNew, &GlobalDelete}, &AllocateFree, 1);
    Register("new_delete_16-256B_1thread", "glibc", glibc, &AllocateFree, 1);
    Register("new_delete_16-256B_8threads", "korva", {&GlobalNew, &GlobalDelete}, &AllocateFree, 8);
    Register("new_delete_16-256B_8threads", "glibc", glibc, &AllocateFree, 8);
    // The job temporary label on eight threads against the same label on one (the goal: within 2x).
    Register("tempjob_alloc_free_8threads", "korva", {&KorvaTempJobAllocate, &KorvaTempJobFree}, &AllocateFree, 8);
    Register("tempjob_alloc_free_8threads", "korva_1thread", {&KorvaTempJobAllocate, &KorvaTempJobFree}, &AllocateFree, 1);
}
