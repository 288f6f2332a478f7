// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The device's system log as the headless shell keeps it: text appended to one file the shell names; while no file
// is open the text is dropped, as a system log nobody reads. Any thread.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

class ShellSystemLog
{
public:
    static ShellSystemLog& Get();

    /// Starts a new log in `path` (an existing file is replaced), closing the one before; false, with nothing open,
    /// when the file cannot be created.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const;

    /// Appends the formatted text as it is (the caller ends its lines).
    void Write(const char* format, va_list args);
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    mutable std::mutex m_Lock;
    std::FILE* m_File = nullptr;
};
