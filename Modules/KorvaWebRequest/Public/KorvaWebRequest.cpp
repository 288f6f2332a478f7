// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/KorvaWebRequest/Public/KorvaWebRequest.h"

#include <cstring>
#include <thread>

#include "Modules/KorvaWebRequest/Public/TransportVFS.h"
#include "Modules/KorvaWebRequest/Public/TransportiPhone.h"
#include "Modules/KorvaWebRequest/Public/WebRequestHandlers.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"
#include "Runtime/Utilities/HttpUrl.h"
#include "Runtime/Utilities/StringComparison.h"

namespace
{
// Runs web requests as a stack of steps on the background job queue and keeps the live requests in
// a manager. Send pushes the steps, and RunSteps takes them from the back until the stack is empty
// or a null step pauses it; the end of a transfer or a main-thread job then schedules it again.
// The first error recorded stays, and later steps look at it to skip their work. The step mutex
// guards the stack, the responses and the URL, while a reference taken in Send keeps the request
// alive until the steps end.
std::atomic<WebRedirectResolver> s_WebRedirectResolver{nullptr};

bool WebIsHttpUrl(const core::string& url)
{
    return StrBeginsWithCaseInsensitive(url.c_str(), "http://") || StrBeginsWithCaseInsensitive(url.c_str(), "https://");
}

// The URL without its user information ("user:password@"), for the log.
core::string WebUrlForLog(const core::string& url)
{
    const char* text = url.c_str();
    const char* authority = std::strstr(text, "://");
    if (authority == nullptr)
        return core::string(text, kMemWebRequest);
    authority += 3;
    // The search for "@" stops where the authority ends, so one in the path or the query is not
    // mistaken for user information.
    const size_t authorityLength = std::strcspn(authority, "/?#");
    const char* at = static_cast<const char*>(std::memchr(authority, '@', authorityLength));
    if (at == nullptr)
        return core::string(text, kMemWebRequest);
    core::string result(text, static_cast<size_t>(authority - text), kMemWebRequest);
    result.append(at + 1);
    return result;
}

// "scheme://" with a scheme of a letter followed by letters, digits, "+", "-" or ".".
bool WebIsAbsoluteUrl(const char* url)
{
    auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!isLetter(url[0]))
        return false;
    const char* p = url + 1;
    while (isLetter(*p) || (*p >= '0' && *p <= '9') || *p == '+' || *p == '-' || *p == '.')
        ++p;
    return std::strncmp(p, "://", 3) == 0;
}

// Without a resolver an absolute location is taken as it is; anything else is not understood (empty).
core::string WebResolveRedirectUrl(const core::string& url, const core::string& location)
{
    // Pairs with the release store in SetWebRedirectResolver. The pointer is loaded once, so a
    // change in between cannot turn it null before the call.
    if (WebRedirectResolver resolver = s_WebRedirectResolver.load(std::memory_order_acquire))
        return resolver(url, location);
    return WebIsAbsoluteUrl(location.c_str()) ? core::string(location.c_str(), kMemWebRequest) : core::string(kMemWebRequest);
}
} // namespace

// For kHttpCustom the result points into customMethod, so it is valid only while that string lives
// unchanged.
const char* WebRequestMethodText(int32_t method, const core::string& customMethod)
{
    switch (method)
    {
    case kHttpGET:
        return "GET";
    case kHttpPOST:
        return "POST";
    case kHttpPUT:
        return "PUT";
    case kHttpHEAD:
        return "HEAD";
    case kHttpCustom:
        return customMethod.c_str();
    default:
        return "unknown";
    }
}

void SetWebRedirectResolver(WebRedirectResolver resolver)
{
    s_WebRedirectResolver.store(resolver, std::memory_order_release);
}

// Request ------------------------------------------------------------------------------------------------------------

KorvaWebRequest::KorvaWebRequest()
    : m_Responses(kMemWebRequest), m_Url(kMemWebRequest), m_CustomMethod(kMemWebRequest), m_Steps(kMemWebRequest)
{
}

KorvaWebRequest::~KorvaWebRequest()
{
    // First of all, so that Shutdown, which walks the list under the manager's mutex, cannot meet
    // a request whose members are already gone.
    GetWebRequestManager().UnregisterRequest(this);
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Release();
    if (m_DownloadHandler != nullptr)
        m_DownloadHandler->Release();
    if (m_CertificateHandler != nullptr)
        m_CertificateHandler->Release();
    KORVA_DELETE(m_Transport.load(std::memory_order_acquire), kMemWebRequest);
}

KorvaWebRequest* KorvaWebRequest::Create()
{
    KorvaWebRequest* request = KORVA_NEW(KorvaWebRequest, kMemWebRequest)();
    // Before the manager is initialized this only logs an error: the caller still gets a request,
    // but one the manager does not list or abort at shutdown.
    GetWebRequestManager().RegisterRequest(request);
    return request;
}

void KorvaWebRequest::Release(KorvaWebRequest* request)
{
    // fetch_sub returns the count before the subtraction, so 1 means this was the last reference.
    if (request == nullptr || request->m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Running steps hold a reference of their own, so this mostly meets a request that was never
    // sent or has finished. In the first case Abort tells the download handler that nothing will
    // come.
    request->Abort();
    KORVA_DELETE(request, kMemWebRequest);
}

namespace
{
// Changes a handler only before Send, because the steps use the handlers afterwards without asking
// again. A null handler empties the slot.
template <typename THandler> WebRequestError WebReplaceHandler(KorvaWebRequest* request, THandler*& slot, THandler* handler)
{
    if (request->GetState() != kWebRequestCreated)
        return kWebErrorHandlerLocked;
    if (slot == handler)
        return kWebErrorNone;
    // The new handler is retained before the old one is released, in case the old one holds the
    // last other reference to it.
    if (handler != nullptr)
        handler->Retain();
    if (slot != nullptr)
        slot->Release();
    slot = handler;
    return kWebErrorNone;
}
} // namespace

WebRequestError KorvaWebRequest::SetUploadHandler(KorvaWebRequest* request, UploadHandler* handler)
{
    return WebReplaceHandler(request, request->m_UploadHandler, handler);
}

WebRequestError KorvaWebRequest::SetDownloadHandler(KorvaWebRequest* request, DownloadHandler* handler)
{
    return WebReplaceHandler(request, request->m_DownloadHandler, handler);
}

WebRequestError KorvaWebRequest::SetCertificateHandler(KorvaWebRequest* request, CertificateHandler* handler)
{
    return WebReplaceHandler(request, request->m_CertificateHandler, handler);
}

void KorvaWebRequest::SetMethod(HttpMethod method, const char* customText)
{
    m_Method = method;
    // The text is used for kHttpCustom only; with the other methods customText is not looked at
    // and may be null.
    m_CustomMethod.assign(method == kHttpCustom ? customText : "");
}

// Keeps the first error: the exchange succeeds only while the value is still 0. If an HTTP status
// error is followed by an abort, the status error stays. A 0 is ignored, so results can be passed
// in unchecked.
void KorvaWebRequest::RecordError(int32_t error)
{
    int64_t expected = 0;
    if (error != 0)
        m_Error.compare_exchange_strong(expected, error, std::memory_order_acq_rel);
}

// The request owns the transport and deletes it in its destructor. PrepareStep turns a null result
// into kWebErrorNotConnected.
KorvaWebRequestTransport* KorvaWebRequest::CreateTransport()
{
    if (IsLocalFileUrl(m_Url.c_str()))
        return KORVA_NEW(TransportVFS, kMemWebRequest)();
    // Without the shell's URL loading (a tool, a test without a shell) there is no network.
    return HasWebShellFunctions() ? KORVA_NEW(TransportiPhone, kMemWebRequest)() : nullptr;
}

void KorvaWebRequest::ScheduleRunSteps()
{
    // The job gets a bare pointer; what keeps the request alive until it runs is the reference
    // taken in Send.
    GetBackgroundJobQueue()->ScheduleJob(&KorvaWebRequest::RunSteps, this);
}

WebRequestError KorvaWebRequest::Send()
{
    // Held to the end, so that RunSteps, which needs the same mutex, cannot start before the state
    // and the extra reference are in place.
    Mutex::ScopedLock lock(m_StepMutex);
    if (GetState() != kWebRequestCreated)
        return kWebErrorAlreadySent;
    // An abort before sending leaves its error here. The request then goes straight to a finished
    // state, without any steps.
    if (HasError())
    {
        m_State.store(GetError() == kWebErrorHttpStatus ? kWebRequestHttpError : kWebRequestFailed, std::memory_order_release);
        return GetError();
    }
    // Pushed in reverse, as RunSteps takes from the back: prepare, send, finish. Steps pushed
    // later lie above FinishStep and run before it.
    PushStep(&KorvaWebRequest::FinishStep);
    PushStep(&KorvaWebRequest::SendStep);
    PushStep(&KorvaWebRequest::PrepareStep);
    m_State.store(kWebRequestRunning, std::memory_order_release);
    Retain(); // dropped when the steps end
    ScheduleRunSteps();
    return kWebErrorNone;
}

void KorvaWebRequest::RunSteps(void* data)
{
    auto* request = static_cast<KorvaWebRequest*>(data);
    {
        Mutex::ScopedLock lock(request->m_StepMutex);
        // The mutex is held while a step runs, so a step may push others without locking, and they
        // are taken next.
        while (!request->m_Steps.empty())
        {
            Step step = request->m_Steps.back();
            request->m_Steps.pop_back();
            if (step == nullptr)
                return; // paused: whoever resumes the request schedules the steps again
            step(request);
        }
    }
    // Outside the block above on purpose: this may delete the request, and its mutex must be
    // unlocked by then.
    Release(request);
}

// Looks for errors again after each stage because Abort does not take the step mutex and can
// record one from another thread at any moment.
void KorvaWebRequest::PrepareStep(KorvaWebRequest* request)
{
    if (request->HasError())
        return;
    if (UploadHandler* upload = request->m_UploadHandler)
    {
        upload->Rewind();
        // A content type set by the owner wins; then comes the handler's own, and the generic one
        // only if that is empty.
        if (request->m_Headers.FindHeader("Content-Type") == nullptr)
        {
            const core::string& type = upload->GetContentType();
            request->m_Headers.SetHeader("Content-Type", type.empty() ? "application/octet-stream" : type.c_str(), true);
        }
    }
    request->m_Headers.SetHeader("X-Korva-Version", kEngineVersion, true);
    if (request->HasError())
        return;
    if (DownloadHandler* download = request->m_DownloadHandler)
    {
        WebRequestError started = download->OnStart();
        if (request->HasError())
            return;
        if (started != kWebErrorNone)
        {
            request->RecordError(started);
            return;
        }
    }
    KorvaWebRequestTransport* transport = request->m_Transport.load(std::memory_order_acquire);
    if (transport == nullptr)
    {
        transport = request->CreateTransport();
        if (transport == nullptr)
        {
            KORVA_ERROR("No network transport for a web request");
            request->RecordError(kWebErrorNotConnected);
            return;
        }
        request->m_Transport.store(transport, std::memory_order_release);
    }
    // An abort that came before the transport was stored found nothing to stop. Checking once more
    // after the store passes it on.
    if (request->HasError())
        transport->Abort();
    request->RecordError(transport->GetError());
}

void KorvaWebRequest::SendStep(KorvaWebRequest* request)
{
    // Nothing is sent after an error or once the last response is final. On the first run there is
    // no response yet.
    const bool due = !request->HasError() && (request->m_Responses.empty() || !request->m_Responses.back().IsFinal());
    if (!due)
        return;
    KorvaWebRequestTransport* transport = request->m_Transport.load(std::memory_order_acquire);
    request->RecordError(request->StartExchange());
    if (!request->HasError())
    {
        // A synchronous transport has its answer by now. Otherwise the null step pauses the run
        // until ResumeAfterTransport, which needs the step mutex and so cannot get in before the
        // pause is in place.
        if (transport->IsSynchronous())
            request->RecordError(request->HandleResponse());
        else
            request->PushStep(nullptr);
    }
    else if (!request->m_Responses.empty())
        request->m_Responses.back().SetStatusCode(transport->GetResponseCode());
}

int32_t KorvaWebRequest::StartExchange()
{
    // After a redirect the body may have been read already, so it has to start from the beginning
    // again.
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Rewind();
    // Must be worked out before the new response is added, since back() would then be that empty
    // one. The first exchange has the body, and a redirected one only after status 307: after 302
    // the upload handler passed on is null.
    const bool bodyGoesAlong =
        m_Responses.empty() || !m_Responses.back().IsRedirect() || m_Responses.back().GetStatusCode() == 307;
    m_Responses.emplace_back();
    TransportParams params;
    params.url.assign(m_Url.c_str());
    params.timeoutMs = m_TimeoutMs;
    params.method = m_Method;
    params.customMethod.assign(m_CustomMethod.c_str());
    params.streamUpload = m_StreamUpload;
    // The URL and the method text are copied, but headers, handlers and response are pointers into
    // this request, which must outlive the exchange.
    params.headers = &m_Headers;
    params.uploadHandler = bodyGoesAlong ? m_UploadHandler : nullptr;
    params.downloadHandler = m_DownloadHandler;
    params.response = &m_Responses.back();
    params.certificateHandler = m_CertificateHandler;
    params.request = this;
    return m_Transport.load(std::memory_order_acquire)->Send(params);
}

int32_t KorvaWebRequest::HandleResponse()
{
    KorvaWebRequestTransport* transport = m_Transport.load(std::memory_order_acquire);
    StatusHelper& response = m_Responses.back();
    response.SetStatusCode(transport->GetResponseCode());
    // Anything but a redirect is the end: the transport's final error, or none, becomes the
    // result.
    if (!response.IsRedirect())
        return transport->GetFinalError();
    WebRequestError counted = m_Redirect.CountRedirect(response.GetStatusCode());
    if (counted != kWebErrorNone)
        return counted;
    // ResolveRedirect uses this header without a null check, so its absence has to end the request
    // here.
    if (response.Headers().FindHeader("Location") == nullptr)
        return kWebErrorNoLocation;
    // Taken in reverse: first the pause, which waits for ResolveRedirect on the main thread, then
    // RedirectMethodStep and the next exchange.
    PushStep(&KorvaWebRequest::SendStep);
    PushStep(&KorvaWebRequest::RedirectMethodStep);
    PushStep(nullptr);
    // No scripting domain is captured in this engine: the resolution runs on the main thread.
    GetBackgroundJobQueue()->ScheduleMainThreadJob(&KorvaWebRequest::ResolveRedirect, this);
    return kWebErrorNone;
}

void KorvaWebRequest::ResolveRedirect(void* data)
{
    auto* request = static_cast<KorvaWebRequest*>(data);
    Mutex::ScopedLock lock(request->m_StepMutex);
    const core::string location(request->m_Responses.back().Headers().FindHeader("Location")->c_str(), kMemWebRequest);
    core::string next = WebResolveRedirectUrl(request->m_Url, location);
    if (next.empty())
    {
        // An unresolvable location would send the next exchange nowhere: the request ends here.
        request->RecordError(kWebErrorNoLocation);
    }
    else if (WebIsHttpUrl(request->m_Url) && !WebIsHttpUrl(next))
    {
        // A server must not turn a web request into a read of another scheme (a local file above all).
        KORVA_WARNING("Web request redirect to another scheme refused");
        request->RecordError(kWebErrorBadUrl);
    }
    else if (StrBeginsWithCaseInsensitive(request->m_Url.c_str(), "https://") &&
             !StrBeginsWithCaseInsensitive(next.c_str(), "https://"))
    {
        // What was to go over TLS (the body, the headers, identifiers in the URL) must not go on in plain text.
        KORVA_WARNING("Web request redirect from https to http refused");
        request->RecordError(kWebErrorBadUrl);
    }
    else if (request->m_RedirectRule && !request->m_RedirectRule(next))
    {
        // The rule is asked only about addresses that passed the scheme checks above. Without a
        // rule every such address is followed.
        KORVA_WARNING("Web request redirect to an address the request may not reach refused");
        request->RecordError(kWebErrorBadUrl);
    }
    else
        request->FollowRedirectTo(next);
    // Needed after a refusal too: SendStep then sees the error and does nothing, and FinishStep
    // ends the request and lets its reference be dropped.
    request->ScheduleRunSteps();
}

// The owner's credentials for one site ("Authorization", "Cookie") go to that site only: a redirect to another
// origin (scheme, host or port) goes on without them, so a server cannot hand them to a host of its choosing.
void KorvaWebRequest::FollowRedirectTo(const core::string& next)
{
    HttpUrlParts from;
    HttpUrlParts to;
    // A URL that cannot be parsed counts as another origin, so in doubt the headers go. The same
    // host on another port is another origin as well.
    const bool sameOrigin = ParseHttpUrl(m_Url.c_str(), from) && ParseHttpUrl(next.c_str(), to) &&
                            StrICmp(HttpUrlOrigin(from).c_str(), HttpUrlOrigin(to).c_str()) == 0;
    if (!sameOrigin)
    {
        m_Headers.RemoveHeader("Authorization");
        m_Headers.RemoveHeader("Cookie");
    }
    m_Url = next;
}

void KorvaWebRequest::RedirectMethodStep(KorvaWebRequest* request)
{
    KorvaWebRequestTransport* transport = request->m_Transport.load(std::memory_order_acquire);
    const int64_t code = transport->GetResponseCode();
    // After these two codes the next exchange is a GET; after any other the method stays as it
    // was.
    if (code == 302 || code == 303)
    {
        request->m_Method = kHttpGET;
        if (request->m_DownloadHandler == nullptr)
            KORVA_WARNING("Redirect to %s expects a GET, but DownloadHandler is not set", WebUrlForLog(request->m_Url).c_str());
    }
    // An error of the exchange that just ended is recorded before SendStep, which then starts no
    // new one.
    request->RecordError(transport->GetFinalError());
}

// The lowest step on the stack, so it runs after success, failure and abort alike and lets the
// handler finish or abort.
void KorvaWebRequest::FinishStep(KorvaWebRequest* request)
{
    if (KorvaWebRequestTransport* transport = request->m_Transport.load(std::memory_order_acquire))
    {
        if (!request->HasError())
            transport->Cancel();
        transport->Cleanup();
    }
    if (DownloadHandler* download = request->m_DownloadHandler)
    {
        // Polls every 10 ms until the handler has worked off its data. The step mutex stays locked
        // meanwhile, so GetUrl and GetResponseCode wait as well.
        while (download->IsBusy())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!request->HasError())
        {
            download->OnReceiveEnd();
            // The content is then completed by a main-thread job, with the run paused. SetDone is
            // left to CompleteStep, so nobody sees a finished request whose content is not ready.
            if (download->CompletesOnMainThread())
            {
                request->PushStep(&KorvaWebRequest::CompleteStep);
                request->PushStep(nullptr);
                GetBackgroundJobQueue()->ScheduleMainThreadJob(&KorvaWebRequest::CompleteContentOnMainThread, request);
                return;
            }
            download->CompleteContent();
        }
        else
            download->OnAbort();
    }
    request->SetDone();
}

void KorvaWebRequest::CompleteContentOnMainThread(void* data)
{
    auto* request = static_cast<KorvaWebRequest*>(data);
    request->m_DownloadHandler->CompleteContent();
    // If this comes early, the new job waits for the step mutex until the earlier run has taken
    // the pause, and then goes on with CompleteStep.
    request->ScheduleRunSteps();
}

void KorvaWebRequest::CompleteStep(KorvaWebRequest* request)
{
    request->SetDone();
}

void KorvaWebRequest::SetDone()
{
    // The handler's error comes last and therefore counts only if nothing went wrong before.
    if (m_DownloadHandler != nullptr)
        RecordError(m_DownloadHandler->GetHandlerError());
    const WebRequestError error = GetError();
    // The code alone does not say which server was refused; one line per request, never more.
    if (error == kWebErrorCertificate)
        KORVA_WARNING("Web request to %s failed: the server's certificate was not accepted", WebUrlForLog(m_Url).c_str());
    // Stored last and with release order, so a thread that reads the new state with acquire also
    // sees the error and the content. A status error gets a state of its own, apart from other
    // failures.
    m_State.store(error == kWebErrorNone         ? kWebRequestDone
                  : error == kWebErrorHttpStatus ? kWebRequestHttpError
                                                 : kWebRequestFailed,
                  std::memory_order_release);
}

// Continues a request that SendStep paused. An error of 0 means that the exchange brought a
// response, which is handled here as for a synchronous transport.
void KorvaWebRequest::ResumeAfterTransport(KorvaWebRequest* request, int32_t error)
{
    Mutex::ScopedLock lock(request->m_StepMutex);
    request->RecordError(error);
    KorvaWebRequestTransport* transport = request->m_Transport.load(std::memory_order_acquire);
    if (request->HasError())
    {
        if (!request->m_Responses.empty())
            request->m_Responses.back().SetStatusCode(transport->GetResponseCode());
    }
    else
        request->RecordError(request->HandleResponse());
    // After a redirect this run only takes the pause that HandleResponse pushed and ends; the one
    // that ResolveRedirect schedules goes on.
    request->ScheduleRunSteps();
}

// Takes no step mutex, so it does not wait for a step in progress. A running request has its
// transport stopped and ends through its steps, while one not yet sent only keeps the error for
// Send to find.
void KorvaWebRequest::Abort()
{
    const WebRequestState state = GetState();
    const WebRequestError before = GetError();
    RecordError(kWebErrorAborted);
    if (state == kWebRequestRunning)
    {
        if (KorvaWebRequestTransport* transport = m_Transport.load(std::memory_order_acquire))
            transport->Abort();
    }
    else if (state != kWebRequestCreated)
        return;
    // The error was read before the new one was recorded, so a second Abort does not tell the
    // handler again.
    if (before != kWebErrorAborted && m_DownloadHandler != nullptr)
        m_DownloadHandler->OnAbort();
}

int64_t KorvaWebRequest::GetResponseCode()
{
    // The steps add and change responses under this mutex, so the call can wait for a running
    // step. Before the first exchange the answer is 0.
    Mutex::ScopedLock lock(m_StepMutex);
    return m_Responses.empty() ? 0 : m_Responses.back().GetStatusCode();
}

core::string KorvaWebRequest::GetUrl()
{
    Mutex::ScopedLock lock(m_StepMutex);
    return core::string(m_Url.c_str(), kMemWebRequest);
}

float KorvaWebRequest::GetDownloadProgress()
{
    // A finished request reports 1 even if it has no handler; before that, no handler means 0.
    if (IsFinished())
        return 1.0f;
    return m_DownloadHandler != nullptr ? m_DownloadHandler->GetProgress() : 0.0f;
}

uint64_t KorvaWebRequest::GetDownloadedBytes()
{
    return m_DownloadHandler != nullptr ? m_DownloadHandler->GetReceivedBytes() : 0;
}

float KorvaWebRequest::GetUploadProgress()
{
    if (IsFinished())
        return 1.0f;
    return m_UploadHandler != nullptr ? m_UploadHandler->GetProgress() : 0.0f;
}

uint64_t KorvaWebRequest::GetUploadedBytes()
{
    return m_UploadHandler != nullptr ? m_UploadHandler->GetBytesSent() : 0;
}

// Manager ------------------------------------------------------------------------------------------------------------

KorvaWebRequestManager::KorvaWebRequestManager() : m_UpdateEntries(kMemWebRequest), m_Requests(kMemWebRequest) {}

// The manager keeps the bare pointer and does not delete it, so the entry must live until its
// Update has returned true.
void KorvaWebRequestManager::AddUpdateEntry(KorvaWebRequestUpdateEntry* entry)
{
    Mutex::ScopedLock lock(m_UpdateMutex);
    m_UpdateEntries.push_back(entry);
}

void KorvaWebRequestManager::Update()
{
    Mutex::ScopedLock lock(m_UpdateMutex);
    for (size_t i = 0; i < m_UpdateEntries.size();)
    {
        // true means the entry is finished and leaves the list. With A, B, C and A finished, C
        // moves to place 0 and is asked before B, so the order is not kept.
        if (!m_UpdateEntries[i]->Update())
        {
            ++i;
            continue;
        }
        // The last entry moves into the finished one's place and is asked next.
        m_UpdateEntries[i] = m_UpdateEntries.back();
        m_UpdateEntries.pop_back();
    }
}

void KorvaWebRequestManager::Initialize()
{
    m_Initialized = true;
}

void KorvaWebRequestManager::Shutdown()
{
    if (!m_Initialized)
        return;
    Mutex::ScopedLock lock(m_RequestMutex);
    // Running requests are stopped but not deleted, as they belong to whoever holds references.
    // The lock keeps them from leaving the list during the walk.
    for (KorvaWebRequest* request : m_Requests)
        if (request->GetState() == kWebRequestRunning)
            request->Abort();
    m_Initialized = false;
}

void KorvaWebRequestManager::RegisterRequest(KorvaWebRequest* request)
{
    if (!m_Initialized)
    {
        KORVA_ERROR("Cannot create web request without initializing the system");
        return;
    }
    Mutex::ScopedLock lock(m_RequestMutex);
    m_Requests.push_back(request);
}

// The last request takes the place of the removed one. One that was never registered is simply not
// found, which happens to requests made before Initialize.
void KorvaWebRequestManager::UnregisterRequest(KorvaWebRequest* request)
{
    Mutex::ScopedLock lock(m_RequestMutex);
    for (size_t i = 0; i < m_Requests.size(); ++i)
    {
        if (m_Requests[i] == request)
        {
            m_Requests[i] = m_Requests.back();
            m_Requests.pop_back();
            return;
        }
    }
}

size_t KorvaWebRequestManager::GetRequestCount()
{
    Mutex::ScopedLock lock(m_RequestMutex);
    return m_Requests.size();
}

KorvaWebRequestManager& GetWebRequestManager()
{
    // Made on first use, and only once even if several threads call at the same time, as C++
    // guarantees for local statics.
    static KorvaWebRequestManager manager;
    return manager;
}

// Module registration ---------------------------------------------------------------------------------------------

namespace
{
const RuntimeModuleDescriptor kWebRequestModuleDescriptor = {nullptr, 0};

void WebRequestModuleReserved() {}

void WebRequestModuleInitialize()
{
    GetWebRequestManager().Initialize();
    // From here on the player loop calls KorvaWebRequestUpdate in its early update step, which is
    // what drives the update entries.
    PlayerLoopCallbacks::Get().stepFunctions[kEarlyUpdateKorvaWebRequestUpdate] = &KorvaWebRequestUpdate;
}

void WebRequestModuleCleanup()
{
    GetWebRequestManager().Shutdown();
}
} // namespace

void RegisterWebRequestModule(RuntimeModuleRegistry& registry)
{
    registry.RegisterModule(&kWebRequestModuleDescriptor, &WebRequestModuleReserved, &WebRequestModuleInitialize,
                            &WebRequestModuleCleanup);
}

void KorvaWebRequestUpdate()
{
    GetWebRequestManager().Update();
}
