// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The engine's answers to the physics kit's host interfaces: memory under the "Physics" label, kit
// messages into the engine log, kit tasks on the engine's job system, and the byte stream cooking writes
// to and loading reads from. One instance each of the allocator, error stream and dispatcher lives for the
// whole run (GetPhysicsKitAllocator and friends).
#pragma once

#include <cstdint>

#include "Platform/PhysicsKit/KitFoundation.h"
#include "Platform/PhysicsKit/KitTask.h"
#include "Runtime/Allocator/MemoryLabels.h"

/// Kit memory: 16-byte aligned blocks under the "Physics" label. Any thread.
class PhysicsKitAllocator : public physkit::AllocatorCallback
{
public:
    void* allocate(size_t size, const char* typeName, const char* filename, int line) override;
    void deallocate(void* ptr) override;
};

/// Kit messages into the engine log as "[Physics.PhysX] <message>". Debug warnings (2) and performance
/// warnings (128) are dropped; debug information (1) is a plain log line; everything else an error with the
/// kit's file and line. Any thread (the kit reports from job workers while a step runs).
class ErrorStream : public physkit::ErrorCallback
{
public:
    void reportError(uint32_t code, const char* message, const char* file, int line) override;
};

inline constexpr int kErrorStreamBufferSize = 10240; // the formatted text is cut at 10239 characters

/// Runs kit tasks as engine jobs: each job runs the task and then releases it. The job's fence is not kept;
/// the kit tracks completion through its own tasks. Any thread.
class PhysxJobDispatcher : public physkit::CpuDispatcher
{
public:
    void submitTask(physkit::BaseTask& task) override;
    /// The job system's workers plus the main thread, which runs kit tasks while it waits.
    uint32_t getWorkerCount() const override;
};

/// A growable byte buffer read and written as a kit stream. Writing grows the buffer by 4096 bytes for small
/// writes and by twice the count for larger ones; reading never goes past what was written (or, for an
/// input stream, past the given length). Not thread-safe; one user at a time.
class MemoryStream : public physkit::OutputStream, public physkit::InputStream
{
public:
    /// An output stream: empty, owning its (zero-length) buffer under the given label.
    explicit MemoryStream(MemLabelId label);
    /// An input stream over `length` bytes: the caller's bytes (not owned, must outlive the stream), or a
    /// block of that length allocated and owned under "Physics" when bytes is null.
    MemoryStream(const void* bytes, uint32_t length);
    ~MemoryStream() override;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    uint32_t write(const void* src, uint32_t count) override;
    uint32_t read(void* dest, uint32_t count) override;

    uint8_t* GetData() const { return m_Buffer; }
    uint32_t GetWrittenSize() const { return m_WrittenSize; }
    uint32_t GetBufferLength() const { return m_BufferLength; }
    uint32_t GetReadPosition() const { return m_ReadPosition; }

private:
    bool m_OwnsBuffer;
    MemLabelId m_Label;
    uint32_t m_ReadPosition = 0;
    uint32_t m_WrittenSize = 0;
    uint32_t m_BufferLength = 0;
    uint8_t* m_Buffer = nullptr;
};

PhysicsKitAllocator& GetPhysicsKitAllocator();
ErrorStream& GetPhysicsErrorStream();
PhysxJobDispatcher& GetPhysxJobDispatcher();
