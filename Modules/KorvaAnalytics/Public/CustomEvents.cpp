// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/KorvaAnalytics/Public/CustomEvents.h"

#include <cstring>

#include "Modules/KorvaConnect/Public/ConnectService.h"

namespace KorvaAnalyticsService
{
namespace
{
// Writes the parameters, in the order they were added, as the members of "custom_params".
struct CustomEventParamsBody
{
    // Both pointers are borrowed from the event being written, so a body must not outlive the call
    // that made it.
    const std::map<core::string, CustomParam>* parameters;
    const std::map<uint32_t, core::string>* order;
    static const char* GetTypeString() { return "custom_params"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // The position map sorts by a rising counter, which gives the order of adding; the
        // parameter map sorts by name and would lose it.
        for (const auto& position : *order)
        {
            // Add fills both maps with the same key, so at() finds an entry for each position. The
            // copy is a modifiable value, while the map behind it is const.
            CustomParam param = parameters->at(position.second);
            const char* name = position.second.c_str();
            // The tag selects the one union member that was written. A new numeric type needs its
            // own case here, or it would fall to the default and be written as its empty
            // stringValue.
            switch (param.type)
            {
            case CustomParam::kInt32:
                transfer.Transfer(param.int32Value, name);
                break;
            case CustomParam::kUInt32:
                transfer.Transfer(param.uint32Value, name);
                break;
            case CustomParam::kInt64:
                transfer.Transfer(param.int64Value, name);
                break;
            case CustomParam::kUInt64:
                transfer.Transfer(param.uint64Value, name);
                break;
            case CustomParam::kDouble:
                transfer.Transfer(param.doubleValue, name);
                break;
            case CustomParam::kBool:
                transfer.Transfer(param.boolValue, name);
                break;
            default:
                transfer.TransferString(param.stringValue, name);
                break;
            }
        }
    }
};
} // namespace

UserCustomEvent::UserCustomEvent(const char* eventName) : CloudServiceEvent("custom", 0), m_EventName(eventName) {}

// The Add functions of each type end here, so one name is taken across all types. Sizes count the
// name as well as the value: an int32 named "hp" adds 2 + 4 = 6, and a string "desert" named "map"
// adds 3 + 6 = 9, which makes a total of 15.
bool UserCustomEvent::Add(const char* name, const CustomParam& param, uint64_t valueSize)
{
    const core::string key(name);
    // Checked before anything is changed, so a refused duplicate leaves the size, the order and
    // the first value as they were.
    if (m_Parameters.count(key) != 0)
        return false;
    m_TotalSize += key.size() + valueSize;
    m_Order[++m_AddedCount] = key;
    m_Parameters.emplace(key, param);
    return true;
}

namespace
{
// A parameter of `type` holding `value` in the union member `member`.
template <class T> CustomParam CustomEventParam(int32_t type, T CustomParam::*member, T value)
{
    CustomParam param;
    param.type = type;
    param.*member = value;
    return param;
}
} // namespace

bool UserCustomEvent::AddInt32(const char* name, int32_t value)
{
    return Add(name, CustomEventParam(CustomParam::kInt32, &CustomParam::int32Value, value), 4);
}

bool UserCustomEvent::AddUInt32(const char* name, uint32_t value)
{
    return Add(name, CustomEventParam(CustomParam::kUInt32, &CustomParam::uint32Value, value), 4);
}

bool UserCustomEvent::AddInt64(const char* name, int64_t value)
{
    return Add(name, CustomEventParam(CustomParam::kInt64, &CustomParam::int64Value, value), 8);
}

bool UserCustomEvent::AddUInt64(const char* name, uint64_t value)
{
    return Add(name, CustomEventParam(CustomParam::kUInt64, &CustomParam::uint64Value, value), 8);
}

bool UserCustomEvent::AddDouble(const char* name, double value)
{
    return Add(name, CustomEventParam(CustomParam::kDouble, &CustomParam::doubleValue, value), 8);
}

bool UserCustomEvent::AddBool(const char* name, bool value)
{
    return Add(name, CustomEventParam(CustomParam::kBool, &CustomParam::boolValue, value), 1);
}

bool UserCustomEvent::AddString(const char* name, const char* value)
{
    CustomParam param;
    param.type = CustomParam::kString;
    // A null value is stored as an empty string; the parameter still exists and its name still
    // counts towards the total size.
    param.stringValue = value != nullptr ? value : "";
    return Add(name, param, param.stringValue.size());
}

void UserCustomEvent::TransferMembers(JsonWriteTransfer& writer)
{
    CloudServiceEvent::TransferMembers(writer);
    writer.TransferString(m_EventName, "name");
    // Returning here leaves "custom_params" out altogether instead of writing an empty object.
    if (m_Parameters.empty())
        return;
    CustomEventParamsBody body{&m_Parameters, &m_Order};
    writer.Transfer(body, "custom_params");
}

EventLimitReachedEvent::EventLimitReachedEvent(bool custom, uint32_t limitValue, uint64_t elapsed, uint64_t remaining,
                                               const core::string& name)
    : CloudServiceEvent(custom ? "customLimitReached" : "eventLimitReached", 0), limit(limitValue),
      time_remaining_in_msec(elapsed), limit_reached_in_msec(remaining), limitName(name)
{
}

void EventLimitReachedEvent::TransferMembers(JsonWriteTransfer& writer)
{
    CloudServiceEvent::TransferMembers(writer);
    writer.Transfer(limit, "limit");
    writer.Transfer(time_remaining_in_msec, "time_remaining_in_msec");
    writer.Transfer(limit_reached_in_msec, "limit_reached_in_msec");
    // The limiter passes an empty name for the default limit, so the member appears only when a
    // limit set for one event name was reached.
    if (!limitName.empty())
        writer.TransferString(limitName, "name");
}

EventLimitResumedEvent::EventLimitResumedEvent(bool custom, uint32_t dropped, const core::string& name)
    : CloudServiceEvent(custom ? "customLimitResumed" : "eventLimitResumed", 0), dropped_events(dropped), limitName(name)
{
}

void EventLimitResumedEvent::TransferMembers(JsonWriteTransfer& writer)
{
    CloudServiceEvent::TransferMembers(writer);
    writer.Transfer(dropped_events, "dropped_events");
    if (!limitName.empty())
        writer.TransferString(limitName, "name");
}

// An entry for the event's name in custom_limits replaces the default limit as a whole; the two
// are not merged. The hourly check comes last because it alone counts the event: one refused for
// its name or parameters uses up none of the hour's allowance.
int32_t CustomEventLimiter::CheckCustomEventLimits(const UserCustomEvent& event)
{
    const auto named = m_Config.custom_limits.find(event.GetEventName());
    const bool isNamed = named != m_Config.custom_limits.end();
    const KorvaConnect::LimitEventConfig& limit = isNamed ? named->second : m_Config.custom_event;
    // Each name with its own limit has its own window, made with zeros on first use; all other
    // names share the default counter.
    EventRateCounter& counter = isNamed ? m_NamedCounters[event.GetEventName()] : m_DefaultCounter;
    const core::string reportingName = isNamed ? event.GetEventName() : core::string();
    if (!limit.enabled)
        return kCustomEventDisabled;
    // This bounds the length of the event's name, and the bound itself is allowed: with limits at
    // 10, a name of 10 passes and one of 11 is refused. GetTotalSize below covers only the
    // parameters.
    if (event.GetEventName().size() > limit.limits)
        return kCustomEventSizeLimit;
    if (event.GetParameterCount() > limit.max_num_of_items)
        return kCustomEventTooManyItems;
    if (event.GetTotalSize() > limit.max_total_items_size)
        return kCustomEventSizeLimit;
    if (!CheckHourlyLimit(counter, limit.max_event_per_hour, reportingName))
        return kCustomEventTooMany;
    return kCustomEventOk;
}

// A fixed window of one hour: at most `limit` events; the first drop of a window is reported once, the number of
// drops when the next window opens.
bool CustomEventLimiter::CheckHourlyLimit(EventRateCounter& counter, uint32_t limit, const core::string& name)
{
    const uint64_t now = KorvaConnect::GetConnectRealtimeMilliseconds();
    // A new counter has windowStart 0, so its first window runs from the clock's zero, not from
    // the first event.
    const uint64_t elapsed = now - counter.windowStart;
    if (elapsed < kWindowMilliseconds)
    {
        // With a limit of 100, the 100th event sees 99 + 1 <= 100 and passes; the 101st is
        // dropped.
        if (counter.count + 1 <= limit)
        {
            ++counter.count;
            return true;
        }
        // Tested before the increment below, so only the first drop of a window queues the report.
        if (counter.dropped == 0)
        {
            EventLimitReachedEvent reached(true, limit, elapsed, kWindowMilliseconds - elapsed, name);
            m_Queue(m_QueueUserData, reached);
        }
        ++counter.dropped;
        return false;
    }
    // No timer closes a window: the report waits for the next event that gets this far, however
    // late. It must be queued before dropped is reset, since it carries that number.
    if (counter.dropped != 0)
    {
        EventLimitResumedEvent resumed(true, counter.dropped, name);
        m_Queue(m_QueueUserData, resumed);
        counter.dropped = 0;
    }
    counter.windowStart = now;
    // The event that opens the window is its first, so counting starts at 1.
    counter.count = 1;
    return true;
}
} // namespace KorvaAnalyticsService
