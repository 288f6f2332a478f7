// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Math/Gradient.h"

// Starts a gradient as constant white and, when either kind of key falls below two, resets that
// kind to a pair of equal keys spanning the whole range.
Gradient::Gradient() : m_ColorTimes{0, kEndTime}, m_AlphaTimes{0, kEndTime}, m_NumColorKeys(2), m_NumAlphaKeys(2), m_Mode(0)
{
    m_Keys[0] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Keys[1] = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    for (int i = 2; i < kMaxKeys; ++i)
        m_Keys[i] = ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
}

void Gradient::RepairColorKeys()
{
    if (m_NumColorKeys >= 2)
        return;
    m_NumColorKeys = 2;
    m_Keys[1] = m_Keys[0];
    m_ColorTimes[0] = 0;
    m_ColorTimes[1] = kEndTime;
}

void Gradient::RepairAlphaKeys()
{
    if (m_NumAlphaKeys >= 2)
        return;
    m_NumAlphaKeys = 2;
    // Only a is copied, because r, g and b of this slot belong to colour key 1.
    m_Keys[1].a = m_Keys[0].a;
    m_AlphaTimes[0] = 0;
    m_AlphaTimes[1] = kEndTime;
}

Gradient* Gradient_Bindings::Init()
{
    return new Gradient();
}

void Gradient_Bindings::Cleanup(Gradient* gradient)
{
    delete gradient;
}
