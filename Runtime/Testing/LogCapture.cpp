// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Testing/LogCapture.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string_view>

#include "Runtime/Logging/LogAssert.h"

namespace
{
// Collects log messages as text while a LogCapture object is alive. Its constructor registers a
// hook that appends each formatted message to the active capture, and the destructor removes it.
// One mutex guards both this pointer and the captured text, so there is one active capture at a
// time.
LogCapture* s_ActiveCapture = nullptr;
std::mutex s_CaptureMutex;
} // namespace

struct LogCaptureHook
{
    static bool Capture(int, const char* format, va_list args)
    {
        char buffer[16384];
        // Output beyond 16383 characters is cut off; formatting happens before the lock is taken.
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        std::lock_guard<std::mutex> lock(s_CaptureMutex);
        if (s_ActiveCapture != nullptr)
            s_ActiveCapture->m_Text += buffer;
        return false;
    }
};

std::string LogCapture::Text() const
{
    std::lock_guard<std::mutex> lock(s_CaptureMutex);
    return m_Text;
}

void LogCapture::Clear()
{
    std::lock_guard<std::mutex> lock(s_CaptureMutex);
    m_Text.clear();
}

std::string LogCapture::Messages() const
{
    static constexpr std::string_view kBlockStart = "\n \n(";
    static constexpr std::string_view kBlockEnd = ")\n\n";
    const std::string text = Text();
    std::string messages;
    size_t position = 0;
    while (position < text.size())
    {
        const size_t start = text.find(kBlockStart, position);
        const size_t end = start == std::string::npos ? std::string::npos : text.find(kBlockEnd, start);
        // Without a complete block containing "Line: ", the rest is kept unchanged and the scan
        // ends.
        if (end == std::string::npos || text.find("Line: ", start) > end)
        {
            messages.append(text, position, std::string::npos);
            break;
        }
        // The block gives way to one newline: "A\n \n(Line: 5)\n\n" becomes "A\n".
        messages.append(text, position, start - position).push_back('\n');
        position = end + kBlockEnd.size();
    }
    return messages;
}

LogCapture::LogCapture()
{
    std::lock_guard<std::mutex> lock(s_CaptureMutex);
    s_ActiveCapture = this;
    SetLogMessageCallback(&LogCaptureHook::Capture);
}

LogCapture::~LogCapture()
{
    std::lock_guard<std::mutex> lock(s_CaptureMutex);
    SetLogMessageCallback(nullptr);
    s_ActiveCapture = nullptr;
}
