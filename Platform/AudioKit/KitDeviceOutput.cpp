// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/AudioKit/KitDeviceOutput.h"

#include <SDL2/SDL.h>
#include <dlfcn.h>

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

// SDL2's audio part, loaded when a device output first opens (the automatic output goes to a device only in a
// window): a player that never opens one never maps the library nor the sound servers' libraries it loads.
struct SdlAudio
{
    decltype(&SDL_InitSubSystem) initSubSystem = nullptr;
    decltype(&SDL_QuitSubSystem) quitSubSystem = nullptr;
    decltype(&SDL_OpenAudioDevice) openAudioDevice = nullptr;
    decltype(&SDL_PauseAudioDevice) pauseAudioDevice = nullptr;
    decltype(&SDL_CloseAudioDevice) closeAudioDevice = nullptr;
};

template <class Function> bool Resolve(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

SdlAudio LoadSdlAudio()
{
    SdlAudio audio;
    // Never closed: SDL keeps threads and atexit handlers of its own while the process runs.
    void* library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr || !Resolve(library, "SDL_InitSubSystem", audio.initSubSystem) ||
        !Resolve(library, "SDL_QuitSubSystem", audio.quitSubSystem) ||
        !Resolve(library, "SDL_OpenAudioDevice", audio.openAudioDevice) ||
        !Resolve(library, "SDL_PauseAudioDevice", audio.pauseAudioDevice) ||
        !Resolve(library, "SDL_CloseAudioDevice", audio.closeAudioDevice))
        audio.initSubSystem = nullptr;
    return audio;
}

/// The loaded functions, or null when the library or one of them is missing.
const SdlAudio* TheSdlAudio()
{
    static const SdlAudio audio = LoadSdlAudio();
    return audio.initSubSystem != nullptr ? &audio : nullptr;
}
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
    const SdlAudio* sdl = TheSdlAudio();
    if (sdl == nullptr || sdl->initSubSystem(SDL_INIT_AUDIO) != 0)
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
    output->m_Device = sdl->openAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (output->m_Device == 0)
    {
        sdl->quitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    sdl->pauseAudioDevice(output->m_Device, 0);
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
    // Only an output that opened exists, so the library is loaded.
    const SdlAudio* sdl = TheSdlAudio();
    sdl->closeAudioDevice(m_Device);
    sdl->quitSubSystem(SDL_INIT_AUDIO);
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
