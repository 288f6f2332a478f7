// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script analytics API of "KorvaEngine.KorvaAnalyticsModule.dll": AnalyticsApi (the static facade that owns
// one KorvaAnalyticsHandler), CustomEventData (a native parameter set; AddDictionary types each value),
// StandardAnalyticsEvents (checks the name, sends and logs the result), and the notifications the native
// analytics session and remote settings send to script subscribers (AnalyticsSessionInfo, RemoteSettings,
// RemoteConfigSettings).
//
// Without the native analytics service the handler's native pointer is 0: every send answers 1 and nothing is
// sent. Failures are managed exceptions. Main thread only; the handler slot is made without a lock.
#pragma once

#include <cstdint>

#include "Platform/Velmir/VelmirObject.h"

struct VelmirDelegate;
struct VelmirDictionary;
struct VelmirString;

namespace KorvaEngine
{
namespace Analytics
{
// The texts the analytics API chooses.
struct AnalyticsTexts
{
    static constexpr const char kEmptyEventName[] = "The custom event needs a name.";
    static constexpr const char kNullValue[] = "null";
    static constexpr const char kUnsupportedValueFormat[] = "A custom event parameter cannot hold a value of type {0}.";
    static constexpr const char kStandardEmptyName[] = "The standard event needs a name.";
    static constexpr const char kStandardErrorFormat[] = "The analytics event '{0}' was refused ({1}).{2}";
    static constexpr const char kStandardWarningFormat[] = "The analytics event '{0}' was not sent ({1}).{2}";
    static constexpr const char kDecimalOverflow[] = "Value was either too large or too small for a Decimal.";
};

enum class AnalyticsSendResult : int32_t
{
    Ok = 0,
    NotInitialized = 1,
    AnalyticsDisabled = 2,
    TooManyItems = 3,
    SizeLimitReached = 4,
    TooManyRequests = 5,
    NoEventData = 6,
};

enum class AnalyticsSessionState : int32_t
{
    Stopped = 0,
    Started = 1,
    Paused = 2,
    Resumed = 3,
};

struct CustomEventData : VelmirObject
{
    void* m_Ptr;

    /// The native parameter set named `name`.
    void Construct(VelmirString* name);
    bool AddString(VelmirString* key, VelmirString* value);
    bool AddInt32(VelmirString* key, int32_t value);
    bool AddUInt32(VelmirString* key, uint32_t value);
    bool AddInt64(VelmirString* key, int64_t value);
    bool AddUInt64(VelmirString* key, uint64_t value);
    bool AddBool(VelmirString* key, bool value);
    bool AddDouble(VelmirString* key, double value);
    /// Adds one parameter per entry of a Dictionary<string, object>, in enumeration order, typed by the value's
    /// exact class. An unsupported reference value raises ArgumentException and a float out of the decimal range
    /// OverflowException; the parameters added before stay. Always true otherwise.
    bool AddDictionary(VelmirDictionary* data);
    void Destroy();
    void Dispose();
    static void Finalize(VelmirObject* object);
};

struct KorvaAnalyticsHandler : VelmirObject
{
    void* m_Ptr;

    /// The native handler, 0 when the analytics service is absent.
    void Construct();
    bool IsInitialized() { return m_Ptr != nullptr; }
    AnalyticsSendResult SendCustomEventName(VelmirString* name);
    AnalyticsSendResult SendCustomEvent(CustomEventData* data);
    void Destroy();
    void Dispose();
    static void Finalize(VelmirObject* object);
};

struct AnalyticsApi
{
    static KorvaAnalyticsHandler* s_Handler;

    /// The handler while it is initialised, else null (the slot keeps it); made once on first use.
    static KorvaAnalyticsHandler* GetAnalyticsHandler();
    static AnalyticsSendResult CustomEvent(VelmirString* name);
    /// A null dictionary sends by name only; otherwise one parameter set (left to its finaliser).
    static AnalyticsSendResult CustomEvent(VelmirString* name, VelmirDictionary* data);
};

struct StandardAnalyticsEvents
{
    static bool get_debugMode() { return false; }
    [[noreturn]] static void OnValidationFailed(VelmirString* message);
    /// Sends, then logs an error for results 3 and 6, a warning for the other failures, nothing for 0.
    static AnalyticsSendResult Custom(VelmirString* name, VelmirDictionary* data);
};

struct AnalyticsSessionInfo
{
    static VelmirDelegate* s_SessionStateChanged; // (state, session id, elapsed time, changed)

    static void CallSessionStateChanged(AnalyticsSessionState state, int64_t sessionId, int64_t sessionElapsedTime,
                                        bool sessionChanged);
};
} // namespace Analytics

struct RemoteSettings
{
    static VelmirDelegate* s_Updated;               // ()
    static VelmirDelegate* s_BeforeFetchFromServer; // ()
    static VelmirDelegate* s_Completed;             // (bool, bool, int)

    /// The flag is not passed on.
    static void RemoteSettingsUpdated(bool wasLastUpdatedFromServer);
    static void RemoteSettingsBeforeFetchFromServer();
    static void RemoteSettingsUpdateCompleted(bool wasUpdatedFromServer, bool settingsChanged, int32_t serverResponse);
};

struct RemoteConfigSettings : VelmirObject
{
    void* m_Ptr;
    VelmirDelegate* updated; // (bool)

    /// `settings` null is the runtime's null-reference error.
    static void RemoteConfigSettingsUpdated(RemoteConfigSettings* settings, bool wasLastUpdatedFromServer);
    void Destroy();
    void Dispose();
    static void Finalize(VelmirObject* object);
};
} // namespace KorvaEngine
