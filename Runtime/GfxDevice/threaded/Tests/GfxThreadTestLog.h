// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A log of formatted lines that the main thread and the render worker both append to (the test devices' calls).
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

class GfxThreadTestLog
{
public:
    void AddV(const char* format, va_list args)
    {
        char line[512];
        std::vsnprintf(line, sizeof(line), format, args);
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Lines.emplace_back(line);
    }
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, format);
        AddV(format, args);
        va_end(args);
    }
    std::vector<std::string> Lines()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Lines;
    }

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Lines;
};
