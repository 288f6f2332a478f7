// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Small services of the headless shell: the main operation queue, the simulated motion sensors, the displays,
// open-URL requests and notification records.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

/// Work handed to the main thread: posted from any thread, run in posting order when the shell drains the
/// queue before each frame's input. Work posted while draining waits for the next drain.
class ShellMainQueue
{
public:
    static ShellMainQueue& Get();
    void Post(std::function<void()> work);
    /// Runs what was posted before the call; returns how many ran. Main thread.
    size_t Drain();
    size_t GetPendingCount() const;

private:
    mutable std::mutex m_Lock;
    std::vector<std::function<void()>> m_Pending;
};

/// The motion sensors' current readings: constant defaults (the device lies still, screen up: gravity and
/// acceleration (0, -1, 0), no rotation, identity attitude) until a script sets a reading. Main thread.
struct SimulatedSensors
{
    float acceleration[3] = {0, -1, 0};
    float gyroRotationRate[3] = {0, 0, 0};
    float gravity[3] = {0, -1, 0};
    float userAcceleration[3] = {0, 0, 0};
    float deviceRotationRate[3] = {0, 0, 0};
    float attitude[4] = {0, 0, 0, 1};

    static SimulatedSensors& Get();
    void Reset() { *this = SimulatedSensors(); }
};

/// A display of the headless shell: an opaque handle and the size its surface renders at.
struct ShellDisplay
{
    uintptr_t handle;
    int32_t renderingWidth;
    int32_t renderingHeight;
};

/// The displays the shell reports, main display first, and how often each one's size was asked for. Main thread.
class ShellDisplays
{
public:
    static ShellDisplays& Get();
    void Reset();
    /// Replaces the display list.
    void SetDisplays(const std::vector<ShellDisplay>& displays);
    const std::vector<ShellDisplay>& GetDisplays() const { return m_Displays; }
    /// The rendering size of the display with `handle`; false when there is none. Counts the question.
    bool GetRenderingSize(uintptr_t handle, int32_t& outWidth, int32_t& outHeight);
    /// Answers the size questions instead of the list (the shell's display manager); null: the list answers.
    using SizeProvider = bool (*)(uintptr_t handle, int32_t* outWidth, int32_t* outHeight);
    void SetSizeProvider(SizeProvider provider) { m_SizeProvider = provider; }
    int32_t GetSizeQueryCount() const { return m_SizeQueries; }

private:
    std::vector<ShellDisplay> m_Displays;
    int32_t m_SizeQueries = 0;
    SizeProvider m_SizeProvider = nullptr;
};

/// A notification the shell received or scheduled: kept as a record (the headless shell shows nothing).
struct ShellNotification
{
    std::string title;
    std::string body;
    bool remote = false;
};

/// Open-URL requests are only logged (there is no browser); the list keeps them for tests. Main thread.
void ShellOpenURL(const std::string& url);
const std::vector<std::string>& GetShellOpenedURLs();
void ClearShellOpenedURLs();
