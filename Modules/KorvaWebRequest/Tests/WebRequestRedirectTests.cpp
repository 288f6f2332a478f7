// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The request's exchange, redirect and method rules through the platform transport, over a scripted shell that
// answers each exchange on a background worker from a table keyed by URL.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Modules/KorvaWebRequest/Public/KorvaWebRequest.h"
#include "Modules/KorvaWebRequest/Public/TransportiPhone.h"
#include "Modules/KorvaWebRequest/Tests/WebRequestTestSupport.h"
#include "Modules/TLS/Tests/TlsTestCertificates.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Drives whole web requests against a fake network side and compares what went out and what came
// back with the expected rules. Run builds a request and pumps it to its end; the transport calls
// the scripted create, send and destroy functions, which record an exchange, look up its answer
// and schedule a job that reports status, headers and body back to the transport. A followed
// redirect shows up as a further recorded exchange. The shell functions reach the current test's
// server through one global pointer, so a test must set its answer function before it sends.
struct ScriptedAnswer
{
    int status;
    const char* location; // null: no "Location" header
    std::string body;
    int32_t failure = 0; // a platform error code reported instead of a response
    int delayBeforeBodyMs = 0;
};

// One request as the shell received it. URL, method and headers are filled in at creation; the
// body and the certificate flag are known only once the request is sent, and the record is copied
// to the server at that point.
struct ScriptedExchange
{
    std::string url;
    std::string method;
    std::string body; // what the transport handed on, in memory or streamed
    bool checkCertificate = false;
    std::vector<std::string> headerNames;  // the request headers the exchange carried
    std::vector<std::string> headerValues; // their values, in the same order
};

// The mutex guards exchanges and certificateVerdicts, which are written while a request runs.
// answer and certificateDer are read without it, so they must be set before Run and left alone
// until it returns.
struct ScriptedServer
{
    std::function<ScriptedAnswer(const std::string& url)> answer;
    std::mutex mutex;
    std::vector<ScriptedExchange> exchanges;
    std::vector<uint8_t> certificateDer; // offered to WWWValidateServerCertificate when a check is asked for
    std::vector<int> certificateVerdicts;
};
// The shell is a table of plain functions that cannot carry a fixture, so they find the running
// test's server here. It is set in SetUp and null again after TearDown.
ScriptedServer* s_ScriptedServer = nullptr;

// The shell's side, scripted: each exchange is answered on a background worker in the delegate's order. As the
// platform's connections do, destroying a connection waits for its answer to end, so the transport is never called
// once it is gone (a timed-out request goes on while the answer still sleeps before its body); an answer that finds
// its connection destroyed after the sleep calls nothing more.
struct ScriptedConnection
{
    TransportiPhone* transport;
    ScriptedExchange exchange;
    ScriptedAnswer answer;
    // Atomic because the worker reads it without holding runMutex.
    std::atomic<bool> destroyed{false};
    std::mutex runMutex;
    std::condition_variable runEnded;
    // Guarded by runMutex. It starts false, so destroying a connection that was never sent does
    // not wait.
    bool answering = false;
};

// Copies everything it is given, so the record does not depend on the caller's strings. The
// returned pointer comes back as the data argument of the other shell functions and is freed in
// ScriptedDestroyRequest.
void* ScriptedCreateRequest(TransportiPhone* transport, const char* method, const HeaderHelper& headers, const char* url)
{
    auto* connection = new ScriptedConnection;
    connection->transport = transport;
    connection->exchange = {url, method, "", false, {}, {}};
    for (const WebHeaderPair& pair : headers.Pairs())
    {
        connection->exchange.headerNames.emplace_back(pair.name.c_str());
        connection->exchange.headerValues.emplace_back(pair.value.c_str());
    }
    return connection;
}

// Runs on the worker and makes the transport calls in a fixed order: certificate check, then
// either a failure or status, headers, end of headers, body and finish. Each failure path still
// ends with ConnectionFinished.
void ScriptedAnswerExchange(ScriptedConnection& connection)
{
    TransportiPhone* transport = connection.transport;
    const ScriptedAnswer answer = connection.answer;
    if (connection.exchange.checkCertificate)
    {
        const std::vector<uint8_t>& der = s_ScriptedServer->certificateDer;
        // The verdict comes before any status or data, so a refused server's body never reaches
        // the download handler.
        const bool accepted = transport->ValidateServerCertificate(der.data(), static_cast<uint32_t>(der.size()));
        {
            // The verdict is pushed from the worker thread, hence the lock; it is not held across
            // the calls into the transport.
            std::lock_guard<std::mutex> lock(s_ScriptedServer->mutex);
            s_ScriptedServer->certificateVerdicts.push_back(accepted ? 1 : 0);
        }
        if (!accepted)
        {
            // FixedMapping pins this code to kWebErrorCertificate, the error the certificate test
            // expects for a refused server.
            transport->ConnectionFailed(-1202);
            transport->ConnectionFinished();
            return;
        }
    }
    // A platform failure replaces the whole response, so the status, location and body of such an
    // answer are ignored.
    if (answer.failure != 0)
    {
        transport->ConnectionFailed(answer.failure);
        transport->ConnectionFinished();
        return;
    }
    transport->StatusCodeReceived(answer.status);
    if (answer.location != nullptr)
        transport->HeaderReceived("Location", answer.location);
    // The same header twice in different letter case: the request has to treat the names as equal
    // and join the values, which Outcome::twice then shows as "a,b".
    transport->HeaderReceived("X-Twice", "a");
    transport->HeaderReceived("x-twice", "b");
    // Without a location even a 3xx status counts as a final answer here, so a 300 with the body
    // "choices" still delivers its body and finishes.
    const bool redirect = answer.location != nullptr && answer.status >= 300 && answer.status <= 308;
    transport->HeadersComplete(static_cast<int32_t>(answer.body.size()));
    if (redirect)
        return; // the request has gone on; this connection is cancelled and destroyed by it
    if (answer.delayBeforeBodyMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(answer.delayBeforeBodyMs));
    // The connection can still be read here even if it is being destroyed, because
    // ScriptedDestroyRequest frees it only once answering is false.
    if (connection.destroyed.load(std::memory_order_acquire))
        return; // timed out and destroyed while the body was delayed
    if (!answer.body.empty())
        transport->DataReceived(reinterpret_cast<const uint8_t*>(answer.body.data()), static_cast<int32_t>(answer.body.size()),
                                static_cast<int32_t>(answer.body.size()));
    transport->ConnectionFinished();
}

void ScriptedAnswerJob(void* data)
{
    auto* connection = static_cast<ScriptedConnection*>(data);
    ScriptedAnswerExchange(*connection);
    // Notified under the lock: the destroying thread frees the connection only after this job has let go of it.
    std::lock_guard<std::mutex> lock(connection->runMutex);
    connection->answering = false;
    connection->runEnded.notify_all();
}

// Collects the body, records the exchange and fixes the answer on the calling thread; only the
// reporting is left to the background job. This means the exchange is already on record before any
// response to it can arrive.
void ScriptedSendRequest(void* data, const uint8_t* body, uint32_t size, uint32_t, bool checkCertificate)
{
    auto* connection = static_cast<ScriptedConnection*>(data);
    if (body != nullptr)
        connection->exchange.body.assign(reinterpret_cast<const char*>(body), size);
    else
    {
        // Streamed: pulled 1 024 bytes at a time, as the shell's bound stream pair does.
        for (;;)
        {
            // piece goes in as the most bytes wanted and comes back as the number available. A
            // 3000-byte body therefore takes at least three pulls. If the first pull yields
            // nothing, the recorded body stays empty.
            uint32_t piece = 1024;
            const uint8_t* pending = connection->transport->GetUploadData(piece);
            if (pending == nullptr || piece == 0)
                break;
            connection->exchange.body.append(reinterpret_cast<const char*>(pending), piece);
            // Bytes must be copied before they are reported as consumed, since consuming moves the
            // upload on to the next piece.
            connection->transport->UploadDataConsumed(piece);
        }
    }
    connection->exchange.checkCertificate = checkCertificate;
    {
        // With redirects, one request sends several times, and not necessarily from the same
        // thread, so the shared list is locked.
        std::lock_guard<std::mutex> lock(s_ScriptedServer->mutex);
        s_ScriptedServer->exchanges.push_back(connection->exchange);
    }
    connection->answer = s_ScriptedServer->answer(connection->exchange.url);
    {
        std::lock_guard<std::mutex> lock(connection->runMutex);
        // Set before the job is scheduled. If the job set it itself, a destroy arriving between
        // scheduling and start would see false and free the connection under the job.
        connection->answering = true;
    }
    GetBackgroundJobQueue()->ScheduleJob(&ScriptedAnswerJob, connection);
}

// Cancelling needs no work of its own: ScriptedDestroyRequest both signals the answer and waits
// for it.
void ScriptedCancelRequest(void*) {}

void ScriptedDestroyRequest(void* data)
{
    auto* connection = static_cast<ScriptedConnection*>(data);
    // Raised before the wait, so that an answer sleeping ahead of its body finds it on waking and
    // skips the remaining transport calls.
    connection->destroyed.store(true, std::memory_order_release);
    {
        std::unique_lock<std::mutex> lock(connection->runMutex);
        connection->runEnded.wait(lock, [connection] { return !connection->answering; });
    }
    // The inner block has released runMutex by now; deleting the connection while the lock was
    // held would destroy a locked mutex.
    delete connection;
}

// Filled by position: create, send, cancel, destroy.
const WebShellFunctions kScriptedShell = {ScriptedCreateRequest, ScriptedSendRequest, ScriptedCancelRequest,
                                          ScriptedDestroyRequest};

// The settings of Run that few tests change. The header and content type pointers are not copied
// here, so the strings must live until Run returns.
struct ExchangeOptions
{
    int32_t redirectLimit = 32;
    uint64_t timeoutMs = 0;
    bool streamUpload = false;
    // Borrowed: the test that creates the handler keeps its own reference and releases it after
    // Run.
    CertificateHandler* certificateHandler = nullptr;
    std::vector<std::pair<const char*, const char*>> headers;
    const char* uploadContentType = nullptr; // the upload handler's own content type
};

class WebRequestExchanges : public WebRequestFixture
{
protected:
    void SetUp() override
    {
        // The base comes first because it brings up the job queue and the web request manager that
        // the exchanges run on.
        WebRequestFixture::SetUp();
        s_ScriptedServer = &m_Server;
        SetWebShellFunctions(&kScriptedShell);
    }
    void TearDown() override
    {
        // Undone in reverse order: the shell and the server pointer go before the base shuts the
        // manager down.
        SetWebShellFunctions(nullptr);
        s_ScriptedServer = nullptr;
        WebRequestFixture::TearDown();
    }

    // Plain copies, so a test can inspect the result after the request and its handlers have been
    // released.
    struct Outcome
    {
        WebRequestState state;
        WebRequestError error;
        int64_t code;
        std::string data;
        std::string twice; // the repeated response header as the record holds it
    };

    // Performs one request from creation to release and pumps main thread jobs until it finishes.
    // The checks inside are non-fatal, so the request is released even when one fails, and the
    // fixture's final count of live requests stays meaningful.
    Outcome Run(const char* url, HttpMethod method = kHttpGET, const char* body = nullptr,
                const ExchangeOptions& options = ExchangeOptions())
    {
        KorvaWebRequest* request = KorvaWebRequest::Create();
        auto* download = KORVA_NEW(TestDownloadHandler, kMemWebRequest)();
        KorvaWebRequest::SetDownloadHandler(request, download);
        if (body != nullptr)
        {
            auto* upload = KORVA_NEW(TestUploadHandler, kMemWebRequest)(body);
            if (options.uploadContentType != nullptr)
                upload->SetContentType(options.uploadContentType);
            KorvaWebRequest::SetUploadHandler(request, upload);
            // Released before sending: from here on the request's own reference has to keep the
            // upload handler alive. The download handler is kept longer, because its data is read
            // after the request ends.
            upload->Release();
        }
        KorvaWebRequest::SetCertificateHandler(request, options.certificateHandler);
        request->SetUrl(url);
        request->SetMethod(method);
        for (const auto& [name, value] : options.headers)
            EXPECT_EQ(request->SetRequestHeader(name, value), kWebErrorNone);
        request->SetTimeoutMs(options.timeoutMs);
        request->SetStreamUpload(options.streamUpload);
        EXPECT_EQ(request->SetRedirectLimit(options.redirectLimit), kWebErrorNone);
        EXPECT_EQ(request->Send(), kWebErrorNone);
        EXPECT_TRUE(WaitUntilFinished(request));
        // Everything is copied out while the request still exists; the response records and the
        // header found below belong to it.
        Outcome outcome{request->GetState(), request->GetError(), request->GetResponseCode(), download->Data(), ""};
        if (!request->GetResponses().empty())
            if (const core::string* twice =
                    request->GetResponses()[request->GetResponses().size() - 1].Headers().FindHeader("X-Twice"))
                outcome.twice = twice->c_str();
        KorvaWebRequest::Release(request);
        download->Release();
        return outcome;
    }

    ScriptedServer m_Server;
};

// "http://t/hop/N" redirects to hop N - 1; hop 0 answers 200 "done".
ScriptedAnswer HopAnswer(const std::string& url)
{
    // The answer carries only a raw pointer to its location, so the text has to outlive this call.
    // A local string would leave the pointer dangling before the job reads it.
    static thread_local std::string next;
    // The hop number is whatever follows the last slash: a path ending in "hop/32" gives 32, and
    // the redirect then points at hop 31.
    const int hop = std::stoi(url.substr(url.rfind('/') + 1));
    if (hop == 0)
        return {200, nullptr, "done"};
    next = "http://t/hop/" + std::to_string(hop - 1);
    return {302, next.c_str(), "redirect body"};
}

// Starting at hop 32, hops 32 down to 0 are requested: 33 exchanges joined by 32 redirects, just
// within the default limit. Starting at hop 33, hops 33 down to 1 also make 33 exchanges, but the
// last one answers with a 33rd redirect, which fails the request, and hop 0 is never asked for.
TEST_F(WebRequestExchanges, ThirtyTwoRedirectsSucceedTheThirtyThirdFails)
{
    m_Server.answer = HopAnswer;
    Outcome within = Run("http://t/hop/32");
    EXPECT_EQ(within.state, kWebRequestDone);
    EXPECT_EQ(within.code, 200);
    EXPECT_EQ(within.data, "done"); // no redirect body reached the handler
    EXPECT_EQ(m_Server.exchanges.size(), 33u);

    m_Server.exchanges.clear();
    Outcome beyond = Run("http://t/hop/33");
    EXPECT_EQ(beyond.state, kWebRequestFailed);
    EXPECT_EQ(beyond.error, kWebErrorRedirectLimit);
    EXPECT_EQ(m_Server.exchanges.size(), 33u);
}

TEST_F(WebRequestExchanges, MethodAndBodyAfterEachRedirectStatus)
{
    struct Case
    {
        int status;
        const char* method;
        const char* body;
    };
    // Method and body expected on the second exchange. Of these statuses 302 and 303 turn the POST
    // into a GET, 301 and 308 keep the method with an empty body, and 307 sends the payload again.
    const Case cases[] = {
        {301, "POST", ""}, {302, "GET", ""}, {303, "GET", ""}, {307, "POST", "payload"}, {308, "POST", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.status);
        m_Server.exchanges.clear();
        const int status = c.status;
        // Captures the status by value and answers any URL other than the start with a plain 200,
        // so a followed redirect always ends after two exchanges.
        m_Server.answer = [status](const std::string& url) -> ScriptedAnswer
        {
            if (url == "http://t/start")
                return {status, "http://t/end", ""};
            return {200, nullptr, "ok"};
        };
        Outcome outcome = Run("http://t/start", kHttpPOST, "payload");
        EXPECT_EQ(outcome.state, kWebRequestDone);
        ASSERT_EQ(m_Server.exchanges.size(), 2u);
        EXPECT_EQ(m_Server.exchanges[0].method, "POST");
        EXPECT_EQ(m_Server.exchanges[0].body, "payload");
        EXPECT_EQ(m_Server.exchanges[1].url, "http://t/end");
        EXPECT_EQ(m_Server.exchanges[1].method, c.method);
        EXPECT_EQ(m_Server.exchanges[1].body, c.body);
    }
}

TEST_F(WebRequestExchanges, CredentialsFollowARedirectOnlyWithinTheirOrigin)
{
    struct Case
    {
        const char* start;
        const char* location;
        bool credentialsFollow;
    };
    // Scheme, host and port must all match for credentials to go along. "T:80" still matches "t",
    // because host names ignore case and 80 is the default port of http; another host, port 8080
    // or a change to https each break the match.
    const Case cases[] = {
        {"http://t/start", "http://t/end", true},      {"http://t/start", "http://T:80/end", true},
        {"http://t/start", "http://other/end", false}, {"http://t/start", "http://t:8080/end", false},
        {"http://t/start", "https://t/end", false},
    };
    ExchangeOptions options;
    // The lower-case "cookie" shows that credential headers are recognised whatever their case,
    // while "X-Game" is an ordinary header that has to survive every redirect.
    options.headers = {{"Authorization", "Bearer secret"}, {"cookie", "session=1"}, {"X-Game", "korva"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.location);
        m_Server.exchanges.clear();
        const std::string start = c.start;
        const char* location = c.location;
        m_Server.answer = [start, location](const std::string& url) -> ScriptedAnswer
        {
            if (url == start)
                return {302, location, ""};
            return {200, nullptr, "ok"};
        };
        Outcome outcome = Run(c.start, kHttpGET, nullptr, options);
        EXPECT_EQ(outcome.state, kWebRequestDone);
        ASSERT_EQ(m_Server.exchanges.size(), 2u);
        // Compared as ordered lists, so this also pins that the version header, which the request
        // adds itself, comes after the owner's headers on both exchanges.
        const std::vector<std::string> all = {"Authorization", "cookie", "X-Game", "X-Korva-Version"};
        EXPECT_EQ(m_Server.exchanges[0].headerNames, all);
        const std::vector<std::string> withoutCredentials = {"X-Game", "X-Korva-Version"};
        EXPECT_EQ(m_Server.exchanges[1].headerNames, c.credentialsFollow ? all : withoutCredentials);
    }
}

TEST_F(WebRequestExchanges, RequestAddsContentTypeAndEngineVersionHeaders)
{
    struct Case
    {
        const char* name;
        const char* body; // null: no upload handler
        const char* uploadType;
        const char* ownerType; // a "Content-Type" the owner set, or null
        std::vector<std::string> names;
        std::vector<std::string> values;
    };
    // A content type is sent only along with a body. The owner's header beats the upload handler's
    // type, which beats the application/octet-stream default, and one "Content-Type" goes out, not
    // two.
    const Case cases[] = {
        {"no body", nullptr, nullptr, nullptr, {"X-Korva-Version"}, {"7.2.11f1"}},
        {"body without a type",
         "x",
         nullptr,
         nullptr,
         {"Content-Type", "X-Korva-Version"},
         {"application/octet-stream", "7.2.11f1"}},
        {"the handler's type", "x", "text/csv", nullptr, {"Content-Type", "X-Korva-Version"}, {"text/csv", "7.2.11f1"}},
        {"the owner's type wins", "x", "text/csv", "text/plain", {"Content-Type", "X-Korva-Version"}, {"text/plain", "7.2.11f1"}},
    };
    m_Server.answer = [](const std::string&) { return ScriptedAnswer{200, nullptr, "ok"}; };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Server.exchanges.clear();
        // Built anew for each case, so a header or type from one case cannot leak into the next.
        ExchangeOptions options;
        options.uploadContentType = c.uploadType;
        if (c.ownerType != nullptr)
            options.headers = {{"Content-Type", c.ownerType}};
        Outcome outcome = Run("http://t/put", c.body != nullptr ? kHttpPUT : kHttpGET, c.body, options);
        EXPECT_EQ(outcome.state, kWebRequestDone);
        ASSERT_EQ(m_Server.exchanges.size(), 1u);
        EXPECT_EQ(m_Server.exchanges[0].headerNames, c.names);
        EXPECT_EQ(m_Server.exchanges[0].headerValues, c.values);
    }
}

TEST_F(WebRequestExchanges, FailuresOfTheRedirectTarget)
{
    struct Case
    {
        const char* name;
        ScriptedAnswer first;
        WebRequestError error;
        const char* log;
    };
    // A missing and an unresolvable location give the same error, while a location that parses but
    // leads to a file or ftp scheme is a bad URL and is logged. Going from http to https is not
    // refused, as the credentials test shows.
    const Case cases[] = {
        {"no location", {302, nullptr, ""}, kWebErrorNoLocation, ""},
        {"unresolvable location", {302, "::not a url::", ""}, kWebErrorNoLocation, ""},
        {"redirect to a local file",
         {302, "file:///etc/hostname", ""},
         kWebErrorBadUrl,
         "Web request redirect to another scheme refused"},
        {"redirect to another scheme", {301, "ftp://t/x", ""}, kWebErrorBadUrl, "Web request redirect to another scheme refused"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Server.exchanges.clear();
        const ScriptedAnswer first = c.first;
        // Gives the same answer to any URL, so a redirect that was followed after all would show
        // up as a second exchange.
        m_Server.answer = [first](const std::string&) { return first; };
        LogCapture log;
        Outcome outcome = Run("http://t/start");
        EXPECT_EQ(outcome.state, kWebRequestFailed);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(m_Server.exchanges.size(), 1u); // nothing was sent anywhere else
        EXPECT_TRUE(log.Contains(c.log)) << log.Text();
    }
}

TEST_F(WebRequestExchanges, HttpErrorStatusesKeepTheirBody)
{
    struct Case
    {
        ScriptedAnswer answer;
        WebRequestState state;
        WebRequestError error;
    };
    // An error status ends in its own state rather than in kWebRequestFailed, and the response
    // code and body stay readable.
    const Case cases[] = {
        {{404, nullptr, ""}, kWebRequestHttpError, kWebErrorHttpStatus},
        {{500, nullptr, "server trouble"}, kWebRequestHttpError, kWebErrorHttpStatus},
        {{300, nullptr, "choices"}, kWebRequestDone, kWebErrorNone}, // a 300 without "Location" is not followed
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.answer.status);
        const ScriptedAnswer answer = c.answer;
        m_Server.answer = [answer](const std::string&) { return answer; };
        Outcome outcome = Run("http://t/x");
        EXPECT_EQ(outcome.state, c.state);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.code, c.answer.status);
        EXPECT_EQ(outcome.data, c.answer.body);
    }
}
TEST_F(WebRequestExchanges, RepeatedHeaderJoinedTimeoutAndPlatformFailures)
{
    m_Server.answer = [](const std::string&) { return ScriptedAnswer{200, nullptr, "body"}; };
    Outcome joined = Run("http://t/x");
    EXPECT_EQ(joined.state, kWebRequestDone);
    EXPECT_EQ(joined.twice, "a,b");

    // The body comes after the timeout: the failed request ignores it.
    m_Server.answer = [](const std::string&) { return ScriptedAnswer{200, nullptr, "late", 0, 1500}; };
    ExchangeOptions timeout;
    // The status and headers arrive at once but the body is held back for 1500 ms, so the timeout
    // strikes about 500 ms before it would come. The request fails with no data, and the answer
    // wakes to find its connection destroyed or being ignored.
    timeout.timeoutMs = 1000;
    Outcome late = Run("http://t/late", kHttpGET, nullptr, timeout);
    EXPECT_EQ(late.state, kWebRequestFailed);
    EXPECT_EQ(late.error, kWebErrorTimeout);
    EXPECT_EQ(late.data, "");

    struct Case
    {
        int32_t platformCode;
        WebRequestError error;
    };
    for (const Case& c : {Case{-1001, kWebErrorTimeout}, Case{-1004, kWebErrorCannotConnect}, Case{-1005, kWebErrorGeneric}})
    {
        SCOPED_TRACE(c.platformCode);
        const int32_t code = c.platformCode;
        // The fourth field is the platform failure. Being non-zero, it makes the script report no
        // response at all, so the status of 0 is never sent.
        m_Server.answer = [code](const std::string&) { return ScriptedAnswer{0, nullptr, "", code}; };
        Outcome failed = Run("http://t/fail");
        EXPECT_EQ(failed.state, kWebRequestFailed);
        EXPECT_EQ(failed.error, c.error);
    }
}

TEST_F(WebRequestExchanges, StreamedAndWholeUploadsArriveWhole)
{
    // The letters repeat every 26 bytes, and 1024 is not a multiple of 26: the second 1024-byte
    // piece starts with 'k', not 'a'. A lost, repeated or swapped piece therefore changes the text
    // and not just its length.
    std::string body;
    for (int i = 0; i < 3000; ++i)
        body.push_back(static_cast<char>('a' + i % 26));
    m_Server.answer = [](const std::string&) { return ScriptedAnswer{200, nullptr, "ok"}; };
    for (bool stream : {false, true})
    {
        SCOPED_TRACE(stream);
        m_Server.exchanges.clear();
        ExchangeOptions options;
        options.streamUpload = stream;
        Outcome outcome = Run("http://t/upload", kHttpPUT, body.c_str(), options);
        EXPECT_EQ(outcome.state, kWebRequestDone);
        ASSERT_EQ(m_Server.exchanges.size(), 1u);
        EXPECT_EQ(m_Server.exchanges[0].method, "PUT");
        EXPECT_TRUE(m_Server.exchanges[0].body == body);
    }
}

// The handler always pins the same certificate and only the offered one changes, so the two passes
// differ in nothing but the verdict.
TEST_F(WebRequestExchanges, CertificateHandlerDecidesOnTheServerCertificate)
{
    const TlsTestIdentity& pinned = SharedTlsTestPki().selfSigned;
    const TlsTestIdentity& unrelated = SharedTlsTestPki().unrelated;
    m_Server.answer = [](const std::string&) { return ScriptedAnswer{200, nullptr, "secret"}; };
    for (const TlsTestIdentity* offered : {&pinned, &unrelated})
    {
        // Set before Run because the worker reads it without the lock.
        m_Server.certificateDer = offered->certificateDer;
        m_Server.certificateVerdicts.clear();
        auto* handler = KORVA_NEW(TestPinningCertificateHandler, kMemWebRequest)(pinned.certificateDer);
        ExchangeOptions options;
        options.certificateHandler = handler;
        LogCapture log;
        Outcome outcome = Run("https://user:secret@t/pinned", kHttpGET, nullptr, options);
        // Must be read before the release below, which gives up the test's reference. It holds for
        // the refused certificate too, as the handler records what it saw whatever it decides.
        EXPECT_TRUE(handler->seen == offered->certificateDer);
        handler->Release();
        if (offered == &pinned)
        {
            EXPECT_EQ(outcome.state, kWebRequestDone);
            EXPECT_EQ(outcome.data, "secret");
            EXPECT_EQ(m_Server.certificateVerdicts, std::vector<int>{1});
            EXPECT_EQ(log.Messages(), "");
        }
        else
        {
            EXPECT_EQ(outcome.state, kWebRequestFailed);
            EXPECT_EQ(outcome.error, kWebErrorCertificate);
            EXPECT_EQ(outcome.data, "");
            EXPECT_EQ(m_Server.certificateVerdicts, std::vector<int>{0});
            // Once per request, naming the server without the URL's credentials.
            EXPECT_EQ(log.Messages(), "Web request to https://t/pinned failed: the server's certificate was not accepted\n");
        }
    }
}

// Calls the mapping directly, so no fixture or exchange is needed.
TEST(WebRequestPlatformErrors, FixedMapping)
{
    struct Case
    {
        int32_t code;
        WebRequestError error;
    };
    // These are platform error codes, not HTTP statuses: 303 here means a malformed header,
    // whereas a 303 response is a redirect. Codes without an error of their own, such as 0, -1207
    // just past the certificate group, and 12345, fall back to kWebErrorGeneric.
    const Case cases[] = {
        {-999, kWebErrorAborted},        {-1000, kWebErrorGeneric},
        {-1001, kWebErrorTimeout},       {-1002, kWebErrorBadUrl},
        {-1003, kWebErrorHostNotFound},  {-1004, kWebErrorCannotConnect},
        {-1005, kWebErrorGeneric},       {-1006, kWebErrorGeneric},
        {-1007, kWebErrorRedirectLimit}, {-1008, kWebErrorGeneric},
        {-1009, kWebErrorNotConnected},  {-1010, kWebErrorNoLocation},
        {-1011, kWebErrorGeneric},       {-1012, kWebErrorGeneric},
        {-1013, kWebErrorGeneric},       {-1014, kWebErrorGeneric},
        {-1015, kWebErrorDecoding},      {-1016, kWebErrorDecoding},
        {-1102, kWebErrorReadFailed},    {-1200, kWebErrorSecureConnection},
        {-1201, kWebErrorCertificate},   {-1202, kWebErrorCertificate},
        {-1203, kWebErrorCertificate},   {-1204, kWebErrorCertificate},
        {-1205, kWebErrorCertificate},   {-1206, kWebErrorCertificate},
        {-3003, kWebErrorWriteFailed},   {-72007, kWebErrorTimeout},
        {300, kWebErrorAuthentication},  {301, kWebErrorGeneric},
        {302, kWebErrorGeneric},         {303, kWebErrorMalformedHeader},
        {304, kWebErrorGeneric},         {305, kWebErrorBadUrl},
        {306, kWebErrorProxy},           {122, kWebErrorProxyCredentials},
        {0, kWebErrorGeneric},           {-1207, kWebErrorGeneric},
        {12345, kWebErrorGeneric},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapPlatformError(c.code), c.error) << c.code;
}
// Builds the request by hand because Run always attaches a download handler. The 303 turns the
// POST into a GET, which is what prompts the warning, yet the request still completes.
TEST_F(WebRequestExchanges, RedirectWarningWithoutDownloadHandlerHidesCredentials)
{
    m_Server.answer = [](const std::string& url) -> ScriptedAnswer
    {
        if (url == "http://t/start")
            return {303, "http://user:secret@t/next?q=1", ""};
        return {200, nullptr, ""};
    };
    LogCapture log;
    KorvaWebRequest* request = KorvaWebRequest::Create();
    request->SetUrl("http://t/start");
    request->SetMethod(kHttpPOST);
    ASSERT_EQ(request->Send(), kWebErrorNone);
    ASSERT_TRUE(WaitUntilFinished(request));
    EXPECT_EQ(request->GetState(), kWebRequestDone);
    KorvaWebRequest::Release(request);
    // Comparing the whole log proves that the warning appears once and nothing else is logged. The
    // user name and password are gone from the URL while its query is kept.
    EXPECT_EQ(log.Messages(), "Redirect to http://t/next?q=1 expects a GET, but DownloadHandler is not set\n");
}
} // namespace
