// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/StreamingInfo.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/TextUtilities.h"

// Serves the reads that the inline window copy cannot finish, and the fields that begin with a
// stored count. A read that misses the window gives the cursor back to the stream, takes the
// window again and only then reads through the stream. Counts are checked against the bytes left
// before containers are resized, so a corrupt one ends the object's read instead of causing a huge
// allocation.
void BinaryReadTransfer::ReadValueThroughStream(void* destination, size_t size)
{
    // The stream's own read of a value of this width; only the destination's address is used.
    switch (size)
    {
    case 1:
        m_Stream.Read(*static_cast<uint8_t*>(destination));
        break;
    case 2:
        m_Stream.Read(*static_cast<uint16_t*>(destination));
        break;
    case 4:
        m_Stream.Read(*static_cast<uint32_t*>(destination));
        break;
    default:
        m_Stream.Read(*static_cast<uint64_t*>(destination));
        break;
    }
}

void BinaryReadTransfer::ReadRawOutsideWindow(void* destination, size_t size)
{
    CacheStreamReader& stream = GetStream();
    TakeWindow();
    if (ReadInWindow(destination, size))
        return;
    // The failed window read moved no cursor, so the stream starts at the right byte; its own read
    // leaves the held window stale, hence the second take.
    stream.ReadRaw(destination, size);
    TakeWindow();
}

int32_t BinaryReadTransfer::ReadCount(size_t elementBytes)
{
    if (m_Stream.IsStopped())
        return 0;
    int32_t count = 0;
    TransferBasicData(count);
    GetStream(); // current again: positions and bytes left are the stream's
    if (count < 0)
    {
        // The cursor is already past the four count bytes: at 100, the count began at 96.
        const unsigned long long position = m_Stream.GetPosition() - sizeof(count);
        const core::string source = m_Stream.GetProvider()->GetSourceName();
        m_Stream.StopObject(Format("Negative element count %d at position %llu of '%s'", count, position, source.c_str()).c_str(),
                            m_FieldName);
        return 0;
    }
    const uint64_t left = m_Stream.GetBytesLeft();
    // Multiplied in 64 bits, so a large count does not wrap. Five elements of 4 bytes need 20:
    // refused with 12 left, accepted with exactly 20.
    if (static_cast<uint64_t>(count) * elementBytes > left)
    {
        const unsigned long long position = m_Stream.GetPosition() - sizeof(count);
        const core::string source = m_Stream.GetProvider()->GetSourceName();
        m_Stream.StopObject(Format("Element count %d at position %llu of '%s' exceeds the %llu bytes left", count, position,
                                   source.c_str(), static_cast<unsigned long long>(left))
                                .c_str(),
                            m_FieldName);
        return 0;
    }
    TakeWindow();
    return count;
}

void BinaryReadTransfer::TransferTypelessDataHeader(int32_t& size, const char* name, TransferMetaFlags)
{
    m_FieldName = name;
    // One byte per element; a refused size becomes 0, so the data call copies nothing.
    size = ReadCount(1);
}

void BinaryReadTransfer::TransferTypelessData(int32_t size, void* data)
{
    if (size > 0)
    {
        if (data != nullptr)
            ReadRaw(data, static_cast<size_t>(size));
        else
            GetStream().Skip(static_cast<uint64_t>(size));
    }
    // Also after an empty block: the writer always aligns, so both stay in step.
    Align();
}

void BinaryReadTransfer::TransferStreamingInfo(const char*, StreamingInfo& info)
{
    TransferBasicData(info.offset);
    TransferBasicData(info.size);
    Transfer(info.path, "path");
}
