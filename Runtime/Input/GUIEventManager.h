// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The queue of immediate-mode GUI events that the touch-driven mouse produces, oldest first. The GUI reads and
// erases records by index; scripts pop the front; the player loop clears it at the end of each frame.
// A runtime static created on first use. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Runtime/Input/GUIEventData.h"
#include "Runtime/Utilities/DynamicArray.h"

class GUIEventManager
{
public:
    GUIEventManager();

    /// Appends a copy of the record, command name included.
    void Push(const GUIEventData& event);
    /// Copies the oldest record into `out` and removes it; false (nothing changed) when the queue is empty.
    bool PopFront(GUIEventData* out);
    size_t GetCount() const { return m_Events.size(); }
    /// The record at `index`; the caller keeps index below GetCount.
    GUIEventData& GetAt(size_t index) { return m_Events[index]; }
    /// Removes the record at `index`; an index at or past the count is ignored.
    void EraseAt(size_t index);
    /// The newest queued record of display `displayIndex`, or null.
    GUIEventData* FindLastForDisplay(int32_t displayIndex);
    void Clear() { m_Events.clear(); }

private:
    dynamic_array<GUIEventData> m_Events;
};

/// The queue, created on first use (memory area "Managers", object "GUIEventManager"). Main thread.
GUIEventManager& GetGUIEventManager();
