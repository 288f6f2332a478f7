// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/KorvaConnect/Public/ConnectService.h"

#include <cinttypes>
#include <cstdlib>

#include "Modules/KorvaConnect/Public/ConnectScriptEvents.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/CityHash.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/PlatformClock.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace KorvaConnect
{
namespace
{
ConnectRealtimeClock s_ConnectClock = nullptr;
KorvaConnectService* s_ConnectService = nullptr;
core::string s_HeldUserId;
uint64_t s_HeldSessionId = 0;

const char kCloudUserIdKey[] = "korva.cloud_userid";
const char kPlayerSessionIdKey[] = "korva.player_sessionid";

uint64_t ConnectServiceNewSessionId()
{
    GUID guid;
    guid.Generate();
    return CityHash64(guid.data, sizeof(guid.data)) & ~(uint64_t(1) << 63);
}
} // namespace

uint64_t GetConnectRealtimeMilliseconds()
{
    if (s_ConnectClock != nullptr)
        return s_ConnectClock();
    return static_cast<uint64_t>(GetRealtimeSinceStartup() * 1000.0);
}

void SetConnectRealtimeClock(ConnectRealtimeClock clock)
{
    s_ConnectClock = clock;
}

KorvaConnectService::~KorvaConnectService()
{
    UnregisterCallbacks();
}

void KorvaConnectService::RegisterCallbacks()
{
    if (m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = true;
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    callbacks.playerPauseChanged.Register(nullptr, &KorvaConnectService::OnPauseChanged, this);
    callbacks.playerQuit.Register(nullptr, &KorvaConnectService::OnStop, this);
    callbacks.exitPlayMode.Register(nullptr, &KorvaConnectService::OnStop, this);
    callbacks.beforeScriptingDomainUnload.Register(nullptr, &KorvaConnectService::OnStop, this);
    callbacks.sceneObjectsLoaded.Register(nullptr, &KorvaConnectService::OnSceneObjectsLoaded, this);
}

void KorvaConnectService::UnregisterCallbacks()
{
    if (!m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = false;
    EngineCallbacks& callbacks = EngineCallbacks::Get();
    callbacks.playerPauseChanged.Unregister(&KorvaConnectService::OnPauseChanged, this);
    callbacks.playerQuit.Unregister(&KorvaConnectService::OnStop, this);
    callbacks.exitPlayMode.Unregister(&KorvaConnectService::OnStop, this);
    callbacks.beforeScriptingDomainUnload.Unregister(&KorvaConnectService::OnStop, this);
    callbacks.sceneObjectsLoaded.Unregister(&KorvaConnectService::OnSceneObjectsLoaded, this);
}

void KorvaConnectService::OnPauseChanged(void* userData, bool paused)
{
    static_cast<KorvaConnectService*>(userData)->SetSessionState(paused ? kSessionPaused : kSessionResumed);
}

void KorvaConnectService::OnStop(void* userData)
{
    static_cast<KorvaConnectService*>(userData)->SetSessionState(kSessionStopped);
}

// Load mode 2 is the player's first scene, 4 entering play mode.
void KorvaConnectService::OnSceneObjectsLoaded(void* userData, int, AwakeAfterLoadQueue&, int mode)
{
    if (mode == 2 || mode == 4)
        static_cast<KorvaConnectService*>(userData)->SetSessionState(kSessionStarted);
}

void KorvaConnectService::SetSessionState(uint32_t state)
{
    if (state == m_State || (m_State == kSessionStopped && state != kSessionStarted))
        return;
    const uint64_t now = GetConnectRealtimeMilliseconds();
    m_State = state;
    if (state == kSessionStarted || state == kSessionResumed)
    {
        m_ResumeTime = now;
        if (now - m_PauseTime > kSessionTimeoutMilliseconds || state == kSessionStarted || m_SessionId == 0)
        {
            m_SessionElapsed = 0;
            m_SessionId = ConnectServiceNewSessionId();
            SetUInt64Pref(kPlayerSessionIdKey, m_SessionId);
            m_SessionChanged = true;
        }
        else
        {
            m_SessionChanged = false;
        }
    }
    else
    {
        if (m_ResumeTime != 0)
            m_SessionElapsed += now - m_ResumeTime;
        m_PauseTime = now;
        m_SessionChanged = false;
    }
    EngineCallbacks::Get().analyticsSessionStateChanged.Invoke(m_State, m_SessionId, m_SessionElapsed);
    // Script subscribers (nothing happens while none is subscribed, no script runtime runs or no receiver is
    // installed).
    if (GetConnectScriptEvents().sessionStateChanged != nullptr)
        GetConnectScriptEvents().sessionStateChanged(m_State, static_cast<int64_t>(m_SessionId),
                                                     static_cast<int64_t>(m_SessionElapsed), m_SessionChanged);
}

uint64_t KorvaConnectService::GetSessionElapsedMs() const
{
    if ((m_State == kSessionStarted || m_State == kSessionResumed) && m_ResumeTime != 0)
        return m_SessionElapsed + (GetConnectRealtimeMilliseconds() - m_ResumeTime);
    return m_SessionElapsed;
}

void KorvaConnectService::HoldIds(bool after)
{
    if (!after)
    {
        s_HeldUserId = PlayerPrefsGetString(core::string(kCloudUserIdKey), core::string());
        s_HeldSessionId = GetUInt64Pref(kPlayerSessionIdKey, 0);
        return;
    }
    if (!s_HeldUserId.empty())
        PlayerPrefsSetString(core::string(kCloudUserIdKey), s_HeldUserId);
    if (s_HeldSessionId != 0)
        SetUInt64Pref(kPlayerSessionIdKey, s_HeldSessionId);
}

void CreateKorvaConnectService()
{
    if (s_ConnectService != nullptr)
        return;
    s_ConnectService = KORVA_NEW(KorvaConnectService, kMemCloudService)();
    s_ConnectService->RegisterCallbacks();
}

void DestroyKorvaConnectService()
{
    if (s_ConnectService == nullptr)
        return;
    s_ConnectService->UnregisterCallbacks();
    KORVA_DELETE(s_ConnectService, kMemCloudService);
    s_ConnectService = nullptr;
}

KorvaConnectService* GetKorvaConnectService()
{
    return s_ConnectService;
}

core::string GetCloudUserId(core::string (*legacyReader)())
{
    const core::string key(kCloudUserIdKey);
    core::string id = PlayerPrefsGetString(key, core::string());
    if (!id.empty() && id != "00000000000000000000000000000000")
        return id;
    id = legacyReader != nullptr ? legacyReader() : core::string();
    if (!id.empty())
    {
        PlayerPrefsSetString(key, id);
        return id;
    }
    GUID guid;
    guid.Generate();
    id = GUIDToString(guid);
    PlayerPrefsSetString(key, id);
    PlayerPrefsSync();
    return id;
}

void SetUInt64Pref(const char* key, uint64_t value)
{
    PlayerPrefsSetString(core::string(key), Format("%" PRIu64, value));
}

uint64_t GetUInt64Pref(const char* key, uint64_t defaultValue)
{
    const core::string text = PlayerPrefsGetString(core::string(key), Format("%" PRIu64, defaultValue));
    return std::strtoull(text.c_str(), nullptr, 10);
}
} // namespace KorvaConnect
