// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GPUFence.h"
#include "Runtime/GfxDevice/GfxDevicePlugins.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxResourceIDs.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/GfxTestSupport.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/BootConfigData.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Follows a device from the choice of threading mode through creation, failure and teardown, and
// then checks how device and render events reach native plug-ins. Factories and hooks registered
// by the tests stand in for back ends and engine services, and they append to shared logs whose
// order is compared with the expected one. Renderer factories, hooks, capabilities, threading mode
// and plug-ins are process-wide, so the tests put back what they changed for the ones that follow.
std::vector<std::string> g_Order;

// Logging from the destructor shows where the deletion falls among the teardown hooks.
class OrderedDevice : public GfxDeviceRecording
{
public:
    using GfxDeviceRecording::GfxDeviceRecording;
    ~OrderedDevice() override { g_Order.push_back("device"); }
};

// The returned device passes to the setup code, which deletes it in DestroyGfxDevice.
GfxDevice* MakeDevice(GfxDeviceRenderer renderer)
{
    return KORVA_NEW(OrderedDevice, kMemGfxDevice)(renderer);
}
// Plays a back end that cannot start: the factory is registered, but gives no device.
GfxDevice* FailDevice(GfxDeviceRenderer)
{
    return nullptr;
}
int g_BeforeCreationCalls = 0;
void CountBeforeCreation()
{
    ++g_BeforeCreationCalls;
}
int g_CapsInitializedCalls = 0;
void CountCapsInitialized()
{
    ++g_CapsInitializedCalls;
}
} // namespace

TEST(GfxDeviceSetup, ChooseThreadingModeTable)
{
    struct Case
    {
        const char* options; // boot.config text
        bool interactive;
        int processors;
        GfxThreadingMode expected;
    };
    // With no options, an interactive run is threaded from two processors up and direct with one,
    // while batch mode uses the non-threaded client. Where options compete, force-gfx-direct wins
    // over force-gfx-st, and force-gfx-st over force-gfx-mt. A key without a value counts as set
    // and "=0" as not set. force-gfx-mt holds even in batch mode on one processor.
    const Case kCases[] = {
        {"", true, 1, kGfxThreadingModeDirect},
        {"", true, 2, kGfxThreadingModeThreaded},
        {"gfx-disable-mt-rendering=1\n", true, 8, kGfxThreadingModeDirect},
        {"force-gfx-st=1\nforce-gfx-direct=1\n", true, 8, kGfxThreadingModeDirect},
        {"force-gfx-st\n", true, 8, kGfxThreadingModeNonThreadedClient},
        {"force-gfx-mt=1\n", false, 1, kGfxThreadingModeThreaded},
        {"force-gfx-st=1\nforce-gfx-mt=1\n", true, 8, kGfxThreadingModeNonThreadedClient},
        {"", false, 8, kGfxThreadingModeNonThreadedClient}, // batch mode
        {"gfx-disable-mt-rendering=1\n", false, 8, kGfxThreadingModeNonThreadedClient},
        {"force-gfx-direct=0\n", true, 4, kGfxThreadingModeThreaded},
        {"gfx-enable-gfx-jobs=1\nforce-gfx-jobs=2\n", true, 1, kGfxThreadingModeDirect}, // recognised, no effect
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.options);
        BootConfigData config;
        config.InitFromString(nullptr, 0, c.options);
        EXPECT_EQ(ChooseGfxThreadingMode(config, c.interactive, c.processors), c.expected);
    }
}

TEST(GfxDeviceSetup, AdjustThreadingModeForRendererTable)
{
    struct Case
    {
        int mode, renderer, expected;
    };
    // Each row is requested mode, renderer, resulting mode. A renderer can lower the request but
    // does not raise it in these rows: mode 4 stays 4 with renderer 13, becomes 3 with 16, 2 with
    // 22 and 0 with 8.
    const Case kCases[] = {
        {4, 16, 3}, {3, 11, 0}, {3, 22, 2}, {4, 13, 4}, {1, 4, 1},  {2, 24, 0},
        {2, 8, 0},  {2, 16, 2}, {4, 8, 0},  {4, 22, 2}, {0, 16, 0}, {3, 1, 0},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(AdjustGfxThreadingModeForRenderer(static_cast<GfxThreadingMode>(c.mode), c.renderer), c.expected)
            << c.mode << ", " << c.renderer;
}

TEST(GfxDeviceSetup, InitializeCreatesTheDirectDeviceAndItsServices)
{
    // The capability record is global, so it is emptied first and then filled by hand. This has to
    // happen before InitializeGfxDevice, which derives further flags from it.
    ResetGraphicsCaps();
    GetGraphicsCaps().hasGPUFences = 1;
    // Capabilities a back end filled: deferred shading's features, a renderable format 144 and four targets.
    GetGraphicsCaps().shaderFeatures |= 1u << 7;
    GetGraphicsCaps().formatUsage[144] |= 1u << 3;
    GetGraphicsCaps().maxMRTs = 4;
    RegisterRealGfxDeviceFactory(kGfxRendererOpenGLES20, MakeDevice);
    g_BeforeCreationCalls = 0;
    g_CapsInitializedCalls = 0;
    // The listeners must be in place before creation, since both events are raised during
    // InitializeGfxDevice.
    EngineCallbacks::Get().beforeGfxDeviceCreated.Register(CountBeforeCreation);
    EngineCallbacks::Get().graphicsCapsInitialized.Register(CountCapsInitialized);
    GfxDeviceSetupHooks hooks;
    hooks.createScreenObject = [] { g_Order.push_back("create screen"); };
    hooks.destroyScreenObject = [] { g_Order.push_back("screen"); };
    hooks.shutdownShaderService = [] { g_Order.push_back("shader service"); };
    SetGfxDeviceSetupHooks(hooks);

    // The API value is mapped to a renderer, here the ES 2.0 one, whose registered factory is
    // MakeDevice.
    GfxDevice* device = InitializeGfxDevice(apiOpenGLES2);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(g_BeforeCreationCalls, 1);
    // Creation derived the flags from the filled record (this machine has far more than 449 MiB) and told the
    // capability listeners once.
    EXPECT_EQ(g_CapsInitializedCalls, 1);
    EXPECT_EQ(GetGraphicsCaps().largeMemoryFlag, 1);
    EXPECT_EQ(GetGraphicsCaps().largeMemoryMultiTargetFlag, 1);
    EXPECT_EQ(&GetGfxDevice(), device);
    EXPECT_EQ(&GetRealGfxDevice(), device);
    EXPECT_TRUE(IsRealGfxDeviceThread());
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeDirect); // ES renderers always run direct
    EXPECT_NE(GetGPUFencePool(), nullptr);
    EXPECT_EQ(GetGfxEndOfFrameCallback(), &EndOfFrameGpuSync);
    // Only the address matters: a non-null entry under ID 77 that teardown has to remove from the
    // table.
    int native = 0;
    GetResourceIDTable().UpdateResource(77, &native);

    // Drops whatever creation logged, so that the comparison sees the teardown steps alone.
    g_Order.clear();
    DestroyGfxDevice();
    // The device goes first, while the shader service and the screen object it may still use
    // exist.
    const std::vector<std::string> expected = {"device", "shader service", "screen"};
    EXPECT_EQ(g_Order, expected);
    EXPECT_FALSE(IsGfxDevice());
    EXPECT_EQ(GetResourceIDTable().GetResource(77), nullptr);
    EXPECT_EQ(GetGPUFencePool(), nullptr);

    // The callbacks, factory, hooks and capabilities outlive this test and would otherwise act on
    // the next device that is created.
    EngineCallbacks::Get().beforeGfxDeviceCreated.Unregister(CountBeforeCreation);
    EngineCallbacks::Get().graphicsCapsInitialized.Unregister(CountCapsInitialized);
    UnregisterRealGfxDeviceFactory(kGfxRendererOpenGLES20);
    SetGfxDeviceSetupHooks(GfxDeviceSetupHooks());
    ResetGraphicsCaps();
}

TEST(GfxDeviceSetup, FailingCreationLeavesNoDeviceAndRestoresTheMode)
{
    RegisterRealGfxDeviceFactory(kGfxRendererOpenGLES3x, FailDevice);
    // Creation switches the mode for the renderer, and ES runs direct. Starting from the threaded
    // mode makes it visible that a failed creation puts the old mode back.
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    EXPECT_EQ(CreateGfxDeviceForRenderer(kGfxRendererOpenGLES3x, 0), nullptr);
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeThreaded);
    EXPECT_EQ(InitializeGfxDevice(apiOpenGLES3), nullptr);
    EXPECT_FALSE(IsGfxDevice());
    // No back end for an unknown API, nor for a client whose back end fails.
    EXPECT_EQ(InitializeGfxDevice(99), nullptr);
    RegisterRealGfxDeviceFactory(kGfxRendererMetal, FailDevice);
    // In this mode a client device sits in front of the real one. With no real device behind it,
    // the client must not be returned either, and the mode must stay as it was.
    SetGfxThreadingMode(kGfxThreadingModeNonThreadedClient);
    EXPECT_EQ(CreateGfxDeviceForRenderer(kGfxRendererMetal, 0), nullptr);
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeNonThreadedClient);
    UnregisterRealGfxDeviceFactory(kGfxRendererMetal);
    UnregisterRealGfxDeviceFactory(kGfxRendererOpenGLES3x);
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}

TEST(GfxDeviceSetup, ReloadDeviceResources)
{
    // Static so that the hook lambdas can reach it without a capture; cleared because it keeps its
    // content if the test is repeated in one process.
    static std::vector<std::string> s_Calls;
    s_Calls.clear();
    GfxDeviceSetupHooks hooks;
    hooks.reloadTextures = [] { s_Calls.push_back("textures"); };
    hooks.recreateRenderTextures = [] { s_Calls.push_back("render textures"); };
    SetGfxDeviceSetupHooks(hooks);
    LogCapture log;
    // The shader part only logs that it is not possible here and does not stop the rest: textures
    // are reloaded first, then render textures are recreated.
    ReloadDeviceResources(7);
    EXPECT_TRUE(log.Contains("Cannot reload shaders on this platform"));
    const std::vector<std::string> expected = {"textures", "render textures"};
    EXPECT_EQ(s_Calls, expected);
    SetGfxDeviceSetupHooks(GfxDeviceSetupHooks());
}

namespace
{
// One log for plug-in callbacks, engine listeners and the device's brackets, so that their
// relative order can be compared.
std::vector<std::string> g_PluginCalls;
void PluginADeviceEvent(void*, int kind, int type)
{
    g_PluginCalls.push_back("A device " + std::to_string(kind) + " " + std::to_string(type));
}
void PluginCDeviceEvent(void*, int kind, int type)
{
    g_PluginCalls.push_back("C device " + std::to_string(kind) + " " + std::to_string(type));
}
void PluginARender(int id)
{
    g_PluginCalls.push_back("A render " + std::to_string(id));
}
void PluginBRender(int id)
{
    g_PluginCalls.push_back("B render " + std::to_string(id));
}
void PluginCRender(int id)
{
    g_PluginCalls.push_back("C render " + std::to_string(id));
}
void EngineDeviceEvent(int type)
{
    g_PluginCalls.push_back("engine " + std::to_string(type));
}
// The user data must be a null-terminated string, since it is logged as text.
void Callback(void* userData)
{
    g_PluginCalls.push_back(static_cast<const char*>(userData));
}
// Logs whether a pointer arrived rather than its address, which would differ between runs.
void EventAndData(int id, void* data)
{
    g_PluginCalls.push_back("data " + std::to_string(id) + (data == nullptr ? " null" : " set"));
}
void PlainEvent(int id)
{
    g_PluginCalls.push_back("event " + std::to_string(id));
}
int32_t DoublingEntry(void* pointer)
{
    return *static_cast<int*>(pointer) * 2;
}

// Marks the points where the device saves and restores its state around plug-in code, so the tests
// can see which calls are bracketed.
class BracketCountingDevice : public GfxDeviceRecording
{
public:
    BracketCountingDevice() : GfxDeviceRecording(kGfxRendererNull) {}
    void BeforePluginCallback() override { g_PluginCalls.push_back("before"); }
    void AfterPluginCallback() override { g_PluginCalls.push_back("after"); }
};
} // namespace

TEST(GfxDevicePlugins, DeviceEventsAndRenderEvents)
{
    int a = 0, b = 0, c = 0;
    // The addresses of the locals serve as plug-in identities and are passed to RemoveNativePlugin
    // again below; their values are not used.
    AddNativePlugin({&a, PluginADeviceEvent, PluginARender});
    // Has no device callback, so device events must skip it, while render events still reach it.
    AddNativePlugin({&b, nullptr, PluginBRender});
    AddNativePlugin({&c, PluginCDeviceEvent, PluginCRender});
    EngineCallbacks::Get().gfxDeviceEvent.Register(EngineDeviceEvent);
    ResetPluginRendererKind();
    g_PluginCalls.clear();
    EXPECT_EQ(GetPluginRendererKind(), 4);
    // An initialize event stores the renderer kind, so it changes from its reset value 4 to 11.
    // The shutdown event below carries 16 but leaves the 11 in place.
    SendGfxDeviceEventToPlugins(nullptr, 11, kGfxDeviceEventInitialize);
    EXPECT_EQ(GetPluginRendererKind(), 11);
    SendGfxDeviceEventToPlugins(nullptr, 16, kGfxDeviceEventShutdown);
    EXPECT_EQ(GetPluginRendererKind(), 11);
    // For each event the engine's listeners are told before the plug-ins, and the plug-ins follow
    // in the order they were added.
    const std::vector<std::string> expectedEvents = {"engine 0", "A device 11 0", "C device 11 0",
                                                     "engine 1", "A device 16 1", "C device 16 1"};
    EXPECT_EQ(g_PluginCalls, expectedEvents);

    BracketCountingDevice* device = KORVA_NEW(BracketCountingDevice, kMemGfxDevice)();
    g_PluginCalls.clear();
    device->IssueRenderEventToPlugins(3); // no device installed: nothing
    EXPECT_TRUE(g_PluginCalls.empty());
    SetGfxDevice(device);
    SetRealGfxDevice(device);
    device->IssueRenderEventToPlugins(3);
    // Each plug-in gets its own before/after pair, so state left behind by one is dealt with
    // before the next one runs.
    const std::vector<std::string> expectedRender = {"before", "A render 3", "after",      "before", "B render 3",
                                                     "after",  "before",     "C render 3", "after"};
    EXPECT_EQ(g_PluginCalls, expectedRender);
    g_PluginCalls.clear();
    static char s_UserData[] = "callback";
    device->IssuePluginCallback(Callback, s_UserData);
    device->IssuePluginEventAndData(EventAndData, 5, nullptr);
    device->IssuePluginEvent(PlainEvent, 6);
    // IssuePluginCallback is bracketed like a render event, but the two event calls run their
    // function directly.
    const std::vector<std::string> expectedCallbacks = {"before", "callback", "after", "data 5 null", "event 6"};
    EXPECT_EQ(g_PluginCalls, expectedCallbacks);
    // Both global pointers are cleared before the device is deleted.
    SetGfxDevice(nullptr);
    SetRealGfxDevice(nullptr);
    KORVA_DELETE(device, kMemGfxDevice);

    EngineCallbacks::Get().gfxDeviceEvent.Unregister(EngineDeviceEvent);
    RemoveNativePlugin(&a);
    RemoveNativePlugin(&b);
    RemoveNativePlugin(&c);
    EXPECT_EQ(GetNativePluginCount(), 0);
    ResetPluginRendererKind();
}

namespace
{
// At namespace scope because its address is the identity of the plug-in that is added inside the
// callback and removed by the test.
int g_LatePlugin = 0;
void LatePluginDeviceEvent(void*, int kind, int type)
{
    g_PluginCalls.push_back("late device " + std::to_string(kind) + " " + std::to_string(type));
}
// Loads another plug-in while it receives the event, as a plug-in that brings its own helper might.
void LoadingPluginDeviceEvent(void*, int kind, int type)
{
    g_PluginCalls.push_back("loading device " + std::to_string(kind) + " " + std::to_string(type));
    // The count guard lets the helper be added once: with two plug-ins loaded, a further event
    // adds nothing.
    if (GetNativePluginCount() == 1)
        AddNativePlugin({&g_LatePlugin, LatePluginDeviceEvent, nullptr});
}
} // namespace

TEST(GfxDevicePlugins, APluginLoadedDuringADeviceEventReceivesItToo)
{
    int loading = 0;
    AddNativePlugin({&loading, LoadingPluginDeviceEvent, nullptr});
    g_PluginCalls.clear();
    // The list grows while it is being walked, so the sender has to notice the new entry after
    // each callback. A count or an array pointer taken at the start would lose the late plug-in.
    SendGfxDeviceEventToPlugins(nullptr, 11, kGfxDeviceEventInitialize);
    EXPECT_EQ(g_PluginCalls, (std::vector<std::string>{"loading device 11 0", "late device 11 0"}));
    RemoveNativePlugin(&loading);
    RemoveNativePlugin(&g_LatePlugin);
    EXPECT_EQ(GetNativePluginCount(), 0);
    ResetPluginRendererKind();
}

TEST(GfxDevicePlugins, TheGeneralEntryAnswersZeroWhenAbsentOrOutOfRange)
{
    int a = 0, b = 0;
    // The fourth member is the general entry; leaving it out, as for b, makes it null.
    AddNativePlugin({&a, nullptr, nullptr, DoublingEntry});
    AddNativePlugin({&b, nullptr, nullptr});
    int value = 21;
    // The index is the plug-in's position in the list. Index 0 runs DoublingEntry on 21 and gives
    // 42; 2 is one past the end and gives 0, as does the negative index.
    EXPECT_EQ(CallNativePluginEntry(0, &value), 42);
    EXPECT_EQ(CallNativePluginEntry(1, &value), 0); // no entry
    EXPECT_EQ(CallNativePluginEntry(2, &value), 0);
    EXPECT_EQ(CallNativePluginEntry(-1, &value), 0);
    RemoveNativePlugin(&a);
    RemoveNativePlugin(&b);
    EXPECT_EQ(GetNativePluginCount(), 0);
    EXPECT_EQ(CallNativePluginEntry(0, &value), 0);
}

TEST(GfxDeviceSetup, LoadTimeStateOfTheDeviceUnit)
{
    bool found = false;
    // Markers form a linked list through m_Next. The one looked for is expected without this test
    // creating a device, so it must be linked when the program loads.
    for (ProfilerMarker* marker = GetProfilerMarkerListHead(); marker != nullptr; marker = marker->m_Next)
        found = found || std::string(marker->m_Name) == "RenderLoopDevice.Idle";
    EXPECT_TRUE(found);
    // Holds as long as no earlier test in the process leaves a callback registered.
    EXPECT_EQ(GetGfxDeviceCleanupCallbacks().GetNumRegistered(), 0u);
    EXPECT_EQ(GetGfxDeviceRecreateCallbacks().GetNumRegistered(), 0u);
}
