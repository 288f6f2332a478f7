// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The field encoding of the graphics command stream, one function per field kind, shared by every writer (the
// device client, display lists, the threaded dynamic vertex buffer) and mirrored by the worker's reader:
//   32-bit values, enumerations, floats and bools: one 4-byte slot at the current position;
//   pointers and 64-bit values: aligned up to 8 first (so after an odd number of 32-bit words 4 bytes of padding);
//   a 64-bit argument that packs two 32-bit values: two 4-byte slots, low half first, no padding;
//   records: raw bytes, aligned to 8 when the record holds pointers or 64-bit members, else to 4;
//   strings: a 32-bit length counting the terminator, then the bytes with the terminator, zero-padded to 4;
//   data blocks: by reference an 8-aligned address; up to the queue's in-place limit (half an 8 MiB ring) copied
//   inline, padded to 4; above it streamed in 4096-byte chunks behind a 32-bit size word.
// Both sides make the same reservations, so they agree on every position, including where the ring wraps.
// A writer belongs to the writing thread (the main thread), a reader to the reading thread (the worker).
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

constexpr uint32_t kGfxStreamChunkSize = 4096;

class GpuProgram;

// The head of the shader binding command: the program and its parameters per shader stage (null where absent).
struct GfxSetShadersPayload
{
    GpuProgram* programs[6];
    const void* parameters[6];
};
static_assert(sizeof(GfxSetShadersPayload) == 96);

class GfxCommandWriter
{
public:
    /// Writes into `queue`, which the caller owns and keeps alive; the writing thread only.
    explicit GfxCommandWriter(ThreadedStreamBuffer* queue) : m_Queue(queue) {}
    void SetQueue(ThreadedStreamBuffer* queue) { m_Queue = queue; }
    ThreadedStreamBuffer* GetQueue() const { return m_Queue; }

    void WriteCommand(GfxCommand command) { WriteU32(command); }
    void WriteU32(uint32_t value) { m_Queue->WriteValueType<uint32_t>(value); }
    void WriteI32(int32_t value) { m_Queue->WriteValueType<int32_t>(value); }
    void WriteF32(float value) { m_Queue->WriteValueType<float>(value); }
    void WriteBool(bool value) { WriteU32(value ? 1u : 0u); }
    void WriteU64(uint64_t value) { m_Queue->WriteValueType<uint64_t>(value); }
    void WritePointer(const void* pointer) { WriteU64(reinterpret_cast<uintptr_t>(pointer)); }
    /// Two 32-bit fields, low half first.
    void WritePacked64(uint64_t value)
    {
        WriteU32(static_cast<uint32_t>(value));
        WriteU32(static_cast<uint32_t>(value >> 32));
    }
    /// Raw bytes of a record; `wide` when it holds pointers or 64-bit members (aligned to 8), else aligned to 4.
    void WriteRecord(const void* record, uint32_t size, bool wide);
    template <typename T> void WriteRecord(const T& record)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        WriteRecord(&record, sizeof(T), alignof(T) >= 8);
    }
    /// Null writes the empty string.
    void WriteString(const char* text);
    /// A data block of `size` bytes whose size the reader knows from an earlier field; by reference the caller keeps
    /// the bytes alive until the worker has executed the command.
    void WriteData(const void* data, uint64_t size, bool byReference);
    /// Makes everything written visible to the reader and wakes it when it sleeps.
    void Publish() { m_Queue->WriteSubmitData(); }

private:
    ThreadedStreamBuffer* m_Queue;
};

class GfxCommandReader
{
public:
    /// Reads from `queue`, which the caller owns; the reading thread only.
    explicit GfxCommandReader(ThreadedStreamBuffer* queue) : m_Queue(queue) {}
    void SetQueue(ThreadedStreamBuffer* queue) { m_Queue = queue; }
    ThreadedStreamBuffer* GetQueue() const { return m_Queue; }

    uint32_t ReadCommand() { return ReadU32(); }
    uint32_t ReadU32() { return m_Queue->ReadValueType<uint32_t>(); }
    int32_t ReadI32() { return m_Queue->ReadValueType<int32_t>(); }
    float ReadF32() { return m_Queue->ReadValueType<float>(); }
    bool ReadBool() { return ReadU32() != 0; }
    uint64_t ReadU64() { return m_Queue->ReadValueType<uint64_t>(); }
    template <typename T = void> T* ReadPointer() { return reinterpret_cast<T*>(static_cast<uintptr_t>(ReadU64())); }
    uint64_t ReadPacked64()
    {
        const uint64_t low = ReadU32();
        return low | (uint64_t{ReadU32()} << 32);
    }
    /// The record's bytes in the stream; valid until ReleaseData.
    const void* ReadRecord(uint32_t size, bool wide) { return m_Queue->GetReadDataPointer(size, wide ? 8 : 4); }
    template <typename T> T ReadRecord()
    {
        static_assert(std::is_trivially_copyable_v<T>);
        T record;
        std::memcpy(&record, ReadRecord(sizeof(T), alignof(T) >= 8), sizeof(T));
        return record;
    }
    /// The terminated string in the stream; valid until ReleaseData.
    const char* ReadString();
    /// The block WriteData wrote: the caller's memory, the bytes in the stream, or this reader's scratch copy of a
    /// streamed block; valid until ReleaseData or the next streamed block.
    const void* ReadData(uint64_t size, bool byReference);
    /// Gives the space read so far back to the writer and wakes it when it waits for space.
    void ReleaseData() { m_Queue->ReadReleaseData(); }

private:
    ThreadedStreamBuffer* m_Queue;
    std::vector<uint8_t> m_Scratch;
};
