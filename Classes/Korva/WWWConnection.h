// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The shell's side of the engine's platform web transport: the four web functions (create, send, cancel, destroy
// a connection) over the URL loading layer, and the connection delegate that hands status, headers, body, failures
// and certificate questions back to the transport's entry points. InstallWWWConnection puts the functions into the
// web request module (a plug-in point: the module never links the shell).
// The delegate class and the request provider class are looked up by name ("KorvaWWWConnectionDelegate",
// "KorvaWWWRequestDefaultProvider"), so that a project can put its own subclass in their place.
// Threads: create and send on the request's worker; each connection's exchange and every delegate callback run as
// one operation of the shared web operation queue; cancel and destroy from the engine thread that aborts or cleans
// up.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Platform/iOS/Network/HttpClient.h"

class TransportiPhone;
class HeaderHelper;

void* WWWCreateRequest(TransportiPhone* transport, const char* method, const HeaderHelper& headers, const char* url);
void WWWSendRequest(void* connection, const uint8_t* body, uint32_t size, uint32_t timeoutSeconds, bool checkCertificate);
void WWWCancelRequest(void* connection);
void WWWDestroyRequest(void* connection);

/// Installs the four functions into the web request module; at start-up.
void InstallWWWConnection();

// The root of the classes the shell looks up by name.
class WWWObject
{
public:
    virtual ~WWWObject() = default;
};
using WWWClassFactory = WWWObject* (*)();
/// Puts a class under `name` (null gives the name its built-in class back). A class under the delegate's name that
/// is not a KorvaWWWConnectionDelegate, or under the provider's name that is not a KorvaWWWRequestProvider, makes
/// WWWCreateRequest log "You MUST subclass KorvaWWWConnectionDelegate" or "You MUST implement KorvaWWWRequestProvider
/// protocol" and make no connection. Main thread, while no request is being created.
void WWWRegisterClass(const char* name, WWWClassFactory factory);

// Makes the request a connection sends.
class KorvaWWWRequestProvider
{
public:
    virtual ~KorvaWWWRequestProvider() = default;
    /// A new request for the method, URL (without user information) and header fields; owned by the caller.
    virtual std::unique_ptr<HttpClientRequest> AllocRequest(const char* method, const std::string& url,
                                                            const HeaderHelper& headers) = 0;
};

// The built-in provider: the URL, the method and every header field as given. The URL loading layer keeps no cache,
// so every request reloads, ignoring local cache data.
class KorvaWWWRequestDefaultProvider : public WWWObject, public KorvaWWWRequestProvider
{
public:
    std::unique_ptr<HttpClientRequest> AllocRequest(const char* method, const std::string& url,
                                                    const HeaderHelper& headers) override;
};

// One connection: the request to send and the delegate that reports its progress to the engine's transport.
class KorvaWWWConnectionDelegate : public WWWObject, public HttpClientListener
{
public:
    /// Waits for a queued or running exchange; the caller has cancelled it.
    ~KorvaWWWConnectionDelegate() override;

    /// Takes the URL (its user information becomes the credentials for a challenge) and the transport to report to.
    virtual void InitWithURL(const std::string& url, TransportiPhone* transport);
    /// The URL without user information, its query kept.
    const std::string& Url() const { return m_Url; }
    void SetRequest(std::unique_ptr<HttpClientRequest> request) { m_Request = std::move(request); }
    /// Starts the exchange: a body in memory, or null with the whole size to stream it from the upload handler.
    void Send(const uint8_t* body, uint32_t size, uint32_t timeoutSeconds, bool checkCertificate);
    /// Any thread; a connection cancelled before it started never starts.
    void Cancel();

    // HttpClientListener: the response as it arrives, on the operation queue.
    void OnStatus(int statusCode, const std::string& reason) override;
    void OnHeader(const std::string& name, const std::string& value) override;
    void OnHeadersComplete() override;
    bool OnBody(const uint8_t* data, size_t length) override;
    void OnComplete() override {}
    bool WantsServerTrustDecision() override { return m_CheckCertificate; }
    bool DecideServerTrust(const uint8_t* der, size_t length) override;
    HttpChallengeAnswer OnAuthenticationChallenge() override;
    void OnBodyBytesSent(uint64_t totalWritten) override;

protected:
    /// A subclass that answers a challenge itself fills `answer` and returns true; the base handles none.
    virtual bool HandleAuthenticationChallenge(HttpChallengeAnswer&) { return false; }

private:
    std::string ExtractUserPassword(const std::string& url);
    void OpenStreamedBody();
    void WritePendingPiece();
    void WritePiece(const uint8_t* pending, uint32_t piece);
    void CloseStream();
    void Run();

    TransportiPhone* m_Transport = nullptr;
    std::unique_ptr<HttpClientRequest> m_Request;
    std::string m_Url;
    std::string m_User;
    std::string m_Password;
    int m_RetryCount = 0;
    std::unique_ptr<HttpBodyStream> m_Stream;
    bool m_StreamOpen = false;
    bool m_Reported = false;
    bool m_CheckCertificate = false;
    int m_Status = 0;
    int32_t m_Expected = 0;
    std::atomic<bool> m_Cancelled{false};
    HttpClientCancel m_Cancel;
    std::mutex m_RunMutex;
    std::condition_variable m_RunEnded;
    bool m_Queued = false;
};
