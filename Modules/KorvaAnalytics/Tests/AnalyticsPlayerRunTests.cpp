// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The player with analytics, run the way a user would: korva-build-data names the local server (127.0.0.1) as the
// analytics test address, korva-player runs headless against it. While the server fails every event post the
// events stay on disk; the next run sends them; a build without the option never connects. The builder and the
// player come from the environment (KORVA_BUILDER, KORVA_PLAYER), set by the CTest entry.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/TLS/Tests/TlsTestCertificates.h"
#include "Platform/iOS/Network/Tests/LocalHttpServer.h"
#include "Runtime/Testing/TestRunFolder.h"

namespace AnalyticsPlayerRunTests
{
namespace fs = std::filesystem;

// Runs `arguments` (the program first) with its output into `logPath`; the exit code, or -1.
int RunProgram(const std::vector<std::string>& arguments, const std::string& logPath)
{
    const pid_t child = fork();
    if (child == 0)
    {
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0)
        {
            dup2(log, 1);
            dup2(log, 2);
        }
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

int CountOf(const std::string& text, const std::string& pattern)
{
    int count = 0;
    for (size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + 1))
        ++count;
    return count;
}

/// The "e" files of every archive folder below `archive`, joined.
std::string ArchivedEvents(const fs::path& archive)
{
    std::string events;
    if (!fs::exists(archive))
        return events;
    for (const fs::directory_entry& folder : fs::directory_iterator(archive))
        events += ReadText(folder.path() / "e");
    return events;
}

/// The names of the archive folders below `archive`.
std::vector<std::string> ArchiveFolders(const fs::path& archive)
{
    std::vector<std::string> names;
    if (fs::exists(archive))
        for (const fs::directory_entry& folder : fs::directory_iterator(archive))
            names.push_back(folder.path().filename().string());
    return names;
}

/// The "type" members of the events in `text`, in order.
std::vector<std::string> EventTypesIn(const std::string& text)
{
    std::vector<std::string> types;
    for (size_t at = text.find("{\"type\":\""); at != std::string::npos; at = text.find("{\"type\":\"", at + 1))
        types.push_back(text.substr(at + 9, text.find('"', at + 9) - at - 9));
    return types;
}

/// The requests from `first` on, joined.
std::string Joined(const std::vector<std::string>& requests, size_t first)
{
    std::string joined;
    for (size_t i = first; i < requests.size(); ++i)
        joined += requests[i] + "\n";
    return joined;
}

/// The session id of the first "common" header in `text`.
std::string FirstSessionId(const std::string& text)
{
    const size_t at = text.find("\"sessionid\":");
    return at == std::string::npos ? std::string() : text.substr(at + 12, text.find(',', at) - at - 12);
}

class AnalyticsPlayerRunTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const char* builder = std::getenv("KORVA_BUILDER");
        const char* player = std::getenv("KORVA_PLAYER");
        if (builder == nullptr || player == nullptr)
            GTEST_SKIP() << "KORVA_BUILDER and KORVA_PLAYER name the programs (set by the CTest entry)";
        m_Builder = builder;
        m_Player = player;
        m_Work = fs::absolute(fs::path(TestRunFolder()) / "analytics-player-run");
        fs::remove_all(m_Work);
        fs::create_directories(m_Work);
    }

    void Build(const fs::path& bundle, bool withAnalytics, const char* scheme = "http", uint16_t port = 0)
    {
        std::vector<std::string> arguments{m_Builder, "--single-level"};
        if (withAnalytics)
        {
            arguments.push_back("--analytics-test-url");
            arguments.push_back(std::string(scheme) + "://127.0.0.1:" + std::to_string(port != 0 ? port : m_Server.Port()));
        }
        arguments.push_back(bundle.string());
        ASSERT_EQ(RunProgram(arguments, (m_Work / "build.log").string()), 0) << ReadText(m_Work / "build.log");
    }

    /// A headless run of `bundle` into the shared output folder; extra engine options after the player's.
    void Play(const fs::path& bundle, const char* name, std::vector<std::string> options = {})
    {
        const fs::path log = m_Work / (std::string(name) + ".log");
        std::vector<std::string> arguments{m_Player,   "--bundle", bundle.string(), "--output", (m_Work / "output").string(),
                                           "--frames", "120",      "--no-graphics"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        ASSERT_EQ(RunProgram(arguments, log.string()), 0) << ReadText(log);
    }

    std::string m_Builder;
    std::string m_Player;
    fs::path m_Work;
    LocalHttpServer m_Server;
};

TEST_F(AnalyticsPlayerRunTest, EventsWaitOnDiskWhileTheServerFailsAndGoOutInTheNextRun)
{
    // Short retry delays, so the failing run tries more than once.
    m_Server.SetRoute("/config", {200, {}, "{\"connect\":{\"session\":{\"dispatch_retry_in_sec\":[1,1]}}}", false});
    m_Server.SetRoute("/events", {500, {}, "", false});
    const fs::path bundle = m_Work / "bundle";
    Build(bundle, true);

    Play(bundle, "run1");
    const std::vector<std::string> first = m_Server.Requests();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].rfind("POST /config ", 0), 0u) << first[0];
    EXPECT_NE(first[0].find("\r\n\r\n{\"common\":{\"appid\":\"local."), std::string::npos) << first[0];
    const std::string firstSession = FirstSessionId(first[0]);
    ASSERT_FALSE(firstSession.empty());
    const fs::path archive = m_Work / "output/Library/Korva/local.00000000000000000000000000000000/Analytics/ArchivedEvents";
    const std::string kept = ArchivedEvents(archive);
    for (const char* type : {"analytics.appStart.v1", "analytics.appInstall.v1", "analytics.deviceInfo.v1"})
        EXPECT_EQ(CountOf(kept, type), 1) << type << " in\n" << kept;
    const std::vector<std::string> firstFolders = ArchiveFolders(archive);

    // The second run: the server accepts, except the post of the container run 2's stop closes (appStop in a
    // session other than run 1's): whether the dispatcher reaches that container before the process exits is a
    // matter of timing, and refusing it keeps it on disk either way.
    LocalHttpRoute accepting{200, {}, "", false};
    accepting.refuseBody = [firstSessionHeader = "\"sessionid\":" + firstSession + ","](const std::string& body)
    { return body.find("analytics.appStop.v1") != std::string::npos && body.find(firstSessionHeader) == std::string::npos; };
    m_Server.SetRoute("/events", accepting);
    Play(bundle, "run2");
    const std::vector<std::string> second = m_Server.Requests();
    const std::string sent = Joined(second, first.size());
    EXPECT_NE(sent.find("\"sessionid\":" + firstSession + ","), std::string::npos) << "run 1's events with run 1's session";
    EXPECT_EQ(CountOf(sent, "analytics.appInstall.v1"), 1) << "persistent values kept: no second install\n" << sent;
    EXPECT_EQ(CountOf(sent, "analytics.appStart.v1"), 2) << sent;
    EXPECT_EQ(CountOf(sent, "analytics.deviceInfo.v1"), 1) << "the device did not change\n" << sent;
    EXPECT_EQ(CountOf(sent, "perf.startupTime.v1"), 2) << "each run's start-up timing\n" << sent;
    // Every folder of run 1 was deleted once its events were accepted. What stays at exit is the one container
    // the stop closes, kept for the next run: the performance reports queued after the last closing event (a
    // container closes when full, on a closing event or after its timeout), then appRunning and appStop.
    for (const std::string& folder : ArchiveFolders(archive))
        EXPECT_EQ(std::count(firstFolders.begin(), firstFolders.end(), folder), 0) << "run 1's folder " << folder;
    EXPECT_EQ(ArchiveFolders(archive).size(), 1u);
    const std::string left = ArchivedEvents(archive);
    std::vector<std::string> leftAnalytics;
    for (const std::string& type : EventTypesIn(left))
        if (type.rfind("perf.", 0) != 0)
            leftAnalytics.push_back(type);
    EXPECT_EQ(leftAnalytics, (std::vector<std::string>{"analytics.appRunning.v1", "analytics.appStop.v1"})) << left;
    const std::string secondSession = FirstSessionId(second[first.size()]);
    EXPECT_NE(secondSession, firstSession);
    for (const std::string& folder : ArchiveFolders(archive))
        EXPECT_EQ(FirstSessionId(ReadText(archive / folder / "s")), secondSession) << folder;

    // A build without the option: no connection at all.
    const fs::path quiet = m_Work / "quiet";
    Build(quiet, false);
    const size_t before = m_Server.Requests().size();
    Play(quiet, "run3");
    EXPECT_EQ(m_Server.Requests().size(), before);
}
// The same service over https: with the test authority as the player's trust anchor the events arrive; without
// it the handshake fails, the server sees no request at all and the log names each refused attempt.
TEST_F(AnalyticsPlayerRunTest, HttpsWorksOnlyWithTheTrustedAuthority)
{
    LocalHttpServer secure(&SharedTlsTestPki().leaf);
    secure.SetRoute("/config", {200, {}, "{}", false});
    secure.SetRoute("/events", {200, {}, "", false});
    const fs::path bundle = m_Work / "secure";
    Build(bundle, true, "https", secure.Port());
    const fs::path authority = m_Work / "test-ca.pem";
    std::ofstream(authority) << SharedTlsTestPki().authority.certificatePem;

    Play(bundle, "untrusted");
    EXPECT_TRUE(secure.Requests().empty()) << Joined(secure.Requests(), 0);
    // Each refused attempt says so once: the one configuration request and every batch post.
    const std::string address = "https://127.0.0.1:" + std::to_string(secure.Port());
    const char* const refused = " failed: the server's certificate was not accepted";
    const std::string untrustedLog = ReadText(m_Work / "untrusted.log");
    const int configFailures = CountOf(untrustedLog, address + "/config" + refused);
    const int eventFailures = CountOf(untrustedLog, address + "/events" + refused);
    EXPECT_EQ(configFailures, 1) << untrustedLog;
    EXPECT_GE(eventFailures, 1) << untrustedLog;
    EXPECT_EQ(CountOf(untrustedLog, refused), configFailures + eventFailures) << untrustedLog;

    Play(bundle, "trusted", {"-tls-ca-file", authority.string()});
    EXPECT_EQ(CountOf(ReadText(m_Work / "trusted.log"), refused), 0);
    const std::string sent = Joined(secure.Requests(), 0);
    EXPECT_EQ(secure.Requests()[0].rfind("POST /config ", 0), 0u);
    EXPECT_EQ(CountOf(sent, "analytics.appStart.v1"), 2) << "the untrusted run's and this run's\n" << sent;
}
} // namespace AnalyticsPlayerRunTests
