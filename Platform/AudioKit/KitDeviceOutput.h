// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The audio kit's output to the system's audio device, over SDL audio: 16-bit samples at the kit's rate and
// channel count in device buffers of the kit's block length. The mixer still mixes on the main thread as far as the
// output clock advanced (so the device plays the same samples the WAV output would write); the samples wait in a
// queue that the device's thread drains at the device's pace. Until the first samples arrive the device plays
// silence (its start latency); after that a device that runs ahead of the mixer waits for it (up to half a second,
// then silence), so that nothing mixed is skipped; closing lets it play what is left. The queue keeps at most one
// second.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

namespace audiokit
{
/// Makes the automatic output of every system initialised from now on play through the system's audio device
/// (unless a WAV path is set, SetAutomaticOutputWavPath); false restores the output to nothing. Main thread,
/// while no system initialises.
void SetAutomaticOutputToDevice(bool device);
bool IsAutomaticOutputToDevice();

class DeviceOutput
{
public:
    /// Opens the default device (SDL's audio part starts here) for `channels` 16-bit channels at `rate`; null
    /// when no device opens. Main thread.
    static std::unique_ptr<DeviceOutput> Open(int rate, int channels, unsigned blockFrames);
    /// Lets the device play what is queued (at most a second), then stops it and SDL's audio part.
    ~DeviceOutput();
    DeviceOutput(const DeviceOutput&) = delete;
    DeviceOutput& operator=(const DeviceOutput&) = delete;

    /// Queues interleaved samples (`count` values); main thread.
    void Write(const int16_t* samples, size_t count);

private:
    DeviceOutput() = default;
    static void FillCallback(void* userData, uint8_t* stream, int length);
    void Fill(int16_t* out, size_t count);

    uint32_t m_Device = 0;
    int m_Channels = 2;
    int m_Rate = 48000;
    std::mutex m_Mutex;
    std::condition_variable m_Arrived; // samples queued, or closing
    std::condition_variable m_Drained; // the queue ran empty
    std::deque<int16_t> m_Queue;
    bool m_Started = false; // the first samples arrived
    bool m_Closing = false; // the device takes what is left without waiting for more
};
} // namespace audiokit
