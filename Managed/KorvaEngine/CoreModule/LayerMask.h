// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.LayerMask: one 32-bit mask, bit n set = layer n included. Conversions copy it unchanged.
#pragma once

#include <cstdint>

namespace KorvaEngine
{
struct LayerMask
{
    int32_t m_Mask;

    int32_t get_value() const { return m_Mask; }
    static int32_t op_Implicit(LayerMask mask) { return mask.m_Mask; }
    static LayerMask op_Implicit(int32_t mask) { return LayerMask{mask}; }
};
static_assert(sizeof(LayerMask) == 4);
} // namespace KorvaEngine
