// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/CloudWebServices/Public/DispatchBody.h"

namespace DispatchBodyTests
{
using CloudWebService::DispatchBatch;
using CloudWebService::DispatcherConfig;
using CloudWebService::SessionContainer;

void Fill(SessionContainer& container, const std::vector<std::string>& texts)
{
    for (const std::string& text : texts)
        container.ParseEventLine(text.c_str(), text.size());
}

TEST(DispatchBody, FormatsAndCounts)
{
    struct Case
    {
        const char* label;
        const char* groupKey;
        const char* header;
        std::vector<std::string> texts;
        uint64_t count;
        uint32_t format;
        const char* body;
        uint64_t events;
        uint64_t skipped;
    };
    const Case cases[] = {
        {"format 1 with header",
         "",
         "{\"h\":1}",
         {"{\"a\":1}", "{\"b\":2}"},
         30,
         1,
         "{\"header\":{\"h\":1},\"events\":[{\"a\":1},{\"b\":2}]}",
         2,
         0},
        {"format 1 without header", "", "", {"{\"a\":1}"}, 30, 1, "{\"events\":[{\"a\":1}]}", 1, 0},
        {"format 1 leaves out the invalid 2nd",
         "",
         "",
         {"{\"a\":1}", "not json", "{\"c\":3}"},
         30,
         1,
         "{\"events\":[{\"a\":1},{\"c\":3}]}",
         2,
         1},
        {"format 1 first events only",
         "",
         "",
         {"{\"a\":1}", "{\"b\":2}", "{\"c\":3}"},
         2,
         1,
         "{\"events\":[{\"a\":1},{\"b\":2}]}",
         2,
         0},
        {"group 2 with header",
         "2",
         "{\"h\":1}",
         {"{\"a\":1}", "(2)", "{\"b\":2}"},
         30,
         2,
         "{\"common\":{\"h\":1}}\n{\"a\":1}\n{\"b\":2}\n",
         2,
         1},
        {"format 2 without header is the event lines",
         "2",
         "",
         {"{\"a\":1}", "{\"b\":2}"},
         30,
         2,
         "{\"a\":1}\n{\"b\":2}\n",
         2,
         0},
        {"type 3 posts the first text as it is", "3|http://127.0.0.1/x", "", {"raw text", "{\"b\":2}"}, 30, 3, "raw text", 1, 0},
        {"all invalid leaves the body alone", "", "", {"x", "(1)"}, 30, 1, "previous", 0, 2},
    };
    DispatcherConfig config;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        SessionContainer container;
        container.groupKey = c.groupKey;
        container.header = c.header;
        Fill(container, c.texts);
        const uint32_t format = CloudWebService::GetDispatchFormat(container, config);
        EXPECT_EQ(format, c.format);
        DispatchBatch batch;
        batch.body = "previous";
        CloudWebService::BuildDispatchBody(container, config, format, c.count, batch);
        EXPECT_EQ(std::string(batch.body.c_str(), batch.body.size()), c.body);
        EXPECT_EQ(batch.count, c.events);
        EXPECT_EQ(batch.skipped, c.skipped);
    }
}

TEST(DispatchBody, AddressFollowsTheFormat)
{
    DispatcherConfig config;
    config.formatOneUrl = "http://127.0.0.1/v1/events";
    config.formatTwoUrl = "http://127.0.0.1/v2/events";
    config.format = 2;
    SessionContainer container;
    EXPECT_EQ(CloudWebService::GetDispatchFormat(container, config), 2u);
    EXPECT_STREQ(CloudWebService::GetDispatchUrl(container, config, 1).c_str(), "http://127.0.0.1/v1/events");
    EXPECT_STREQ(CloudWebService::GetDispatchUrl(container, config, 2).c_str(), "http://127.0.0.1/v2/events");
    container.groupKey = "3|http://127.0.0.1/raw";
    EXPECT_STREQ(CloudWebService::GetDispatchUrl(container, config, 3).c_str(), "http://127.0.0.1/raw");
    container.groupKey = "3|";
    EXPECT_STREQ(CloudWebService::GetDispatchUrl(container, config, 3).c_str(), "3|");
}
} // namespace DispatchBodyTests
