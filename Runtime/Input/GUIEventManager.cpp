// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Input/GUIEventManager.h"

#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
// Keeps GUI events in one array in arrival order, created on the first GetGUIEventManager call;
// Push appends, while PopFront and EraseAt shift the records behind the removed one, so record
// pointers and indexes must not be kept across a change.
RuntimeStatic<GUIEventManager> s_GUIEventManager(kMemManager, "Managers", "GUIEventManager");
} // namespace

GUIEventManager::GUIEventManager() : m_Events(kMemManager) {}

void GUIEventManager::Push(const GUIEventData& event)
{
    KORVA_ASSERT_MAIN_THREAD();
    m_Events.push_back(event);
}

bool GUIEventManager::PopFront(GUIEventData* out)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (m_Events.empty())
        return false;
    *out = m_Events.front();
    // The copy comes first, since erasing destroys the front record and its command name.
    m_Events.erase(m_Events.begin());
    return true;
}

void GUIEventManager::EraseAt(size_t index)
{
    KORVA_ASSERT_MAIN_THREAD();
    if (index < m_Events.size())
        m_Events.erase(m_Events.begin() + index);
}

GUIEventData* GUIEventManager::FindLastForDisplay(int32_t displayIndex)
{
    // Counts from the size down to 1, so the unsigned index never wraps below zero.
    for (size_t i = m_Events.size(); i > 0; --i)
        if (m_Events[i - 1].displayIndex == displayIndex)
            return &m_Events[i - 1];
    return nullptr;
}

GUIEventManager& GetGUIEventManager()
{
    return *s_GUIEventManager.EnsureCreated();
}
