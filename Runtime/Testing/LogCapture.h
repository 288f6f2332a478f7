// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Captures console output while alive so tests can assert on log texts instead of printing them.
#pragma once

#include <string>

class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    /// Everything printed since construction or the last Clear, in order: a copy, taken under the capture's lock,
    /// since threads of the code under test may still be logging.
    std::string Text() const;
    bool Contains(const char* text) const { return Text().find(text) != std::string::npos; }
    /// The text with the location block the log adds to warnings and errors (" \n(Filename: ... Line: N)\n\n")
    /// left out, so that each message reads as its own line: "first\nsecond\n".
    std::string Messages() const;
    void Clear();

private:
    friend struct LogCaptureHook;
    std::string m_Text;
};
