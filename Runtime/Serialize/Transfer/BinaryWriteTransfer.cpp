// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"

#include "Runtime/Serialize/Transfer/StreamingInfo.h"

// Writes raw data blocks and streaming references in the field order and alignment that the binary
// reader expects.
void BinaryWriteTransfer::TransferTypelessDataHeader(int32_t& size, const char*, TransferMetaFlags)
{
    m_Stream.Write(size);
}

void BinaryWriteTransfer::TransferTypelessData(int32_t size, void* data)
{
    // With a size of zero or less, data is not touched and may be null.
    if (size > 0)
        m_Stream.Write(data, static_cast<uint64_t>(size));
    m_Stream.Align();
}

void BinaryWriteTransfer::TransferStreamingInfo(const char*, StreamingInfo& info)
{
    m_Stream.Write(info.offset);
    m_Stream.Write(info.size);
    Transfer(info.path, "path");
}
