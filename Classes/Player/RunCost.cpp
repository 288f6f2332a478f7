// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Classes/Player/RunCost.h"

#include <dirent.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Two seconds and 5 ns read as 2000000005; the cast comes first so that the product is computed in
// 64 bits. A clock that can't be read gives 0.
int64_t RunCostClockNanoseconds(clockid_t clock)
{
    timespec now{};
    if (clock_gettime(clock, &now) != 0)
        return 0;
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}
} // namespace

void RunCost::Enable()
{
    m_Enabled = true;
}

void RunCost::BeginFrame()
{
    if (!m_Enabled)
        return;
    // The process clock adds up the CPU time of all threads, so work done off the main thread
    // counts and waiting doesn't.
    m_FrameStart = RunCostClockNanoseconds(CLOCK_PROCESS_CPUTIME_ID);
    // This clock belongs to the calling thread, so EndFrame must run on the same thread as
    // BeginFrame.
    m_MainThreadFrameStart = RunCostClockNanoseconds(CLOCK_THREAD_CPUTIME_ID);
}

void RunCost::EndFrame()
{
    if (!m_Enabled)
        return;
    // Read in the reverse order of BeginFrame, so the main thread's interval lies inside the
    // process's.
    m_MainThreadFrameNanoseconds.push_back(RunCostClockNanoseconds(CLOCK_THREAD_CPUTIME_ID) - m_MainThreadFrameStart);
    m_FrameNanoseconds.push_back(RunCostClockNanoseconds(CLOCK_PROCESS_CPUTIME_ID) - m_FrameStart);
    // Counted after the frame's times were taken, so that the count costs no frame anything.
    if (m_FrameNanoseconds.size() == 1)
        CountThreads(&m_FirstFrameThreads, &m_FirstFrameJobWorkers);
}

// Sorts a copy, which leaves the recorded frames in order; with none recorded the result is 0.
double RunCost::FrameMilliseconds(double percentile, bool mainThreadOnly) const
{
    std::vector<int64_t> sorted = mainThreadOnly ? m_MainThreadFrameNanoseconds : m_FrameNanoseconds;
    if (sorted.empty())
        return 0.0;
    std::sort(sorted.begin(), sorted.end());
    // Nearest rank, without interpolation: the median of 5 frames has rank ceil(2.5) = 3, index 2;
    // of 4 frames, index 1, the lower middle one. Percentile 0 has rank 0 and takes the smallest.
    const double rank = std::ceil(std::clamp(percentile, 0.0, 100.0) / 100.0 * static_cast<double>(sorted.size()));
    const size_t index = rank < 1.0 ? 0 : static_cast<size_t>(rank) - 1;
    return static_cast<double>(sorted[std::min(index, sorted.size() - 1)]) / 1e6;
}

// The high-water mark of the whole process life, including what ran before the first frame.
int64_t RunCost::PeakResidentKilobytes()
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return static_cast<int64_t>(usage.ru_maxrss); // KiB on Linux
}

void RunCost::CountThreads(int* outAll, int* outJobWorkers)
{
    *outAll = 0;
    *outJobWorkers = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return;
    while (const dirent* entry = readdir(tasks))
    {
        // Skips "." and ".."; the other entries are thread ids.
        if (entry->d_name[0] == '.')
            continue;
        ++*outAll;
        const std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
        char name[32] = {};
        if (std::FILE* comm = std::fopen(path.c_str(), "r"))
        {
            // The kernel ends the name with a newline, which fgets keeps, so the comparison
            // includes it. A thread that ended since readdir still counts in the total.
            if (std::fgets(name, sizeof(name), comm) != nullptr && std::strcmp(name, "Worker Thread\n") == 0)
                ++*outJobWorkers;
            std::fclose(comm);
        }
    }
    closedir(tasks);
}

// The process and main thread medians are ranked separately, so they may come from different
// frames.
void RunCost::Print() const
{
    std::printf("korva-player: cost: median %.3f ms CPU per frame (main thread %.3f ms), 90th percentile %.3f ms, most %.3f ms "
                "over %zu frames; peak RSS %.1f MiB\n",
                FrameMilliseconds(50.0), FrameMilliseconds(50.0, true), FrameMilliseconds(90.0), FrameMilliseconds(100.0),
                RecordedFrames(), static_cast<double>(PeakResidentKilobytes()) / 1024.0);
    std::printf("korva-player: threads: %d in all, %d \"Worker Thread\" after the first frame\n", m_FirstFrameThreads,
                m_FirstFrameJobWorkers);
}
