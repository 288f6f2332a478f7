// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDevicePlugins.h"
#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// A profiler of our own for the tests: three existing categories; relays are called back at once.
class TestProfilerHost : public IPluginProfilerHost
{
public:
    // The relay runs before this call returns, once for each of three ids, so a registration made
    // through this host reports three categories straight away.
    void AddCategoryRelay(CategoryRelay relay, void* pair) override
    {
        for (uint16_t id = 0; id < 3; ++id)
            relay(id, pair);
        // Adding counts up and removing counts down, so a final zero shows that no relay was left
        // behind.
        ++m_CategoryRelays;
    }
    void RemoveCategoryRelay(CategoryRelay, void*) override { --m_CategoryRelays; }
    void AddMarkerRelay(MarkerRelay, void*) override {}
    void RemoveMarkerRelay(MarkerRelay, void*) override {}
    bool AddFrameCallback(PluginFrameCallback, void*) override { return true; }
    bool RemoveFrameCallback(PluginFrameCallback, void*) override { return true; }
    bool AddThreadCallback(PluginThreadCallback, void*) override { return true; }
    bool RemoveThreadCallback(PluginThreadCallback, void*) override { return true; }
    int m_CategoryRelays = 0;
};

std::vector<std::string> g_Categories;
void OnCategory(const PluginProfilerCategoryDesc* desc, void* userData)
{
    // An entry reads id:name:userData. A null name becomes an empty string because std::string
    // can't be built from null, and the pointer is printed as a number since the test passes small
    // integers in it.
    g_Categories.push_back(std::to_string(desc->id) + ":" + (desc->name != nullptr ? desc->name : "") + ":" +
                           std::to_string(reinterpret_cast<intptr_t>(userData)));
}
// userData must point to an int. Summing the event types shows both that a call came and which
// type it carried.
void OnMarkerEvent(const ProfilerMarker*, int eventType, void* userData)
{
    *static_cast<int*>(userData) += eventType;
}
void DeviceEventCallback(int) {}
} // namespace

TEST(PluginInterfaceRegistry, FirstRegistrationWinsAndWordsFindTheSame)
{
    PluginInterfaces* registry = GetPluginInterfaces();
    // Only the addresses of these two are compared; their values play no part.
    int first = 0, second = 0;
    const PluginInterfaceGUID guid{0x1111, 0x2222};
    EXPECT_EQ(registry->FindInterface(&guid), nullptr);
    registry->AddInterface(&guid, &first);
    registry->AddInterface(&guid, &second);
    EXPECT_EQ(registry->FindInterface(&guid), &first);
    // The pair of words equals the two halves of guid, so both lookups must reach the same entry.
    EXPECT_EQ(registry->FindInterfaceByWords(0x1111, 0x2222), &first);
    registry->AddInterfaceByWords(0x3333, 0x4444, &second);
    EXPECT_EQ(registry->FindInterfaceByWords(0x3333, 0x4444), &second);
    EXPECT_EQ(registry->FindInterface(&kPluginGraphicsInterfaceGUID), GetPluginGraphicsInterface());
    EXPECT_EQ(registry->FindInterfaceByWords(0x572FDB38CE3C4B1Full, 0xA6071A9A7C4F52D8ull),
              GetPluginProfilerCallbacksInterface());
}

TEST(PluginInterfaceRegistry, GraphicsInterface)
{
    PluginGraphicsInterface* graphics = GetPluginGraphicsInterface();
    ResetPluginRendererKind();
    EXPECT_EQ(graphics->QueryRendererKind(), 4);
    // The event's second argument becomes the renderer kind, replacing the 4 that a reset leaves.
    SendGfxDeviceEventToPlugins(nullptr, 16, 0);
    EXPECT_EQ(graphics->QueryRendererKind(), 16);
    ResetPluginRendererKind();
    // The values 10 and 11 hold only while nothing else in the process has claimed ids before this
    // point.
    const int32_t a = graphics->ClaimEventIds(1);
    const int32_t b = graphics->ClaimEventIds(1);
    EXPECT_EQ(a, 10); // the counter starts at 9
    EXPECT_EQ(b, 11);

    CallbackArray<int>& array = EngineCallbacks::Get().gfxDeviceEvent;
    // Callbacks may already be registered, so the loops start from this count and the test ends by
    // restoring it.
    const uint32_t before = array.GetNumRegistered();
    LogCapture log;
    // Starting from 0, this makes 129 attempts: 128 fill the array and the last is refused with
    // the logged message.
    for (uint32_t i = before; i < 129; ++i)
        graphics->AddDeviceEventCallback(DeviceEventCallback);
    EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
    EXPECT_EQ(array.GetNumRegistered(), 128u);
    // The same function was added many times, and each removal takes away just one registration,
    // so as many calls are needed as additions succeeded.
    for (uint32_t i = before; i < 128; ++i)
        graphics->RemoveDeviceEventCallback(DeviceEventCallback);
    EXPECT_EQ(array.GetNumRegistered(), before);
}

TEST(PluginInterfaceRegistry, ProfilerCallbacksNeedAProfiler)
{
    PluginProfilerCallbacksInterface* profiler = GetPluginProfilerCallbacksInterface();
    // Without a host each of the five registrations returns -1, whether its callback is null or
    // not.
    SetPluginProfilerHost(nullptr);
    EXPECT_EQ(profiler->AddCategoryCreatedCallback(OnCategory, nullptr), -1);
    EXPECT_EQ(profiler->AddMarkerCreatedCallback(nullptr, nullptr), -1);
    EXPECT_EQ(profiler->AddMarkerEventCallback(nullptr, OnMarkerEvent, nullptr), -1);
    EXPECT_EQ(profiler->AddFrameCallback(nullptr, nullptr), -1);
    EXPECT_EQ(profiler->AddThreadCreatedCallback(nullptr, nullptr), -1);

    TestProfilerHost host;
    SetPluginProfilerHost(&host);
    g_Categories.clear();
    // The same callback is registered four times, told apart only by userData. The integers stand
    // in for pointers and are never dereferenced.
    for (intptr_t i = 0; i < 4; ++i)
        EXPECT_EQ(profiler->AddCategoryCreatedCallback(OnCategory, reinterpret_cast<void*>(i)), 0);
    EXPECT_EQ(profiler->AddCategoryCreatedCallback(OnCategory, reinterpret_cast<void*>(4)), -1); // the fifth
    // Four registrations with three existing categories each give 12 entries; the refused fifth
    // adds none.
    ASSERT_EQ(g_Categories.size(), 12u);
    EXPECT_EQ(g_Categories[0].rfind("0:", 0), 0u);
    EXPECT_EQ(profiler->RemoveCategoryCreatedCallback(OnCategory, reinterpret_cast<void*>(2)), 0);
    EXPECT_EQ(profiler->RemoveCategoryCreatedCallback(OnCategory, reinterpret_cast<void*>(99)), 0); // absent: fine
    // Removing registration 2 freed a slot, so this one succeeds where the fifth failed.
    EXPECT_EQ(profiler->AddCategoryCreatedCallback(OnCategory, reinterpret_cast<void*>(5)), 0);
    for (intptr_t i : {0, 1, 3, 5})
        EXPECT_EQ(profiler->RemoveCategoryCreatedCallback(OnCategory, reinterpret_cast<void*>(i)), 0);
    EXPECT_EQ(host.m_CategoryRelays, 0);
    // The host accepts the callback without looking at it, so even null succeeds now; the same
    // call returned -1 without a host.
    EXPECT_EQ(profiler->AddFrameCallback(nullptr, nullptr), 0);

    // Marker event records are freed no earlier than the end of the frame after their removal.
    int counter = 0;
    // The marker serves only as an identity here: OnMarkerEvent ignores it, so the address of an
    // int will do.
    const ProfilerMarker* marker = reinterpret_cast<const ProfilerMarker*>(&counter);
    // A removed record outlasts one frame call and is freed by the second, so two calls clear out
    // whatever was pending before.
    ProcessPluginProfilerFrame();
    ProcessPluginProfilerFrame();
    EXPECT_EQ(profiler->AddMarkerEventCallback(marker, OnMarkerEvent, &counter), 0);
    InvokePluginMarkerEvent(marker, 2);
    EXPECT_EQ(counter, 2);
    // The callback was added with &counter but is removed with null user data, so null doesn't
    // have to match the registered value.
    EXPECT_EQ(profiler->RemoveMarkerEventCallback(marker, OnMarkerEvent, nullptr), 0);
    EXPECT_EQ(profiler->RemoveMarkerEventCallback(marker, OnMarkerEvent, nullptr), -1); // nothing matched
    // The removed callback is no longer invoked even though its record still exists, so the
    // counter stays at 2.
    InvokePluginMarkerEvent(marker, 5);
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(GetPendingMarkerEventRecordCount(), 1);
    ProcessPluginProfilerFrame();
    EXPECT_EQ(GetPendingMarkerEventRecordCount(), 1);
    ProcessPluginProfilerFrame();
    EXPECT_EQ(GetPendingMarkerEventRecordCount(), 0);
    // The host is a local variable, so it must be unset before it goes out of scope.
    SetPluginProfilerHost(nullptr);
}

namespace
{
bool AnswerTrue(int, void*)
{
    return true;
}
bool AnswerFalse(int, void*)
{
    return false;
}
int g_Notified = 0;
void Notified(int, void*)
{
    ++g_Notified;
}
// The one special keyword maps to index 200 and other names to 3, the two indices enabled in the
// keyword set below.
int KeywordIndex(const char* keyword)
{
    return std::string(keyword) == "KORVA_RESERVED" ? 200 : 3;
}
} // namespace

TEST(PluginInterfaceRegistry, ExtensionListsAndConfiguration)
{
    ClearRenderExtensions();
    for (int mode = 0; mode < 3; ++mode)
        EXPECT_FALSE(QueryRenderExtensions(1, mode));
    // The results fit mode 0 as no extension answering true, mode 1 as at least one, and mode 2 as
    // all of them. With one false answer mode 0 holds; adding a true one turns it off and mode 1
    // on. An empty list gives false in all three.
    AddRenderExtension({nullptr, Notified, AnswerFalse});
    EXPECT_TRUE(QueryRenderExtensions(1, 0));
    EXPECT_FALSE(QueryRenderExtensions(1, 1));
    AddRenderExtension({nullptr, Notified, AnswerTrue});
    EXPECT_FALSE(QueryRenderExtensions(1, 0));
    EXPECT_TRUE(QueryRenderExtensions(1, 1));
    EXPECT_FALSE(QueryRenderExtensions(1, 2));
    g_Notified = 0;
    NotifyRenderExtensions(3, nullptr);
    EXPECT_EQ(g_Notified, 2);
    ClearRenderExtensions();

    ClearShaderCompilerExtensions();
    EXPECT_FALSE(ExtensionHandlesPlatform(5));
    // The third field is the mask of program kinds and the fourth that of platforms, so bit 3
    // answers only the kind query and bit 5 only the platform query.
    AddShaderCompilerExtension({nullptr, nullptr, 1u << 3, 1u << 5});
    EXPECT_TRUE(ExtensionHandlesPlatform(5));
    EXPECT_TRUE(ExtensionHandlesPlatform(37)); // modulo 32
    EXPECT_FALSE(ExtensionHandlesProgramKind(5));
    EXPECT_TRUE(ExtensionHandlesProgramKind(3));
    ClearShaderCompilerExtensions();

    SetKeywordIndexResolver(KeywordIndex);
    KorvaShaderCompilerExtPluginConfigure& configure = GetShaderCompilerExtConfigure();
    // A null keyword is accepted and marks nothing: index 3 is still not reserved below.
    configure.MarkKeyword(nullptr);
    configure.MarkKeyword("KORVA_RESERVED");
    ShaderKeywordSet keywords;
    keywords.Enable(3);
    EXPECT_FALSE(UsesReservedKeywords(keywords));
    keywords.Enable(200);
    EXPECT_TRUE(UsesReservedKeywords(keywords));
    configure.AddToFirstMask(2);
    configure.AddToFirstMask(4);
    // The two values are combined, not replaced: 2 and 4 give 6, provided the shared
    // configuration's mask started at zero.
    EXPECT_EQ(configure.m_FirstMask, 6u);
    SetKeywordIndexResolver(nullptr);
}
