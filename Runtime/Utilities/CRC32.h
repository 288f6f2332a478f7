// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The common reflected CRC-32 (polynomial 0x04C11DB7, check value 0xCBF43926 for "123456789"),
// fed chunk by chunk: CRCDone(CRCFeed(CRCBegin(), data, length)).
#pragma once

#include <cstddef>
#include <cstdint>

/// Start value of a CRC-32 computation. Any thread.
inline uint32_t CRCBegin()
{
    return 0xFFFFFFFFu;
}

/// Adds `length` bytes to a running CRC and returns the new value. Any thread.
uint32_t CRCFeed(uint32_t crc, const void* data, size_t length);

/// Final CRC-32 value of a running CRC. Any thread.
inline uint32_t CRCDone(uint32_t crc)
{
    return ~crc;
}

/// The 256-entry lookup table (entry 1 is 0x77073096, entry 128 is 0xEDB88320). Any thread.
const uint32_t* GetCRCTable();

/// CRC-32 of a script property name given as UTF-16 units: ASCII names feed the low byte of each
/// unit, other names feed their UTF-8 bytes. A null name gives 0. Any thread.
int PropertyNameHashFromString(const uint16_t* units, int length);
