// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The managed assembly "KorvaEngine.KorvaAnalyticsModule.dll": the script analytics API (Analytics.h). Its loader
// opens the core module first.
#pragma once

struct VelmirClass;
struct VelmirImage;

namespace KorvaEngine
{
inline constexpr const char kKorvaAnalyticsModuleAssembly[] = "KorvaEngine.KorvaAnalyticsModule.dll";

// The classes of the loaded assembly; all null until it is opened, reset when it is loaded again.
struct KorvaAnalyticsModuleClasses
{
    VelmirImage* image = nullptr;
    VelmirClass* analyticsSendResult = nullptr;
    VelmirClass* analyticsSessionState = nullptr;
    VelmirClass* customEventData = nullptr;
    VelmirClass* korvaAnalyticsHandler = nullptr;
    VelmirClass* analyticsApi = nullptr;
    VelmirClass* standardAnalyticsEvents = nullptr;
    VelmirClass* analyticsSessionInfo = nullptr;
    VelmirClass* sessionStateChangedHandler = nullptr;
    VelmirClass* remoteSettings = nullptr;
    VelmirClass* remoteSettingsUpdatedHandler = nullptr;
    VelmirClass* remoteSettingsCompletedHandler = nullptr;
    VelmirClass* remoteConfigSettings = nullptr;
    VelmirClass* remoteConfigUpdatedHandler = nullptr;
    // The event tracker (AnalyticsTrackers.h).
    VelmirClass* trackedProperty = nullptr;
    VelmirClass* valueSource = nullptr;
    VelmirClass* trackerRule = nullptr;
    VelmirClass* trackerTrigger = nullptr;
    VelmirClass* eventParameter = nullptr;
    VelmirClass* eventPayload = nullptr;
    VelmirClass* trackerLimits = nullptr;
    VelmirClass* analyticsEventTracker = nullptr;
    VelmirClass* trackerTimer = nullptr;
    VelmirClass* trackedField = nullptr;
    VelmirClass* analyticsTracker = nullptr;
};

/// Makes "KorvaEngine.KorvaAnalyticsModule.dll" known to the runtime (and the core module with it). Before the
/// root domain starts; later calls do nothing; main thread.
void RegisterKorvaAnalyticsModuleAssembly();
/// The classes of the loaded assembly; any thread once loaded.
const KorvaAnalyticsModuleClasses& GetKorvaAnalyticsModuleClasses();
} // namespace KorvaEngine
