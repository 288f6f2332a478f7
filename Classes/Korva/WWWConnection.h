// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The shell's side of the engine's platform web transport: the four web functions (create, send, cancel, destroy
// a connection) over the URL loading layer, and the connection delegate that hands status, headers, body, failures
// and certificate questions back to the transport's entry points. InstallWWWConnection puts the functions into the
// web request module (a plug-in point: the module never links the shell).
// Threads: create and send on the request's worker; each connection runs its exchange on a thread of its own (the
// shared operation queue of the platform); cancel and destroy from the engine thread that aborts or cleans up.
#pragma once

#include <cstdint>

class TransportiPhone;
class HeaderHelper;

void* WWWCreateRequest(TransportiPhone* transport, const char* method, const HeaderHelper& headers, const char* url);
void WWWSendRequest(void* connection, const uint8_t* body, uint32_t size, uint32_t timeoutSeconds, bool checkCertificate);
void WWWCancelRequest(void* connection);
void WWWDestroyRequest(void* connection);

/// Installs the four functions into the web request module; at start-up.
void InstallWWWConnection();
