// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Our stand-in for the platform's default notification center: notifications by name, with the posting object
// and a user-info dictionary of text values. Observers run synchronously inside Post, in the order they were
// added. Main thread.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

using ShellUserInfo = std::map<std::string, std::string>;

class ShellNotificationCenter
{
public:
    using Observer = std::function<void(const std::string& name, const void* object, const ShellUserInfo& userInfo)>;

    static ShellNotificationCenter& Get();

    /// Calls `observer` for every later notification named `name`; returns the id RemoveObserver takes.
    int AddObserver(const std::string& name, Observer observer);
    /// Nothing when `id` is not registered.
    void RemoveObserver(int id);
    /// Runs the observers of `name`; an observer added or removed meanwhile takes effect with the next post.
    void Post(const std::string& name, const void* object, const ShellUserInfo& userInfo);
    /// Drops every observer; for tests.
    void Reset();

private:
    struct Registration
    {
        int id;
        std::string name;
        Observer observer;
    };
    std::vector<Registration> m_Observers;
    int m_NextId = 1;
};
