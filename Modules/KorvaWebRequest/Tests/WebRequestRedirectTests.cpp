// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The request's exchange, redirect and method rules over a scripted asynchronous transport installed as the
// platform transport: each exchange is answered on a background worker from a table keyed by URL.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Modules/KorvaWebRequest/Public/KorvaWebRequest.h"
#include "Modules/KorvaWebRequest/Tests/WebRequestTestSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
struct ScriptedAnswer
{
    int status;
    const char* location; // null: no "Location" header
    std::string body;
};

struct ScriptedExchange
{
    std::string url;
    std::string method;
    std::string body; // what the upload handler gave
};

struct ScriptedServer
{
    std::function<ScriptedAnswer(const std::string& url)> answer;
    std::mutex mutex;
    std::vector<ScriptedExchange> exchanges;
};
ScriptedServer* s_ScriptedServer = nullptr;

class ScriptedTransport : public KorvaWebRequestTransport
{
public:
    void Abort() override {}
    void Cleanup() override {}
    void Cancel() override {}
    int32_t GetError() override { return kWebErrorNone; }
    int32_t GetFinalError() override { return GetResponseCode() >= 400 ? kWebErrorHttpStatus : kWebErrorNone; }
    int64_t GetResponseCode() override { return m_Response != nullptr ? m_Response->GetStatusCode() : 0; }
    bool IsSynchronous() override { return false; }

    int32_t Send(const TransportParams& params) override
    {
        ScriptedExchange exchange{params.url.c_str(), WebRequestMethodText(params.method, params.customMethod), ""};
        if (params.uploadHandler != nullptr)
        {
            char buffer[256];
            size_t got = 0;
            while ((got = params.uploadHandler->Read(buffer, 1, sizeof(buffer))) != 0 && got != UploadHandler::kNoBody)
                exchange.body.append(buffer, got);
        }
        {
            std::lock_guard<std::mutex> lock(s_ScriptedServer->mutex);
            s_ScriptedServer->exchanges.push_back(exchange);
        }
        m_Answer = s_ScriptedServer->answer(exchange.url);
        m_Response = params.response;
        m_Download = params.downloadHandler;
        m_Request = params.request;
        GetBackgroundJobQueue()->ScheduleJob(&ScriptedTransport::Answer, this);
        return kWebErrorNone;
    }

private:
    // The transport's delivery order: status, headers, then the body unless it is a redirect, then the resume.
    static void Answer(void* data)
    {
        auto* self = static_cast<ScriptedTransport*>(data);
        self->m_Response->SetStatusCode(self->m_Answer.status);
        if (self->m_Answer.location != nullptr)
            self->m_Response->Headers().SetHeader("Location", self->m_Answer.location, false);
        if (!self->m_Response->IsRedirect() && self->m_Download != nullptr && !self->m_Answer.body.empty())
            self->m_Download->ReceiveData(reinterpret_cast<const uint8_t*>(self->m_Answer.body.data()), self->m_Answer.body.size());
        KorvaWebRequest::ResumeAfterTransport(self->m_Request, self->m_Answer.status >= 400 ? kWebErrorHttpStatus : kWebErrorNone);
    }

    ScriptedAnswer m_Answer{};
    StatusHelper* m_Response = nullptr;
    DownloadHandler* m_Download = nullptr;
    KorvaWebRequest* m_Request = nullptr;
};

KorvaWebRequestTransport* MakeScriptedTransport()
{
    return KORVA_NEW(ScriptedTransport, kMemWebRequest)();
}

class WebRequestExchanges : public WebRequestFixture
{
protected:
    void SetUp() override
    {
        WebRequestFixture::SetUp();
        s_ScriptedServer = &m_Server;
        SetWebPlatformTransportFactory(&MakeScriptedTransport);
    }
    void TearDown() override
    {
        SetWebPlatformTransportFactory(nullptr);
        s_ScriptedServer = nullptr;
        WebRequestFixture::TearDown();
    }

    struct Outcome
    {
        WebRequestState state;
        WebRequestError error;
        int64_t code;
        std::string data;
    };

    Outcome Run(const char* url, HttpMethod method = kHttpGET, const char* body = nullptr, int32_t redirectLimit = 32)
    {
        KorvaWebRequest* request = KorvaWebRequest::Create();
        auto* download = KORVA_NEW(TestDownloadHandler, kMemWebRequest)();
        KorvaWebRequest::SetDownloadHandler(request, download);
        if (body != nullptr)
        {
            auto* upload = KORVA_NEW(TestUploadHandler, kMemWebRequest)(body);
            KorvaWebRequest::SetUploadHandler(request, upload);
            upload->Release();
        }
        request->SetUrl(url);
        request->SetMethod(method);
        EXPECT_EQ(request->SetRedirectLimit(redirectLimit), kWebErrorNone);
        EXPECT_EQ(request->Send(), kWebErrorNone);
        EXPECT_TRUE(WaitUntilFinished(request));
        Outcome outcome{request->GetState(), request->GetError(), request->GetResponseCode(), download->Data()};
        KorvaWebRequest::Release(request);
        download->Release();
        return outcome;
    }

    ScriptedServer m_Server;
};

// "http://t/hop/N" redirects to hop N - 1; hop 0 answers 200 "done".
ScriptedAnswer HopAnswer(const std::string& url)
{
    static thread_local std::string next;
    const int hop = std::stoi(url.substr(url.rfind('/') + 1));
    if (hop == 0)
        return {200, nullptr, "done"};
    next = "http://t/hop/" + std::to_string(hop - 1);
    return {302, next.c_str(), "redirect body"};
}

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
    const Case cases[] = {
        {301, "POST", ""}, {302, "GET", ""}, {303, "GET", ""}, {307, "POST", "payload"}, {308, "POST", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.status);
        m_Server.exchanges.clear();
        const int status = c.status;
        m_Server.answer = [status](const std::string& url) -> ScriptedAnswer {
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

TEST_F(WebRequestExchanges, FailuresOfTheRedirectTarget)
{
    struct Case
    {
        const char* name;
        ScriptedAnswer first;
        WebRequestError error;
        const char* log;
    };
    const Case cases[] = {
        {"no location", {302, nullptr, ""}, kWebErrorNoLocation, ""},
        {"unresolvable location", {302, "::not a url::", ""}, kWebErrorNoLocation, ""},
        {"redirect to a local file", {302, "file:///etc/hostname", ""}, kWebErrorBadUrl,
         "Web request redirect to another scheme refused"},
        {"redirect to another scheme", {301, "ftp://t/x", ""}, kWebErrorBadUrl, "Web request redirect to another scheme refused"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Server.exchanges.clear();
        const ScriptedAnswer first = c.first;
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
} // namespace
