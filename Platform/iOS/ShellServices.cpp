// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/ShellServices.h"

#include "Runtime/Logging/LogAssert.h"

// Holds the process-wide state behind the shell's small services, each reached through a
// function-local static. Posted work crosses threads under a mutex and runs when the main thread
// drains it. Display sizes come from an installed provider or else from the stored list, and
// opened URLs are logged and recorded.
ShellMainQueue& ShellMainQueue::Get()
{
    static ShellMainQueue s_Queue;
    return s_Queue;
}

void ShellMainQueue::Post(std::function<void()> work)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Pending.push_back(std::move(work));
}

size_t ShellMainQueue::Drain()
{
    std::vector<std::function<void()>> work;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        // Taking the whole batch under the lock and running it after release lets an item call
        // Post without deadlocking on the non-recursive mutex; such work lands in the emptied
        // list.
        work.swap(m_Pending);
    }
    for (std::function<void()>& item : work)
        item();
    return work.size();
}

size_t ShellMainQueue::GetPendingCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Pending.size();
}

SimulatedSensors& SimulatedSensors::Get()
{
    static SimulatedSensors s_Sensors;
    return s_Sensors;
}

ShellDisplays& ShellDisplays::Get()
{
    static ShellDisplays s_Displays;
    return s_Displays;
}

void ShellDisplays::Reset()
{
    m_Displays.clear();
    m_SizeQueries = 0;
    m_SizeProvider = nullptr;
}

void ShellDisplays::SetDisplays(const std::vector<ShellDisplay>& displays)
{
    m_Displays = displays;
}

bool ShellDisplays::GetRenderingSize(uintptr_t handle, int32_t& outWidth, int32_t& outHeight)
{
    // Counted before the lookup, so questions about unknown handles count too.
    ++m_SizeQueries;
    // An installed provider has the final word: when it returns false, the list is not consulted.
    if (m_SizeProvider != nullptr)
        return m_SizeProvider(handle, &outWidth, &outHeight);
    for (const ShellDisplay& display : m_Displays)
        if (display.handle == handle)
        {
            outWidth = display.renderingWidth;
            outHeight = display.renderingHeight;
            return true;
        }
    return false;
}

namespace
{
// Being local to the function, the list is constructed on first use, whatever the order of static
// initialization.
std::vector<std::string>& OpenedURLs()
{
    static std::vector<std::string> s_URLs;
    return s_URLs;
}
} // namespace

void ShellOpenURL(const std::string& url)
{
    PrintConsole("Open URL (no browser in the headless shell): %s\n", url.c_str());
    OpenedURLs().push_back(url);
}

const std::vector<std::string>& GetShellOpenedURLs()
{
    return OpenedURLs();
}

void ClearShellOpenedURLs()
{
    OpenedURLs().clear();
}
