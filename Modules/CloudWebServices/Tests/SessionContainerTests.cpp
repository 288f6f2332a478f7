// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <xxhash.h>

#include "Modules/CloudWebServices/Public/SessionContainer.h"
#include "Modules/CloudWebServices/Tests/CloudTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace SessionContainerTests
{
using CloudWebService::EventRecord;
using CloudWebService::SessionContainer;

// Ids are this second times 100000 plus a counter, so counter 7 gives 170000000000007. That needs
// 64 bits, hence the type.
constexpr uint64_t kStartSeconds = 1700000000;

class SessionContainerTest : public CloudTestSupport::CloudFolderFixture
{
protected:
    void SetUp() override
    {
        CloudFolderFixture::SetUp();
        m_Container.archiveRoot = m_Folder.c_str();
        // The counter is shared by all containers, so it is set before each test; otherwise ids
        // would depend on which tests ran earlier.
        SessionContainer::SetNextIdCounter(7);
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the container is emptied before the base fixture is torn down.
        m_Container.Reset();
        CloudFolderFixture::TearDown();
    }

    void Add(SessionContainer& container, const std::string& text, uint32_t flags = 0)
    {
        EventRecord* record = EventRecord::Create(text.c_str(), text.size(), flags, 0, nullptr);
        container.AddEvent(record);
        // Gives up the reference from Create. The container holds its own, which is why the tests
        // can still read the record afterwards.
        record->Release();
    }
    // Meaningful only once the container has a folder name, so the tests call it after Archive.
    std::string FolderOf(const SessionContainer& container) const { return m_Folder + "/" + container.folderName.c_str(); }
    // The texts and flags of the held events, "flags:text" joined by " | ".
    static std::string Describe(const SessionContainer& container)
    {
        std::string out;
        for (const EventRecord* record : container.events)
            out += (out.empty() ? "" : " | ") + std::to_string(record->flags) + ":" + record->text.c_str();
        return out;
    }

    SessionContainer m_Container;
};

TEST_F(SessionContainerTest, FirstEventAssignsTheIdFromTimeAndCounter)
{
    Add(m_Container, "{\"a\":1}");
    EXPECT_EQ(m_Container.id, kStartSeconds * 100000 + 7);
    EXPECT_EQ(m_Container.creationTime, kStartSeconds);
    EXPECT_EQ(m_Container.counter, 7);
    Add(m_Container, "{\"a\":2}");
    EXPECT_EQ(m_Container.counter, 7); // later events keep the id

    // A second container draws the next value from the shared counter, 8 after 7.
    SessionContainer next;
    Add(next, "{\"b\":1}");
    EXPECT_EQ(next.counter, 8);

    // The counter wraps from 65535 to 0, so the two ids end in 65535 and 00000. As it stays below
    // 100000, it never carries into the seconds part of the id.
    SessionContainer::SetNextIdCounter(65535);
    SessionContainer last;
    SessionContainer wrapped;
    Add(last, "{}");
    Add(wrapped, "{}");
    EXPECT_EQ(last.id, kStartSeconds * 100000 + 65535);
    EXPECT_EQ(wrapped.id, kStartSeconds * 100000);
}

TEST_F(SessionContainerTest, EmptyHeaderStillNamesTheFolderAndWritesAnEmptyHeaderFile)
{
    // With no event added, the dirty header alone makes Archive assign the id and create the
    // folder.
    m_Container.headerDirty = true;
    ASSERT_TRUE(m_Container.Archive());
    char hash[16];
    // The folder name is the id, a dot and the header's hash as eight hex digits padded with
    // zeros; with the terminator that takes 9 of the 16 bytes.
    snprintf(hash, sizeof(hash), "%08x", XXH32("", 0, 0x8f37154b));
    EXPECT_EQ(std::string(m_Container.folderName.c_str()), std::to_string(kStartSeconds * 100000 + 7) + "." + hash);
    EXPECT_EQ(ReadText(FolderOf(m_Container) + "/s"), "");
    // Without events or a group key, neither of their files is created.
    EXPECT_FALSE(Exists(FolderOf(m_Container) + "/e"));
    EXPECT_FALSE(Exists(FolderOf(m_Container) + "/g"));
}

TEST_F(SessionContainerTest, ArchiveWritesHeaderGroupAndFlaggedEventLines)
{
    m_Container.header = "{\"h\":1}";
    m_Container.groupKey = "2";
    m_Container.headerDirty = true;
    Add(m_Container, "{\"a\":1}");
    // Non-zero flags are written as a prefix in parentheses, here "(3)"; the first event has flags
    // 0 and gets none.
    Add(m_Container, "{\"b\":2}", 3);
    ASSERT_TRUE(m_Container.Archive());
    EXPECT_FALSE(m_Container.eventsDirty);
    EXPECT_FALSE(m_Container.headerDirty);
    const std::string folder = FolderOf(m_Container);
    EXPECT_EQ(ReadText(folder + "/s"), "{\"h\":1}");
    EXPECT_EQ(ReadText(folder + "/g"), "2");
    EXPECT_EQ(ReadText(folder + "/e"), "{\"a\":1}\n(3){\"b\":2}\n");
    // The three entries are "s", "g" and "e"; a leftover temporary file would make it 4.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 3); // no temporary file left

    // Nothing dirty and no events: success, nothing written.
    SessionContainer idle;
    idle.archiveRoot = m_Folder.c_str();
    EXPECT_TRUE(idle.Archive());
}

TEST_F(SessionContainerTest, EventLinesLoadTheirFlagPrefix)
{
    struct Case
    {
        const char* line;
        uint32_t flags;
        const char* text;
        bool valid;
    };
    // A prefix is taken off only if it holds a number that fits 32 bits. Letters, empty
    // parentheses or 99999999999, which is above 4294967295, leave the whole line as text with
    // flags 0. "(2)" parses but leaves an empty text, which is not valid.
    const Case cases[] = {
        {"(3){\"a\":1}", 3, "{\"a\":1}", true},
        {"(x){\"a\":1}", 0, "(x){\"a\":1}", false},
        {"(2)", 2, "", false},
        {"{\"a\":1}", 0, "{\"a\":1}", true},
        {"()x", 0, "()x", false},
        {"(99999999999){}", 0, "(99999999999){}", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        SessionContainer container;
        container.ParseEventLine(c.line, strlen(c.line));
        // Malformed lines are still added as events; it is IsValidEventText that tells them apart
        // afterwards.
        ASSERT_EQ(container.events.size(), 1u);
        EXPECT_EQ(container.events[0]->flags, c.flags);
        EXPECT_STREQ(container.events[0]->text.c_str(), c.text);
        EXPECT_EQ(CloudWebService::IsValidEventText(container.events[0]->text), c.valid);
        EXPECT_EQ(container.id, 0u);
        // Parsed lines come from the archive, so they neither assign an id nor mark the events as
        // needing a write.
        EXPECT_FALSE(container.eventsDirty);
    }
    SessionContainer empty;
    empty.ParseEventLine("", 0);
    EXPECT_TRUE(empty.events.empty());
}

// Lines are read in pieces of the caller's buffer; a line across a piece boundary arrives whole, and a last line
// without its line feed is dropped.
TEST_F(SessionContainerTest, LoadReadsEventsAcrossPiecesAndDropsAPartialLastLine)
{
    struct Case
    {
        size_t size;
        bool finalLineFeed;
    };
    // The sizes sit around the 2048-byte buffer: exactly one buffer, one byte more, and one byte
    // more than two buffers. At 2049 with a final line feed, that line feed is at offset 2048, the
    // first byte beyond a full buffer.
    for (const Case c : {Case{2048, true}, Case{2049, true}, Case{2049, false}, Case{4097, true}})
    {
        SCOPED_TRACE(std::to_string(c.size) + (c.finalLineFeed ? " with" : " without") + " final line feed");
        // Three lines: a short one, one across the 2 048-byte boundary, and a last one.
        const std::string first = "{\"a\":1}\n";
        const std::string last = "{\"z\":9}" + std::string(c.finalLineFeed ? "\n" : "");
        // The 9 stands for the characters around the filler: six in front and three behind, line
        // feed included. For 2048 bytes that leaves 2048 - 8 - 8 - 9 = 2023 letters.
        const std::string middle = "{\"m\":\"" + std::string(c.size - first.size() - last.size() - 9, 'm') + "\"}\n";
        const std::string content = first + middle + last;
        ASSERT_EQ(content.size(), c.size);
        const std::string name = std::to_string(kStartSeconds * 100000 + 3) + ".0000abcd";
        std::filesystem::create_directories(m_Folder + "/" + name);
        WriteText(m_Folder + "/" + name + "/e", content);
        WriteText(m_Folder + "/" + name + "/s", "{\"h\":2}");

        SessionContainer container;
        container.archiveRoot = m_Folder.c_str();
        char buffer[2048];
        ASSERT_TRUE(container.LoadFromArchive(name.c_str(), buffer, sizeof(buffer)));
        // Id, creation time and counter are recovered from the digits before the dot:
        // 170000000000003 splits into second 1700000000 and counter 3.
        EXPECT_EQ(container.id, kStartSeconds * 100000 + 3);
        EXPECT_EQ(container.creationTime, kStartSeconds);
        EXPECT_EQ(container.counter, 3);
        EXPECT_STREQ(container.header.c_str(), "{\"h\":2}");
        ASSERT_EQ(container.events.size(), c.finalLineFeed ? 3u : 2u);
        // Loaded texts come without their line feed, so it is added back for the comparison.
        EXPECT_EQ(std::string(container.events[1]->text.c_str()) + "\n", middle);
    }
}

TEST_F(SessionContainerTest, RewriteAfterRemovingFirstEventsLeavesExactlyTheRest)
{
    for (int i = 0; i < 5; ++i)
        Add(m_Container, "{\"i\":" + std::to_string(i) + "}", i == 1 ? 1 : 0);
    // Counts events with non-zero flags; only the one with index 1 has any.
    EXPECT_EQ(m_Container.flaggedCount, 1u);
    ASSERT_TRUE(m_Container.Archive());
    // False also means that there was nothing to write, so it is not by itself a sign of an error.
    EXPECT_FALSE(m_Container.RewriteEvents()); // not dirty

    m_Container.RemoveFirstEvents(3);
    // Removing events 0 to 2 takes the flagged one along, and the count has to follow.
    EXPECT_EQ(m_Container.flaggedCount, 0u);
    ASSERT_TRUE(m_Container.RewriteEvents());
    EXPECT_EQ(ReadText(FolderOf(m_Container) + "/e"), "{\"i\":3}\n{\"i\":4}\n");
    // Asking for more than the two events left empties the list.
    m_Container.RemoveFirstEvents(10);
    EXPECT_TRUE(m_Container.events.empty());
}

// A write that fails returns false, keeps the dirty flags and leaves the file of the last good write. Folders in
// the place of the temporary files make the writes fail (for any user, the super-user included).
TEST_F(SessionContainerTest, FailedWriteKeepsTheDirtyFlagsAndTheOldFile)
{
    Add(m_Container, "{\"a\":1}");
    // The header is not dirty here, so this writes "e" but no "s"; the check for a missing "s"
    // further down relies on that.
    ASSERT_TRUE(m_Container.Archive());
    const std::string folder = FolderOf(m_Container);
    // Not empty, so that the clean-up of a failed write cannot remove them.
    for (const char* blocker : {"/e.tmp", "/s.tmp"})
    {
        std::filesystem::create_directory(folder + blocker);
        WriteText(folder + blocker + "/keep", "x");
    }

    LogCapture log;
    Add(m_Container, "{\"b\":2}");
    m_Container.headerDirty = true;
    EXPECT_FALSE(m_Container.Archive());
    EXPECT_TRUE(m_Container.eventsDirty);
    EXPECT_TRUE(m_Container.headerDirty);
    EXPECT_TRUE(log.Contains(("Cloud services: could not write \"" + folder + "/s\".").c_str())) << log.Text();
    // Both messages appear, so a failed header write does not keep the events from being tried.
    EXPECT_TRUE(log.Contains(("Cloud services: could not write \"" + folder + "/e\".").c_str())) << log.Text();
    EXPECT_EQ(ReadText(folder + "/e"), "{\"a\":1}\n");
    EXPECT_FALSE(Exists(folder + "/s"));

    // Only the events fail: the header is written and no longer dirty, the events stay dirty.
    std::filesystem::remove_all(folder + "/s.tmp");
    // The result is false as soon as one file fails, while each dirty flag follows its own file.
    EXPECT_FALSE(m_Container.Archive());
    EXPECT_FALSE(m_Container.headerDirty);
    EXPECT_TRUE(m_Container.eventsDirty);
    // The events are dirty this time, so false comes from the blocked temporary file.
    EXPECT_FALSE(m_Container.RewriteEvents());

    std::filesystem::remove_all(folder + "/e.tmp");
    EXPECT_TRUE(m_Container.Archive());
    EXPECT_FALSE(m_Container.eventsDirty);
    // Because the events stayed dirty, the retry writes the second one without it being added
    // again.
    EXPECT_EQ(ReadText(folder + "/e"), "{\"a\":1}\n{\"b\":2}\n");
}

TEST_F(SessionContainerTest, DeleteAndMarkFolders)
{
    Add(m_Container, "{\"a\":1}");
    ASSERT_TRUE(m_Container.Archive());
    const std::string name = m_Container.folderName.c_str();
    EXPECT_FALSE(m_Container.IsMarkedDeleted(name.c_str()));
    // Marking puts an empty file "d" into the folder and leaves the folder in place. Like the
    // other calls here, it takes the folder name, not the full path.
    ASSERT_TRUE(m_Container.MarkDeleted(name.c_str()));
    EXPECT_TRUE(m_Container.IsMarkedDeleted(name.c_str()));
    EXPECT_EQ(ReadText(m_Folder + "/" + name + "/d"), "");

    // Removes the folder together with the files still in it.
    EXPECT_TRUE(m_Container.DeleteArchive(name.c_str()));
    EXPECT_FALSE(Exists(m_Folder + "/" + name));
    EXPECT_TRUE(m_Container.DeleteArchive("missing")); // nothing there: gone already
}
} // namespace SessionContainerTests
