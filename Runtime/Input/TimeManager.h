// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Game time as the script passes and the delayed calls read it: the current times of the fixed-step and the
// variable-step clocks, the current time of the clock of the running phase, and the frame count. Whoever
// advances time (the player loop, a test) writes them. Main thread.
#pragma once

#include <cstdint>

class TimeManager
{
public:
    /// Seconds of game time at the current fixed step.
    double GetFixedTime() const { return m_FixedTime; }
    /// Seconds of game time at the start of the current frame.
    double GetDynamicTime() const { return m_DynamicTime; }
    /// Seconds of game time on the clock of the running phase (the fixed clock while a fixed step runs);
    /// what scripts read as the time.
    double GetCurTime() const { return m_CurTime; }
    /// Frames since the last time reset.
    int32_t GetFrameCount() const { return m_FrameCount; }

    void SetFixedTime(double seconds) { m_FixedTime = seconds; }
    void SetDynamicTime(double seconds) { m_DynamicTime = seconds; }
    void SetCurTime(double seconds) { m_CurTime = seconds; }
    void SetFrameCount(int32_t frameCount) { m_FrameCount = frameCount; }

private:
    double m_FixedTime = 0.0;
    double m_DynamicTime = 0.0;
    double m_CurTime = 0.0;
    int32_t m_FrameCount = 0;
};

/// The process-wide time; main thread.
TimeManager& GetTimeManager();
