// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "Platform/iOS/Network/HttpClient.h"
#include "Platform/iOS/Network/NetworkConnection.h"
#include "Platform/iOS/Network/Tests/LocalHttpServer.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestRunFolder.h"
#include "Runtime/Utilities/BootConfigData.h"

namespace
{
const TlsTestPki& ClientPki()
{
    return SharedTlsTestPki();
}

class HttpRecorder : public HttpClientListener
{
public:
    int status = 0;
    std::string headers;
    std::string body;
    bool complete = false;
    const std::vector<uint8_t>* pinned = nullptr;

    void OnStatus(int code, const std::string&) override { status = code; }
    void OnHeader(const std::string& name, const std::string& value) override { headers += name + "=" + value + ";"; }
    void OnHeadersComplete() override {}
    bool OnBody(const uint8_t* data, size_t length) override
    {
        body.append(reinterpret_cast<const char*>(data), length);
        return true;
    }
    void OnComplete() override { complete = true; }
    bool WantsServerTrustDecision() override { return pinned != nullptr; }
    bool DecideServerTrust(const uint8_t* der, size_t length) override
    {
        return std::vector<uint8_t>(der, der + length) == *pinned;
    }
};

// Loopback only, and the test CA as the platform's trust anchor unless a test says otherwise.
class HttpClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetNetworkLoopbackOnly(true);
        m_CAFile = std::string(TestRunFolder()) + "/http-client-test-ca.pem";
        std::ofstream(m_CAFile) << ClientPki().authority.certificatePem;
        GetBootConfigData().Set("tls-ca-file", m_CAFile.c_str());
    }
    void TearDown() override { GetBootConfigData().Set("tls-ca-file", nullptr); }

    std::string m_CAFile;
};

std::string HttpTestBody(size_t size)
{
    std::string body(size, '\0');
    for (size_t i = 0; i < size; ++i)
        body[i] = static_cast<char>((i * 7919) >> 3);
    return body;
}

TEST_F(HttpClientTest, BodiesArriveByteExactOverHttpAndHttps)
{
    for (bool secure : {false, true})
    {
        LocalHttpServer server(secure ? &ClientPki().leaf : nullptr);
        for (bool chunked : {false, true})
        {
            for (size_t size : {size_t(0), size_t(1), size_t(1023), size_t(1024), size_t(3) << 20})
            {
                SCOPED_TRACE(testing::Message() << (secure ? "https " : "http ") << (chunked ? "chunked " : "sized ") << size);
                const std::string body = HttpTestBody(size);
                server.SetRoute("/data", {200, {{"X-Size", std::to_string(size)}}, body, chunked});
                HttpRecorder recorder;
                HttpClientRequest request;
                request.url =
                    std::string(secure ? "https" : "http") + "://127.0.0.1:" + std::to_string(server.Port()) + "/data?q=1";
                EXPECT_EQ(RunHttpExchange(request, recorder), 0);
                EXPECT_EQ(recorder.status, 200);
                EXPECT_TRUE(recorder.complete);
                EXPECT_EQ(recorder.body.size(), body.size());
                EXPECT_TRUE(recorder.body == body);
            }
        }
        const std::vector<std::string> requests = server.Requests();
        ASSERT_FALSE(requests.empty());
        EXPECT_EQ(requests[0].substr(0, 20), "GET /data?q=1 HTTP/1");
        EXPECT_NE(requests[0].find("Connection: close\r\n"), std::string::npos);
    }
}

TEST_F(HttpClientTest, StatusHeadersAndPostBody)
{
    LocalHttpServer server;
    server.SetRoute("/missing", {404, {{"X-A", "1"}, {"X-A", "2"}}, "not here", false});
    HttpRecorder recorder;
    HttpClientRequest request;
    request.url = "http://user:secret@127.0.0.1:" + std::to_string(server.Port()) + "/missing?keep=this";
    request.method = "POST";
    request.body = "form=1";
    EXPECT_EQ(RunHttpExchange(request, recorder), 0);
    EXPECT_EQ(recorder.status, 404);
    EXPECT_EQ(recorder.body, "not here");
    EXPECT_NE(recorder.headers.find("X-A=1;X-A=2;"), std::string::npos);
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string received = server.Requests()[0];
    EXPECT_EQ(received.substr(0, 33), "POST /missing?keep=this HTTP/1.1\r");
    EXPECT_EQ(received.find("secret"), std::string::npos);
    EXPECT_EQ(received.substr(received.size() - 6), "form=1");
}

// Answers every challenge with the same credentials and writes nothing more into a streamed body.
class HttpCredentialRecorder : public HttpRecorder
{
public:
    HttpBodyStream* stream = nullptr;
    HttpChallengeAnswer OnAuthenticationChallenge() override { return {HttpChallengeAnswer::kCredential, "user", "secret"}; }
    void OnBodyBytesSent(uint64_t) override
    {
        if (stream != nullptr)
            stream->Close();
    }
};

TEST_F(HttpClientTest, AnsweredChallengesAreSentAgainUnlessTheBodyWasStreamed)
{
    LocalHttpServer server;
    LocalHttpRoute guarded(200, {}, "inside", false);
    guarded.basicAuth = "user:secret";
    server.SetRoute("/private", guarded);
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/private";

    HttpCredentialRecorder answered;
    HttpClientRequest request;
    request.url = url;
    request.method = "POST";
    request.body = "form=1";
    EXPECT_EQ(RunHttpExchange(request, answered), 0);
    EXPECT_EQ(answered.status, 200);
    EXPECT_EQ(answered.body, "inside");
    ASSERT_EQ(server.Requests().size(), 2u);
    EXPECT_EQ(LocalHttpRequestBody(server.Requests()[1]), "form=1");

    // The streamed body is gone after the first request: the exchange ends instead of sending it empty.
    HttpBodyStream stream;
    const std::string piece = "streamed";
    ASSERT_EQ(stream.Write(reinterpret_cast<const uint8_t*>(piece.data()), piece.size()), 8);
    HttpCredentialRecorder streamed;
    streamed.stream = &stream;
    HttpClientRequest streamedRequest;
    streamedRequest.url = url;
    streamedRequest.method = "POST";
    streamedRequest.headers.emplace_back("Transfer-Encoding", "chunked");
    streamedRequest.bodyStream = &stream;
    EXPECT_EQ(RunHttpExchange(streamedRequest, streamed), kNetErrorUserCancelledAuthentication);
    EXPECT_EQ(streamed.status, 0); // the 401 was never reported
    ASSERT_EQ(server.Requests().size(), 3u);
    EXPECT_EQ(LocalHttpRequestBody(server.Requests()[2]), "streamed");
}

TEST_F(HttpClientTest, UntrustedServersAreRefusedBeforeAnyRequestByte)
{
    struct Case
    {
        const char* name;
        const TlsTestIdentity* served;
        bool systemBundle;
        const std::vector<uint8_t>* pinned;
        int32_t result;
    };
    const Case cases[] = {
        {"chain to the test CA", &ClientPki().leaf, false, nullptr, 0},
        {"system bundle as anchor", &ClientPki().leaf, true, nullptr, kNetErrorServerCertificateUntrusted},
        {"expired leaf", &ClientPki().expired, false, nullptr, kNetErrorServerCertificateUntrusted},
        {"leaf for another name", &ClientPki().otherName, false, nullptr, kNetErrorServerCertificateUntrusted},
        {"pinned self-signed leaf", &ClientPki().selfSigned, false, &ClientPki().selfSigned.certificateDer, 0},
        {"unrelated self-signed leaf", &ClientPki().unrelated, false, &ClientPki().selfSigned.certificateDer,
         kNetErrorServerCertificateUntrusted},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GetBootConfigData().Set("tls-ca-file", c.systemBundle ? nullptr : m_CAFile.c_str());
        LocalHttpServer server(c.served);
        server.SetRoute("/", {200, {}, "welcome", false});
        HttpRecorder recorder;
        recorder.pinned = c.pinned;
        HttpClientRequest request;
        request.url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/";
        EXPECT_EQ(RunHttpExchange(request, recorder), c.result);
        EXPECT_EQ(server.Requests().size(), c.result == 0 ? 1u : 0u);
        EXPECT_EQ(recorder.body, c.result == 0 ? "welcome" : "");
    }
}

TEST_F(HttpClientTest, LoopbackOnlyRefusesOtherAddressesAndNamesTheHost)
{
    LogCapture log;
    HttpRecorder recorder;
    HttpClientRequest request;
    request.url = "http://192.0.2.1:9/";
    EXPECT_EQ(RunHttpExchange(request, recorder), kNetErrorCannotConnect);
    EXPECT_TRUE(log.Contains("Connection to 192.0.2.1 refused: only loopback addresses are allowed")) << log.Text();
}

TEST_F(HttpClientTest, SilentServerTimesOut)
{
    SilentLocalServer silent;
    HttpRecorder recorder;
    HttpClientRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(silent.Port()) + "/";
    request.timeoutSeconds = 1.0;
    EXPECT_EQ(RunHttpExchange(request, recorder), kNetErrorTimedOut);
}

TEST_F(HttpClientTest, RequestLinesAreNeverBuiltFromControlBytesOrSpaces)
{
    LocalHttpServer server;
    server.SetDefaultRoute({200, {}, "answered", false});
    const std::string origin = "http://127.0.0.1:" + std::to_string(server.Port());
    struct Case
    {
        std::string url;
        const char* method;
        int32_t result;
    };
    const Case cases[] = {
        {origin + "/a\r\nX-Injected: 1", "GET", kNetErrorUnsupportedURL},
        {origin + "/a\nX-Injected: 1", "GET", kNetErrorUnsupportedURL},
        {origin + "/a b", "GET", kNetErrorUnsupportedURL},
        {origin + "/a\tb", "GET", kNetErrorUnsupportedURL},
        {"http://127.0.0.1\r\nX-Injected: 1:" + std::to_string(server.Port()) + "/", "GET", kNetErrorUnsupportedURL},
        {origin + "/a", "GET /a HTTP/1.1\r\nX-Injected: 1\r\nX-Rest:", kNetErrorBadURL},
        {origin + "/a", "", kNetErrorBadURL},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url + " " + c.method);
        HttpRecorder recorder;
        HttpClientRequest request;
        request.url = c.url;
        request.method = c.method;
        EXPECT_EQ(RunHttpExchange(request, recorder), c.result);
    }
    EXPECT_TRUE(server.Requests().empty()); // not one byte went out
}

TEST_F(HttpClientTest, TheDeadlineEndsAResponseThatDrips)
{
    LocalHttpServer server;
    LocalHttpRoute dripping;
    dripping.rawResponse = "HTTP/1.1 200 OK\r\nContent-Length: 64\r\n\r\n" + std::string(64, 'd');
    dripping.dripMs = 500; // every read gets a byte well within the idle timeout
    server.SetRoute("/drip", dripping);
    HttpRecorder recorder;
    HttpClientRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/drip";
    request.deadlineSeconds = 1.0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunHttpExchange(request, recorder), kNetErrorTimedOut);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(kLocalHttpHostileSeconds / 2));
    EXPECT_FALSE(recorder.complete);
}

TEST_F(HttpClientTest, AnEndlessRowOfInterimResponsesEndsTheExchange)
{
    LocalHttpServer server;
    LocalHttpRoute continuing;
    continuing.rawResponse = "HTTP/1.1 100 Continue\r\n\r\n";
    continuing.repeat = true;
    server.SetRoute("/continue", continuing);
    HttpRecorder recorder;
    HttpClientRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/continue";
    EXPECT_EQ(RunHttpExchange(request, recorder), kNetErrorBadServerResponse);
    EXPECT_EQ(recorder.status, 0);
}

TEST(HttpBasicAuthorization, EncodesUserAndPasswordWithPadding)
{
    struct Case
    {
        const char* user;
        const char* password;
        const char* header;
    };
    const Case cases[] = {
        {"Aladdin", "open sesame", "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        {"a", "b", "Basic YTpi"},
        {"ab", "c", "Basic YWI6Yw=="},
        {"abc", "d", "Basic YWJjOmQ="},
        {"\xc3\xa9", "\xff", "Basic w6k6/w=="},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HttpBasicAuthorization(c.user, c.password), c.header) << c.user;
}
} // namespace
