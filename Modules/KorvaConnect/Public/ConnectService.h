// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The process-wide keeper of the analytics session: turns the engine's lifecycle notifications (first scene
// loaded, pause, resume, clean-up) into session states (0 stopped, 1 started, 2 paused, 3 resumed), gives each
// session a fresh 63-bit id, measures the session's run time and announces every change on the engine's
// analytics-session list. Also owns the cloud user id kept in the player preferences ("korva.cloud_userid").
// Time comes from the connect clock (milliseconds since start-up), which tests replace.
// Threads: main thread; no lock.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/BasicString.h"

class AwakeAfterLoadQueue;

namespace KorvaConnect
{
enum AnalyticsSessionState : uint32_t
{
    kSessionStopped = 0,
    kSessionStarted = 1,
    kSessionPaused = 2,
    kSessionResumed = 3,
};

/// Milliseconds since start-up.
using ConnectRealtimeClock = uint64_t (*)();
/// The connect clock: GetRealtimeSinceStartup × 1000 unless a test replaced it.
uint64_t GetConnectRealtimeMilliseconds();
/// Replaces the connect clock; null restores the real one.
void SetConnectRealtimeClock(ConnectRealtimeClock clock);

class KorvaConnectService
{
public:
    static constexpr uint64_t kSessionTimeoutMilliseconds = 1800000;

    KorvaConnectService() = default;
    ~KorvaConnectService();
    KorvaConnectService(const KorvaConnectService&) = delete;
    KorvaConnectService& operator=(const KorvaConnectService&) = delete;

    /// Listens to the pause, clean-up, play-mode exit, domain unload and first-scene notifications. Once.
    void RegisterCallbacks();
    void UnregisterCallbacks();

    /// Moves the session; see the file comment. Ignored when equal to the current state, or from stopped to
    /// anything but started.
    void SetSessionState(uint32_t state);
    uint32_t GetSessionState() const { return m_State; }
    uint64_t GetSessionId() const { return m_SessionId; }
    bool GetSessionChanged() const { return m_SessionChanged; }
    /// The session's run time up to now (while running) or up to the last pause or stop.
    uint64_t GetSessionElapsedMs() const;

    /// Keeps both ids across a clearing of the preferences: false before it, true after.
    static void HoldIds(bool after);

private:
    static void OnPauseChanged(void* userData, bool paused);
    static void OnStop(void* userData);
    static void OnSceneObjectsLoaded(void* userData, int scene, AwakeAfterLoadQueue& queue, int mode);

    bool m_CallbacksRegistered = false;
    uint32_t m_State = kSessionStopped;
    uint64_t m_SessionId = 0;
    uint64_t m_SessionElapsed = 0;
    uint64_t m_ResumeTime = 0;
    uint64_t m_PauseTime = 0;
    bool m_SessionChanged = false;
};

/// Makes the one service and registers its callbacks (nothing when it exists).
void CreateKorvaConnectService();
void DestroyKorvaConnectService();
/// The service or null.
KorvaConnectService* GetKorvaConnectService();

/// The cloud user id: the stored one unless empty or 32 zeros, else the older layout's (`legacyReader`, may be
/// null), else a new random id; a new or recovered id is stored and the preferences synced.
core::string GetCloudUserId(core::string (*legacyReader)());

void SetUInt64Pref(const char* key, uint64_t value);
uint64_t GetUInt64Pref(const char* key, uint64_t defaultValue);
} // namespace KorvaConnect
