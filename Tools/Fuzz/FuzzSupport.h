// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What every fuzz harness shares: the runtime set-up the loaders need (main thread, memory manager, runtime
// statics, the basic type conversions), a console hook that formats each message (so faulty format
// arguments still show) but prints none, and a cursor that cuts the fuzzer's bytes into fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

/// Runs the set-up once per process; every harness calls it first.
void FuzzInitialize();

/// The process-wide file system in its memory-only form, mounted once: no path reaches the disk.
void FuzzUseMemoryOnlyFileSystem();

/// Reads fields off the front of the fuzzer's input; past the end every field reads as zero or empty.
class FuzzInput
{
public:
    FuzzInput(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}

    template <class T> T Take()
    {
        T value{};
        const size_t count = m_Size - m_Position < sizeof(T) ? m_Size - m_Position : sizeof(T);
        std::memcpy(&value, m_Data + m_Position, count);
        m_Position += count;
        return value;
    }
    /// Up to `length` bytes as a text (zero bytes kept).
    std::string TakeText(size_t length)
    {
        const size_t count = m_Size - m_Position < length ? m_Size - m_Position : length;
        std::string text(reinterpret_cast<const char*>(m_Data + m_Position), count);
        m_Position += count;
        return text;
    }
    /// A text up to the next byte `separator` (dropped) or the end.
    std::string TakeUntil(char separator)
    {
        size_t end = m_Position;
        while (end < m_Size && m_Data[end] != static_cast<uint8_t>(separator))
            ++end;
        std::string text(reinterpret_cast<const char*>(m_Data + m_Position), end - m_Position);
        m_Position = end < m_Size ? end + 1 : end;
        return text;
    }
    std::string TakeRest() { return TakeText(m_Size - m_Position); }
    const uint8_t* Rest() const { return m_Data + m_Position; }
    size_t RestSize() const { return m_Size - m_Position; }
    bool Empty() const { return m_Position == m_Size; }

private:
    const uint8_t* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
};
