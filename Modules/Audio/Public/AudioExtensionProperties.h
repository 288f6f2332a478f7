// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The spatializer extension properties of an audio listener or source: {extension name, property name, value}
// records that scripts read by index and clear by extension name. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/DynamicArray.h"

struct AudioExtensionProperty
{
    int32_t extensionName; // property-name identifiers
    int32_t propertyName;
    float value;
};

class AudioExtensionProperties
{
public:
    AudioExtensionProperties() : m_Entries(kMemDynamicArray) {}

    int GetCount() const { return static_cast<int>(m_Entries.size()); }
    /// The fields of entry `index`; 0 outside [0, count).
    int32_t ReadExtensionName(int index) const { return InRange(index) ? m_Entries[index].extensionName : 0; }
    int32_t ReadPropertyName(int index) const { return InRange(index) ? m_Entries[index].propertyName : 0; }
    float ReadValue(int index) const { return InRange(index) ? m_Entries[index].value : 0.0f; }
    /// Removes every entry of the extension: walking from the last entry down, each match is overwritten by the
    /// current last entry (already tested), so the order of the others may change.
    void Clear(int32_t extensionName)
    {
        for (size_t i = m_Entries.size(); i-- > 0;)
        {
            if (m_Entries[i].extensionName != extensionName)
                continue;
            m_Entries[i] = m_Entries.back();
            m_Entries.pop_back();
        }
    }
    void Reset() { m_Entries.clear(); }

    dynamic_array<AudioExtensionProperty> m_Entries;

private:
    bool InRange(int index) const { return index >= 0 && index < GetCount(); }
};
