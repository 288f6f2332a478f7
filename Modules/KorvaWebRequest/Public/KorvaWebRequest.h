// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The engine's HTTP request and its manager. A request is configured while Created, started with Send, then runs
// by itself as a stack of steps on the background job queue: prepare, one exchange per hop through a transport,
// finish. The owner polls the state and reads the result.
// Ownership: counted (Create gives the caller one reference, Send holds one until the steps end); Release at zero
// aborts, unregisters and frees. Handlers are retained while attached.
// Failure: errors are codes; the first recorded wins and stays. Nothing throws.
// Threads: the owner's thread configures, sends, polls, aborts and releases; steps run on a background worker;
// asynchronous transports resume the request from their own threads. m_StepMutex serialises the request side.
#pragma once

#include <atomic>
#include <cstdint>

#include "Modules/KorvaWebRequest/Public/WebRequestErrors.h"
#include "Modules/KorvaWebRequest/Public/WebRequestHelpers.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

class KorvaWebRequest;
class DownloadHandler;
class UploadHandler;
class CertificateHandler;

// What a transport gets for one exchange; valid for the duration of its Send.
struct TransportParams
{
    core::string url;
    uint64_t timeoutMs = 0;
    int32_t method = kHttpGET;
    core::string customMethod;
    bool streamUpload = false;
    const HeaderHelper* headers = nullptr;
    UploadHandler* uploadHandler = nullptr; // null when the body does not go along
    DownloadHandler* downloadHandler = nullptr;
    StatusHelper* response = nullptr;
    CertificateHandler* certificateHandler = nullptr;
    KorvaWebRequest* request = nullptr;
};

class KorvaWebRequestTransport
{
public:
    virtual ~KorvaWebRequestTransport() = default;
    virtual void Abort() = 0;
    virtual void Cleanup() = 0;
    virtual void Cancel() = 0;
    virtual int32_t GetError() = 0;
    /// Starts one exchange: 0 or an error. A synchronous transport has finished when it returns; an asynchronous
    /// one calls ResumeAfterTransport exactly once per exchange.
    virtual int32_t Send(const TransportParams& params) = 0;
    virtual int32_t GetFinalError() = 0;
    virtual int64_t GetResponseCode() = 0;
    virtual bool IsSynchronous() = 0;
};

/// The method text a transport sends: "GET", "POST", "PUT", "HEAD", the custom text, or "unknown".
const char* WebRequestMethodText(int32_t method, const core::string& customMethod);

// Turns a redirect's "Location" into the next absolute URL; empty when it cannot. Installed by the scripting side;
// without one only absolute "Location" values are followed.
using WebRedirectResolver = core::string (*)(const core::string& url, const core::string& location);
void SetWebRedirectResolver(WebRedirectResolver resolver);

class KorvaWebRequest
{
public:
    static constexpr const char kEngineVersion[] = "7.2.11f1";

    /// A new request (state Created, one reference, redirect limit 32, GET), registered with the manager.
    static KorvaWebRequest* Create();
    static void Release(KorvaWebRequest* request);
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }

    /// 0, or kWebErrorHandlerLocked once the request left Created. Null detaches.
    static WebRequestError SetUploadHandler(KorvaWebRequest* request, UploadHandler* handler);
    static WebRequestError SetDownloadHandler(KorvaWebRequest* request, DownloadHandler* handler);
    static WebRequestError SetCertificateHandler(KorvaWebRequest* request, CertificateHandler* handler);

    // Configuration, only while Created.
    void SetUrl(const char* url) { m_Url.assign(url); }
    void SetMethod(HttpMethod method, const char* customText = "");
    WebRequestError SetRequestHeader(const char* name, const char* value)
    {
        return m_Headers.SetRequestHeader(name, value, true);
    }
    WebRequestError SetRedirectLimit(int32_t limit) { return m_Redirect.SetRedirectLimit(limit); }
    void SetTimeoutMs(uint64_t timeout) { m_TimeoutMs = timeout; }
    void SetStreamUpload(bool stream) { m_StreamUpload = stream; }
    /// A redirect to a URL the rule refuses ends the request with kWebErrorBadUrl. Whatever the rule, a redirect
    /// from http(s) to another scheme, and one from https to http, are refused the same way.
    void SetRedirectRule(WebRedirectRule rule) { m_RedirectRule = std::move(rule); }

    WebRequestError Send();
    void Abort();

    WebRequestState GetState() const { return static_cast<WebRequestState>(m_State.load(std::memory_order_acquire)); }
    WebRequestError GetError() const { return static_cast<WebRequestError>(m_Error.load(std::memory_order_acquire)); }
    bool IsFinished() const { return GetState() >= kWebRequestDone; }
    /// The status code of the last response record; 0 when there is none.
    int64_t GetResponseCode();
    /// The response records, one per exchange (read once finished).
    const dynamic_array<StatusHelper>& GetResponses() const { return m_Responses; }
    core::string GetUrl();
    float GetDownloadProgress();
    uint64_t GetDownloadedBytes();
    float GetUploadProgress();
    uint64_t GetUploadedBytes();

    /// Called by an asynchronous transport when an exchange ends (its own thread).
    static void ResumeAfterTransport(KorvaWebRequest* request, int32_t error);

    // Construction and destruction go through Create and Release.
    KorvaWebRequest();
    ~KorvaWebRequest();
    KorvaWebRequest(const KorvaWebRequest&) = delete;
    KorvaWebRequest& operator=(const KorvaWebRequest&) = delete;

private:
    using Step = void (*)(KorvaWebRequest*);

    KorvaWebRequestTransport* CreateTransport();
    void RecordError(int32_t error);
    bool HasError() const { return GetError() != kWebErrorNone; }
    void PushStep(Step step) { m_Steps.push_back(step); }
    void ScheduleRunSteps();
    int32_t StartExchange();
    int32_t HandleResponse();
    void FollowRedirectTo(const core::string& next);
    void SetDone();

    static void RunSteps(void* request);
    static void PrepareStep(KorvaWebRequest* request);
    static void SendStep(KorvaWebRequest* request);
    static void RedirectMethodStep(KorvaWebRequest* request);
    static void FinishStep(KorvaWebRequest* request);
    static void CompleteStep(KorvaWebRequest* request);
    static void ResolveRedirect(void* request);
    static void CompleteContentOnMainThread(void* request);

    std::atomic<int32_t> m_RefCount{1};
    std::atomic<KorvaWebRequestTransport*> m_Transport{nullptr};
    RedirectHelper m_Redirect;
    HeaderHelper m_Headers;
    dynamic_array<StatusHelper> m_Responses;
    DownloadHandler* m_DownloadHandler = nullptr;
    UploadHandler* m_UploadHandler = nullptr;
    CertificateHandler* m_CertificateHandler = nullptr;
    core::string m_Url;
    int32_t m_Method = kHttpGET;
    core::string m_CustomMethod;
    std::atomic<int64_t> m_Error{0};
    std::atomic<int32_t> m_State{kWebRequestCreated};
    dynamic_array<Step> m_Steps;
    Mutex m_StepMutex;
    uint64_t m_TimeoutMs = 0;
    bool m_StreamUpload = false;
    WebRedirectRule m_RedirectRule;
};

// Something the manager asks once per frame until it reports itself finished.
class KorvaWebRequestUpdateEntry
{
public:
    virtual ~KorvaWebRequestUpdateEntry() = default;
    /// True when finished: the manager then drops the entry (it does not own it).
    virtual bool Update() = 0;
};

// The list of live requests; aborts the running ones at shutdown; runs the per-frame update entries.
class KorvaWebRequestManager
{
public:
    KorvaWebRequestManager();
    void Initialize();
    void Shutdown();
    void RegisterRequest(KorvaWebRequest* request);
    void UnregisterRequest(KorvaWebRequest* request);
    size_t GetRequestCount();
    /// Any thread.
    void AddUpdateEntry(KorvaWebRequestUpdateEntry* entry);
    /// Asks every entry and drops the finished ones; main thread, once per frame.
    void Update();

private:
    Mutex m_UpdateMutex;
    dynamic_array<KorvaWebRequestUpdateEntry*> m_UpdateEntries;
    Mutex m_RequestMutex;
    dynamic_array<KorvaWebRequest*> m_Requests;
    bool m_Initialized = false;
};

KorvaWebRequestManager& GetWebRequestManager();

class RuntimeModuleRegistry;
/// Registers the web request module: its start-up initialises the manager and installs the player-loop step
/// "EarlyUpdate/KorvaWebRequestUpdate"; its clean-up shuts the manager down (aborting running requests). Start-up.
void RegisterWebRequestModule(RuntimeModuleRegistry& registry);
/// The player-loop step: the manager's Update.
void KorvaWebRequestUpdate();
