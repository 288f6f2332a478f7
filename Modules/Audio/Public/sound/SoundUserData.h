// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The record whose address the audio module stores as a kit object's user data: a type tag, the owner and the
// type text. The tag is the CRC-32 of the type text; code that gets user data back from the kit accepts it only
// when the tag is the one it expects, and treats anything else as a foreign object.
#pragma once

#include <cstdint>
#include <cstring>

#include "Runtime/Utilities/CRC32.h"

template <class T> struct SoundUserDataGeneric
{
    uint32_t m_Tag = 0;
    T* m_Owner = nullptr;
    const char* m_TypeText = nullptr;

    /// The type text of T; specialised once per owner type.
    static const char* GetUserDataString();
    /// The tag of T, computed on first use.
    static uint32_t GetTag()
    {
        static const uint32_t tag = CRCDone(CRCFeed(CRCBegin(), GetUserDataString(), std::strlen(GetUserDataString())));
        return tag;
    }
    void Set(T* owner)
    {
        m_Tag = GetTag();
        m_Owner = owner;
        m_TypeText = GetUserDataString();
    }
    /// The owner when `userData` is a record of this type, else null.
    static T* OwnerFromUserData(void* userData)
    {
        const SoundUserDataGeneric* record = static_cast<const SoundUserDataGeneric*>(userData);
        return record != nullptr && record->m_Tag == GetTag() ? record->m_Owner : nullptr;
    }
};
