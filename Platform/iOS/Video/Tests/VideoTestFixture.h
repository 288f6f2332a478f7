// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A loader over a fresh file system, with callbacks recorded as events and the queues pumped by hand.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/iOS/Media/MediaPlayer.h"
#include "Platform/iOS/Media/Tests/ClipTestUtils.h"
#include "Platform/iOS/Video/AVFoundationMediaLoader.h"
#include "Platform/iOS/Video/VideoAudioOutput.h"
#include "Platform/iOS/Video/VideoReadBufferPool.h"
#include "Runtime/File/FileSystem.h"

/// Providers that record what reaches them; any thread.
class FakeAudioProvider : public AudioSampleProvider
{
public:
    FakeAudioProvider(uint32_t id, uint16_t channels) : m_Id(id), m_Channels(channels) {}
    uint32_t GetId() const override { return m_Id; }
    // Expects frames × channels floats and copies them, because the tap reuses its buffer for the
    // next delivery. The lock is needed since deliveries arrive on the audio queue while the test
    // thread reads.
    void QueueSampleFrames(const float* interleaved, uint32_t frames) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Frames += frames;
        m_Samples.insert(m_Samples.end(), interleaved, interleaved + static_cast<size_t>(frames) * m_Channels);
    }
    // Clears the samples but leaves the frame count alone, so Frames() is the total ever queued
    // and Samples() holds what came after the last discard.
    void DiscardQueuedFrames() override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        ++m_Discards;
        m_Samples.clear();
    }
    void SetActive(bool active) override { m_Active = active; }
    uint32_t Frames()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Frames;
    }
    std::vector<float> Samples()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Samples;
    }
    int Discards()
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Discards;
    }
    bool m_Active = false;

private:
    std::mutex m_Lock;
    uint32_t m_Id;
    uint16_t m_Channels;
    uint32_t m_Frames = 0;
    int m_Discards = 0;
    std::vector<float> m_Samples;
};

// Hands out recording providers and notes which outputs were made and attached. It holds providers
// weakly, so a provider lives as long as its creator or a track keeps a reference.
class FakeAudioServices : public VideoAudioServices
{
public:
    AudioSampleProviderRef CreateProvider(uint16_t channels, uint32_t) override
    {
        // Ids start at 1, which leaves 0 free to mean that a track has no provider.
        auto provider = std::make_shared<FakeAudioProvider>(m_NextId++, channels);
        m_Providers[provider->GetId()] = provider;
        return provider;
    }
    AudioSampleProviderRef AcquireProvider(uint32_t id) override
    {
        auto it = m_Providers.find(id);
        // An unknown id and a provider that has already been destroyed both give null.
        return it != m_Providers.end() ? it->second.lock() : nullptr;
    }
    void* CreateProviderSoundOutput(const AudioSampleProviderRef&) override
    {
        if (!audioEnabled)
            return nullptr;
        ++outputsMade;
        // The address serves as a non-null token for a sound output; nothing may use it as a real
        // one. Clearing audioEnabled takes the failing path above.
        return &outputsMade;
    }
    bool AudioSourceExists(int32_t instanceID) override { return instanceID == existingSource; }
    void AttachProviderOutput(int32_t source, void*) override { attachedTo.push_back(source); }
    std::shared_ptr<FakeAudioProvider> Provider(uint32_t id)
    {
        // The cast holds because CreateProvider puts nothing but FakeAudioProvider objects in the
        // map; null passes through.
        return std::static_pointer_cast<FakeAudioProvider>(AcquireProvider(id));
    }

    bool audioEnabled = true;
    int32_t existingSource = 77;
    int outputsMade = 0;
    std::vector<int32_t> attachedTo;

private:
    uint32_t m_NextId = 1;
    std::map<uint32_t, std::weak_ptr<AudioSampleProvider>> m_Providers;
};

// Owns one loader together with the records it points to, and rebuilds them for each test. Tests
// open a clip with OpenReady, drive work with Pump and read the callbacks from m_Events in the
// order they came.
class LoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        media::SetManualTimerTicks(true);
        SetVideoAudioServices(&m_Services);
        // The playback record is linked before the loader is built on m_Priv; the link back to the
        // loader can only follow once it exists.
        m_Priv.playback = &m_Playback;
        m_Loader = std::make_unique<AVFoundationMediaLoader>(&m_Priv, false);
        m_Priv.loader = m_Loader.get();
        SetCallbacks();
    }
    void TearDown() override
    {
        // The loader goes first, while the services, file system and queues still exist. Pumping
        // and waiting afterwards runs what its destruction left queued, and only then are the
        // services removed.
        m_Loader.reset();
        media::testing_support::PumpMediaQueues();
        media::GetMediaAudioQueue().WaitIdle();
        media::MediaAsset::ResetKeyLoadFailures();
        // This setting and the key load failures are static, so they would leak into the next test
        // if not reset.
        media::MediaPlayer::SetCurrentItemArrivesLate(false);
        SetVideoAudioServices(nullptr);
        ClearReadBufferPool();
        DestroyFileSystem();
    }
    void SetCallbacks()
    {
        // The callbacks are plain functions with a context pointer, so the lambdas capture nothing
        // and get the fixture back from the pointer.
        m_Loader->SetErrorCallback([](void* t, const core::string& m)
                                   { static_cast<LoaderTest*>(t)->m_Events.push_back("error: " + std::string(m.c_str())); },
                                   this);
        m_Loader->SetReadyCallback([](void* t) { static_cast<LoaderTest*>(t)->m_Events.push_back("ready"); }, this);
        m_Loader->SetReachedEndCallback([](void* t) { static_cast<LoaderTest*>(t)->m_Events.push_back("end"); }, this);
    }
    static void OnSeek(void* t) { static_cast<LoaderTest*>(t)->m_Events.push_back("seek"); }

    /// Runs the platform queues and the loader's update queue until both are quiet.
    void Pump()
    {
        // Platform work can queue loader updates and those can queue platform work again, so both
        // are run in turn. The limit of 50 rounds ends a test that never settles; Pump then
        // returns without reporting it.
        for (int round = 0; round < 50; ++round)
        {
            media::testing_support::PumpMediaQueues();
            if (m_Loader->GetUpdateQueueSize() == 0 && media::GetMediaPlatformQueue().GetPendingCount() == 0)
                return;
            m_Loader->UpdateQueueFlush();
        }
    }
    std::string OpenReady(const media::Clip& clip, const std::string& name = "clip.kclip")
    {
        const std::string path = media::testing_support::WriteClip(name, clip);
        EXPECT_TRUE(m_Loader->OpenWithURL(core::string(path.c_str())));
        Pump();
        // These are EXPECT checks, so a test goes on after a failed open.
        EXPECT_TRUE(m_Loader->IsReady());
        return path;
    }

    FakeAudioServices m_Services;
    VideoPlaybackAudioTracks m_Playback;
    PlayerPriv m_Priv;
    // Declared after the records it points to, so it would be destroyed before them even without
    // the reset in TearDown.
    std::unique_ptr<AVFoundationMediaLoader> m_Loader;
    std::vector<std::string> m_Events;
};
