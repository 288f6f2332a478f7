// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/ShellNotificationCenter.h"

#include <algorithm>

// Keeps registrations in one list in the order they were added and delivers a post by scanning it
// for equal names, on the caller's stack.
ShellNotificationCenter& ShellNotificationCenter::Get()
{
    static ShellNotificationCenter center;
    return center;
}

int ShellNotificationCenter::AddObserver(const std::string& name, Observer observer)
{
    const int id = m_NextId++;
    m_Observers.push_back({id, name, std::move(observer)});
    return id;
}

void ShellNotificationCenter::RemoveObserver(int id)
{
    std::erase_if(m_Observers, [id](const Registration& registration) { return registration.id == id; });
}

void ShellNotificationCenter::Post(const std::string& name, const void* object, const ShellUserInfo& userInfo)
{
    // A copy: observers may add or remove observers while they run.
    const std::vector<Registration> observers = m_Observers;
    // Walking the copy means an observer removed by an earlier one still runs in this post.
    for (const Registration& registration : observers)
    {
        if (registration.name == name)
            registration.observer(name, object, userInfo);
    }
}

void ShellNotificationCenter::Reset()
{
    m_Observers.clear();
    // Ids start over at 1, so one obtained before a reset must be discarded: it could match a
    // newer observer.
    m_NextId = 1;
}
