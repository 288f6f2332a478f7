// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/Pasteboard.h"

#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
// Keeps one text and a flag under a single lock, so that a set empty string differs from none:
// after SetString with an empty text HasString is true, after Clear it is false, and GetString
// returns empty both times.
RuntimeStatic<Pasteboard> s_GeneralPasteboard(kMemDefault, "Platform", "GeneralPasteboard");
} // namespace

Pasteboard& Pasteboard::General()
{
    return *s_GeneralPasteboard.EnsureCreated();
}

bool Pasteboard::HasString() const
{
    Mutex::ScopedLock lock(m_Lock);
    return m_HasString;
}

std::string Pasteboard::GetString() const
{
    Mutex::ScopedLock lock(m_Lock);
    return m_String;
}

void Pasteboard::SetString(const std::string& text)
{
    Mutex::ScopedLock lock(m_Lock);
    m_String = text;
    m_HasString = true;
}

void Pasteboard::Clear()
{
    Mutex::ScopedLock lock(m_Lock);
    m_String.clear();
    m_HasString = false;
}
