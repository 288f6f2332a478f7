// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/ShellSystemLog.h"

// Serializes log text from several threads into one file, with a single mutex guarding the file
// pointer. A null pointer means closed, and Write then returns without formatting.
ShellSystemLog& ShellSystemLog::Get()
{
    static ShellSystemLog log;
    return log;
}

bool ShellSystemLog::Open(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_File != nullptr)
        std::fclose(m_File);
    // A failed open leaves the pointer null, so later writes are dropped rather than reaching the
    // file just closed.
    m_File = std::fopen(path.c_str(), "w");
    return m_File != nullptr;
}

void ShellSystemLog::Close()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_File != nullptr)
        std::fclose(m_File);
    // Clearing the pointer makes a second Close harmless.
    m_File = nullptr;
}

bool ShellSystemLog::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_File != nullptr;
}

void ShellSystemLog::Write(const char* format, va_list args)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    if (m_File == nullptr)
        return;
    std::vfprintf(m_File, format, args);
    // Flushed at once: a process that stops abruptly keeps what it logged, as a system log would.
    std::fflush(m_File);
}

void ShellSystemLog::Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    // The lock is taken inside Write; taking it here as well would deadlock, since the mutex is
    // not recursive.
    Write(format, args);
    va_end(args);
}
