// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "Runtime/File/AsyncFileCache.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/Tests/FileTestFolder.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// Checks the asynchronous read manager against real files: a test describes a read in an
// AsyncReadCommand, hands it to the manager and then waits or polls until the status leaves "in
// progress". The fixture builds the manager on top of the temporary folder's file system and takes
// the two down in reverse order. The last test goes around the manager and drives an
// AsyncFileCache directly.
class AsyncReadManagerTest : public FileTestFolder
{
protected:
    void SetUp() override
    {
        FileTestFolder::SetUp();
        CreateAsyncReadManager();
    }
    void TearDown() override
    {
        // The manager goes first, while the file system that its cached files were opened through
        // still exists.
        DestroyAsyncReadManager();
        FileTestFolder::TearDown();
    }

    AsyncReadManager& Manager() { return *GetAsyncReadManager(); }

    // Fills in a command without queueing it. The status goes back to idle, so a finished command
    // can be described again; the cancel flag is left as it is.
    void Describe(AsyncReadCommand& command, const std::string& name, void* buffer, uint64_t offset, uint64_t size)
    {
        command.m_Path = core::string(PathOf(name).c_str());
        command.m_Buffer = buffer;
        command.m_Offset = offset;
        command.m_Size = size;
        command.m_Status = kAsyncReadIdle;
    }
};
} // namespace

TEST_F(AsyncReadManagerTest, QueuedReadFillsTheBufferAndCompletes)
{
    WriteFile("data", "0123456789");
    // One byte more than the read, zeroed, so the four digits end in a null and compare as text.
    char buffer[5] = {};
    AsyncReadCommand command;
    Describe(command, "data", buffer, 3, 4);
    Manager().Request(command);
    Manager().WaitForCompletion(command);
    EXPECT_EQ(command.m_Status.load(), kAsyncReadCompleted);
    EXPECT_STREQ(buffer, "3456");
    EXPECT_TRUE(Manager().IsFileCached(command.m_Path));
}

// An owner that polls the status frees the command as soon as it left "in progress" (the texture upload manager's
// slots at teardown): the reading thread touches the command no more once it published the status.
TEST_F(AsyncReadManagerTest, CommandFreedAsSoonAsItsStatusIsPublished)
{
    WriteFile("data", "0123456789");
    // A late access by the reading thread would show only under some timings, hence the
    // repetition.
    for (int round = 0; round < 20; ++round)
    {
        char buffer[4] = {};
        auto command = std::make_unique<AsyncReadCommand>();
        Describe(*command, "data", buffer, 6, 4);
        Manager().Request(*command);
        // The buffer is read soon after this loop, so the load has to be acquire: a relaxed one
        // would not guarantee that the reading thread's bytes are visible.
        while (command->m_Status.load(std::memory_order_acquire) == kAsyncReadInProgress)
            std::this_thread::yield();
        EXPECT_EQ(command->m_Status.load(), kAsyncReadCompleted);
        command.reset();
        EXPECT_EQ(std::string(buffer, 4), "6789");
    }
}

TEST_F(AsyncReadManagerTest, WaitingOnACommandNotInProgressReturnsAtOnce)
{
    AsyncReadCommand command;
    // Nothing was requested, so a wait that blocked on one of these states would have nobody to
    // wake it.
    for (int status : {kAsyncReadIdle, kAsyncReadCompleted, kAsyncReadFailed})
    {
        command.m_Status = status;
        Manager().WaitForCompletion(command);
        EXPECT_EQ(command.m_Status.load(), status);
        EXPECT_FALSE(command.m_Waiting);
    }
}

TEST_F(AsyncReadManagerTest, MissingFileShortReadAndEmptyRead)
{
    WriteFile("data", "abc");
    char buffer[8] = {};
    AsyncReadCommand missing;
    Describe(missing, "absent", buffer, 0, 1);
    AsyncReadCommand tooLong;
    // Five bytes from offset 1 of a three-byte file: only "bc" is there, so the read comes up 3
    // bytes short and counts as failed.
    Describe(tooLong, "data", buffer, 1, 5);
    AsyncReadCommand empty;
    // An empty read needs no buffer and completes, whereas FileAccessor::Read reports failure for
    // a size of 0.
    Describe(empty, "data", nullptr, 2, 0);

    LogCapture log;
    Manager().Request(missing);
    Manager().Request(tooLong);
    Manager().Request(empty);
    Manager().WaitForCompletion(missing);
    Manager().WaitForCompletion(tooLong);
    Manager().WaitForCompletion(empty);
    EXPECT_TRUE(log.Contains(("Could not open file " + PathOf("absent") + " for read").c_str()));
    EXPECT_EQ(missing.m_Status.load(), kAsyncReadFailed);
    EXPECT_EQ(tooLong.m_Status.load(), kAsyncReadFailed);
    EXPECT_STREQ(buffer, "bc"); // the bytes that were read stay
    EXPECT_EQ(empty.m_Status.load(), kAsyncReadCompleted);
}

TEST_F(AsyncReadManagerTest, CancelledCommandFailsUnread)
{
    WriteFile("data", "abc");
    char buffer[4] = {};
    AsyncReadCommand command;
    Describe(command, "data", buffer, 0, 3);
    // Set before the request, so the command is already cancelled when the reading thread takes
    // it.
    command.m_Cancelled = 1;
    Manager().Request(command);
    Manager().WaitForCompletion(command);
    EXPECT_EQ(command.m_Status.load(), kAsyncReadFailed);
    EXPECT_STREQ(buffer, "");
}

TEST_F(AsyncReadManagerTest, QueuedCommandsCompleteInQueueOrder)
{
    WriteFile("data", "0123456789");
    // Command i reads the one byte at offset i into its own buffer, so buffer 7 must hold '7'; a
    // command paired with the wrong buffer would show.
    char buffers[10][2] = {};
    AsyncReadCommand commands[10];
    for (int i = 0; i < 10; ++i)
    {
        Describe(commands[i], "data", buffers[i], uint64_t(i), 1);
        Manager().Request(commands[i]);
    }
    for (int i = 0; i < 10; ++i)
    {
        Manager().WaitForCompletion(commands[i]);
        EXPECT_EQ(commands[i].m_Status.load(), kAsyncReadCompleted);
        EXPECT_EQ(buffers[i][0], char('0' + i));
    }
}

TEST_F(AsyncReadManagerTest, SyncReadUsesItsOwnCacheAndCloseCachedFileClosesBoth)
{
    WriteFile("data", "xyz");
    char buffer[4] = {};
    AsyncReadCommand command;
    Describe(command, "data", buffer, 0, 3);
    Manager().SyncRead(command);
    EXPECT_EQ(command.m_Status.load(), kAsyncReadCompleted);
    EXPECT_STREQ(buffer, "xyz");
    // The command still carries the completed status of the synchronous read; it can be queued
    // again without being described anew.
    Manager().Request(command);
    Manager().WaitForCompletion(command);
    EXPECT_TRUE(Manager().IsFileCached(command.m_Path));
    Manager().CloseCachedFile(core::string(PathOf("other").c_str())); // held by neither: nothing changes
    EXPECT_TRUE(Manager().IsFileCached(command.m_Path));
    Manager().CloseCachedFile(command.m_Path);
    EXPECT_FALSE(Manager().IsFileCached(command.m_Path));
    // Resets the status to idle as well, so the failure checked below can only come from this
    // read.
    Describe(command, "absent", buffer, 0, 1);
    LogCapture log;
    Manager().SyncRead(command);
    EXPECT_EQ(command.m_Status.load(), kAsyncReadFailed);
}

TEST_F(AsyncReadManagerTest, EleventhFileEvictsTheLeastRecentlyUsed)
{
    AsyncFileCache cache(kMemFile);
    AsyncReadCommand command;
    // Eleven files meet ten slots: f0 to f9 fill them, f0 is used again, and f10 then has to push
    // out f1.
    for (int i = 0; i < 11; ++i)
    {
        WriteFile("f" + std::to_string(i), "x");
        command.m_Path = core::string(PathOf("f" + std::to_string(i)).c_str());
        ASSERT_NE(cache.OpenFile(command), nullptr);
        if (i == 9)
        {
            command.m_Path = core::string(PathOf("f0").c_str());
            cache.OpenFile(command); // f0 used again: f1 is now the least recent
        }
    }
    EXPECT_TRUE(cache.IsOpen(core::string(PathOf("f0").c_str())));
    EXPECT_FALSE(cache.IsOpen(core::string(PathOf("f1").c_str())));
    EXPECT_TRUE(cache.IsOpen(core::string(PathOf("f10").c_str())));

    // A failed open leaves its slot free, and that slot is taken first next time.
    LogCapture log;
    command.m_Path = core::string(PathOf("absent").c_str());
    // The cache holds f0 and f2 to f10 here. A victim is closed before the open is tried, so f2 is
    // gone even though the open fails.
    EXPECT_EQ(cache.OpenFile(command), nullptr);
    EXPECT_FALSE(cache.IsOpen(core::string(PathOf("f2").c_str()))); // f2 was the victim
    command.m_Path = core::string(PathOf("f1").c_str());
    ASSERT_NE(cache.OpenFile(command), nullptr);
    // f3 is the next oldest and would have gone if f1 had not taken the empty slot.
    EXPECT_TRUE(cache.IsOpen(core::string(PathOf("f3").c_str()))); // nothing else was evicted
}
