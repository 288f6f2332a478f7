// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The download and upload handlers' links to their managed wrappers, over stand-in link functions: the hook order
// when a wrapper replaces another, unlinking, and the unlink when the last reference goes.
#include "Modules/KorvaWebRequest/Public/WebRequestHandlers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Modules/KorvaWebRequest/Tests/WebRequestTestSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The link functions are plain function pointers and cannot carry state, so their log and targets
// are shared by the whole file. SetUp clears both before each test.
std::string s_LinkCalls;
std::map<uint64_t, ScriptingObjectPtr> s_LinkTargets;
// Starts at 1 and is not reset between tests, so a number left over from an earlier test is not
// handed out again and finds no target.
uint64_t s_NextLink = 1;

// Stand-in managed objects: only their addresses matter.
alignas(16) char s_WrapperA[32];
alignas(16) char s_WrapperB[32];
ScriptingObjectPtr WrapperA()
{
    return reinterpret_cast<ScriptingObjectPtr>(s_WrapperA);
}
ScriptingObjectPtr WrapperB()
{
    return reinterpret_cast<ScriptingObjectPtr>(s_WrapperB);
}
// Turns the address into a short name for the call log; "?" marks a pointer that is neither of the
// two wrappers.
std::string NameOf(ScriptingObjectPtr wrapper)
{
    return wrapper == WrapperA() ? "A" : wrapper == WrapperB() ? "B" : wrapper == nullptr ? "null" : "?";
}

uint64_t FakeLinkWeak(ScriptingObjectPtr wrapper)
{
    const uint64_t handle = s_NextLink++;
    s_LinkTargets[handle] = wrapper;
    s_LinkCalls += "link " + NameOf(wrapper) + ";";
    return handle;
}
void FakeUnlink(uint64_t handle)
{
    // The name is read before the entry is erased. A number without an entry is logged as "unlink
    // null;", so freeing a link twice shows up in the log.
    s_LinkCalls += "unlink " + NameOf(s_LinkTargets[handle]) + ";";
    s_LinkTargets.erase(handle);
}
ScriptingObjectPtr FakeTarget(uint64_t handle)
{
    // Looks up without inserting, unlike the subscript operator, so asking for an unknown link
    // leaves the map as it was.
    auto found = s_LinkTargets.find(handle);
    return found != s_LinkTargets.end() ? found->second : nullptr;
}
const WebHandlerScriptLinkFunctions kFakeLinkFunctions = {&FakeLinkWeak, &FakeUnlink, &FakeTarget};

// Records the wrapper hooks into the shared call log.
template <typename Base> class HookedHandler : public Base
{
public:
    using Base::Base;
    // Written to the same log as the link functions, which makes the order between hooks and links
    // visible in one string.
    void OnScriptObjectReleased(ScriptingObjectPtr old) override { s_LinkCalls += "released " + NameOf(old) + ";"; }
    void OnScriptObjectSet(ScriptingObjectPtr wrapper) override { s_LinkCalls += "set " + NameOf(wrapper) + ";"; }
};
using HookedDownloadHandler = HookedHandler<TestDownloadHandler>;
// The typed tests create each kind without arguments, so the upload handler gets a default
// constructor that supplies an empty body.
struct HookedUploadHandler : HookedHandler<TestUploadHandler>
{
    HookedUploadHandler() : HookedHandler<TestUploadHandler>(std::string()) {}
};

// Each test below runs once for the download and once for the upload handler, as both have to keep
// the same order of calls.
template <typename Handler> class WebHandlerScriptLinkTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_LinkCalls.clear();
        s_LinkTargets.clear();
        // Has to precede the first SetScriptObject, since a handler without link functions refuses
        // its wrapper.
        SetWebHandlerScriptLinkFunctions(&kFakeLinkFunctions);
    }
    void TearDown() override { SetWebHandlerScriptLinkFunctions(nullptr); }
};
using HandlerKinds = testing::Types<HookedDownloadHandler, HookedUploadHandler>;
TYPED_TEST_SUITE(WebHandlerScriptLinkTest, HandlerKinds);
} // namespace

// The released hook runs while the old link still exists; then the old link is freed, the new one
// made, and the set hook comes last.
TYPED_TEST(WebHandlerScriptLinkTest, ANewWrapperReleasesTheOldOneFirst)
{
    auto* handler = KORVA_NEW(TypeParam, kMemWebRequest)();
    EXPECT_EQ(handler->GetScriptObject(), nullptr);

    handler->SetScriptObject(WrapperA());
    EXPECT_EQ(s_LinkCalls, "link A;set A;");
    EXPECT_EQ(handler->GetScriptObject(), WrapperA());

    // Cleared between the steps, so each expected string covers a single call of SetScriptObject.
    s_LinkCalls.clear();
    handler->SetScriptObject(WrapperB());
    EXPECT_EQ(s_LinkCalls, "released A;unlink A;link B;set B;");
    EXPECT_EQ(handler->GetScriptObject(), WrapperB());

    s_LinkCalls.clear();
    handler->SetScriptObject(nullptr);
    // Clearing with null runs the first half of a replacement: nothing is linked and the set hook
    // is not called.
    EXPECT_EQ(s_LinkCalls, "released B;unlink B;");
    EXPECT_EQ(handler->GetScriptObject(), nullptr);
    handler->Release();
    // Nothing may be left in the map, or a link would have been made without being freed.
    EXPECT_TRUE(s_LinkTargets.empty());
}

// The count goes from 1 to 2 with Retain and back to 1 with the first release, which must not
// touch the link. The second release destroys the handler.
TYPED_TEST(WebHandlerScriptLinkTest, TheLastReleaseUnlinksTheWrapper)
{
    auto* handler = KORVA_NEW(TypeParam, kMemWebRequest)();
    handler->SetScriptObject(WrapperA());
    handler->Retain(); // held by a request as well
    handler->Release();
    EXPECT_EQ(handler->GetScriptObject(), WrapperA()) << "the request's reference keeps the handler and its link";

    // Drops the link and set entries, so the log below shows what the destruction alone has done.
    s_LinkCalls.clear();
    handler->Release();
    // The destructor runs the base's hooks, which do nothing; the handle is freed.
    EXPECT_EQ(s_LinkCalls, "unlink A;");
    EXPECT_TRUE(s_LinkTargets.empty());
}

TYPED_TEST(WebHandlerScriptLinkTest, WithoutAScriptingLayerNoWrapperIsLinked)
{
    // Takes away the functions that SetUp has installed, as in a process where no scripting layer
    // was registered.
    SetWebHandlerScriptLinkFunctions(nullptr);
    auto* handler = KORVA_NEW(TypeParam, kMemWebRequest)();
    LogCapture log;
    handler->SetScriptObject(WrapperA());
    EXPECT_TRUE(log.Contains("No scripting layer to link a web request handler to its managed object")) << log.Text();
    EXPECT_EQ(s_LinkCalls, "") << "no set hook without a link";
    // The refused wrapper must not be remembered, because there is no handle through which it
    // could be reached.
    EXPECT_EQ(handler->GetScriptObject(), nullptr);
    handler->Release();
}
