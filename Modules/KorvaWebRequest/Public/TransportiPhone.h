// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The transport of every non-file URL: drives the shell's URL loading through four functions the shell installs
// (SetWebShellFunctions, a plug-in point so that this module never links the shell) and receives the results
// through the WWW entry points, which the shell's connection delegate calls on its operation queue's threads.
// Threads: Send on the request's worker, Abort from the owner's thread, the entry points from the delegate threads;
// the request's step mutex serialises the request side (ResumeAfterTransport takes it).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Modules/KorvaWebRequest/Public/KorvaWebRequest.h"
#include "Runtime/Threads/Mutex.h"

class TransportiPhone;

// The shell's web function interface. The shell copies what it needs from the arguments before returning.
struct WebShellFunctions
{
    /// A new connection object for one exchange; the headers are the request headers to send. Null when the shell
    /// cannot make one: the exchange then fails with kWebErrorGeneric.
    void* (*createRequest)(TransportiPhone* transport, const char* method, const HeaderHelper& headers, const char* url);
    /// Starts it: a body in memory (null and size 0 for none), or null with the whole size to stream it from the
    /// upload handler. Timeout in whole seconds (0 = none); `checkCertificate` asks for WWWValidateServerCertificate.
    void (*sendRequest)(void* connection, const uint8_t* body, uint32_t size, uint32_t timeoutSeconds, bool checkCertificate);
    void (*cancelRequest)(void* connection);
    void (*destroyRequest)(void* connection);
};

/// Installs (or with null removes) the shell's functions; at start-up, before any request.
void SetWebShellFunctions(const WebShellFunctions* functions);
bool HasWebShellFunctions();

/// The request error for a platform URL loading error code; anything unknown is kWebErrorGeneric.
WebRequestError MapPlatformError(int32_t code);

class TransportiPhone : public KorvaWebRequestTransport
{
public:
    ~TransportiPhone() override;

    void Abort() override { AbortWithError(kWebErrorAborted); }
    void Cleanup() override;
    void Cancel() override;
    int32_t GetError() override { return m_Error.load(std::memory_order_acquire); }
    int32_t Send(const TransportParams& params) override;
    int32_t GetFinalError() override { return GetResponseCode() >= 400 ? kWebErrorHttpStatus : GetError(); }
    int64_t GetResponseCode() override { return m_Response != nullptr ? m_Response->GetStatusCode() : 0; }
    bool IsSynchronous() override { return false; }

    // Entry points for the shell's connection delegate.
    void StatusCodeReceived(int32_t status);
    void HeaderReceived(const char* name, const char* value);
    void HeadersComplete(int32_t expectedLength);
    void DataReceived(const uint8_t* bytes, int32_t length, int32_t expectedLength);
    void BodyBytesSent(uint64_t totalWritten);
    void ConnectionFailed(int32_t platformCode);
    void ConnectionFinished();
    bool ValidateServerCertificate(const uint8_t* der, uint32_t length);
    const uint8_t* GetUploadData(uint32_t& size);
    void UploadDataConsumed(uint32_t count);

private:
    void AbortWithError(int32_t code);
    /// True (and the exchange aborted) when the timeout has passed since the exchange started.
    bool TimedOut();
    void ResumeOnce();

    KorvaWebRequest* m_Request = nullptr;
    UploadHandler* m_UploadHandler = nullptr;
    DownloadHandler* m_DownloadHandler = nullptr;
    StatusHelper* m_Response = nullptr;
    CertificateHandler* m_CertificateHandler = nullptr;
    // Abort cancels from the owner's thread while the worker may destroy the connection: the mutex keeps the
    // connection alive for the cancel.
    Mutex m_ConnectionMutex;
    std::atomic<void*> m_Connection{nullptr};
    // Set from the delegate threads and the owner's thread alike.
    std::atomic<bool> m_Done{false};
    std::atomic<bool> m_Pending{false};
    std::atomic<int32_t> m_Error{kWebErrorNone};
    double m_StartTime = 0;
    double m_TimeoutSeconds = 0;
};
