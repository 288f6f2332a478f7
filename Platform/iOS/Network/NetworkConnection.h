// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Sockets for the URL loading layer: name resolution, the process-wide loopback-only switch, connecting with a
// timeout and reading and writing with an idle timeout. Failures are the platform URL loading error codes
// (kNetError...). Threads: any; one socket is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int32_t kNetErrorCancelled = -999;
inline constexpr int32_t kNetErrorBadURL = -1000;
inline constexpr int32_t kNetErrorTimedOut = -1001;
inline constexpr int32_t kNetErrorUnsupportedURL = -1002;
inline constexpr int32_t kNetErrorCannotFindHost = -1003;
inline constexpr int32_t kNetErrorCannotConnect = -1004;
inline constexpr int32_t kNetErrorConnectionLost = -1005;
inline constexpr int32_t kNetErrorBadServerResponse = -1011;
inline constexpr int32_t kNetErrorUserCancelledAuthentication = -1012;
inline constexpr int32_t kNetErrorSecureConnectionFailed = -1200;
inline constexpr int32_t kNetErrorServerCertificateUntrusted = -1202;

/// When on, any resolved address that is not loopback is refused (kNetErrorCannotConnect, a log line naming the
/// host) before a packet is sent. Starts from the boot option "network-loopback-only"; any thread.
void SetNetworkLoopbackOnly(bool loopbackOnly);
bool IsNetworkLoopbackOnly();

/// Resolves `host` and connects to the first address that answers within `timeoutSeconds` (0 = none).
/// Returns 0 with the socket in `socketOut`, or an error code.
int32_t NetConnect(const char* host, uint16_t port, double timeoutSeconds, int& socketOut);

/// Waits until the socket can be read (or written) for at most `timeoutSeconds` (0 = forever); false on timeout.
bool NetWaitReady(int socket, bool forWrite, double timeoutSeconds);
