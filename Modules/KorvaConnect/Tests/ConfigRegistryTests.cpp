// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/KorvaConnect/Public/ConfigRegistry.h"
#include "Runtime/Testing/LogCapture.h"

namespace ConfigRegistryTests
{
using KorvaConnect::ConfigDocument;
using KorvaConnect::ConfigRegistry;

struct Calls
{
    std::vector<std::string> log;
    ConfigRegistry* registry = nullptr;
};

void RecordSection(void* userData, const char* name, const ConfigDocument&, bool fromServer)
{
    static_cast<Calls*>(userData)->log.push_back(std::string("section ") + name + (fromServer ? " server" : " cache"));
}

void RecordUpdated(void* userData, bool fromServer, bool changed, int32_t code)
{
    static_cast<Calls*>(userData)->log.push_back(std::string("updated ") + (fromServer ? "1" : "0") + (changed ? "1 " : "0 ") +
                                                 std::to_string(code));
}

void UnregisterSelf(void* userData, const char* name, const ConfigDocument&, bool)
{
    Calls* calls = static_cast<Calls*>(userData);
    calls->log.push_back(std::string("once ") + name);
    calls->registry->GetSection(name).Unregister(&UnregisterSelf, userData);
}

class ConfigRegistryTest : public testing::Test
{
protected:
    void SetUp() override { m_Calls.registry = m_Registry; }
    void TearDown() override { m_Registry->Release(); }

    ConfigRegistry* m_Registry = KorvaConnect::CreateConfigRegistry();
    Calls m_Calls;
};

TEST_F(ConfigRegistryTest, ATextIsAppliedOnlyWhenItsHashChanged)
{
    m_Registry->GetSection("prefs").Register(nullptr, &RecordSection, &m_Calls);
    m_Registry->GetSection("connect").Register(nullptr, &RecordSection, &m_Calls);
    m_Registry->GetSection("absent").Register(nullptr, &RecordSection, &m_Calls);
    m_Registry->GetUpdatedCallbacks().Register(nullptr, &RecordUpdated, &m_Calls);
    const core::string text("{\"prefs\":{},\"connect\":{\"enabled\":true}}");
    EXPECT_TRUE(m_Registry->Apply(text, true, true, 200));
    EXPECT_FALSE(m_Registry->Apply(text, true, true, 304));
    m_Registry->ResetHash();
    EXPECT_TRUE(m_Registry->Apply(text, false, true, -1));
    EXPECT_FALSE(m_Registry->Apply(core::string("{}"), false, false, 0)); // not parsed at all
    EXPECT_EQ(m_Calls.log,
              (std::vector<std::string>{"section connect server", "section prefs server", "updated 11 200", "updated 10 304",
                                        "section connect cache", "section prefs cache", "updated 01 -1", "updated 00 0"}));
}

TEST_F(ConfigRegistryTest, ADocumentNestedDeeplyIsAppliedWithoutExhaustingTheStack)
{
    // A server's document with 200,000 nested arrays in one section: parsed without recursion, then applied.
    m_Registry->GetSection("prefs").Register(nullptr, &RecordSection, &m_Calls);
    const size_t depth = 200000;
    const std::string text = "{\"prefs\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
    EXPECT_TRUE(m_Registry->Apply(core::string(text.c_str()), true, true, 200));
    EXPECT_EQ(m_Calls.log, std::vector<std::string>{"section prefs server"});
}

TEST_F(ConfigRegistryTest, ASelfUnregisteringReaderRunsOnceAndTheOthersStill)
{
    m_Registry->GetSection("connect").Register(nullptr, &UnregisterSelf, &m_Calls);
    m_Registry->GetSection("connect").Register(nullptr, &RecordSection, &m_Calls);
    m_Registry->Apply(core::string("{\"connect\":1}"), true, true, 200);
    m_Registry->ResetHash();
    m_Registry->Apply(core::string("{\"connect\":1}"), true, true, 200);
    EXPECT_EQ(m_Calls.log, (std::vector<std::string>{"once connect", "section connect server", "section connect server"}));
    EXPECT_EQ(m_Registry->GetSection("connect").GetNumRegistered(), 1u);
}

// The 129th reader is refused before anything is stored past the 128 entries (ASan sees any write beyond).
TEST_F(ConfigRegistryTest, TheHundredAndTwentyNinthReaderIsRefused)
{
    std::vector<Calls> owners(129);
    for (size_t i = 0; i < 128; ++i)
        m_Registry->GetSection("connect").Register(nullptr, &RecordSection, &owners[i]);
    LogCapture log;
    m_Registry->GetSection("connect").Register(nullptr, &RecordSection, &owners[128]);
    EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback.")) << log.Text();
    EXPECT_EQ(m_Registry->GetSection("connect").GetNumRegistered(), 128u);
    m_Registry->Apply(core::string("{\"connect\":{}}"), true, true, 200);
    EXPECT_EQ(owners[127].log.size(), 1u);
    EXPECT_TRUE(owners[128].log.empty());
}
} // namespace ConfigRegistryTests
