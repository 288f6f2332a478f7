// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The dispatcher's settings and the request bodies it posts. Format 1 is one JSON document
// {"<header name>":<header>,"<events name>":[<event>,...]}; format 2 is one line per event after a line
// {"<common name>":<header>}; a container of dispatch type 3 posts its first event's text alone to the address in
// its group key. Texts are inserted as they are (they are JSON already); invalid ones (not "{...}") are left out.
// Threads: the handler's worker.
#pragma once

#include <cstdint>

#include "Modules/CloudWebServices/Public/SessionContainer.h"
#include "Modules/KorvaWebRequest/Public/WebRequestHelpers.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace CloudWebService
{
struct DispatcherConfig
{
    uint32_t format = 1;           // containers without a group key: 1 JSON document, 2 line format
    uint32_t maxPerRequest = 1;    // events per request; 0 = no limit
    uint32_t expiry = 2592000;     // seconds after which an archived container is dropped unsent; 0 = never
    uint32_t maxContinuous = 20;   // requests in a row before a pause; 0 = never pause
    uint32_t continuousPause = 60; // seconds of that pause; 0 = no pause
    core::string headerName{"header"};
    core::string commonName{"common"};
    core::string eventsName{"events"};
    core::string formatOneUrl;
    core::string formatTwoUrl;
    dynamic_array<int32_t> retryDelays;
    WebRedirectRule addressRule; // where a post may be redirected; empty: wherever the web request allows
};

/// The configured format for a container without a group key, else the number its key starts with (2 or 3).
uint32_t GetDispatchFormat(const SessionContainer& container, const DispatcherConfig& config);
/// Format 1: formatOneUrl; format 3: the text after the key's first "|" (the whole key when nothing follows);
/// any other format: formatTwoUrl.
core::string GetDispatchUrl(const SessionContainer& container, const DispatcherConfig& config, uint32_t format);

struct DispatchBatch
{
    core::string body;
    uint64_t count = 0;   // events in the body
    uint64_t skipped = 0; // invalid texts passed over
};

/// Builds the body over the first min(count, held) events. With no valid event the body is left as it was (it is
/// not sent). Format 3 posts the first event's text exactly, as one event.
void BuildDispatchBody(const SessionContainer& container, const DispatcherConfig& config, uint32_t format, uint64_t count,
                       DispatchBatch& batch);
} // namespace CloudWebService
