// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The player with analytics, run the way a user would: korva-build-data names the local server (127.0.0.1) as the
// analytics test address, korva-player runs headless against it, over http and over https. While the server fails
// every event post the events stay on disk; the next run sends them; a build without the option never connects;
// without the test authority an https run posts nothing. The builder and the player come from the environment
// (KORVA_BUILDER, KORVA_PLAYER), set by the CTest entries, which run this inside a network namespace of its own
// with the loopback alone (scripts/run-loopback-only.sh); every player run also gets the loopback-only switch.
//
// What the runs assert is decided by the frames, not by which thread is quicker:
// - The failing run goes 300 paced frames on the fixed frame clock (5 s of engine time). The retry delays end in
//   an hour, so the one batch the dispatcher holds is posted exactly three times: the first post, then a retry
//   after each of the two one-second waits (each ends within a second of the failure), then an hour's wait.
// - At a stop the closing container (the one with appStop) is offered to the dispatcher only if the handler's
//   worker adds appStop before the main thread stops the producer; otherwise it is written to disk for the next
//   run. The accepting run's server refuses that one post, so the container stays on disk either way, and the
//   assertions count only the batches the server accepted.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

/// The requests from `first` on, joined.
std::string Joined(const std::vector<std::string>& requests, size_t first)
{
    std::string joined;
    for (size_t i = first; i < requests.size(); ++i)
        joined += requests[i] + "\n";
    return joined;
}

/// The value of the header `name` in `request`, or "".
std::string HeaderValue(const std::string& request, const std::string& name)
{
    const size_t at = request.find("\r\n" + name + ": ");
    if (at == std::string::npos || at > request.find("\r\n\r\n"))
        return std::string();
    const size_t start = at + name.size() + 4;
    return request.substr(start, request.find("\r\n", start) - start);
}

/// The session id of the first "common" header in `text`.
std::string FirstSessionId(const std::string& text)
{
    const size_t at = text.find("\"sessionid\":");
    return at == std::string::npos ? std::string() : text.substr(at + 12, text.find(',', at) - at - 12);
}

/// The analytics event types in `text`, in order (the performance reports left out: how many a run makes depends
/// on its frames, not on the service).
std::vector<std::string> AnalyticsTypesIn(const std::string& text)
{
    std::vector<std::string> types;
    for (size_t at = text.find("{\"type\":\""); at != std::string::npos; at = text.find("{\"type\":\"", at + 1))
    {
        const std::string type = text.substr(at + 9, text.find('"', at + 9) - at - 9);
        if (type.rfind("perf.", 0) != 0)
            types.push_back(type);
    }
    return types;
}

// The configuration the server answers with: retry delays of one second, then an hour (the first entry is used
// only after a new session's reset; a failure waits the next one, and the last repeats).
const char kShortRetriesConfig[] = "{\"connect\":{\"session\":{\"dispatch_retry_in_sec\":[1,1,1,3600]}}}";
const char kAppStop[] = "analytics.appStop.v1";

class AnalyticsPlayerRunTest : public testing::Test
{
protected:
    explicit AnalyticsPlayerRunTest(const TlsTestIdentity* identity = nullptr) : m_Server(identity) {}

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

    /// The address the builder names: the fixture's server, "https" when it speaks TLS.
    std::string ServerAddress(const char* scheme) const
    {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(m_Server.Port());
    }

    void Build(const fs::path& bundle, const std::string& analyticsAddress)
    {
        std::vector<std::string> arguments{m_Builder, "--single-level"};
        if (!analyticsAddress.empty())
        {
            arguments.push_back("--analytics-test-url");
            arguments.push_back(analyticsAddress);
        }
        arguments.push_back(bundle.string());
        ASSERT_EQ(RunProgram(arguments, (m_Work / "build.log").string()), 0) << ReadText(m_Work / "build.log");
    }

    /// A headless run of `bundle` into `output` (below the work folder) with the frame options, then the engine
    /// options; its log is "<name>.log".
    void Play(const fs::path& bundle, const char* name, const char* output, std::vector<std::string> frames,
              std::vector<std::string> options = {})
    {
        const fs::path log = m_Work / (std::string(name) + ".log");
        std::vector<std::string> arguments{m_Player,       "--bundle", bundle.string(), "--output", (m_Work / output).string(),
                                           "--no-graphics"};
        arguments.insert(arguments.end(), frames.begin(), frames.end());
        arguments.insert(arguments.end(), {"-network-loopback-only", "1"});
        arguments.insert(arguments.end(), options.begin(), options.end());
        ASSERT_EQ(RunProgram(arguments, log.string()), 0) << ReadText(log);
    }

    /// 300 frames paced at the target frame rate, on the fixed frame clock: 5 s of engine time.
    static std::vector<std::string> PacedFrames() { return {"--frames", "300", "--fixed-dt", "0.016666666666666666"}; }

    fs::path ArchiveOf(const char* output) const
    {
        return m_Work / output / "Library/Korva/local.00000000000000000000000000000000/Analytics/ArchivedEvents";
    }

    /// Run 1 against a server that fails every event post, then run 2 against one that accepts them, into the
    /// output folder "output"; `options` go to both runs.
    void RunFailingThenAccepting(const fs::path& bundle, const std::vector<std::string>& options);

    std::string m_Builder;
    std::string m_Player;
    fs::path m_Work;
    LocalHttpServer m_Server;
};

void AnalyticsPlayerRunTest::RunFailingThenAccepting(const fs::path& bundle, const std::vector<std::string>& options)
{
    m_Server.SetRoute("/config", {200, {}, kShortRetriesConfig, false});
    m_Server.SetRoute("/events", {500, {}, "", false});
    Play(bundle, "run1", "output", PacedFrames(), options);
    const std::vector<std::string> first = m_Server.Requests();
    // The configuration request with the session header, then the first batch (appStart alone: it closes its
    // container) three times, the same bytes with its post count.
    ASSERT_EQ(first.size(), 4u) << Joined(first, 0);
    EXPECT_EQ(first[0].rfind("POST /config ", 0), 0u) << first[0];
    EXPECT_NE(first[0].find("\r\n\r\n{\"common\":{\"appid\":\"local."), std::string::npos) << first[0];
    const std::string firstSession = FirstSessionId(first[0]);
    ASSERT_FALSE(firstSession.empty());
    for (size_t post = 1; post < first.size(); ++post)
    {
        EXPECT_EQ(first[post].rfind("POST /events ", 0), 0u) << first[post];
        EXPECT_EQ(HeaderValue(first[post], "data_retry_count"), std::to_string(post)) << first[post];
        EXPECT_EQ(HeaderValue(first[post], "data_block_id"), HeaderValue(first[1], "data_block_id"));
        EXPECT_EQ(LocalHttpRequestBody(first[post]), LocalHttpRequestBody(first[1]));
        EXPECT_EQ(FirstSessionId(first[post]), firstSession);
        EXPECT_EQ(AnalyticsTypesIn(first[post]), std::vector<std::string>{"analytics.appStart.v1"});
    }
    const fs::path archive = ArchiveOf("output");
    const std::string kept = ArchivedEvents(archive);
    for (const char* type : {"analytics.appStart.v1", "analytics.appInstall.v1", "analytics.deviceInfo.v1"})
        EXPECT_EQ(CountOf(kept, type), 1) << type << " in\n" << kept;

    // Run 2: the server accepts everything except the post of run 2's own closing container (see above).
    const std::string firstSessionMember = "\"sessionid\":" + firstSession + ",";
    auto refused = [firstSessionMember](const std::string& body)
    { return body.find(kAppStop) != std::string::npos && body.find(firstSessionMember) == std::string::npos; };
    LocalHttpRoute accepting{200, {}, "", false};
    accepting.refuseBody = refused;
    m_Server.SetRoute("/events", accepting);
    Play(bundle, "run2", "output", PacedFrames(), options);
    const std::vector<std::string> second = m_Server.Requests();
    ASSERT_GT(second.size(), first.size());
    EXPECT_EQ(second[first.size()].rfind("POST /config ", 0), 0u) << second[first.size()];
    const std::string secondSession = FirstSessionId(second[first.size()]);
    EXPECT_NE(secondSession, firstSession);
    std::string accepted;
    for (size_t i = first.size() + 1; i < second.size(); ++i)
        if (!refused(LocalHttpRequestBody(second[i])))
            accepted += second[i] + "\n";
    // Run 1's folders oldest first with run 1's session (its closing container too), then run 2's appStart,
    // without a second appInstall or a device report: the persistent values were kept across runs.
    EXPECT_EQ(AnalyticsTypesIn(accepted),
              (std::vector<std::string>{"analytics.appStart.v1", "analytics.appInstall.v1", "analytics.deviceInfo.v1",
                                        "analytics.appRunning.v1", kAppStop, "analytics.appStart.v1"}))
        << accepted;
    EXPECT_EQ(FirstSessionId(accepted), firstSession);
    EXPECT_EQ(CountOf(accepted, "perf.startupTime.v1"), 2) << "each run's start-up timing\n" << accepted;
    // What stays at exit is the one container the stop closes, with run 2's session, kept for the next run: the
    // performance reports queued after run 2's last closing event, then appRunning and appStop.
    const std::vector<std::string> left = ArchiveFolders(archive);
    ASSERT_EQ(left.size(), 1u) << ArchivedEvents(archive);
    EXPECT_EQ(FirstSessionId(ReadText(archive / left[0] / "s")), secondSession);
    EXPECT_EQ(AnalyticsTypesIn(ReadText(archive / left[0] / "e")),
              (std::vector<std::string>{"analytics.appRunning.v1", kAppStop}));
}

TEST_F(AnalyticsPlayerRunTest, EventsWaitOnDiskWhileTheServerFailsAndGoOutInTheNextRun)
{
    const fs::path bundle = m_Work / "bundle";
    Build(bundle, ServerAddress("http"));
    RunFailingThenAccepting(bundle, {});
}

TEST_F(AnalyticsPlayerRunTest, ABuildWithoutAnalyticsNeverConnects)
{
    m_Server.SetDefaultRoute({200, {}, kShortRetriesConfig, false});
    const fs::path quiet = m_Work / "quiet";
    Build(quiet, "");
    Play(quiet, "run3", "output", {"--frames", "120", "--unpaced"});
    EXPECT_TRUE(m_Server.Requests().empty()) << Joined(m_Server.Requests(), 0);
    EXPECT_FALSE(fs::exists(m_Work / "output/Library/Korva")) << "no analytics folder either";
}

// The same service over https, the server presenting the test authority's leaf certificate.
class AnalyticsPlayerHttpsRunTest : public AnalyticsPlayerRunTest
{
protected:
    AnalyticsPlayerHttpsRunTest() : AnalyticsPlayerRunTest(&SharedTlsTestPki().leaf) {}

    /// The engine options that make the test authority the player's trust anchor.
    std::vector<std::string> TrustTheTestAuthority()
    {
        const fs::path authority = m_Work / "test-ca.pem";
        std::ofstream(authority) << SharedTlsTestPki().authority.certificatePem;
        return {"-tls-ca-file", authority.string()};
    }
};

// Without the authority the handshake fails: the server sees no request at all, the events stay on disk and the
// log names each refused attempt once: the configuration request, the first post of the batch and its retry
// after the default list's two seconds (the next waits 30 s, beyond the run). With the authority as "tls-ca-file"
// the failing and the accepting run go as over http. (One test, so that the bundle is built once.)
TEST_F(AnalyticsPlayerHttpsRunTest, OnlyTheTestAuthorityLetsTheEventsThrough)
{
    const fs::path bundle = m_Work / "bundle";
    Build(bundle, ServerAddress("https"));
    Play(bundle, "untrusted", "untrusted-output", PacedFrames());
    EXPECT_TRUE(m_Server.Requests().empty()) << Joined(m_Server.Requests(), 0);
    const char* const refused = " failed: the server's certificate was not accepted";
    const std::string log = ReadText(m_Work / "untrusted.log");
    EXPECT_EQ(CountOf(log, ServerAddress("https") + "/config" + refused), 1) << log;
    EXPECT_EQ(CountOf(log, ServerAddress("https") + "/events" + refused), 2) << log;
    EXPECT_EQ(CountOf(log, refused), 3) << log;
    const std::string kept = ArchivedEvents(ArchiveOf("untrusted-output"));
    for (const char* type : {"analytics.appStart.v1", "analytics.appInstall.v1", "analytics.deviceInfo.v1"})
        EXPECT_EQ(CountOf(kept, type), 1) << type << " in\n" << kept;

    RunFailingThenAccepting(bundle, TrustTheTestAuthority());
}
} // namespace AnalyticsPlayerRunTests
