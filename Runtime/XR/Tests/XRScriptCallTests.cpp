// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// XR's calls into script code through the scripting runtime itself: managed classes registered the way script code
// registers itself, found through the scripting manager's lookups, and invoked by the engine's default call paths
// (no replaced invoker). Tracking events reach KorvaEngine.XR.InputTracking.InvokeTrackingEvent; the subsystem
// registry's clean-up reaches the two clearing methods of the XR module's script image.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ScriptComponents/ScriptAssemblyManager.h"
#include "Runtime/Scripting/ScriptingBackend.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingManagerHooks.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/XR/XRCallbackHub.h"
#include "Runtime/XR/XRInputBridges.h"
#include "Runtime/XR/XRInputSubsystemManager.h"
#include "Runtime/XR/XRRegistries.h"

namespace
{
// The tracking bridge asks for "KorvaEngine.dll" by literal, and XRScriptTestFindClass compares
// the whole file name, extension included, so the spelling must match exactly.
constexpr char kXRScriptEngineImage[] = "KorvaEngine.dll";
constexpr char kXRScriptModuleImage[] = "KorvaEngine.XRModule.dll";

// What the managed methods saw, in call order. The names of everything handed to the runtime below are unique in
// this executable: GCC makes each method thunk a process-wide unique symbol, anonymous namespace or not.
struct XRScriptCallJournal
{
    std::vector<std::string> calls;
    int raiseOnCall = -1; // InvokeTrackingEvent raises on this call (0-based), after recording it
    int exceptionsLogged = 0;
};
// Static storage, because the managed methods and the log callback are plain functions without
// user data. SetUp replaces it with a fresh journal for each test.
XRScriptCallJournal s_XRScriptCallJournal;

enum class XRScriptTestEventType : int32_t
{
};
enum class XRScriptTestNode : int32_t
{
};

// The parameter order mirrors the list given to the class builder in LoadXRScriptEngineImage and
// the order in which the tracking bridge adds its arguments. Changing one of the three means
// changing all of them.
void XRScriptTestInvokeTrackingEvent(XRScriptTestEventType eventType, XRScriptTestNode nodeType, int64_t uniqueId, bool tracked)
{
    XRScriptCallJournal& journal = s_XRScriptCallJournal;
    // Entries read "event node id state": a node of type 2 added for device 8 and not yet tracked
    // gives "0 2 8 untracked".
    journal.calls.push_back(std::to_string(static_cast<int32_t>(eventType)) + " " +
                            std::to_string(static_cast<int32_t>(nodeType)) + " " + std::to_string(uniqueId) +
                            (tracked ? " tracked" : " untracked"));
    // The entry is pushed first, so size minus one is the index of this call: with raiseOnCall at
    // 1 the second entry raises. The index follows the journal, so clearing the journal starts it
    // again at 0. The default of -1 matches no call.
    if (static_cast<int>(journal.calls.size()) - 1 == journal.raiseOnCall)
        VelmirRaiseException(VelmirExceptionFromNameMessage(VelmirGetCorlib(), "System", "InvalidOperationException", "no node"));
}

void XRScriptTestClearManagedInstances()
{
    s_XRScriptCallJournal.calls.push_back("Internal_ClearManagedInstances");
}

void XRScriptTestClearManagedDescriptors()
{
    s_XRScriptCallJournal.calls.push_back("Internal_ClearManagedDescriptors");
}

// The stand-in of the engine's exception text extraction, so a logged exception names its class and message.
void XRScriptTestExtractExceptionText(VelmirObject* exception, VelmirString*& message, VelmirString*& stackTrace)
{
    // The downcast holds only for exception objects, although the parameter is typed as a plain
    // object to match the registered signature. The class name comes without its namespace, as in
    // "InvalidOperationException: no node".
    const std::string text = std::string(VelmirClassGetName(VelmirObjectGetClass(exception))) + ": " +
                             VelmirStringToUTF8(static_cast<VelmirException*>(exception)->m_Message);
    message = VelmirStringNew(text.c_str());
    stackTrace = VelmirStringNew("");
}

VelmirImage* s_XRScriptEngineImage = nullptr;
VelmirClass* s_XRScriptStackTraceUtility = nullptr;
VelmirImage* s_XRScriptModuleImage = nullptr;

constexpr uint32_t kXRScriptStatic =
    kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeStatic;

void AddXRScriptStackTraceUtility(VelmirImage* image)
{
    // The two string parameters are by-reference types, matching the VelmirString*& outputs of the
    // native function, through which message and stack trace are returned.
    const VelmirType* stringRef = VelmirClassGetByRefType(VelmirGetCorlibClass(kVelmirCorlibString));
    s_XRScriptStackTraceUtility =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine", .name = "StackTraceUtility", .size = sizeof(VelmirObject)});
    VelmirClassBuilder(s_XRScriptStackTraceUtility)
        .Method<&XRScriptTestExtractExceptionText>(
            "ExtractStringFromExceptionInternal", VelmirCorlibType(kVelmirCorlibVoid),
            {{VelmirCorlibType(kVelmirCorlibObject), "exception"}, {stringRef, "message"}, {stringRef, "stackTrace"}},
            kXRScriptStatic);
}

// The two enum classes have to be added before InputTracking, because their types go into the
// parameter list of its method.
void LoadXRScriptEngineImage(VelmirImage* image)
{
    s_XRScriptEngineImage = image;
    VelmirClass* eventType = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine.XR", .name = "XRNodeTrackingEventType", .kind = kVelmirClassKindEnum});
    VelmirClass* node =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine.XR", .name = "XRNode", .kind = kVelmirClassKindEnum});
    VelmirClass* tracking =
        VelmirImageAddClass(image, {.nameSpace = "KorvaEngine.XR", .name = "InputTracking", .size = sizeof(VelmirObject)});
    VelmirClassBuilder(tracking).Method<&XRScriptTestInvokeTrackingEvent>("InvokeTrackingEvent",
                                                                          VelmirCorlibType(kVelmirCorlibVoid),
                                                                          {{VelmirClassGetType(eventType), "eventType"},
                                                                           {VelmirClassGetType(node), "nodeType"},
                                                                           {VelmirCorlibType(kVelmirCorlibInt64), "uniqueID"},
                                                                           {VelmirCorlibType(kVelmirCorlibBoolean), "tracked"}},
                                                                          kXRScriptStatic);
    AddXRScriptStackTraceUtility(image);
}

void LoadXRScriptModuleImage(VelmirImage* image)
{
    s_XRScriptModuleImage = image;
    VelmirClass* instances = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine.Experimental", .name = "Internal_SubsystemInstances", .size = sizeof(VelmirObject)});
    VelmirClassBuilder(instances).Method<&XRScriptTestClearManagedInstances>(
        "Internal_ClearManagedInstances", VelmirCorlibType(kVelmirCorlibVoid), {}, kXRScriptStatic);
    VelmirClass* descriptors = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine.Experimental", .name = "Internal_SubsystemDescriptors", .size = sizeof(VelmirObject)});
    VelmirClassBuilder(descriptors)
        .Method<&XRScriptTestClearManagedDescriptors>("Internal_ClearManagedDescriptors", VelmirCorlibType(kVelmirCorlibVoid), {},
                                                      kXRScriptStatic);
}

// The scripting manager's class lookup, over the two test images.
ScriptingClassPtr XRScriptTestFindClass(const char* assemblyFileName, const char* nameSpace, const char* className)
{
    if (std::strcmp(assemblyFileName, kXRScriptEngineImage) == 0)
        return ScriptingClassFromName(s_XRScriptEngineImage, nameSpace, className);
    if (std::strcmp(assemblyFileName, kXRScriptModuleImage) == 0)
        return ScriptingClassFromName(s_XRScriptModuleImage, nameSpace, className);
    return nullptr;
}

ScriptingMethodPtr XRScriptTestExtractExceptionTextMethod()
{
    return ScriptingFindMethodByName(s_XRScriptStackTraceUtility, "ExtractStringFromExceptionInternal");
}

ScriptingManagerHooks MakeXRScriptTestHooks()
{
    ScriptingManagerHooks hooks{};
    hooks.findClass = &XRScriptTestFindClass;
    hooks.getExtractStringFromExceptionMethod = &XRScriptTestExtractExceptionTextMethod;
    return hooks;
}
// File scope keeps the table valid for as long as its address is installed; SetUp installs it and
// TearDown removes it.
const ScriptingManagerHooks kXRScriptTestHooks = MakeXRScriptTestHooks();

void XRScriptTestCountExceptions(const LogMessageRecord&, int logType, bool)
{
    if (logType == kLogTypeException)
        ++s_XRScriptCallJournal.exceptionsLogged;
}

// A device outline: its role, id and the usage of each feature (tracked-state features are on/off, the rest axes).
struct XRScriptTestDevice
{
    XRInputDevice device;
    std::vector<uint8_t> state;
};

// Each usage becomes one feature with a slot of four bytes. For {"DeviceRotation", "IsTracked"}
// the offsets are 0 and 4, and the state is 8 zeroed bytes.
std::unique_ptr<XRScriptTestDevice> MakeXRScriptTestDevice(const char* name, int32_t role, uint64_t id,
                                                           const std::vector<const char*>& usages)
{
    auto made = std::make_unique<XRScriptTestDevice>();
    XRInputDevice& device = made->device;
    device.deviceName = name;
    device.deviceRole = role;
    device.deviceId = id;
    for (const char* usage : usages)
    {
        XRInputFeature feature;
        feature.name = usage;
        // The tracking bridge reads "IsTracked" with TryGetBool, hence the binary type. It finds
        // the pose features by usage alone, so their type does not matter to it.
        feature.featureType = std::strcmp(usage, "IsTracked") == 0 ? kXRInputFeatureBinary : kXRInputFeatureAxis1D;
        feature.usageHints.push_back(XRInputFeatureUsage(usage));
        device.inputFeatures.push_back(feature);
        device.stateOffsets.push_back(static_cast<uint32_t>(made->state.size()));
        made->state.resize(made->state.size() + 4, 0);
    }
    // Taken after the loop because each resize may move the vector's storage. The holder lives on
    // the heap, so the address stays valid when the unique_ptr is moved.
    device.state = made->state.data();
    device.stateSize = static_cast<int32_t>(made->state.size());
    return made;
}

// Runs the tracking bridge's scene-loaded handler, which turns delivery on through a file-wide
// flag and ignores both integers.
void RaiseXRScriptTestSceneLoaded()
{
    // The queue type is only declared; the tracking callback never looks at it.
    alignas(16) static unsigned char queue[16];
    EngineCallbacks::Get().sceneLoaded.Invoke(0, *reinterpret_cast<AwakeAfterLoadQueue*>(queue), 0);
}

// The runtime started with both images open, a script assembly manager (the registry calls script code only while
// one exists) and the manager's lookups answered from the two images.
class XRScriptCallTest : public testing::Test
{
protected:
    // The order matters: the runtime and its images first, then the script manager and the hooks,
    // then the native XR objects, with the tracking bridge after the subsystem manager that its
    // constructor queries.
    void SetUp() override
    {
        // A function-local static runs its initialiser once per process, so the assemblies are
        // registered a single time although the runtime starts and stops around each test.
        static const bool registered = []
        {
            VelmirRegisterAssembly(kXRScriptEngineImage, &LoadXRScriptEngineImage);
            VelmirRegisterAssembly(kXRScriptModuleImage, &LoadXRScriptModuleImage);
            return true;
        }();
        (void)registered;
        const char* arguments[] = {""};
        ScriptingDomainPtr domain = ScriptingRuntimeInitialize("Data/Managed", "Data/Managed", 1, arguments);
        ASSERT_NE(domain, nullptr);
        ASSERT_NE(ScriptingDomainOpenAssembly(domain, kXRScriptEngineImage), nullptr);
        ASSERT_NE(ScriptingDomainOpenAssembly(domain, kXRScriptModuleImage), nullptr);
        m_Manager = KORVA_NEW(ScriptAssemblyManager, kMemBaseObject)(kMemBaseObject);
        SetScriptingManagerHooks(&kXRScriptTestHooks);
        s_XRScriptCallJournal = XRScriptCallJournal{};
        EngineCallbacks::Get().logMessage.Register(&XRScriptTestCountExceptions);

        // Drops devices and callbacks that earlier code in the process may have left; the new
        // tracking bridge would otherwise take such devices as connected.
        DestroyXRInputSubsystemManager();
        DestroyXRCallbackHub();
        m_Subsystem = std::make_unique<Subsystem>();
        // The manager stores a raw pointer. The fixture keeps ownership, and TearDown destroys the
        // manager before the member is released.
        GetXRInputSubsystemManager().GetSubsystems().push_back(m_Subsystem.get());
        // The tracking bridge caches the script method; a new domain makes it look again.
        m_Tracking = std::make_unique<XRInputTracking>();
        // Has to follow the construction of the bridge, because that constructor registers the
        // reload handler.
        EngineCallbacks::Get().scriptingDomainReloaded.Invoke();
    }

    void TearDown() override
    {
        // The bridge goes before the subsystem manager it took its devices from, while the devices
        // its nodes point to are still owned by the fixture.
        m_Tracking.reset();
        // The active flag outlives the bridge object. Left set, it would let the next test deliver
        // events before any scene load.
        XRInputTracking::ResetActive();
        DestroyXRInputSubsystemManager();
        DestroyXRCallbackHub();
        EngineCallbacks::Get().logMessage.Unregister(&XRScriptTestCountExceptions);
        KORVA_DELETE(m_Manager, kMemBaseObject);
        // Clears the table entry once the object is gone, so no later lookup returns a freed
        // manager.
        SetManagerInTable(kManagerScriptAssembly, nullptr);
        SetScriptingManagerHooks(nullptr);
        ScriptingRuntimeShutdown();
    }

    XRScriptTestDevice& Connect(std::unique_ptr<XRScriptTestDevice> device)
    {
        // Listed in the subsystem before the manager hears of the device, so FindDevice can
        // already answer for it. The pointer stays valid after the move because the device lives
        // on the heap.
        m_Subsystem->devices.push_back(&device->device);
        m_Devices.push_back(std::move(device));
        GetXRInputSubsystemManager().ConnectDevice(m_Devices.back()->device);
        // The reference survives later Connect calls: growing m_Devices moves the owning pointers,
        // not the devices.
        return *m_Devices.back();
    }

    class Subsystem final : public IXRInputSubsystem
    {
    public:
        void Update() override {}
        bool DeviceCommand(uint32_t, uint64_t, void*, uint32_t) override { return false; }
        XRInputDevice* FindDevice(uint64_t deviceId) override
        {
            // Only the low 32 bits are compared, so the device with id 4294967300, which is 2^32 +
            // 4, is also found by 4.
            for (XRInputDevice* device : devices)
                if (static_cast<uint32_t>(device->deviceId) == static_cast<uint32_t>(deviceId))
                    return device;
            return nullptr;
        }
        std::vector<XRInputDevice*> devices;
    };

    ScriptAssemblyManager* m_Manager = nullptr;
    std::unique_ptr<Subsystem> m_Subsystem;
    std::vector<std::unique_ptr<XRScriptTestDevice>> m_Devices;
    std::unique_ptr<XRInputTracking> m_Tracking;
};

class XRScriptTestInstance final : public XRSubsystemInstance
{
public:
    void Shutdown() override { s_XRScriptCallJournal.calls.push_back("instance shutdown"); }
    ~XRScriptTestInstance() override { s_XRScriptCallJournal.calls.push_back("instance destroyed"); }
};

class XRScriptTestObject final : public XRRegistryObject
{
public:
    explicit XRScriptTestObject(const char* name) : m_Name(name) {}
    ~XRScriptTestObject() override { s_XRScriptCallJournal.calls.push_back(std::string(m_Name) + " destroyed"); }

private:
    const char* m_Name;
};
} // namespace

TEST_F(XRScriptCallTest, TrackingEventsReachTheScriptMethodOnlyOnceASceneLoadActivatedTracking)
{
    // The id does not fit in 32 bits, so a truncated argument would show up as 4. Role 1 with
    // these two rotation usages matches the CenterEye and Device templates, giving nodes 2 and 3
    // in that order.
    Connect(MakeXRScriptTestDevice("Visor", 1, (uint64_t{1} << 32) | 4, {"DeviceRotation", "CenterEyeRotation"}));
    ASSERT_EQ(m_Tracking->GetNodes().size(), 2u);

    // Before a scene load OnUpdate returns early, and the two added events stay queued for the
    // first active update.
    m_Tracking->OnUpdate(0);
    m_Tracking->OnUpdate(1);
    EXPECT_TRUE(s_XRScriptCallJournal.calls.empty());

    RaiseXRScriptTestSceneLoaded();
    m_Tracking->OnUpdate(0);
    // Queue order: both additions, then tracking acquired for both (no "IsTracked" feature: always tracked). The
    // 64-bit id arrives whole.
    EXPECT_EQ(s_XRScriptCallJournal.calls, (std::vector<std::string>{"0 2 4294967300 untracked", "0 3 4294967300 untracked",
                                                                     "2 2 4294967300 tracked", "2 3 4294967300 tracked"}));
    EXPECT_EQ(s_XRScriptCallJournal.exceptionsLogged, 0);

    s_XRScriptCallJournal.calls.clear();
    m_Tracking->OnUpdate(1); // nothing changed: no call
    EXPECT_TRUE(s_XRScriptCallJournal.calls.empty());
    EXPECT_TRUE(m_Tracking->GetPendingEvents().empty());
}

TEST_F(XRScriptCallTest, ARaisingTrackingCallIsLoggedAndTheLaterEventsStillGo)
{
    LogCapture log;
    // Index 1 is the addition of the second device: call 0 is for Hand, call 1 for Puck, and call
    // 2 for Puck's acquired tracking.
    s_XRScriptCallJournal.raiseOnCall = 1;
    // The "IsTracked" slot of Hand starts at 0, so it yields no tracking-acquired event, while
    // Puck without that feature counts as tracked.
    XRScriptTestDevice& hand = Connect(MakeXRScriptTestDevice("Hand", 2, 8, {"DeviceRotation", "IsTracked"}));
    Connect(MakeXRScriptTestDevice("Puck", 4, 9, {"DeviceRotation"}));
    RaiseXRScriptTestSceneLoaded();
    m_Tracking->OnUpdate(0);
    EXPECT_EQ(s_XRScriptCallJournal.calls, (std::vector<std::string>{"0 4 8 untracked", "0 6 9 untracked", "2 6 9 tracked"}));
    EXPECT_EQ(s_XRScriptCallJournal.exceptionsLogged, 1);
    EXPECT_TRUE(log.Contains("InvalidOperationException: no node")) << log.Text();

    // The next update delivers again, through the same method.
    s_XRScriptCallJournal.calls.clear();
    // stateOffsets[1] is 4, the slot of "IsTracked". The write goes into the buffer that
    // device.state points to, so the next TryGetBool reads true.
    hand.state[static_cast<size_t>(hand.device.stateOffsets[1])] = 1;
    m_Tracking->OnUpdate(0);
    EXPECT_EQ(s_XRScriptCallJournal.calls, std::vector<std::string>{"2 4 8 tracked"});
    // The count stays at 1: after the clear, the single new call has index 0, which does not match
    // raiseOnCall.
    EXPECT_EQ(s_XRScriptCallJournal.exceptionsLogged, 1);
}

TEST_F(XRScriptCallTest, WithoutTheScriptClassTrackingEventsAreDropped)
{
    SetScriptingManagerHooks(nullptr);
    EngineCallbacks::Get().scriptingDomainReloaded.Invoke();
    Connect(MakeXRScriptTestDevice("Puck", 4, 9, {"DeviceRotation"}));
    RaiseXRScriptTestSceneLoaded();
    // The node still becomes tracked here although its two events are dropped, which is why the
    // disconnect below reports a tracking loss first.
    m_Tracking->OnUpdate(0);
    EXPECT_TRUE(m_Tracking->GetPendingEvents().empty());

    // Found again after the next domain reload; the dropped events stay dropped.
    SetScriptingManagerHooks(&kXRScriptTestHooks);
    EngineCallbacks::Get().scriptingDomainReloaded.Invoke();
    // No node changed, so the queue is empty and delivery ends before any lookup. The class is
    // searched for when the disconnect events go out.
    m_Tracking->OnUpdate(0);
    EXPECT_TRUE(s_XRScriptCallJournal.calls.empty());
    GetXRInputSubsystemManager().DisconnectDevice(m_Devices.back()->device);
    m_Tracking->OnUpdate(0);
    EXPECT_EQ(s_XRScriptCallJournal.calls, (std::vector<std::string>{"3 6 9 tracked", "1 6 9 tracked"}));
}

TEST_F(XRScriptCallTest, RegistryCleanupClearsTheScriptSideAroundTheInstancesAndDescriptors)
{
    // The instance, the provider and the last object are handed over for good: the registry
    // destroys them during clean-up, as their journal entries show.
    XRSubsystemRegistry& registry = GetXRSubsystemRegistry();
    registry.AddInstance(KORVA_NEW(XRScriptTestInstance, kMemVR)());
    registry.AddProvider(KORVA_NEW(XRScriptTestObject, kMemVR)("provider"));
    registry.AddDestroyLast(KORVA_NEW(XRScriptTestObject, kMemVR)("last"));
    XRSubsystemDescriptorRecord* record = KORVA_NEW(XRSubsystemDescriptorRecord, kMemVR)();
    record->id = "descriptor";
    registry.AddDescriptor(record);
    DestroyXRSubsystemRegistry();
    // The script instances are cleared before the native ones shut down. The script descriptors
    // follow once the provider is gone, but before the destroy-last object goes.
    EXPECT_EQ(s_XRScriptCallJournal.calls,
              (std::vector<std::string>{"Internal_ClearManagedInstances", "instance shutdown", "instance destroyed",
                                        "provider destroyed", "Internal_ClearManagedDescriptors", "last destroyed"}));

    // Without a script assembly manager the script side is not called; the rest still happens.
    s_XRScriptCallJournal.calls.clear();
    // Only the table entry is cleared; the object itself stays alive, and TearDown still deletes
    // it through m_Manager.
    SetManagerInTable(kManagerScriptAssembly, nullptr);
    // The accessor is called again because the reference obtained earlier refers to the destroyed
    // registry.
    GetXRSubsystemRegistry().AddInstance(KORVA_NEW(XRScriptTestInstance, kMemVR)());
    DestroyXRSubsystemRegistry();
    EXPECT_EQ(s_XRScriptCallJournal.calls, (std::vector<std::string>{"instance shutdown", "instance destroyed"}));
}
