// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Modules/KorvaConnect/Public/ConfigRegistry.h"
#include "Runtime/Testing/LogCapture.h"

namespace ConfigRegistryTests
{
using KorvaConnect::ConfigDocument;
using KorvaConnect::ConfigRegistry;

// Exercises ConfigRegistry through callbacks that append what they receive to a shared log, so one
// comparison of the log checks which readers ran, in which order and with which arguments. The
// tests register readers with a user pointer, feed JSON text to Apply and then read the log or the
// reader count. They cover the skipping of an unchanged text, very deep nesting, a reader that
// unregisters itself, the limit of 128 entries and an unregistration that races with a running
// reader. ResetHash has to come between two Apply calls with the same text when the second is
// meant to reach the readers.
struct Calls
{
    std::vector<std::string> log;
    ConfigRegistry* registry = nullptr;
};

void RecordSection(void* userData, const char* name, const ConfigDocument&, bool fromServer)
{
    static_cast<Calls*>(userData)->log.push_back(std::string("section ") + name + (fromServer ? " server" : " cache"));
}

// Writes both flags as digits followed by the code: fromServer true, changed false and 304 give
// "updated 10 304".
void RecordUpdated(void* userData, bool fromServer, bool changed, int32_t code)
{
    static_cast<Calls*>(userData)->log.push_back(std::string("updated ") + (fromServer ? "1" : "0") + (changed ? "1 " : "0 ") +
                                                 std::to_string(code));
}

// Changes the registry's reader list from inside the registry's own call, so Apply must cope with
// an entry vanishing while it runs the section's readers.
void UnregisterSelf(void* userData, const char* name, const ConfigDocument&, bool)
{
    Calls* calls = static_cast<Calls*>(userData);
    calls->log.push_back(std::string("once ") + name);
    calls->registry->UnregisterSection(name, &UnregisterSelf, userData);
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
    m_Registry->RegisterSection("prefs", &RecordSection, &m_Calls);
    m_Registry->RegisterSection("connect", &RecordSection, &m_Calls);
    m_Registry->RegisterSection("absent", &RecordSection, &m_Calls);
    m_Registry->RegisterUpdated(&RecordUpdated, &m_Calls);
    const core::string text("{\"prefs\":{},\"connect\":{\"enabled\":true}}");
    EXPECT_TRUE(m_Registry->Apply(text, true, true, 200));
    // The same text again: no section reader runs, but the updated callback still does, with
    // changed false and the new code.
    EXPECT_FALSE(m_Registry->Apply(text, true, true, 304));
    m_Registry->ResetHash();
    EXPECT_TRUE(m_Registry->Apply(text, false, true, -1));
    EXPECT_FALSE(m_Registry->Apply(core::string("{}"), false, false, 0)); // not parsed at all
    // Connect comes before prefs although the registration and the text both name prefs first, so
    // neither of those orders decides the calls. The reader of "absent" leaves no entry because no
    // text has that section.
    EXPECT_EQ(m_Calls.log,
              (std::vector<std::string>{"section connect server", "section prefs server", "updated 11 200", "updated 10 304",
                                        "section connect cache", "section prefs cache", "updated 01 -1", "updated 00 0"}));
}

TEST_F(ConfigRegistryTest, ADocumentNestedDeeplyIsAppliedWithoutExhaustingTheStack)
{
    // A server's document with 200,000 nested arrays in one section: parsed without recursion, then applied.
    m_Registry->RegisterSection("prefs", &RecordSection, &m_Calls);
    const size_t depth = 200000;
    // 9 characters of opening, 200,000 brackets each way and the closing brace: 400,010
    // characters.
    const std::string text = "{\"prefs\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
    EXPECT_TRUE(m_Registry->Apply(core::string(text.c_str()), true, true, 200));
    EXPECT_EQ(m_Calls.log, std::vector<std::string>{"section prefs server"});
}

TEST_F(ConfigRegistryTest, ASelfUnregisteringReaderRunsOnceAndTheOthersStill)
{
    m_Registry->RegisterSection("connect", &UnregisterSelf, &m_Calls);
    m_Registry->RegisterSection("connect", &RecordSection, &m_Calls);
    m_Registry->Apply(core::string("{\"connect\":1}"), true, true, 200);
    // Without the reset the second Apply would skip the unchanged text, and the log could not show
    // that the first reader is gone.
    m_Registry->ResetHash();
    m_Registry->Apply(core::string("{\"connect\":1}"), true, true, 200);
    EXPECT_EQ(m_Calls.log, (std::vector<std::string>{"once connect", "section connect server", "section connect server"}));
    EXPECT_EQ(m_Registry->GetSectionReaderCount("connect"), 1u);
}

// The 129th reader is refused before anything is stored past the 128 entries (ASan sees any write beyond).
TEST_F(ConfigRegistryTest, TheHundredAndTwentyNinthReaderIsRefused)
{
    // Sized once and never grown, so the addresses handed out as user pointers stay valid; each
    // registration has its own owner, which shows later who was called.
    std::vector<Calls> owners(129);
    for (size_t i = 0; i < 128; ++i)
        m_Registry->RegisterSection("connect", &RecordSection, &owners[i]);
    LogCapture log;
    m_Registry->RegisterSection("connect", &RecordSection, &owners[128]);
    EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback.")) << log.Text();
    EXPECT_EQ(m_Registry->GetSectionReaderCount("connect"), 128u);
    m_Registry->Apply(core::string("{\"connect\":{}}"), true, true, 200);
    // Index 127 is the last accepted reader and is called once; index 128 is the refused one.
    EXPECT_EQ(owners[127].log.size(), 1u);
    EXPECT_TRUE(owners[128].log.empty());
}
// The worker applies while the main thread unregisters the reader that runs: the call waits for the reader, so its
// owner may go as soon as it returns.
struct SlowReader
{
    // The flags are atomic because the worker and the main thread use them without a lock.
    std::atomic<bool> inside{false};
    std::atomic<bool> unregistering{false};
    std::atomic<bool> done{false};
};

void ReadSlowly(void* userData, const char*, const ConfigDocument&, bool)
{
    SlowReader* reader = static_cast<SlowReader*>(userData);
    reader->inside = true;
    while (!reader->unregistering)
        std::this_thread::yield();
    // Still reading when an unguarded unregistration would long have returned.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    reader->done = true;
}

TEST_F(ConfigRegistryTest, UnregisteringAReaderWhileTheWorkerRunsItWaitsForItToEnd)
{
    SlowReader reader;
    m_Registry->RegisterSection("connect", &ReadSlowly, &reader);
    std::thread worker([this] { m_Registry->Apply(core::string("{\"connect\":{}}"), true, true, 200); });
    // Unregistering before the reader has started would find nothing to wait for, so the overlap
    // is forced here.
    while (!reader.inside)
        std::this_thread::yield();
    // Must be set before the call: the reader spins until it sees this flag while
    // UnregisterSection waits for the reader, so the other order would deadlock.
    reader.unregistering = true;
    m_Registry->UnregisterSection("connect", &ReadSlowly, &reader);
    // Checked before the join, which would itself wait for the reader and hide an unregistration
    // that returned early.
    EXPECT_TRUE(reader.done);
    worker.join();
    EXPECT_EQ(m_Registry->GetSectionReaderCount("connect"), 0u);
}
} // namespace ConfigRegistryTests
