// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Modules/KorvaWebRequest/Public/KorvaWebRequest.h"
#include "Modules/KorvaWebRequest/Public/TransportVFS.h"
#include "Modules/KorvaWebRequest/Tests/WebRequestTestSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Covers both helpers on the same inputs: whether a URL names a local file, and which path is left
// once the scheme and a local host are cut off.
TEST(WebRequestLocalUrls, RecognisedAndTurnedIntoPaths)
{
    struct Case
    {
        const char* url;
        bool local;
        const char* path;
    };
    const Case cases[] = {
        {"file:///tmp/a.txt", true, "/tmp/a.txt"},    {"FILE:///tmp/a.txt", true, "/tmp/a.txt"},
        {"file://localhost/tmp/a", true, "/tmp/a"},   {"file://127.0.0.1/tmp/a", true, "/tmp/a"},
        {"file://LOCALHOST/x", true, "/x"},           {"file:////server/share", false, "//server/share"},
        {"file://other/tmp/a", false, "other/tmp/a"}, {"http://127.0.0.1/a", false, "http://127.0.0.1/a"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(IsLocalFileUrl(c.url), c.local);
        EXPECT_STREQ(LocalPathFromUrl(c.url).c_str(), c.path);
    }
}

// Runs one request against files written by the fixture and gathers what can be observed from it,
// so that the cases can be compared as plain values.
class WebRequestLocalFile : public WebRequestFixture
{
protected:
    // The outcome of one request. The last field is the handler's call log in order, for example
    // "length 5;complete;" for a whole file and "abort;" when the request ended before a length
    // was known.
    struct Result
    {
        WebRequestState state;
        WebRequestError error;
        int64_t code;
        std::string data;
        std::string calls;
    };

    // Drives one request from creation to release. The creator's reference to the download handler
    // is kept for the whole run, so its data and call log can still be read after the request has
    // finished. `acceptLimit` is the number of bytes the handler takes before it refuses more.
    Result Run(const std::string& url, HttpMethod method, size_t acceptLimit = SIZE_MAX)
    {
        KorvaWebRequest* request = KorvaWebRequest::Create();
        auto* download = KORVA_NEW(TestDownloadHandler, kMemWebRequest)();
        download->acceptLimit = acceptLimit;
        // Attaching has to come before Send, which locks the request's handlers.
        EXPECT_EQ(KorvaWebRequest::SetDownloadHandler(request, download), kWebErrorNone);
        request->SetUrl(url.c_str());
        request->SetMethod(method);
        // Send reports that the request was accepted, not how it ends: a missing file or a refused
        // method also passes here and shows up in the state and error later.
        EXPECT_EQ(request->Send(), kWebErrorNone);
        EXPECT_TRUE(WaitUntilFinished(request));
        // Everything is copied out before the two releases below, after which neither object may
        // be read.
        Result result{request->GetState(), request->GetError(), request->GetResponseCode(), download->Data(), download->Calls()};
        // Progress reaches 1 for failed and aborted requests too, so it tells that a request is
        // over and not that it succeeded.
        EXPECT_EQ(request->GetDownloadProgress(), 1.0f);
        KorvaWebRequest::Release(request);
        download->Release();
        return result;
    }
};

TEST_F(WebRequestLocalFile, Cases)
{
    // Long enough that a limit of 10 bytes stops the handler far from the end of the content.
    const std::string big(100000, 'k');
    const std::string bigPath = WriteFile("big.bin", big);
    const std::string emptyPath = WriteFile("empty.bin", "");
    const std::string smallPath = WriteFile("small.txt", "hello");
    struct Case
    {
        const char* name;
        std::string url;
        HttpMethod method;
        size_t acceptLimit;
        Result expected;
    };
    // A missing file is reported like an HTTP answer, with 404 and the HTTP error state, while a
    // method other than GET fails with code 0 because no answer was formed. A refusing handler
    // leaves code 200, as the file had been opened and its length announced: with limit 3, "hello"
    // gives "hel" and the calls "length 5;abort;". An empty file still gets its length and
    // completion calls.
    const Case cases[] = {
        {"whole file",
         "file://" + bigPath,
         kHttpGET,
         SIZE_MAX,
         {kWebRequestDone, kWebErrorNone, 200, big, "length 100000;complete;"}},
        {"localhost host",
         "file://localhost" + smallPath,
         kHttpGET,
         SIZE_MAX,
         {kWebRequestDone, kWebErrorNone, 200, "hello", "length 5;complete;"}},
        {"empty file",
         "file://" + emptyPath,
         kHttpGET,
         SIZE_MAX,
         {kWebRequestDone, kWebErrorNone, 200, "", "length 0;complete;"}},
        {"missing file",
         "file://" + bigPath + ".missing",
         kHttpGET,
         SIZE_MAX,
         {kWebRequestHttpError, kWebErrorHttpStatus, 404, "", "abort;"}},
        {"POST", "file://" + smallPath, kHttpPOST, SIZE_MAX, {kWebRequestFailed, kWebErrorLocalMethod, 0, "", "abort;"}},
        {"handler refuses in the last chunk",
         "file://" + smallPath,
         kHttpGET,
         3,
         {kWebRequestFailed, kWebErrorAborted, 200, "hel", "length 5;abort;"}},
        {"handler refuses early",
         "file://" + bigPath,
         kHttpGET,
         10,
         {kWebRequestFailed, kWebErrorAborted, 200, std::string(10, 'k'), "length 100000;abort;"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Result result = Run(c.url, c.method, c.acceptLimit);
        EXPECT_EQ(result.state, c.expected.state);
        EXPECT_EQ(result.error, c.expected.error);
        EXPECT_EQ(result.code, c.expected.code);
        // The sizes are compared first and the contents as a plain truth value, so that a mismatch
        // does not print 100000 characters into the test output.
        EXPECT_EQ(result.data.size(), c.expected.data.size());
        EXPECT_TRUE(result.data == c.expected.data);
        EXPECT_EQ(result.calls, c.expected.calls);
    }
}

// Two uses of Send out of order: a second Send on a running request, and a Send after Abort.
TEST_F(WebRequestLocalFile, SendTwiceAndAbortBeforeSend)
{
    const std::string path = WriteFile("twice.txt", "x");
    KorvaWebRequest* request = KorvaWebRequest::Create();
    // No download handler is attached and GET is not set; the request still ends as done.
    request->SetUrl(("file://" + path).c_str());
    EXPECT_EQ(request->Send(), kWebErrorNone);
    // The refused second Send must leave the first exchange alone, which the done state below
    // confirms.
    EXPECT_EQ(request->Send(), kWebErrorAlreadySent);
    ASSERT_TRUE(WaitUntilFinished(request));
    EXPECT_EQ(request->GetState(), kWebRequestDone);
    KorvaWebRequest::Release(request);

    KorvaWebRequest* aborted = KorvaWebRequest::Create();
    auto* download = KORVA_NEW(TestDownloadHandler, kMemWebRequest)();
    KorvaWebRequest::SetDownloadHandler(aborted, download);
    aborted->SetUrl(("file://" + path).c_str());
    // Aborting a request that was never sent tells its handler at once, without waiting for an
    // update.
    aborted->Abort();
    EXPECT_EQ(download->Calls(), "abort;");
    // The abort is final: Send gives the abort error instead of starting, and the state is already
    // failed.
    EXPECT_EQ(aborted->Send(), kWebErrorAborted);
    EXPECT_EQ(aborted->GetState(), kWebRequestFailed);
    // The handlers are locked by the abort as well, so even detaching with null is refused. The
    // request therefore keeps its reference until it is released below.
    EXPECT_EQ(KorvaWebRequest::SetDownloadHandler(aborted, nullptr), kWebErrorHandlerLocked);
    KorvaWebRequest::Release(aborted);
    download->Release();
}

// The reference taken by attaching has to be enough to carry the handler through the whole
// exchange.
TEST_F(WebRequestLocalFile, HandlerReleasedByItsCreatorLivesUntilTheRequestEnds)
{
    const std::string path = WriteFile("held.txt", "held");
    KorvaWebRequest* request = KorvaWebRequest::Create();
    auto* download = KORVA_NEW(TestDownloadHandler, kMemWebRequest)();
    KorvaWebRequest::SetDownloadHandler(request, download);
    download->Release(); // the request's reference is the last one
    request->SetUrl(("file://" + path).c_str());
    ASSERT_EQ(request->Send(), kWebErrorNone);
    ASSERT_TRUE(WaitUntilFinished(request));
    // The count is read from the request, since the test gave up its own reference and may not use
    // `download` any more. "held" is 4 bytes.
    EXPECT_EQ(request->GetDownloadedBytes(), 4u);
    KorvaWebRequest::Release(request);
}

// Upload and download handlers that tell when they are destroyed.
class AttachCountedDownload : public TestDownloadHandler
{
public:
    // The flag belongs to the test and is held by reference, so it has to outlive the handler.
    explicit AttachCountedDownload(bool& destroyed) : m_Destroyed(destroyed) {}
    ~AttachCountedDownload() override { m_Destroyed = true; }

private:
    bool& m_Destroyed;
};
class AttachCountedUpload : public TestUploadHandler
{
public:
    // Uploads an empty body; just the lifetime of the handler matters here.
    explicit AttachCountedUpload(bool& destroyed) : TestUploadHandler(""), m_Destroyed(destroyed) {}
    ~AttachCountedUpload() override { m_Destroyed = true; }

private:
    bool& m_Destroyed;
};

// Checks the rules shared by both handler kinds; `attach` wraps the setter of one kind. `wait` is
// passed in because this free function cannot reach the fixture's own waiting method. The function
// has to return void, as the ASSERT macros leave it with a plain return.
template <typename THandler, typename TAttach>
void ExpectAttachRules(TAttach attach, const std::string& url, const std::function<bool(KorvaWebRequest*)>& wait)
{
    // Attaching the same handler twice takes one reference; attaching null drops it.
    bool destroyed = false;
    KorvaWebRequest* request = KorvaWebRequest::Create();
    auto* handler = KORVA_NEW(THandler, kMemWebRequest)(destroyed);
    EXPECT_EQ(attach(request, handler), kWebErrorNone);
    EXPECT_EQ(attach(request, handler), kWebErrorNone);
    // Creation gives one reference and the first attach a second, so this release leaves one. Had
    // the second attach taken another, detaching with null below would leave one over and the flag
    // would stay false.
    handler->Release();
    EXPECT_FALSE(destroyed);
    EXPECT_EQ(attach(request, nullptr), kWebErrorNone);
    EXPECT_TRUE(destroyed);

    // Once sent, attaching fails with 31 and the request keeps its handler until it is released.
    bool keptDestroyed = false;
    // Each handler has its own flag, which tells apart the one the request holds and the one it
    // refuses.
    bool refusedDestroyed = false;
    auto* kept = KORVA_NEW(THandler, kMemWebRequest)(keptDestroyed);
    auto* refused = KORVA_NEW(THandler, kMemWebRequest)(refusedDestroyed);
    attach(request, kept);
    // From here the request holds the last reference of this handler.
    kept->Release();
    request->SetUrl(url.c_str());
    ASSERT_EQ(request->Send(), kWebErrorNone);
    // A refused attach must neither take a reference of the new handler nor drop the one already
    // held.
    EXPECT_EQ(attach(request, refused), kWebErrorHandlerLocked);
    ASSERT_TRUE(wait(request));
    // Finishing does not let go of the handler; releasing the request does.
    EXPECT_FALSE(keptDestroyed);
    KorvaWebRequest::Release(request);
    EXPECT_TRUE(keptDestroyed);
    EXPECT_FALSE(refusedDestroyed);
    // The creator's reference was left untouched by the refusal, so the test still has to give it
    // back.
    refused->Release();
}

TEST_F(WebRequestLocalFile, HandlerAttachmentKeepsOneReferenceAndLocksOnceSent)
{
    const std::string url = "file://" + WriteFile("attach.txt", "a");
    // Hands the fixture's waiting method to the shared checks. It captures `this`, so it is good
    // just for the length of this test.
    const std::function<bool(KorvaWebRequest*)> wait = [this](KorvaWebRequest* request) { return WaitUntilFinished(request); };
    {
        SCOPED_TRACE("download");
        // The handler type is named explicitly because it cannot be deduced from the arguments;
        // the attach type is deduced from the lambda.
        ExpectAttachRules<AttachCountedDownload>(
            [](KorvaWebRequest* r, AttachCountedDownload* h) { return KorvaWebRequest::SetDownloadHandler(r, h); }, url, wait);
    }
    {
        SCOPED_TRACE("upload");
        ExpectAttachRules<AttachCountedUpload>(
            [](KorvaWebRequest* r, AttachCountedUpload* h) { return KorvaWebRequest::SetUploadHandler(r, h); }, url, wait);
    }
}

// With no platform transport installed, the failure comes through the request's error after the
// wait, while Send itself succeeds.
TEST_F(WebRequestLocalFile, NonFileUrlWithoutAPlatformTransportFails)
{
    // Opened before the request is sent, so that the message is caught whenever it is logged
    // during the run.
    LogCapture log;
    KorvaWebRequest* request = KorvaWebRequest::Create();
    request->SetUrl("http://127.0.0.1:1/");
    ASSERT_EQ(request->Send(), kWebErrorNone);
    ASSERT_TRUE(WaitUntilFinished(request));
    EXPECT_EQ(request->GetError(), kWebErrorNotConnected);
    EXPECT_TRUE(log.Contains("No network transport for a web request")) << log.Text();
    KorvaWebRequest::Release(request);
}

// Does without the fixture, since this test needs a manager that is not initialised.
TEST(WebRequestManager, RefusesRegistrationBeforeInitialize)
{
    LogCapture log;
    // Puts the shared manager into the uninitialised state whatever an earlier test left behind.
    GetWebRequestManager().Shutdown();
    KorvaWebRequest* request = KorvaWebRequest::Create();
    EXPECT_TRUE(log.Contains("Cannot create web request without initializing the system")) << log.Text();
    // The refused request must not be counted by the manager.
    EXPECT_EQ(GetWebRequestManager().GetRequestCount(), 0u);
    KorvaWebRequest::Release(request);
}
} // namespace

namespace
{
// Finishes after a given number of updates, counting them.
class CountingUpdateEntry : public KorvaWebRequestUpdateEntry
{
public:
    explicit CountingUpdateEntry(int finishAfter) : m_FinishAfter(finishAfter) {}
    // Counts first, then compares: with a limit of 2 the first update gives 1 and asks to be kept,
    // the second gives 2 and reports the end.
    bool Update() override { return ++updates >= m_FinishAfter; }
    int updates = 0;

private:
    int m_FinishAfter;
};

// Five frames are more than the longest entry needs. An entry that was asked again after it had
// finished would show a count above its limit, for example 5 instead of 1 for the first.
TEST(WebRequestManager, UpdateAsksEveryEntryUntilItFinishes)
{
    CountingUpdateEntry once(1), twice(2), thrice(3);
    // A manager of its own keeps the shared one out of the test.
    KorvaWebRequestManager manager;
    // Entries are added by address and live on the stack; they are declared before the manager, so
    // they are destroyed after it.
    manager.AddUpdateEntry(&once);
    manager.AddUpdateEntry(&twice);
    manager.AddUpdateEntry(&thrice);
    for (int frame = 0; frame < 5; ++frame)
        manager.Update();
    EXPECT_EQ(once.updates, 1);
    EXPECT_EQ(twice.updates, 2);
    EXPECT_EQ(thrice.updates, 3);
}

TEST(WebRequestModule, StartUpInitialisesTheManagerAndInstallsTheStep)
{
    // A reference into the process-wide table of player loop steps, so the check below sees what
    // the module writes. The former entry is put back at the end for the tests that follow.
    PlayerLoopStepFunction& slot = PlayerLoopCallbacks::Get().stepFunctions[kEarlyUpdateKorvaWebRequestUpdate];
    const PlayerLoopStepFunction previous = slot;
    // Starting from a manager that is shut down makes sure that the working state seen later comes
    // from the initialise callback.
    GetWebRequestManager().Shutdown();
    RuntimeModuleRegistry registry;
    RegisterWebRequestModule(registry);
    // Runs the start-up callbacks the module has put into this local registry.
    registry.GetInitializeCallbacks().Invoke();
    EXPECT_EQ(slot, &KorvaWebRequestUpdate);
    {
        // This capture has its own scope and ends before the one opened after the clean-up. Its
        // text must stay empty, which shows that the request was registered without a complaint.
        LogCapture log;
        KorvaWebRequest* request = KorvaWebRequest::Create();
        EXPECT_EQ(GetWebRequestManager().GetRequestCount(), 1u);
        EXPECT_EQ(log.Text(), "");
        KorvaWebRequest::Release(request);
    }
    // The clean-up callback shuts the manager down again, so a request created afterwards meets
    // the same refusal as before start-up.
    registry.GetCleanupCallbacks().Invoke();
    LogCapture log;
    KorvaWebRequest* late = KorvaWebRequest::Create();
    EXPECT_TRUE(log.Contains("Cannot create web request without initializing the system"));
    KorvaWebRequest::Release(late);
    slot = previous;
}
} // namespace
