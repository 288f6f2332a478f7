// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The native functions of KorvaEngine.Analytics.KorvaAnalyticsHandler, KorvaEngine.Analytics.CustomEventData and
// KorvaEngine.RemoteConfigSettings. This build has no analytics service: the handler's creation answers 0, so
// the script API sends nothing and answers "not initialised". A custom event's parameters are kept in a native
// record (CustomAnalyticsEvent) that the script object owns until it releases it. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// One custom event: its name, its parameters by key with their kind, and the running size the service limits.
struct CustomAnalyticsEvent
{
    enum Kind : int32_t
    {
        kInt32 = 0,
        kUInt32 = 1,
        kInt64 = 2,
        kUInt64 = 3,
        kDouble = 4,
        kBool = 5,
        kString = 6,
    };
    struct Parameter
    {
        Kind kind;
        std::string text; // the value as text (numbers in their shortest form)
    };

    std::string name;
    std::map<std::string, Parameter> parameters;
    size_t size = 0; // the keys' lengths plus each value's size (the string's length for texts)

    /// False, nothing changed, when the key is already present.
    bool Add(const std::string& key, Kind kind, std::string text, size_t valueSize);
};

/// Registers the bindings. Main thread, before the root domain starts.
void RegisterAnalyticsBindings();
