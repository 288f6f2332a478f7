// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Nothing is lost across a crash: a child process (this test executable, running only the child case) queues
// events against a server that never answers and is killed with SIGKILL at a point chosen by a fixed seed; then a
// fresh handler over the same folder posts to a working server, which must receive every event that was on disk
// when the child died. Ten kill points.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Modules/CloudWebServices/Public/CloudServiceHandler.h"
#include "Modules/CloudWebServices/Tests/CloudServerFixture.h"
#include "Modules/CloudWebServices/Tests/CloudTestSupport.h"
#include "Runtime/File/ApplicationShellFolders.h"
#include "Runtime/Testing/TestRunFolder.h"

// The POSIX list of this process's environment variables, which StartChild copies into the child's
// environment.
extern char** environ;

namespace CloudCrashTests
{
namespace fs = std::filesystem;
using CloudWebService::CloudServiceHandler;

// Parent and child are the same executable, so both sides use these constants and the names cannot
// drift apart.
const char kChildFolderVariable[] = "KORVA_CLOUD_CRASH_CHILD_FOLDER";
const char kChildPortVariable[] = "KORVA_CLOUD_CRASH_CHILD_PORT";
const char kChildFirstVariable[] = "KORVA_CLOUD_CRASH_CHILD_FIRST";
// Also the distance between the number ranges of the children: kill 0 uses 0 to 999, kill 1 uses
// 1000 to 1999, up to 9999 for kill 9. A number received twice therefore means the same event was
// sent twice.
constexpr int kEventsPerChild = 1000;

/// The numbers ("n") of the events found in `text`.
std::set<int> EventNumbers(const std::string& text)
{
    std::set<int> numbers;
    // Finds 1042 in {"type":"e","n":1042}. Works on request bodies and on "e" files alike, and a
    // number repeated within one text is counted once.
    static const std::regex kNumber("\"n\":([0-9]+)");
    for (auto match = std::sregex_iterator(text.begin(), text.end(), kNumber); match != std::sregex_iterator(); ++match)
        numbers.insert(std::stoi((*match)[1].str()));
    return numbers;
}

// Reads only the finished "e" files. Events still in an "e.tmp" at the kill were not yet renamed
// into place and do not count as on disk.
std::set<int> ArchivedNumbers(const fs::path& archive)
{
    std::string text;
    if (fs::exists(archive))
    {
        for (const fs::directory_entry& folder : fs::directory_iterator(archive))
            text += CloudTestSupport::ReadFileText((folder.path() / "e").string());
    }
    return EventNumbers(text);
}

// Text for the failure message, one line per container such as "170000000000042.1a2b3c4d: e(38)
// s(7)", with sizes in bytes and files in no fixed order.
std::string FolderListing(const fs::path& archive)
{
    std::string listing;
    for (const fs::directory_entry& folder : fs::directory_iterator(archive))
    {
        listing += folder.path().filename().string() + ":";
        for (const fs::directory_entry& file : fs::directory_iterator(folder.path()))
            listing += " " + file.path().filename().string() + "(" + std::to_string(fs::file_size(file.path())) + ")";
        listing += "\n";
    }
    return listing;
}

bool HasFolders(const fs::path& archive)
{
    // The existence test comes first because is_empty throws for a missing path.
    return fs::exists(archive) && !fs::is_empty(archive);
}

// The child's side: disabled in a normal run; the parent runs it alone, with the variables set.
class CloudCrashChild : public CloudTestSupport::CloudServerFixture
{
};

TEST_F(CloudCrashChild, DISABLED_QueuesEventsUntilKilled)
{
    const char* folder = std::getenv(kChildFolderVariable);
    const char* port = std::getenv(kChildPortVariable);
    const char* first = std::getenv(kChildFirstVariable);
    // Running all disabled tests by hand also reaches this case; without the variables it has no
    // folder or server to work with.
    if (folder == nullptr || port == nullptr || first == nullptr)
        GTEST_SKIP() << "runs as the child of CloudCrashTest only";
    // Set before the handler initializes, so that its archive lies under the parent's folder. The
    // name "crash" given to Initialize is part of the archive path the parent inspects.
    SetPlayerOutputFolder(folder);
    CloudServiceHandler handler(CloudWebService::kCloudServiceAnalytics);
    ASSERT_TRUE(handler.Initialize("crash", 0));
    CloudWebService::DispatcherConfig config;
    config.maxPerRequest = 30;
    // This is the port of the silent server, so events pile up in the archive instead of being
    // delivered before the kill.
    config.formatOneUrl = (std::string("http://127.0.0.1:") + port + "/events").c_str();
    ASSERT_TRUE(handler.StartDataDispatcher(config, CloudWebService::WebRequestRestHeaderMap()));
    ASSERT_TRUE(handler.StartDataProducer("{\"s\":1}", 25, 300));
    // Written only after dispatcher and producer have started; the parent begins its random delay
    // when the file appears.
    std::ofstream(std::string(folder) + "/ready") << "ready";
    const int base = std::atoi(first);
    for (int i = 0; i < kEventsPerChild; ++i)
    {
        const std::string text = "{\"type\":\"e\",\"n\":" + std::to_string(base + i) + "}";
        CloudWebService::EventRecord* record = CloudWebService::EventRecord::Create(text.c_str(), text.size(), 0, 0, nullptr);
        handler.QueueEvent(record);
        // Gives up the reference from Create, leaving the record to those the handler holds.
        record->Release();
        handler.Update();
        // Spreads the queueing over at least 1000 * 300 µs = 300 ms, close to the parent's delay
        // of 0 to 400 ms, so a kill can land early, late or just after the last event.
        std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    // Returning instead would run the handler's destructor and end the process in an orderly way,
    // which is not the case under test.
    for (;;) // the parent kills the process
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

class CloudCrashTest : public CloudTestSupport::CloudServerFixture
{
protected:
    /// Starts this executable running only the child case; its pid.
    pid_t StartChild(const fs::path& folder, int firstNumber)
    {
        std::vector<std::string> variables{std::string(kChildFolderVariable) + "=" + folder.string(),
                                           std::string(kChildPortVariable) + "=" + std::to_string(m_Silent.Port()),
                                           std::string(kChildFirstVariable) + "=" + std::to_string(firstNumber)};
        // Holds bare pointers into `variables` and the inherited environment, so those strings
        // must stay unchanged until execve has run.
        std::vector<char*> environment;
        for (std::string& variable : variables)
            environment.push_back(variable.data());
        for (char** entry = environ; *entry != nullptr; ++entry)
            environment.push_back(*entry);
        environment.push_back(nullptr);
        std::string filter = "--gtest_filter=CloudCrashChild.DISABLED_QueuesEventsUntilKilled";
        std::string disabled = "--gtest_also_run_disabled_tests";
        char* argv[] = {const_cast<char*>("/proc/self/exe"), filter.data(), disabled.data(), nullptr};
        const std::string log = (folder / "child.log").string();
        // The strings and arrays are built before the fork. In a process with other threads the
        // forked child may only make async-signal-safe calls until it executes a new program,
        // which open, dup2, execve and _exit are.
        const pid_t child = fork();
        if (child == 0)
        {
            const int output = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (output >= 0)
            {
                dup2(output, 1);
                dup2(output, 2);
            }
            execve("/proc/self/exe", argv, environment.data());
            // Reached only if execve failed. _exit skips the exit handlers and stream flushing
            // inherited from the parent, which then finds no "ready" file and fails the test.
            _exit(127);
        }
        return child;
    }

    // One instance serves all ten children, so each of them gets the same port.
    SilentLocalServer m_Silent;
};

TEST_F(CloudCrashTest, EventsOnDiskAtAKillReachTheServerAfterwards)
{
    const fs::path output = fs::absolute(fs::path(TestRunFolder()) / "crash-output");
    // Events left by an earlier test run would be delivered too and distort the counts.
    fs::remove_all(output);
    fs::create_directories(output);
    const fs::path archive = output / "Library/Korva/crash/Analytics/ArchivedEvents";
    m_Server.SetRoute("/events", {200, {}, "", false});
    // The fixed seed repeats the same delays in every run, though the event being handled at the
    // kill still depends on the machine's speed.
    std::mt19937 random(20261218);
    std::set<int> received;
    size_t duplicates = 0;
    size_t seenRequests = 0;
    for (int kill = 0; kill < 10; ++kill)
    {
        SCOPED_TRACE(kill);
        // The previous child's file would otherwise end the wait below at once, before the new
        // child had started.
        fs::remove(output / "ready");
        const pid_t child = StartChild(output, kill * kEventsPerChild);
        ASSERT_GT(child, 0);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(output / "ready") && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(fs::exists(output / "ready")) << "the child did not start";
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 400)(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        // Once this returns the child is gone and can write nothing more, so the archive read next
        // is final. It also collects the process, leaving no zombie behind.
        waitpid(child, &status, 0);
        // Must be taken before the new handler starts, because that one deletes folders as it
        // delivers them.
        const std::set<int> onDisk = ArchivedNumbers(archive);

        // A fresh handler over the same folder sends everything to the working server.
        SetPlayerOutputFolder(output.c_str());
        {
            CloudServiceHandler handler(CloudWebService::kCloudServiceAnalytics);
            ASSERT_TRUE(handler.Initialize("crash", 0));
            CloudWebService::DispatcherConfig config;
            config.maxPerRequest = 30;
            config.formatOneUrl = ("http://127.0.0.1:" + std::to_string(m_Server.Port()) + "/events").c_str();
            config.maxContinuous = 0; // no pause between the requests of this catch-up
            ASSERT_TRUE(handler.StartDataDispatcher(config, CloudWebService::WebRequestRestHeaderMap()));
            // No producer is started, so only archived events are sent. Both conditions are
            // needed: the folders must be gone, and the dispatcher must have finished its last
            // request.
            ASSERT_TRUE(WaitFor(
                [&]
                {
                    handler.Update();
                    return !HasFolders(archive) && handler.GetDispatcher().IsIdle();
                }))
                << "events left: " << ArchivedNumbers(archive).size() << " in " << FolderListing(archive);
            handler.Shutdown();
        }
        SetPlayerOutputFolder("");
        const std::vector<std::string> requests = m_Server.Requests();
        // The server's list grows over all rounds, so only the new part is scanned. If round 0
        // ended with 40 requests, round 1 starts at index 40; rescanning the older ones would
        // count their events as duplicates.
        for (size_t i = seenRequests; i < requests.size(); ++i)
        {
            for (int number : EventNumbers(requests[i]))
                duplicates += received.insert(number).second ? 0 : 1;
        }
        seenRequests = requests.size();
        // One direction only: an event missing from disk at the kill may be lost, but one that was
        // there must have arrived in this or an earlier round.
        for (int number : onDisk)
            EXPECT_EQ(received.count(number), 1u) << "event " << number << " was on disk at the kill and never arrived";
    }
    // Guards against an empty success: with nothing on disk at any kill, the loop above would have
    // nothing to check and pass.
    EXPECT_GT(received.size(), 100u) << "the kills should leave events on disk";
    EXPECT_EQ(duplicates, 0u) << "the working server accepts every batch: nothing is sent twice";
}
} // namespace CloudCrashTests
