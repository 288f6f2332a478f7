// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The REST client over real web requests against the local HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "Modules/CloudWebServices/Public/RestClient.h"
#include "Modules/CloudWebServices/Public/SessionContainer.h"
#include "Modules/CloudWebServices/Tests/CloudServerFixture.h"
#include "Modules/CloudWebServices/Tests/CloudTestSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestRunFolder.h"

namespace RestClientTests
{
using CloudWebService::RestDownloader;
using CloudWebService::RestFileDownloader;
using CloudWebService::WebRequestRestClient;
using CloudWebService::WebRequestUploadHandler;

// The tests that talk to the server share one order: routes are set on m_Server, the client gets
// its URL and receiver, the request starts, and Wait must succeed before any result is read.
class RestClientTest : public CloudTestSupport::CloudServerFixture
{
protected:
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_Server.Port()) + path; }
    // Until the client's request is finished and the receiver heard of it.
    static bool Wait(WebRequestRestClient& client, RestDownloader& receiver)
    {
        // Both ends are polled because each keeps its own done state; checking just one could let
        // a test read the other too early.
        return WaitFor([&] { return client.IsDone() && receiver.IsDone(); });
    }
};

TEST(WebRequestUploadHandlerTest, ReadsInPiecesThenReportsTheEnd)
{
    // Ten bytes in reads of up to 4 come out as 4, 4 and 2; the next read returns 0, which marks
    // the end of the body.
    WebRequestUploadHandler upload("0123456789", 10);
    char buffer[4];
    EXPECT_EQ(upload.Read(buffer, 4, 1), 4u);
    EXPECT_EQ(upload.Read(buffer, 4, 1), 4u);
    EXPECT_EQ(upload.Read(buffer, 4, 1), 2u);
    // Just two bytes are compared, since the third read delivered no more than that into the
    // 4-byte buffer.
    EXPECT_EQ(std::string(buffer, 2), "89");
    EXPECT_EQ(upload.Read(buffer, 4, 1), 0u);
    EXPECT_FLOAT_EQ(upload.GetProgress(), 1.0f);
    // Rewinding after the end makes all 10 bytes available again, so the same body can be read a
    // second time.
    upload.Rewind();
    EXPECT_EQ(upload.GetRemainingSize(), 10u);

    WebRequestUploadHandler empty(nullptr, 0);
    // A handler with no data answers its first read with a value other than the 0 that ends a real
    // body, so a reader must tell the two apart. Its progress counts as complete from the start.
    EXPECT_EQ(empty.Read(buffer, 4, 1), 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(empty.GetProgress(), 1.0f);
}

// Counts how often the receiver reported its end to the listener.
class CountingListener : public CloudWebService::IRestDownloaderListener
{
public:
    void OnRestDownloaderDone(RestDownloader&) override { ++calls; }
    // A count, not a flag, so that a second report of the same end would show.
    int calls = 0;
};

// Drives the handler by hand, without a web request, in the order length, data, end. Each case
// then detaches the handler and repeats the late calls to show that they no longer reach the
// receiver or its listener.
TEST_F(RestClientTest, TheDownloadHandlerForwardsToTheReceiverUntilDetached)
{
    struct Case
    {
        const char* name;
        bool fails;
    };
    // The case name also goes into the file name, for example "forward-aborts.bin", so the cases
    // never read each other's output.
    const Case cases[] = {{"completes", false}, {"aborts", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RestFileDownloader receiver;
        CountingListener listener;
        receiver.SetListener(&listener);
        const std::string path = std::string(TestRunFolder()) + "/rest/forward-" + c.name + ".bin";
        ASSERT_TRUE(receiver.SetTargetFile(path.c_str()));
        auto* handler = KORVA_NEW(CloudWebService::WebRequestDownloadHandler, kMemWebRequest)(&receiver);
        // Progress is 0.5 before a length is known, and 0.5 again once 4 of the 8 announced bytes
        // are in.
        EXPECT_FLOAT_EQ(handler->GetProgress(), 0.5f);
        handler->ReceiveContentLength(8);
        EXPECT_EQ(handler->ReceiveData(reinterpret_cast<const uint8_t*>("abcd"), 4), 4u);
        EXPECT_FLOAT_EQ(handler->GetProgress(), 0.5f);
        // Only 4 of 8 announced bytes arrived in both cases, so success depends on which end call
        // comes, not on the byte count.
        if (c.fails)
            handler->OnAbort();
        else
            handler->CompleteContent();
        EXPECT_TRUE(receiver.IsDone());
        EXPECT_EQ(receiver.HasFailed(), c.fails);
        EXPECT_EQ(listener.calls, 1);
        EXPECT_EQ(receiver.GetWrittenBytes(), 4u);
        // An abort keeps what was already written: the file holds "abcd" in both cases.
        EXPECT_EQ(CloudTestSupport::ReadFileText(path), "abcd");

        // Once the owner let go of the request, late callbacks reach nobody.
        receiver.Reset();
        // Reset has just cleared the done state, so a late end call that still got through would
        // turn IsDone true again or raise the listener's count to 2.
        handler->Detach();
        // A detached handler reports 0 bytes consumed instead of the 4 offered.
        EXPECT_EQ(handler->ReceiveData(reinterpret_cast<const uint8_t*>("efgh"), 4), 0u);
        handler->CompleteContent();
        handler->OnAbort();
        EXPECT_FALSE(receiver.IsDone());
        EXPECT_EQ(listener.calls, 1);
        // The written count outlives Reset: it still shows the 4 bytes from before, and "efgh"
        // added nothing.
        EXPECT_EQ(receiver.GetWrittenBytes(), 4u);
        handler->Release();
    }
}

TEST_F(RestClientTest, OnlyTheExactContentTypeNameSetsTheUploadType)
{
    WebRequestRestClient client;
    client.SetRequestHeader("content-type", "text/plain");
    ASSERT_NE(client.GetRequestHeader("Content-Type"), nullptr);
    EXPECT_STREQ(client.GetRequestHeader("Content-Type")->c_str(), "text/plain");
    // The lower-case name is stored and found by a lookup in any case, yet it leaves the upload
    // content type empty.
    EXPECT_TRUE(client.GetUploadContentType().empty());
    client.SetRequestHeader("Content-Type", "application/json");
    EXPECT_STREQ(client.GetRequestHeader("CONTENT-TYPE")->c_str(), "application/json");
    EXPECT_STREQ(client.GetUploadContentType().c_str(), "application/json");
    // Setting the name again in another case replaced the first value instead of adding a second
    // pair.
    EXPECT_EQ(client.GetRequestHeaders().Pairs().size(), 1u);
}

TEST_F(RestClientTest, PostSendsTheBodyAndHeaders)
{
    m_Server.SetRoute("/events", {204, {}, "", false});
    WebRequestRestClient client;
    RestDownloader receiver;
    const std::string body = "{\"a\":1}";
    client.SetUrl(Url("/events").c_str());
    client.SetRequestHeader("Content-Type", "application/json");
    client.SetUploadData(body.data(), body.size());
    client.SetDownloader(&receiver);
    // Post and Get return false when the request has started, so ASSERT_FALSE is the success check
    // here.
    ASSERT_FALSE(client.Post());
    EXPECT_TRUE(client.HasUploadHandler());
    ASSERT_TRUE(Wait(client, receiver));
    EXPECT_FALSE(receiver.HasFailed());
    EXPECT_EQ(client.GetResponseCode(), 204u);
    const std::vector<std::string> requests = m_Server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // rfind with position 0 can match only at the very start, which makes this a prefix test on
    // the raw request text.
    EXPECT_EQ(requests[0].rfind("POST /events HTTP/1.1\r\n", 0), 0u) << requests[0];
    // The line breaks on both sides make the header match as a whole line, not as part of a longer
    // one.
    EXPECT_NE(requests[0].find("\r\nContent-Type: application/json\r\n"), std::string::npos) << requests[0];
    EXPECT_EQ(requests[0].substr(requests[0].size() - body.size()), body);
}

TEST_F(RestClientTest, EmptyPostAttachesNoUploadHandler)
{
    m_Server.SetRoute("/empty", {200, {}, "ok", false});
    WebRequestRestClient client;
    RestDownloader receiver;
    client.SetUrl(Url("/empty").c_str());
    // The pointer is valid but the size is 0: the size decides whether a body exists.
    client.SetUploadData("x", 0);
    client.SetDownloader(&receiver);
    ASSERT_FALSE(client.Post());
    EXPECT_FALSE(client.HasUploadHandler());
    ASSERT_TRUE(Wait(client, receiver));
    const std::vector<std::string> requests = m_Server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("POST /empty HTTP/1.1\r\n", 0), 0u) << requests[0];
    // The request ends with the blank line that closes the headers, so no body byte follows.
    EXPECT_EQ(requests[0].substr(requests[0].size() - 4), "\r\n\r\n");
}

TEST_F(RestClientTest, ResponseCodeIsKeptAfterReleaseAndHeadersMatchAnyCase)
{
    m_Server.SetRoute("/missing", {404, {{"ETag", "\"v1\""}}, "gone", false});
    WebRequestRestClient client;
    RestDownloader receiver;
    client.SetUrl(Url("/missing").c_str());
    client.SetDownloader(&receiver);
    ASSERT_FALSE(client.Get());
    ASSERT_TRUE(Wait(client, receiver));
    EXPECT_EQ(client.GetResponseCode(), 404u);
    // The server sent "ETag". The result is a pointer that must be checked for null before use,
    // and the test reads it before the request is released.
    const core::string* tag = client.GetResponseHeader("etag");
    ASSERT_NE(tag, nullptr);
    EXPECT_STREQ(tag->c_str(), "\"v1\"");
    client.ReleaseRequest();
    EXPECT_EQ(client.GetResponseCode(), 404u);
    // Releasing clears the done state but not the response code, so IsDone has to be polled before
    // ReleaseRequest.
    EXPECT_FALSE(client.IsDone());
}

TEST_F(RestClientTest, FileDownloaderStoresTheBody)
{
    m_Server.SetRoute("/file", {200, {}, "file body", true});
    const std::string path = std::string(TestRunFolder()) + "/rest/nested/file.txt";
    RestFileDownloader receiver;
    // The test does not create "rest/nested" itself; setting the target has to cope with the
    // absent folder.
    ASSERT_TRUE(receiver.SetTargetFile(path.c_str()));
    WebRequestRestClient client;
    client.SetUrl(Url("/file").c_str());
    client.SetDownloader(&receiver);
    ASSERT_FALSE(client.Get());
    ASSERT_TRUE(Wait(client, receiver));
    EXPECT_FALSE(receiver.HasFailed());
    EXPECT_EQ(receiver.GetWrittenBytes(), 9u);
    EXPECT_EQ(CloudTestSupport::ReadFileText(path), "file body");
}
// A target that can no longer be opened for writing: the transfer still runs to its end and succeeds, nothing is kept.
TEST_F(RestClientTest, AnUnwritableTargetConsumesNothingButTheTransferSucceeds)
{
    m_Server.SetRoute("/file", {200, {}, "file body", true});
    const std::string path = std::string(TestRunFolder()) + "/rest/blocked/file.txt";
    RestFileDownloader receiver;
    ASSERT_TRUE(receiver.SetTargetFile(path.c_str()));
    // std::remove returns 0 only if something was deleted, which proves that SetTargetFile had
    // already created the file. The folder can take its place only after that.
    ASSERT_EQ(std::remove(path.c_str()), 0);
    ASSERT_TRUE(CloudWebService::CreateFolderWithParents(core::string(path.c_str()))); // a folder now stands where the file was
    WebRequestRestClient client;
    client.SetUrl(Url("/file").c_str());
    client.SetDownloader(&receiver);
    ASSERT_FALSE(client.Get());
    ASSERT_TRUE(Wait(client, receiver));
    // HasFailed speaks of the transfer and HasWriteFailed of the disk, so a caller that needs the
    // file must check both.
    EXPECT_FALSE(receiver.HasFailed());
    EXPECT_TRUE(receiver.HasWriteFailed());
    EXPECT_EQ(receiver.GetWrittenBytes(), 0u);
    EXPECT_EQ(client.GetResponseCode(), 200u);
}

// A server that drips its answer, one byte every half second, cannot hold a cloud request past the cloud timeout.
TEST_F(RestClientTest, ARequestEndsWithinTheCloudTimeoutHoweverSlowlyTheServerAnswers)
{
    LocalHttpRoute dripping;
    // These 39 header bytes and 64 body bytes, at 500 ms each, would take over 51 seconds to
    // arrive.
    dripping.rawResponse = "HTTP/1.1 200 OK\r\nContent-Length: 64\r\n\r\n" + std::string(64, 'd');
    dripping.dripMs = 500;
    m_Server.SetRoute("/drip", dripping);
    CloudWebService::SetCloudRequestTimeoutMs(1000); // the shortest the shell counts (whole seconds)
    WebRequestRestClient client;
    RestDownloader receiver;
    client.SetUrl(Url("/drip").c_str());
    client.SetDownloader(&receiver);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_FALSE(client.Get());
    const bool finished = Wait(client, receiver);
    // The timeout is shared state, so it is put back before the wait result is asserted: a failing
    // ASSERT_TRUE leaves the test at once and would pass the short timeout on to later tests.
    CloudWebService::SetCloudRequestTimeoutMs(CloudWebService::kCloudRequestTimeoutMs);
    ASSERT_TRUE(finished);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(kLocalHttpHostileSeconds / 2));
    EXPECT_TRUE(receiver.HasFailed());
    // In one second about two of the 15 characters of "HTTP/1.1 200 OK" get through.
    EXPECT_EQ(client.GetResponseCode(), 0u); // the status line never arrived whole
}

TEST_F(RestClientTest, RedirectsAreFollowedOnlyWhereTheRuleAllows)
{
    m_Server.SetRoute("/moved", {302, {{"Location", "/allowed"}}, "", false});
    m_Server.SetRoute("/elsewhere", {302, {{"Location", "/refused"}}, "", false});
    // Both redirect targets would be answered with 200, so a refusal can come only from the
    // client's rule.
    m_Server.SetDefaultRoute({200, {}, "arrived", false});
    struct Case
    {
        const char* path;
        bool followed;
    };
    const Case cases[] = {{"/moved", true}, {"/elsewhere", false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        WebRequestRestClient client;
        RestDownloader receiver;
        client.SetUrl(Url(c.path).c_str());
        client.SetDownloader(&receiver);
        // Comparing just the ending keeps the rule independent of the port the server got.
        client.SetRedirectRule([](const core::string& url) { return std::string(url.c_str()).ends_with("/allowed"); });
        // The server's request list grows across the cases, so each one counts from here: a
        // followed redirect adds 2 requests, a refused one adds 1.
        const size_t before = m_Server.Requests().size();
        LogCapture log;
        ASSERT_FALSE(client.Get());
        ASSERT_TRUE(Wait(client, receiver));
        EXPECT_EQ(receiver.HasFailed(), !c.followed);
        // A refused redirect fails the receiver, but the client still reports the 302 it was
        // given.
        EXPECT_EQ(client.GetResponseCode(), c.followed ? 200u : 302u);
        EXPECT_EQ(m_Server.Requests().size() - before, c.followed ? 2u : 1u);
        EXPECT_EQ(log.Contains("Web request redirect to an address the request may not reach refused"), !c.followed)
            << log.Text();
    }
}
} // namespace RestClientTests
