// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The clock the frames of a run see. By default it is the platform's own clock. With a fixed frame time it is a
// virtual clock, installed as the platform time source (the one GetRealtimeSinceStartup and so the time manager
// read): it stands at 0 until the first frame and at exactly n x the frame time during frame n, so nothing a frame
// computes depends on the machine's speed or load, and two runs with the same input are identical; for the same
// reason it reseeds the scripts' shared random generator, which the process seeded from the calendar time. Video
// playback (the media layer's clock) follows the frames on either clock; the display link keeps pacing on the
// machine's clock. Main thread; the installed clock itself may be read on any thread.
#pragma once

#include <string>

class ShellFrameClock
{
public:
    /// The process-wide clock: the platform's own until InstallFixedFrameTime.
    static ShellFrameClock& Get();

    /// Reads a fixed frame time: a finite number of seconds above 0 and below 1, with nothing after it. Returns
    /// an empty text and the value in `outSeconds`, or why `text` is not one (`outSeconds` then unchanged).
    static std::string ParseFixedFrameTime(const char* text, double* outSeconds);

    /// Installs the virtual clock as the platform time source, at 0, advancing `seconds` (in (0, 1), as
    /// ParseFixedFrameTime accepts) at each frame after the first; GetRealtimeSinceStartup starts again at 0 and
    /// the global generator (GetGlobalRand) at the seed 0.
    /// Call before any other thread reads the clock.
    void InstallFixedFrameTime(double seconds);
    bool IsFixed() const { return m_FixedFrameTime > 0.0; }
    /// Seconds per frame of the virtual clock; 0 on the platform's clock.
    double GetFixedFrameTime() const { return m_FixedFrameTime; }

    /// Marks the start of the next frame (frames count from 0): the virtual clock moves to frame index x frame
    /// time, and every media player advances by the platform time since the previous frame began. Returns that
    /// step (0 for the first frame).
    double BeginFrame();

    /// Removes the virtual clock when installed (the previous time source answers again) and forgets the
    /// frames; for tests.
    void Reset();

private:
    double m_FixedFrameTime = 0.0;
    long long m_FramesBegun = 0;
    double m_PreviousFrameStart = 0.0;
};
