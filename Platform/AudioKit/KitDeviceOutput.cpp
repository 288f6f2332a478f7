// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/AudioKit/KitDeviceOutput.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace audiokit
{
namespace
{
bool s_AutomaticOutputToDevice = false;

// How long the device waits for the mixer once it started, before it plays silence.
constexpr std::chrono::milliseconds kMixerWait(500);
// How long closing waits for the device to play what is queued.
constexpr std::chrono::milliseconds kDrainWait(1000);
} // namespace

void SetAutomaticOutputToDevice(bool device)
{
    s_AutomaticOutputToDevice = device;
}

bool IsAutomaticOutputToDevice()
{
    return s_AutomaticOutputToDevice;
}

std::unique_ptr<DeviceOutput> DeviceOutput::Open(int rate, int channels, unsigned blockFrames)
{
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return nullptr;
    std::unique_ptr<DeviceOutput> output(new DeviceOutput());
    output->m_Channels = channels;
    output->m_Rate = rate;
    SDL_AudioSpec wanted;
    std::memset(&wanted, 0, sizeof(wanted));
    wanted.freq = rate;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = static_cast<Uint8>(channels);
    wanted.samples = static_cast<Uint16>(std::clamp(blockFrames, 64u, 8192u));
    wanted.callback = &DeviceOutput::FillCallback;
    wanted.userdata = output.get();
    // SDL converts to what the device takes, so the kit's format holds whatever the device's.
    output->m_Device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (output->m_Device == 0)
    {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    SDL_PauseAudioDevice(output->m_Device, 0);
    return output;
}

DeviceOutput::~DeviceOutput()
{
    {
        // What was mixed is played to its end first (for at most a second), as the WAV output keeps it all.
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Closing = true;
        m_Arrived.notify_all();
        m_Drained.wait_for(lock, kDrainWait, [this] { return m_Queue.empty(); });
        m_Queue.clear();
    }
    m_Arrived.notify_all();
    SDL_CloseAudioDevice(m_Device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void DeviceOutput::Write(const int16_t* samples, size_t count)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Queue.insert(m_Queue.end(), samples, samples + count);
        const size_t limit = static_cast<size_t>(m_Rate) * static_cast<size_t>(m_Channels);
        if (m_Queue.size() > limit)
            m_Queue.erase(m_Queue.begin(), m_Queue.begin() + static_cast<std::ptrdiff_t>(m_Queue.size() - limit));
        m_Started = true;
    }
    m_Arrived.notify_all();
}

void DeviceOutput::FillCallback(void* userData, uint8_t* stream, int length)
{
    static_cast<DeviceOutput*>(userData)->Fill(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(length) / sizeof(int16_t));
}

// SDL's audio thread.
void DeviceOutput::Fill(int16_t* out, size_t count)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (m_Started)
        m_Arrived.wait_for(lock, kMixerWait, [this, count] { return m_Closing || m_Queue.size() >= count; });
    const size_t taken = std::min(count, m_Queue.size());
    std::copy(m_Queue.begin(), m_Queue.begin() + static_cast<std::ptrdiff_t>(taken), out);
    m_Queue.erase(m_Queue.begin(), m_Queue.begin() + static_cast<std::ptrdiff_t>(taken));
    std::fill(out + taken, out + count, int16_t{0});
    if (m_Queue.empty())
        m_Drained.notify_all();
}
} // namespace audiokit
