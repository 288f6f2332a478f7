// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Web requests end to end: the engine's request, its platform transport, the shell's connection and the URL loading
// client, against the local HTTP and HTTPS server on 127.0.0.1 (loopback only).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "Classes/Korva/WWWConnection.h"
#include "Modules/KorvaWebRequest/Public/KorvaWebRequest.h"
#include "Modules/KorvaWebRequest/Public/TransportiPhone.h"
#include "Modules/KorvaWebRequest/Tests/WebRequestTestSupport.h"
#include "Platform/iOS/Network/NetworkConnection.h"
#include "Platform/iOS/Network/Tests/LocalHttpServer.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestRunFolder.h"
#include "Runtime/Utilities/BootConfigData.h"

namespace
{
// SetUp writes the authority of this PKI to the CA file, and the servers present identities from
// the same object. That shared source is what lets a leaf chain to the configured anchor.
const TlsTestPki& ShellPki()
{
    return SharedTlsTestPki();
}

// Drives whole exchanges against servers on this machine. The loopback rule, the registered
// classes, the boot configuration and the shell functions all outlive a single request, so
// TearDown puts back what SetUp or a test body changed.
class WWWConnectionTest : public WebRequestFixture
{
protected:
    void SetUp() override
    {
        WebRequestFixture::SetUp();
        SetNetworkLoopbackOnly(true);
        InstallWWWConnection();
        m_CAFile = std::string(TestRunFolder()) + "/shell-web-test-ca.pem";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the next line makes its path known to TLS.
        std::ofstream(m_CAFile) << ShellPki().authority.certificatePem;
        GetBootConfigData().Set("tls-ca-file", m_CAFile.c_str());
    }
    void TearDown() override
    {
        // A null factory drops a class that a test registered under this name. It is done here as
        // well as in the test, so a test that returns early through an ASSERT leaves nothing
        // behind for the next one.
        WWWRegisterClass("KorvaWWWConnectionDelegate", nullptr);
        WWWRegisterClass("KorvaWWWRequestDefaultProvider", nullptr);
        GetBootConfigData().Set("tls-ca-file", nullptr);
        SetWebShellFunctions(nullptr);
        // The base fixture goes down last, the reverse of SetUp, where it came up first.
        WebRequestFixture::TearDown();
    }

    // Holds copies of what the request and its download handler knew, because both are released
    // before the result is returned. The url is read after the exchange, so following redirects
    // changes it.
    struct Outcome
    {
        WebRequestState state;
        WebRequestError error;
        int64_t code;
        std::string data;
        std::string url;
    };

    Outcome Get(const std::string& url, CertificateHandler* certificateHandler = nullptr)
    {
        return Exchange(url, kHttpGET, nullptr, certificateHandler);
    }

    // A POST of `body` in one piece, its answer kept.
    Outcome Post(const std::string& url, const std::string& body) { return Exchange(url, kHttpPOST, &body, nullptr); }

    // Runs one request to its end. A null body sets no upload handler at all, while an empty
    // string would still set one. The checks are EXPECTs and not ASSERTs, so the releases below
    // are reached even when sending or waiting goes wrong.
    Outcome Exchange(const std::string& url, HttpMethod method, const std::string* body, CertificateHandler* certificateHandler)
    {
        KorvaWebRequest* request = KorvaWebRequest::Create();
        auto* download = KORVA_NEW(TestDownloadHandler, kMemWebRequest)();
        KorvaWebRequest::SetDownloadHandler(request, download);
        // The handler may be null. Its reference stays with the caller, which can therefore pass
        // the same handler to several exchanges and release it once at the end.
        KorvaWebRequest::SetCertificateHandler(request, certificateHandler);
        if (body != nullptr)
        {
            auto* upload = KORVA_NEW(TestUploadHandler, kMemWebRequest)(*body);
            KorvaWebRequest::SetUploadHandler(request, upload);
            // Drops the local reference before Send, so from here the request alone has to keep
            // the upload handler alive. The download handler is held longer because its data is
            // read after the exchange.
            upload->Release();
        }
        request->SetUrl(url.c_str());
        request->SetMethod(method);
        EXPECT_EQ(request->Send(), kWebErrorNone);
        EXPECT_TRUE(WaitUntilFinished(request));
        Outcome outcome{request->GetState(), request->GetError(), request->GetResponseCode(), download->Data(),
                        request->GetUrl().c_str()};
        KorvaWebRequest::Release(request);
        download->Release();
        return outcome;
    }

    // A POST whose body the upload handler streams.
    Outcome StreamedPost(const std::string& url, TestUploadHandler* upload)
    {
        // Unlike Exchange, this leaves the upload reference with the caller, which reads the
        // handler's call log and byte count after the request is gone. No download handler is set,
        // so the data of the outcome is always empty.
        KorvaWebRequest* request = KorvaWebRequest::Create();
        KorvaWebRequest::SetUploadHandler(request, upload);
        request->SetUrl(url.c_str());
        request->SetMethod(kHttpPOST);
        request->SetStreamUpload(true);
        EXPECT_EQ(request->Send(), kWebErrorNone);
        EXPECT_TRUE(WaitUntilFinished(request));
        Outcome outcome{request->GetState(), request->GetError(), request->GetResponseCode(), "", request->GetUrl().c_str()};
        KorvaWebRequest::Release(request);
        return outcome;
    }

    // The path is appended exactly as given, with no escaping. Tests rely on this to pass spaces
    // and line breaks through to the URL checks. It must start with a slash, or it would run into
    // the port number.
    static std::string UrlOf(const LocalHttpServer& server, bool secure, const std::string& path)
    {
        return std::string(secure ? "https" : "http") + "://127.0.0.1:" + std::to_string(server.Port()) + path;
    }

    // Kept as a member so that the certificate test can switch between this anchor and none from
    // case to case.
    std::string m_CAFile;
};

// Sends bodies both with a length and chunked, then checks how error statuses and a relative
// redirect show in the outcome.
TEST_F(WWWConnectionTest, BodiesStatusesAndRedirectsOverHttpAndHttps)
{
    for (bool secure : {false, true})
    {
        SCOPED_TRACE(secure ? "https" : "http");
        LogCapture httpWarnings; // asserted in their own test
        // A null identity makes the server speak plain HTTP; with the leaf it speaks TLS. The same
        // body of the test then runs over both.
        LocalHttpServer server(secure ? &ShellPki().leaf : nullptr);
        for (bool chunked : {false, true})
        {
            // Covers the empty body, a single byte, both sides of the 1024 boundary, and 3 MiB
            // (3145728 bytes), which cannot arrive in one small read.
            for (size_t size : {size_t(0), size_t(1), size_t(1023), size_t(1024), size_t(3) << 20})
            {
                SCOPED_TRACE(testing::Message() << (chunked ? "chunked " : "sized ") << size);
                std::string body(size, 'w');
                // Every 97th byte takes the low byte of its own index: 0 at index 0, 97 at 97, 194
                // at 194, 35 at 291. Lost or swapped pieces then change the content even when the
                // size is right, and the leading zero byte would cut short anything that treats
                // the body as a C string.
                for (size_t i = 0; i < size; i += 97)
                    body[i] = static_cast<char>(i);
                server.SetRoute("/data", {200, {}, body, chunked});
                Outcome outcome = Get(UrlOf(server, secure, "/data"));
                EXPECT_EQ(outcome.state, kWebRequestDone);
                EXPECT_EQ(outcome.code, 200);
                EXPECT_EQ(outcome.data.size(), size);
                // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of body.
                EXPECT_TRUE(outcome.data == body);
            }
        }
        server.SetRoute("/oops", {500, {}, "server trouble", false});
        Outcome failed = Get(UrlOf(server, secure, "/oops"));
        EXPECT_EQ(failed.state, kWebRequestHttpError);
        EXPECT_EQ(failed.error, kWebErrorHttpStatus);
        EXPECT_EQ(failed.code, 500);
        // An error status still delivers its body: the state tells the failure, and the data holds
        // what the server sent with it.
        EXPECT_EQ(failed.data, "server trouble");
        Outcome missing = Get(UrlOf(server, secure, "/nowhere"));
        EXPECT_EQ(missing.state, kWebRequestHttpError);
        EXPECT_EQ(missing.code, 404);

        // The location is relative, so it replaces the last segment of the current path:
        // "/dir/start" with "next?x=1" gives "/dir/next?x=1". The route below is set without the
        // query, and the redirect's own body must not appear in the data.
        server.SetRoute("/dir/start", {302, {{"Location", "next?x=1"}}, "redirect body", false});
        server.SetRoute("/dir/next", {200, {}, "arrived", false});
        Outcome moved = Get(UrlOf(server, secure, "/dir/start"));
        EXPECT_EQ(moved.state, kWebRequestDone);
        EXPECT_EQ(moved.data, "arrived");
        EXPECT_EQ(moved.url, UrlOf(server, secure, "/dir/next?x=1"));
    }
}

// The redirect rules against the real server: the limit, the method and body each status carries on, a missing
// location, and a response header sent twice.
TEST_F(WWWConnectionTest, RedirectRulesOverHttpAndHttps)
{
    for (bool secure : {false, true})
    {
        SCOPED_TRACE(secure ? "https" : "http");
        LogCapture httpWarnings; // asserted in their own test
        LocalHttpServer server(secure ? &ShellPki().leaf : nullptr);
        // Builds a chain in which /r/0 to /r/32 each point to the next number and /r/33 answers.
        // The starting number sets the count of redirects: 32 from /r/1, 33 from /r/0.
        for (int hop = 0; hop < 33; ++hop)
            server.SetRoute("/r/" + std::to_string(hop), {302, {{"Location", "/r/" + std::to_string(hop + 1)}}, "hop", false});
        server.SetRoute("/r/33", {200, {}, "end", false});
        // Over https the failing chain alone shows the 32 redirects followed (each hop is a handshake).
        if (!secure)
        {
            // From /r/1 the hops run 1 to 2 up to 32 to 33, which is exactly 32 redirects, the
            // largest number that still succeeds.
            Outcome thirtyTwo = Get(UrlOf(server, secure, "/r/1"));
            EXPECT_EQ(thirtyTwo.state, kWebRequestDone);
            EXPECT_EQ(thirtyTwo.data, "end");
        }
        // The server keeps every request since it started, so the chain is measured as the
        // difference from this count.
        const size_t before = server.Requests().size();
        Outcome thirtyThree = Get(UrlOf(server, secure, "/r/0"));
        EXPECT_EQ(thirtyThree.state, kWebRequestFailed);
        EXPECT_EQ(thirtyThree.error, kWebErrorRedirectLimit);
        EXPECT_EQ(thirtyThree.data, "");
        const std::vector<std::string> chain = server.Requests();
        ASSERT_EQ(chain.size() - before, 33u); // /r/0 to /r/32; the 33rd redirect is not followed
        // rfind with position 0 tests for a prefix. Matching up to the line end pins the whole
        // request line, so a longer path with the same start would not pass.
        EXPECT_EQ(chain.back().rfind("GET /r/32 HTTP/1.1\r\n", 0), 0u);

        struct Case
        {
            int status;
            const char* method; // of the request that follows the redirect
            const char* body;
        };
        // Each row gives the request the target must receive after a POST of "payload". With 302
        // it becomes a GET with no body; with 307 the POST and its payload are repeated.
        const Case cases[] = {
            {302, "GET", ""}, {303, "GET", ""}, {307, "POST", "payload"}, {301, "POST", ""}, {308, "POST", ""},
        };
        server.SetRoute("/target", {200, {}, "landed", false});
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.status);
            server.SetRoute("/moved", {c.status, {{"Location", "/target"}}, "", false});
            Outcome outcome = Post(UrlOf(server, secure, "/moved"), "payload");
            EXPECT_EQ(outcome.state, kWebRequestDone);
            EXPECT_EQ(outcome.data, "landed");
            // The redirected request is the last one the server saw, since the exchange has
            // finished and nothing else uses this server.
            const std::string followed = server.Requests().back();
            EXPECT_EQ(followed.rfind(std::string(c.method) + " /target HTTP/1.1\r\n", 0), 0u) << followed;
            EXPECT_EQ(LocalHttpRequestBody(followed), c.body);
        }

        // A redirect status with no Location header has nowhere to go. It ends as a failure of its
        // own kind and is not handed over as an ordinary answer.
        server.SetRoute("/nowhere", {302, {}, "", false});
        Outcome lost = Get(UrlOf(server, secure, "/nowhere"));
        EXPECT_EQ(lost.state, kWebRequestFailed);
        EXPECT_EQ(lost.error, kWebErrorNoLocation);

        server.SetRoute("/twice", {200, {{"X-Twice", "a"}, {"X-Twice", "b"}}, "", false});
        // Built by hand because an Outcome carries no response headers.
        KorvaWebRequest* request = KorvaWebRequest::Create();
        request->SetUrl(UrlOf(server, secure, "/twice").c_str());
        ASSERT_EQ(request->Send(), kWebErrorNone);
        ASSERT_TRUE(WaitUntilFinished(request));
        ASSERT_FALSE(request->GetResponses().empty());
        // Takes the last response in the list and looks the name up in lower case, although it was
        // sent as "X-Twice". The two values come back as one, joined by a comma in the order sent.
        // The pointer leads into the request's own data, so it is read before the release.
        const core::string* twice = request->GetResponses()[request->GetResponses().size() - 1].Headers().FindHeader("x-twice");
        ASSERT_NE(twice, nullptr);
        EXPECT_STREQ(twice->c_str(), "a,b");
        KorvaWebRequest::Release(request);
    }
}

// What was to go over TLS never goes on in plain text, and a location that would add text to the request line (a
// space, a tab) is not followed: only the first exchange reaches a server.
TEST_F(WWWConnectionTest, RedirectsOutOfTlsOrOutOfTheRequestLineAreRefused)
{
    LocalHttpServer plain;
    // Answers any path, so a redirect that got through would succeed visibly and be recorded, not
    // end in a 404 that looks like a refusal.
    plain.SetDefaultRoute({200, {}, "in the clear", false});
    LocalHttpServer secure(&ShellPki().leaf);
    secure.SetDefaultRoute({200, {}, "landed", false});
    struct Case
    {
        const char* name;
        std::string location;
        // Null where no particular log text is expected.
        const char* warning;
    };
    // The upper-case scheme checks that the comparison ignores case; matching only "http" would
    // let that redirect through in plain text.
    const Case cases[] = {
        {"https to http", UrlOf(plain, false, "/landing"), "Web request redirect from https to http refused"},
        {"https to HTTP", "HTTP://127.0.0.1:" + std::to_string(plain.Port()) + "/landing",
         "Web request redirect from https to http refused"},
        {"a space in the location", "/land ing", nullptr},
        {"a tab in the location", "/land\ting", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        secure.SetRoute("/start", {302, {{"Location", c.location}}, "", false});
        const size_t before = secure.Requests().size();
        LogCapture log;
        Outcome outcome = Get(UrlOf(secure, true, "/start"));
        EXPECT_EQ(outcome.state, kWebRequestFailed);
        EXPECT_EQ(outcome.error, kWebErrorBadUrl);
        EXPECT_EQ(outcome.data, "");
        // The single new request is /start itself. Because the default route answers every other
        // path, a followed location would show up both here and in the data.
        EXPECT_EQ(secure.Requests().size() - before, 1u);
        if (c.warning != nullptr)
        {
            EXPECT_TRUE(log.Contains(c.warning)) << log.Text();
        }
    }
    // Checked after all cases, so no connection of any case delivered a request to the plain
    // server.
    EXPECT_TRUE(plain.Requests().empty());
}

// A URL whose host or path holds a control byte or a space is refused before any byte is sent: "/a\r\nX-Injected: 1"
// never arrives as a header.
TEST_F(WWWConnectionTest, UrlsThatWouldAddToTheRequestAreRefusedBeforeAnyByte)
{
    LocalHttpServer server;
    // With a default route, a URL that slipped through would come back as a success with data,
    // whatever path the server made of it.
    server.SetDefaultRoute({200, {}, "answered", false});
    const std::string urls[] = {
        UrlOf(server, false, "/a\r\nX-Injected: 1"),
        UrlOf(server, false, "/a b"),
        "http://127.0.0.1\r\nX-Injected: 1:" + std::to_string(server.Port()) + "/",
    };
    for (const std::string& url : urls)
    {
        SCOPED_TRACE(url);
        LogCapture httpWarning; // asserted in its own test
        Outcome outcome = Get(url);
        EXPECT_EQ(outcome.state, kWebRequestFailed);
        EXPECT_EQ(outcome.error, kWebErrorBadUrl);
    }
    EXPECT_TRUE(server.Requests().empty());
}

// The scheme is tried in both cases, because the warning has to recognise "HTTP" as well as
// "http".
TEST_F(WWWConnectionTest, HttpWarningOncePerRequestAndCredentialsLeaveTheQuery)
{
    LocalHttpServer server;
    server.SetRoute("/q", {200, {}, "ok", false});
    for (const char* scheme : {"http", "HTTP"})
    {
        SCOPED_TRACE(scheme);
        LogCapture log;
        const std::string url = std::string(scheme) + "://user:secret@127.0.0.1:" + std::to_string(server.Port()) + "/q?keep=1";
        Outcome outcome = Get(url);
        EXPECT_EQ(outcome.state, kWebRequestDone);
        const std::string text = log.Messages();
        const std::string warning = "You are using download over http. Currently Korva adds NSAllowsArbitraryLoads to "
                                    "Info.plist to simplify transition, but it will be removed soon. Please consider "
                                    "updating to https.";
        // Equality, not a search: a second copy of the warning, or any other message, would fail
        // here.
        EXPECT_EQ(text, warning + "\n");
    }
    const std::vector<std::string> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The 17 characters run from the method into the protocol name, so they show that the query is
    // kept and that nothing of the user information stands in the request target.
    EXPECT_EQ(requests[0].substr(0, 17), "GET /q?keep=1 HTT");
    EXPECT_EQ(requests[0].find("secret"), std::string::npos);
}

// Each case serves one identity and states whether the exchange may go ahead. The two pinning
// handlers are shared by the cases and released at the end.
TEST_F(WWWConnectionTest, CertificatesEndToEnd)
{
    TestPinningCertificateHandler* pinning =
        KORVA_NEW(TestPinningCertificateHandler, kMemWebRequest)(ShellPki().selfSigned.certificateDer);
    // A leaf with a weak signature is refused before any handler is asked, even one that pins it.
    TestPinningCertificateHandler* weakPinning =
        KORVA_NEW(TestPinningCertificateHandler, kMemWebRequest)(ShellPki().weakSelfSigned.certificateDer);
    struct Case
    {
        const char* name;
        const TlsTestIdentity* served;
        // True takes the test CA file out of the configuration, leaving the system's own anchors,
        // which do not know the test authority.
        bool systemBundle;
        CertificateHandler* handler;
        WebRequestState state;
        WebRequestError error;
    };
    // The same pinning handler accepts the self-signed leaf it was made for and refuses the
    // unrelated one, so being self-signed is not what decides.
    const Case cases[] = {
        {"chain to the test CA", &ShellPki().leaf, false, nullptr, kWebRequestDone, kWebErrorNone},
        {"system bundle as anchor", &ShellPki().leaf, true, nullptr, kWebRequestFailed, kWebErrorCertificate},
        {"expired leaf", &ShellPki().expired, false, nullptr, kWebRequestFailed, kWebErrorCertificate},
        {"leaf for another name", &ShellPki().otherName, false, nullptr, kWebRequestFailed, kWebErrorCertificate},
        {"pinned self-signed leaf", &ShellPki().selfSigned, false, pinning, kWebRequestDone, kWebErrorNone},
        {"unrelated self-signed leaf", &ShellPki().unrelated, false, pinning, kWebRequestFailed, kWebErrorCertificate},
        {"pinned leaf with a weak signature", &ShellPki().weakSelfSigned, false, weakPinning, kWebRequestFailed,
         kWebErrorCertificate},
        {"leaf of the test CA with a weak signature", &ShellPki().weakLeaf, false, nullptr, kWebRequestFailed,
         kWebErrorCertificate},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Set in every case, before the connection is made, so the system bundle case does not
        // change the anchor for those after it.
        GetBootConfigData().Set("tls-ca-file", c.systemBundle ? nullptr : m_CAFile.c_str());
        LocalHttpServer server(c.served);
        server.SetRoute("/", {200, {}, "welcome", false});
        Outcome outcome = Get(UrlOf(server, true, "/"), c.handler);
        EXPECT_EQ(outcome.state, c.state);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.data, c.state == kWebRequestDone ? "welcome" : "");
        EXPECT_EQ(server.Requests().size(), c.state == kWebRequestDone ? 1u : 0u); // no request byte before trust
    }
    // The weak leaf equals the one this handler pins, so asking it could have accepted the leaf.
    // An empty list shows that the refusal came first.
    EXPECT_TRUE(weakPinning->seen.empty());
    weakPinning->Release();
    pinning->Release();
}
TEST_F(WWWConnectionTest, AbortStopsAStalledExchangeAtOnce)
{
    SilentLocalServer silent;

    KorvaWebRequest* request = KorvaWebRequest::Create();
    request->SetUrl(("https://127.0.0.1:" + std::to_string(silent.Port()) + "/").c_str());
    ASSERT_EQ(request->Send(), kWebErrorNone);
    // Gives the exchange time to connect and get stuck, so that Abort meets a connection already
    // waiting and not a request that has barely started.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto abortedAt = std::chrono::steady_clock::now();
    request->Abort();
    ASSERT_TRUE(WaitUntilFinished(request));
    EXPECT_LT(std::chrono::steady_clock::now() - abortedAt, std::chrono::seconds(5)); // not the 60 s idle timeout
    EXPECT_EQ(request->GetState(), kWebRequestFailed);
    // The error must be the abort's own, which tells it apart from a timeout or a lost connection
    // that happened to end the request.
    EXPECT_EQ(request->GetError(), kWebErrorAborted);
    KorvaWebRequest::Release(request);
}

TEST_F(WWWConnectionTest, StreamedUploadsGoOutChunkedAndWhole)
{
    struct Case
    {
        size_t size;
        const char* calls; // the upload handler's calls: 1 023 bytes close the stream at once, 1 024 keep it open
    };
    // Pieces hold at most 1024 bytes, and a shorter one marks the end. 2500 bytes go as 1024, 1024
    // and 452, and the short last piece needs no further call. Exactly 1024 bytes fill a piece, so
    // one more call must return 0 before the end is known. The sent figures are running totals,
    // not piece sizes.
    const Case cases[] = {
        {1023, "pending 1023;consumed 1023;sent 1023;"},
        {1024, "pending 1024;consumed 1024;sent 1024;pending 0;"},
        {2500, "pending 1024;consumed 1024;sent 1024;pending 1024;consumed 1024;pending 452;consumed 452;sent 2500;"},
    };
    for (bool secure : {false, true})
    {
        LogCapture httpWarnings; // asserted in their own test
        LocalHttpServer server(secure ? &ShellPki().leaf : nullptr);
        server.SetRoute("/upload", {200, {}, "stored", false});
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << (secure ? "https " : "http ") << c.size);
            std::string body(c.size, 'u');
            for (size_t i = 0; i < c.size; i += 13)
                body[i] = static_cast<char>(i);
            // A new handler for each case, because its call log is compared as a whole.
            auto* upload = KORVA_NEW(TestUploadHandler, kMemWebRequest)(body);
            Outcome outcome = StreamedPost(UrlOf(server, secure, "/upload"), upload);
            EXPECT_EQ(outcome.state, kWebRequestDone);
            EXPECT_EQ(upload->Calls(), c.calls);
            upload->Release();
            const std::string received = server.Requests().back();
            EXPECT_NE(received.find("\r\nTransfer-Encoding: chunked\r\n"), std::string::npos);
            // A streamed body has no length known in advance, so the chunked header must stand
            // alone.
            EXPECT_EQ(received.find("Content-Length"), std::string::npos);
            EXPECT_TRUE(LocalHttpRequestBody(received) == body);
        }
    }
}

TEST_F(WWWConnectionTest, AnUploadTheServerCutsOffFailsWithoutCountingTheLostPieceAsSent)
{
    for (bool secure : {false, true})
    {
        SCOPED_TRACE(secure ? "https" : "http");
        LogCapture httpWarnings; // asserted in their own test
        LocalHttpServer server(secure ? &ShellPki().leaf : nullptr);
        LocalHttpRoute cutOff(200, {}, "", false);
        // The server closes the connection once it has the request's head, while the body is still
        // on its way.
        cutOff.closeAfterHead = true;
        server.SetRoute("/upload", cutOff);
        // 65536 bytes make at least 64 pieces of up to 1024 bytes, so the upload cannot be
        // finished by the first few writes.
        const std::string body(64 * 1024, 'c');
        auto* upload = KORVA_NEW(TestUploadHandler, kMemWebRequest)(body);
        upload->pendingPauseMs = 2; // the server closes while the pieces still come
        Outcome outcome = StreamedPost(UrlOf(server, secure, "/upload"), upload);
        EXPECT_EQ(outcome.state, kWebRequestFailed);
        EXPECT_EQ(outcome.error, kWebErrorGeneric); // connection lost
        // The count must stay below the full size: bytes lost with the connection are not reported
        // as sent.
        EXPECT_LT(upload->GetBytesSent(), body.size()) << upload->Calls();
        upload->Release();
    }
}

// Credentials in the URL are held back until the server asks for them, and are then offered once.
TEST_F(WWWConnectionTest, UrlCredentialsAnswerTheFirstChallengeOnly)
{
    struct Case
    {
        const char* name;
        const char* userInfo;
        WebRequestState state;
        WebRequestError error;
        // How many requests reach the server: one without credentials, then one more if the URL
        // has some to answer with. A wrong password stops at 2, because the second challenge is
        // not answered again.
        size_t requests;
    };
    // The encoded row decodes to the same pair as the first: %65 is "e" and %63 is "c", giving
    // user and secret. It must therefore succeed in the same way.
    const Case cases[] = {
        {"right credentials", "user:secret@", kWebRequestDone, kWebErrorNone, 2},
        {"percent-encoded credentials", "us%65r:se%63ret@", kWebRequestDone, kWebErrorNone, 2},
        {"wrong credentials: the second challenge is cancelled", "user:wrong@", kWebRequestFailed, kWebErrorGeneric, 2},
        {"no credentials: the challenge is cancelled", "", kWebRequestFailed, kWebErrorGeneric, 1},
    };
    for (bool secure : {false, true})
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << (secure ? "https " : "http ") << c.name);
            // A new server for each case, so the request count below starts from zero.
            LocalHttpServer server(secure ? &ShellPki().leaf : nullptr);
            LocalHttpRoute guarded(200, {}, "inside", false);
            guarded.basicAuth = "user:secret";
            server.SetRoute("/private", guarded);
            LogCapture log;
            const std::string url = std::string(secure ? "https://" : "http://") + c.userInfo +
                                    "127.0.0.1:" + std::to_string(server.Port()) + "/private?page=2";
            Outcome outcome = Get(url);
            EXPECT_EQ(outcome.state, c.state);
            EXPECT_EQ(outcome.error, c.error);
            EXPECT_EQ(outcome.data, c.state == kWebRequestDone ? "inside" : "");
            const std::vector<std::string> requests = server.Requests();
            ASSERT_EQ(requests.size(), c.requests);
            EXPECT_EQ(requests[0].substr(0, 26), "GET /private?page=2 HTTP/1");
            // The first request goes out without the header even when the URL holds credentials.
            EXPECT_EQ(requests[0].find("Authorization"), std::string::npos);
            if (c.requests == 2)
            {
                EXPECT_EQ(requests[1].substr(0, 26), "GET /private?page=2 HTTP/1");
                const char* expected = c.state == kWebRequestDone ? "\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n"
                                                                  : "\r\nAuthorization: Basic dXNlcjp3cm9uZw==\r\n";
                EXPECT_NE(requests[1].find(expected), std::string::npos);
            }
            // The credentials never reach the log, plain or encoded.
            const std::string text = log.Messages();
            // Lists the plain, percent-encoded and header forms. The header forms leave out the
            // trailing padding, so a trimmed copy in the log is caught too.
            for (const char* secret : {"secret", "se%63ret", "wrong", "dXNlcjpzZWNyZXQ", "dXNlcjp3cm9uZw"})
                EXPECT_EQ(text.find(secret), std::string::npos) << text;
        }
    }
}

TEST_F(WWWConnectionTest, AnAddressOffTheMachineIsRefusedAndTheLogNamesTheHost)
{
    LogCapture log;
    // The loopback rule set in SetUp refuses this address, so the test needs no network. The
    // scheme is https, which keeps the plain-text warning out of the log.
    Outcome outcome = Get("https://192.0.2.1:9/");
    EXPECT_EQ(outcome.state, kWebRequestFailed);
    EXPECT_EQ(outcome.error, kWebErrorCannotConnect);
    EXPECT_TRUE(log.Contains("Connection to 192.0.2.1 refused: only loopback addresses are allowed")) << log.Text();
}

TEST_F(WWWConnectionTest, AContentLengthBeyondTheSignedRangeEndsAsALostConnection)
{
    LocalHttpServer server;
    LocalHttpRoute huge(200, {}, "", false);
    // The length is 2^64 - 1: it fits an unsigned 64-bit number but not a signed one, whose
    // largest value is 2^63 - 1. Read as signed it could turn into -1. Only three body bytes
    // follow.
    huge.rawResponse = "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551615\r\n\r\nabc";
    server.SetRoute("/huge", huge);
    LogCapture httpWarning; // asserted in its own test
    Outcome outcome = Get(UrlOf(server, false, "/huge"));
    EXPECT_EQ(outcome.state, kWebRequestFailed);
    EXPECT_EQ(outcome.error, kWebErrorGeneric); // the body ended long before its length
    // The bytes that did arrive are still delivered, although the request as a whole fails.
    EXPECT_EQ(outcome.data, "abc");
}

// A project's delegate and provider classes, put in place of the built-in ones by name.
std::atomic<int> s_ProjectDelegates{0};
// Adds no behaviour of its own; the count of constructions is the proof that the class registered
// by name was the one built.
class ProjectDelegate : public KorvaWWWConnectionDelegate
{
public:
    ProjectDelegate() { s_ProjectDelegates.fetch_add(1); }
};
// A valid WWWObject that is neither a delegate nor a provider, so it can be created by name but
// fails the check on its type.
class NotADelegate : public WWWObject
{
};

TEST_F(WWWConnectionTest, TheDelegateAndProviderClassesAreFoundByName)
{
    LocalHttpServer server;
    server.SetRoute("/", {200, {}, "welcome", false});
    LogCapture log;
    s_ProjectDelegates.store(0);
    WWWRegisterClass("KorvaWWWConnectionDelegate", [] { return static_cast<WWWObject*>(new ProjectDelegate); });
    Outcome outcome = Get(UrlOf(server, false, "/"));
    EXPECT_EQ(outcome.state, kWebRequestDone);
    EXPECT_EQ(outcome.data, "welcome");
    // Exactly one delegate is made for one request.
    EXPECT_EQ(s_ProjectDelegates.load(), 1);

    struct Case
    {
        const char* name;
        const char* error;
    };
    const Case cases[] = {
        {"KorvaWWWConnectionDelegate", "You MUST subclass KorvaWWWConnectionDelegate"},
        {"KorvaWWWRequestDefaultProvider", "You MUST implement KorvaWWWRequestProvider protocol"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Clears the project's delegate first. In the provider case the delegate is then the
        // built-in one, so the error can come only from the wrong provider.
        WWWRegisterClass("KorvaWWWConnectionDelegate", nullptr);
        WWWRegisterClass(c.name, [] { return static_cast<WWWObject*>(new NotADelegate); });
        LogCapture refused;
        Outcome failed = Get(UrlOf(server, false, "/"));
        EXPECT_EQ(failed.state, kWebRequestFailed);
        EXPECT_EQ(failed.error, kWebErrorGeneric);
        EXPECT_TRUE(refused.Contains(c.error)) << refused.Text();
        WWWRegisterClass(c.name, nullptr);
    }
    // The one request is the successful exchange at the top; both refused classes stopped theirs
    // before anything reached the server.
    EXPECT_EQ(server.Requests().size(), 1u);
}

// The timeout limits the whole exchange, not the gap between bytes. The three servers differ in
// where they hang: before the answer is complete, during a slow trickle, or without any answer.
TEST_F(WWWConnectionTest, ATimeoutEndsAStalledDrippingOrSilentExchange)
{
    LocalHttpServer server;
    LocalHttpRoute stalled(200, {}, "late body", false);
    // Longer than the 1000 ms timeout below, so the body would come too late, yet short enough
    // that a missing timeout would show as a success.
    stalled.stallMs = 1500;
    server.SetRoute("/stall", stalled);
    // Each byte comes well within any idle timeout, and none of them is body data the transport would check.
    LocalHttpRoute dripping;
    dripping.rawResponse = "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nlate body";
    // The head alone is 38 bytes, so at 500 ms a byte it would take about 19 seconds. When the
    // 1000 ms timeout strikes, the status line is not even complete.
    dripping.dripMs = 500;
    server.SetRoute("/drip", dripping);
    SilentLocalServer silent;
    for (const std::string& url : {UrlOf(server, false, "/stall"), UrlOf(server, false, "/drip"),
                                   "http://127.0.0.1:" + std::to_string(silent.Port()) + "/"})
    {
        SCOPED_TRACE(url);
        LogCapture httpWarning; // asserted in its own test
        // Written out in full because Exchange offers no way to set a timeout.
        KorvaWebRequest* request = KorvaWebRequest::Create();
        auto* download = KORVA_NEW(TestDownloadHandler, kMemWebRequest)();
        KorvaWebRequest::SetDownloadHandler(request, download);
        request->SetUrl(url.c_str());
        request->SetTimeoutMs(1000);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(request->Send(), kWebErrorNone);
        ASSERT_TRUE(WaitUntilFinished(request));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)); // not the 60 s default interval
        EXPECT_EQ(request->GetState(), kWebRequestFailed);
        EXPECT_EQ(request->GetError(), kWebErrorTimeout);
        EXPECT_EQ(download->Data(), "");
        KorvaWebRequest::Release(request);
        download->Release();
    }
}
} // namespace
