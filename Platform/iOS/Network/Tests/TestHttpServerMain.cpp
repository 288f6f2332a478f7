// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// korva-test-http-server: the local test server as a program, for player runs that send web requests. Listens on
// 127.0.0.1 (an ephemeral port, printed as "port N" on the first line of its output), answers every path with one
// scripted response, writes each request it receives, as it arrived, to <folder>/request-NNNN.http, and exits after
// the time limit (0 when it ran, 2 on bad arguments).
//   korva-test-http-server --requests <folder> [--seconds N] [--status CODE] [--body TEXT]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>

#include "Platform/iOS/Network/Tests/LocalHttpServer.h"

namespace
{
int TestServerUsage(const char* message)
{
    std::fprintf(stderr,
                 "korva-test-http-server: %s\nusage: korva-test-http-server --requests <folder> [--seconds N] "
                 "[--status CODE] [--body TEXT]\n",
                 message);
    return 2;
}

// Writes the requests not written yet; returns how many are written in all.
size_t TestServerWriteRequests(LocalHttpServer& server, const std::string& folder, size_t written)
{
    const std::vector<std::string> requests = server.Requests();
    for (; written < requests.size(); ++written)
    {
        char name[48];
        std::snprintf(name, sizeof(name), "/request-%04zu.http", written + 1);
        std::ofstream(folder + name, std::ios::binary) << requests[written];
    }
    return written;
}

bool TestServerNumber(const char* text, long minimum, long maximum, long& value)
{
    char* end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= minimum && value <= maximum;
}
} // namespace

int main(int argc, char** argv)
{
    std::string folder;
    long seconds = 60;
    long status = 200;
    std::string body;
    for (int i = 1; i < argc; ++i)
    {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--requests") == 0 && hasValue)
            folder = argv[++i];
        else if (std::strcmp(argv[i], "--seconds") == 0 && hasValue)
        {
            if (!TestServerNumber(argv[++i], 0, 24 * 3600, seconds))
                return TestServerUsage("--seconds takes a number of seconds up to a day");
        }
        else if (std::strcmp(argv[i], "--status") == 0 && hasValue)
        {
            if (!TestServerNumber(argv[++i], 100, 599, status))
                return TestServerUsage("--status takes an HTTP status from 100 to 599");
        }
        else if (std::strcmp(argv[i], "--body") == 0 && hasValue)
            body = argv[++i];
        else
            return TestServerUsage((std::string("unknown or incomplete argument ") + argv[i]).c_str());
    }
    struct stat info
    {
    };
    if (folder.empty() || stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return TestServerUsage("--requests must name an existing folder");

    LocalHttpServer server;
    server.SetDefaultRoute(LocalHttpRoute(static_cast<int>(status), {}, body, false));
    std::printf("port %u\n", static_cast<unsigned>(server.Port()));
    std::fflush(stdout);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    size_t written = 0;
    while (std::chrono::steady_clock::now() < end)
    {
        written = TestServerWriteRequests(server, folder, written);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    TestServerWriteRequests(server, folder, written);
    return 0;
}
