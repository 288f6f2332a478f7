// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The player's "--trace-director FILE": after each frame one line saying how often each of the director's ten
// player-loop steps ran in it:
//   frame F fixed N <step> C ... <step> C rendered R
// F is the frame (counting from 0, as the taps do), N the frame's fixed-step passes (counted at the fixed phase's
// own script step), then each director step by its loop name with the times its slot was called, and R the times
// the render-image stage evaluated (only on rendered frames). Main thread.
#pragma once

#include <cstdio>
#include <string>

class DirectorStepTrace
{
public:
    DirectorStepTrace() = default;
    DirectorStepTrace(const DirectorStepTrace&) = delete;
    DirectorStepTrace& operator=(const DirectorStepTrace&) = delete;
    /// Closes the file when still open.
    ~DirectorStepTrace();

    /// Creates (or empties) the file at `path`. False with the reason in `outError` when it cannot be created.
    bool Open(const char* path, std::string& outError);

    /// Starts counting once the start-up has filled the loop's slots; before the first frame. Nothing when the
    /// trace is not open.
    void BeginFrames();
    /// Writes the line of the frame that just ended and starts counting the next.
    void WriteFrame(long frame);
    /// Stops counting and closes the file. False with the reason in `outError` when a write failed.
    bool Close(std::string& outError);

private:
    std::string m_Path;
    std::FILE* m_File = nullptr;
    unsigned long long m_RenderedBefore = 0;
};
