// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/CloudWebServices/Public/DispatchBody.h"

#include <cstring>

#include "Runtime/Utilities/TextUtilities.h"

namespace CloudWebService
{
uint32_t GetDispatchFormat(const SessionContainer& container, const DispatcherConfig& config)
{
    if (container.groupKey.empty())
        return config.format;
    return static_cast<uint32_t>(StringToInt(std::string_view(container.groupKey.c_str(), container.groupKey.size())));
}

core::string GetDispatchUrl(const SessionContainer& container, const DispatcherConfig& config, uint32_t format)
{
    if (format == 1)
        return config.formatOneUrl;
    if (format != 3)
        return config.formatTwoUrl;
    const char* bar = std::strchr(container.groupKey.c_str(), '|');
    if (bar == nullptr || bar[1] == '\0')
        return container.groupKey;
    return core::string(bar + 1);
}

void BuildDispatchBody(const SessionContainer& container, const DispatcherConfig& config, uint32_t format, uint64_t count,
                       DispatchBatch& batch)
{
    batch.count = 0;
    batch.skipped = 0;
    const uint64_t considered = count < container.events.size() ? count : container.events.size();
    if (format == 3)
    {
        if (considered != 0)
        {
            batch.body = container.events[0]->text;
            batch.count = 1;
        }
        return;
    }
    core::string body;
    if (format == 1)
    {
        body.append("{");
        if (!container.header.empty())
            body.append("\"").append(config.headerName).append("\":").append(container.header).append(",");
        body.append("\"").append(config.eventsName).append("\":[");
    }
    else if (!container.header.empty())
    {
        body.append("{\"").append(config.commonName).append("\":").append(container.header).append("}\n");
    }
    for (uint64_t i = 0; i < considered; ++i)
    {
        const core::string& text = container.events[i]->text;
        if (!IsValidEventText(text))
        {
            ++batch.skipped;
            continue;
        }
        if (format == 1 && batch.count != 0)
            body.append(",");
        body.append(text);
        if (format != 1)
            body.append("\n");
        ++batch.count;
    }
    if (format == 1)
        body.append("]}");
    if (batch.count != 0)
        batch.body = std::move(body);
}
} // namespace CloudWebService
