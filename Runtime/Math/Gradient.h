// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Colour gradient: up to eight colour keys and eight alpha keys sharing eight colour slots, with key
// times as 16-bit fractions of the gradient (0 start, 65535 end).
#pragma once

#include <cstdint>

#include "Runtime/Math/Color.h"

class Gradient
{
public:
    static constexpr int kMaxKeys = 8;
    static constexpr uint16_t kEndTime = 65535;

    /// Keys 0 and 1 opaque white at times 0 and 65535 (two colour and two alpha keys), the rest zero; mode 0.
    Gradient();

    /// With fewer than 2 colour keys: 2 colour keys, key 1 = key 0 (all four floats), times 0 and 65535.
    void RepairColorKeys();
    /// With fewer than 2 alpha keys: 2 alpha keys, key 1's alpha = key 0's, alpha times 0 and 65535.
    void RepairAlphaKeys();

    // Serialized as "key0".."key7", "ctime0".."ctime7", "atime0".."atime7", "m_Mode", "m_NumColorKeys",
    // "m_NumAlphaKeys" (m_Mode comes first in the serialized order although it follows the counts here).
    ColorRGBAf m_Keys[kMaxKeys]; // colour of colour key i in r, g, b; alpha of alpha key i in a
    uint16_t m_ColorTimes[kMaxKeys];
    uint16_t m_AlphaTimes[kMaxKeys];
    uint8_t m_NumColorKeys;
    uint8_t m_NumAlphaKeys;
    int32_t m_Mode;
};

/// Native halves of the managed gradient object.
namespace Gradient_Bindings
{
/// A new default gradient from the global new operator (label NewDelete); the managed object owns it.
Gradient* Init();
/// Destroys and frees a gradient made by Init; null does nothing.
void Cleanup(Gradient* gradient);
} // namespace Gradient_Bindings
