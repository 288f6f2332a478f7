// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/Network/NetworkConnection.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BootConfigData.h"

namespace
{
// -1: not decided yet (the boot option decides on first use).
std::atomic<int> s_NetLoopbackOnly{-1};

bool NetIsLoopback(const sockaddr* address)
{
    if (address->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr) >> 24) == 127;
    if (address->sa_family == AF_INET6)
    {
        const in6_addr& ip = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        return IN6_IS_ADDR_LOOPBACK(&ip) || (IN6_IS_ADDR_V4MAPPED(&ip) && ip.s6_addr[12] == 127);
    }
    return false;
}

int NetTimeoutMilliseconds(double seconds)
{
    return seconds > 0 ? static_cast<int>(seconds * 1000.0 + 0.5) : -1;
}
} // namespace

void SetNetworkLoopbackOnly(bool loopbackOnly)
{
    s_NetLoopbackOnly.store(loopbackOnly ? 1 : 0, std::memory_order_release);
}

bool IsNetworkLoopbackOnly()
{
    int value = s_NetLoopbackOnly.load(std::memory_order_acquire);
    if (value < 0)
    {
        const bool option = GetBootConfigData().HasKey("network-loopback-only") &&
                            BootConfigData::ParseBool(GetBootConfigData().GetValue("network-loopback-only"), true);
        value = option ? 1 : 0;
        s_NetLoopbackOnly.store(value, std::memory_order_release);
    }
    return value == 1;
}

bool NetWaitReady(int socket, bool forWrite, double timeoutSeconds)
{
    pollfd entry{socket, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    for (;;)
    {
        int result = poll(&entry, 1, NetTimeoutMilliseconds(timeoutSeconds));
        if (result < 0 && errno == EINTR)
            continue;
        return result > 0;
    }
}

int32_t NetConnect(const char* host, uint16_t port, double timeoutSeconds, int& socketOut)
{
    socketOut = -1;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    const std::string service = std::to_string(port);
    if (getaddrinfo(host, service.c_str(), &hints, &addresses) != 0 || addresses == nullptr)
        return kNetErrorCannotFindHost;
    const bool loopbackOnly = IsNetworkLoopbackOnly();
    int32_t error = kNetErrorCannotConnect;
    bool refusedLogged = false;
    for (addrinfo* address = addresses; address != nullptr; address = address->ai_next)
    {
        if (loopbackOnly && !NetIsLoopback(address->ai_addr))
        {
            if (!refusedLogged)
                KORVA_WARNING("Connection to %s refused: only loopback addresses are allowed", host);
            refusedLogged = true;
            continue;
        }
        int candidate = socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (candidate < 0)
            continue;
        fcntl(candidate, F_SETFL, fcntl(candidate, F_GETFL) | O_NONBLOCK);
        int result = connect(candidate, address->ai_addr, address->ai_addrlen);
        if (result != 0 && errno == EINPROGRESS)
        {
            if (!NetWaitReady(candidate, true, timeoutSeconds))
            {
                close(candidate);
                error = kNetErrorTimedOut;
                continue;
            }
            int socketError = 0;
            socklen_t length = sizeof(socketError);
            getsockopt(candidate, SOL_SOCKET, SO_ERROR, &socketError, &length);
            result = socketError == 0 ? 0 : -1;
        }
        if (result == 0)
        {
            // A request goes out in several writes (head, body, chunks): without this each later write would wait
            // for the peer's delayed acknowledgement of the first.
            const int noDelay = 1;
            setsockopt(candidate, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
            socketOut = candidate;
            error = 0;
            break;
        }
        close(candidate);
    }
    freeaddrinfo(addresses);
    return error;
}
