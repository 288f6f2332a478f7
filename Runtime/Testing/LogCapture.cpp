// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Testing/LogCapture.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "Runtime/Logging/LogAssert.h"

namespace
{
LogCapture* s_ActiveCapture = nullptr;
std::mutex s_CaptureMutex;
}

struct LogCaptureHook
{
    static bool Capture(int, const char* format, va_list args)
    {
        char buffer[16384];
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        std::lock_guard<std::mutex> lock(s_CaptureMutex);
        if (s_ActiveCapture != nullptr)
            s_ActiveCapture->m_Text += buffer;
        return false;
    }
};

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
