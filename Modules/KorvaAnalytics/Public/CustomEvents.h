// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Custom analytics events made by scripts (a name and typed parameters, written in the order added) and the
// limits that protect the service: name length, parameter count and size, and events per one-hour window, with
// the customLimitReached / customLimitResumed events that report a window with drops.
// Threads: the calling script's thread (the main thread); the limiter is used from that thread only.
#pragma once

#include <cstdint>
#include <map>

#include "Modules/CloudWebServices/Public/CloudServiceEvent.h"
#include "Modules/KorvaConnect/Public/ConfigRecords.h"

namespace KorvaAnalyticsService
{
// Result codes of a send.
enum CustomEventResult : int32_t
{
    kCustomEventOk = 0,
    kCustomEventServiceOff = 1,
    kCustomEventDisabled = 2,
    kCustomEventTooManyItems = 3,
    kCustomEventSizeLimit = 4,
    kCustomEventTooMany = 5,
    kCustomEventNoData = 6,
};

struct CustomParam
{
    enum Type : int32_t
    {
        kInt32 = 0,
        kUInt32 = 1,
        kInt64 = 2,
        kUInt64 = 3,
        kDouble = 4,
        kBool = 5,
        kString = 6,
    };
    int32_t type = kInt32;
    union
    {
        int32_t int32Value;
        uint32_t uint32Value;
        int64_t int64Value;
        uint64_t uint64Value;
        double doubleValue;
        bool boolValue;
    };
    core::string stringValue;
    CustomParam() : uint64Value(0) {}
};

class UserCustomEvent : public CloudWebService::CloudServiceEvent
{
public:
    explicit UserCustomEvent(const char* eventName);

    // False, and nothing changes, when a parameter of that name exists (whatever its type).
    bool AddInt32(const char* name, int32_t value);
    bool AddUInt32(const char* name, uint32_t value);
    bool AddInt64(const char* name, int64_t value);
    bool AddUInt64(const char* name, uint64_t value);
    bool AddDouble(const char* name, double value);
    bool AddBool(const char* name, bool value);
    /// The value up to its first NUL.
    bool AddString(const char* name, const char* value);

    /// "ts", "name", then "custom_params" in the order added (only when there are parameters).
    void TransferMembers(JsonWriteTransfer& writer) override;

    const core::string& GetEventName() const { return m_EventName; }
    size_t GetParameterCount() const { return m_Parameters.size(); }
    uint64_t GetTotalSize() const { return m_TotalSize; }

private:
    bool Add(const char* name, const CustomParam& param, uint64_t valueSize);

    core::string m_EventName;
    std::map<core::string, CustomParam> m_Parameters;
    uint32_t m_AddedCount = 0;
    std::map<uint32_t, core::string> m_Order;
    uint64_t m_TotalSize = 0;
};

class EventLimitReachedEvent : public CloudWebService::CloudServiceEvent
{
public:
    EventLimitReachedEvent(bool custom, uint32_t limit, uint64_t elapsed, uint64_t remaining, const core::string& name);
    void TransferMembers(JsonWriteTransfer& writer) override;

    uint32_t limit;
    uint64_t time_remaining_in_msec;
    uint64_t limit_reached_in_msec;
    core::string limitName;
};

class EventLimitResumedEvent : public CloudWebService::CloudServiceEvent
{
public:
    EventLimitResumedEvent(bool custom, uint32_t dropped, const core::string& name);
    void TransferMembers(JsonWriteTransfer& writer) override;

    uint32_t dropped_events;
    core::string limitName;
};

struct EventRateCounter
{
    uint32_t count = 0;
    uint32_t dropped = 0;
    uint64_t windowStart = 0;
};

// Applies the analytics configuration's limits to custom events. Limit events go to the queue function.
class CustomEventLimiter
{
public:
    static constexpr uint64_t kWindowMilliseconds = 3600000;
    using QueueFunction = void (*)(void* userData, CloudWebService::CloudServiceEvent& event);

    CustomEventLimiter(const KorvaConnect::AnalyticsConfigValue& config, QueueFunction queue, void* userData)
        : m_Config(config), m_Queue(queue), m_QueueUserData(userData)
    {
    }

    /// 0 when the event may be sent, else the refusal's code (2, 3, 4 or 5).
    int32_t CheckCustomEventLimits(const UserCustomEvent& event);

private:
    bool CheckHourlyLimit(EventRateCounter& counter, uint32_t limit, const core::string& name);

    const KorvaConnect::AnalyticsConfigValue& m_Config;
    QueueFunction m_Queue;
    void* m_QueueUserData;
    std::map<core::string, EventRateCounter> m_NamedCounters;
    EventRateCounter m_DefaultCounter;
};
} // namespace KorvaAnalyticsService
