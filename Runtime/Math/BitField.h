// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A 32-bit mask with a layout upgrade: the layer masks of cameras, lights and reflection probes.
#pragma once

#include <cstdint>

struct BitField
{
    static constexpr int kVersion = 2;

    /// Data stored at version 1 with bit 5 (0x20) set gets bits 16..31 set as well; the serialized reader
    /// calls this after reading (or keeping) m_Bits from version-1 data.
    void UpgradeFromVersion1()
    {
        if ((m_Bits & 0x20u) != 0)
            m_Bits |= 0xFFFF0000u;
    }

    uint32_t m_Bits = 0; // serialized as "m_Bits", "unsigned int"
};
static_assert(sizeof(BitField) == 4);
