// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The cost of a player run, for --report-cost: the processor time the whole process (the main thread and every
// worker, the job system's, the audio mixer's and the frame writer's alike, and a software rasterizer's) and the
// main thread alone spend in each frame of the loop, the peak resident set size and the threads the process runs. The median of
// the frames is the figure to judge: loading frames and the first uses of shaders are a few outliers among thousands. Main
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class RunCost
{
public:
    /// Starts measuring; until then the frame calls record nothing.
    void Enable();
    bool IsEnabled() const { return m_Enabled; }
    /// Around one frame of the loop.
    void BeginFrame();
    void EndFrame();
    /// The processor time of the frames recorded so far at the given percentile (0 to 100, nearest rank), in
    /// milliseconds, of the whole process or of the main thread alone; 0 without frames.
    double FrameMilliseconds(double percentile, bool mainThreadOnly = false) const;
    size_t RecordedFrames() const { return m_FrameNanoseconds.size(); }
    /// The process's peak resident set size so far, in KiB; 0 when the system does not say.
    static int64_t PeakResidentKilobytes();
    /// The process's threads now, and how many of them are the job system's workers ("Worker Thread"); 0 and 0 when
    /// the system does not say.
    static void CountThreads(int* outAll, int* outJobWorkers);
    /// Two lines: "korva-player: cost: median M ms CPU per frame (main thread T ms), 90th percentile P ms, most X ms
    /// over N frames; peak RSS R MiB" and "korva-player: threads: A in all, W \"Worker Thread\" after the first
    /// frame" (the pools have ended by the time the run reports).
    void Print() const;

private:
    bool m_Enabled = false;
    int64_t m_FrameStart = 0;
    int64_t m_MainThreadFrameStart = 0;
    std::vector<int64_t> m_FrameNanoseconds;
    std::vector<int64_t> m_MainThreadFrameNanoseconds;
    int m_FirstFrameThreads = 0;
    int m_FirstFrameJobWorkers = 0;
};
