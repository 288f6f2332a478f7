// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"

#include "Runtime/Logging/LogAssert.h"

namespace
{
uint32_t GfxStreamPadTo4(uint32_t size)
{
    // Adding 3 and clearing the low two bits rounds up: 5 becomes 8, while 8 stays 8.
    return (size + 3u) & ~3u;
}
} // namespace

void GfxCommandWriter::WriteRecord(const void* record, uint32_t size, bool wide)
{
    if (size == 0)
        return;
    // The reader has to pass the same size and `wide` value, since both decide where the next
    // field starts.
    std::memcpy(m_Queue->GetWriteDataPointer(size, wide ? 8 : 4), record, size);
}

void GfxCommandWriter::WriteString(const char* text)
{
    // Null and "" both give length 1, so the reader finds at least a terminator.
    const uint32_t length = static_cast<uint32_t>(text != nullptr ? std::strlen(text) : 0) + 1;
    WriteU32(length);
    uint8_t* bytes = static_cast<uint8_t*>(m_Queue->GetWriteDataPointer(length, 4));
    // Zeroing first supplies the terminator and padding: "abcd" has length 5, so 8 bytes are
    // cleared and 4 copied over them.
    std::memset(bytes, 0, GfxStreamPadTo4(length));
    if (length > 1)
        std::memcpy(bytes, text, length - 1);
}

void GfxCommandWriter::WriteData(const void* data, uint64_t size, bool byReference)
{
    if (byReference)
    {
        WritePointer(data);
        Publish();
        return;
    }
    // An empty block leaves no trace in the stream; ReadData mirrors this by returning null
    // without reading.
    if (size == 0)
        return;
    KORVA_ASSERT(size <= UINT32_MAX, "data block of %llu bytes is too large for the stream",
                 static_cast<unsigned long long>(size));
    const uint32_t size32 = static_cast<uint32_t>(size);
    // ReadData repeats this comparison to pick the same path, so both must change together.
    if (size32 > m_Queue->GetInPlaceLimit())
    {
        m_Queue->WriteStreamingData(data, size32, 4, kGfxStreamChunkSize);
        return;
    }
    // Let the worker run the commands before the block while the block is copied.
    Publish();
    uint8_t* bytes = static_cast<uint8_t*>(m_Queue->GetWriteDataPointer(size32, 4));
    std::memcpy(bytes, data, size32);
    std::memset(bytes + size32, 0, GfxStreamPadTo4(size32) - size32);
    // The first publish came before the reservation, so the block itself needs this one.
    Publish();
}

const char* GfxCommandReader::ReadString()
{
    const uint32_t length = ReadU32();
    const char* text = static_cast<const char*>(m_Queue->GetReadDataPointer(length, 4));
    KORVA_ASSERT(length > 0 && text[length - 1] == '\0', "unterminated string in the command stream");
    return text;
}

const void* GfxCommandReader::ReadData(uint64_t size, bool byReference)
{
    if (byReference)
        return ReadPointer<const void>();
    if (size == 0)
        return nullptr;
    const uint32_t size32 = static_cast<uint32_t>(size);
    if (size32 > m_Queue->GetInPlaceLimit())
    {
        // A streamed block arrives in chunks, so it is gathered here into contiguous memory.
        m_Scratch.resize(size32);
        m_Queue->ReadStreamingData(m_Scratch.data(), size32, 4, kGfxStreamChunkSize);
        return m_Scratch.data();
    }
    return m_Queue->GetReadDataPointer(size32, 4);
}
