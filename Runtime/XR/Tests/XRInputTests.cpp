// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/PluginInterfaceRegistry.h"
#include "Runtime/Input/JoystickNameRegistry.h"
#include "Runtime/Input/KeyNameTable.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/EngineCallbacks.h"
#include "Runtime/XR/XRCallbackHub.h"
#include "Runtime/XR/XRInputBridges.h"
#include "Runtime/XR/XRInputSubsystemManager.h"
#include "Runtime/XR/XRRegistries.h"

namespace
{
// ---- a fake provider: devices with features over a state block they own

struct FeatureOutline
{
    const char* name;
    // Written as a plain number in the tests: 1 for features set with SetBool, 3 for one float and
    // 4 for two floats.
    int32_t type;
    std::vector<const char*> usages;
};

// A device together with the memory its state pointer refers to. Tests hold it through a
// unique_ptr, so the device keeps its address while the subsystem and the manager point at it.
struct FakeDevice
{
    XRInputDevice device;
    // device.state points into this vector, so it must not be resized after MakeDevice returns.
    std::vector<uint8_t> block;
};

// Builds a device whose features lie one after another in a zeroed state block. The caller owns
// the result. Neither a subsystem nor the manager knows the device yet: Add and ConnectDevice do
// that.
std::unique_ptr<FakeDevice> MakeDevice(const char* name, int32_t role, uint64_t id, const std::vector<FeatureOutline>& features,
                                       const char* serial = "S1")
{
    auto fake = std::make_unique<FakeDevice>();
    XRInputDevice& device = fake->device;
    device.deviceName = name;
    device.manufacturer = "Maker";
    device.serialNumber = serial;
    device.deviceRole = role;
    device.deviceId = id;
    uint32_t offset = 0;
    for (const FeatureOutline& outline : features)
    {
        XRInputFeature feature;
        feature.name = outline.name;
        feature.featureType = outline.type;
        for (const char* usage : outline.usages)
            feature.usageHints.push_back(XRInputFeatureUsage(usage));
        device.inputFeatures.push_back(feature);
        device.stateOffsets.push_back(offset);
        // The offset is stored before it grows, so it is the feature's start. A two-axis feature
        // followed by a one-axis one gets offsets 0 and 8 and a block of 12 bytes. Binary features
        // also take 4 bytes, though SetBool writes just the first.
        offset += outline.type == kXRInputFeatureBinary ? 4u : (outline.type == kXRInputFeatureAxis2D ? 8u : 4u);
    }
    // Sized only when the total is known, and before its address is taken. Growing the vector step
    // by step could move it and leave device.state dangling.
    fake->block.assign(offset, 0);
    device.state = fake->block.data();
    device.stateSize = static_cast<int32_t>(offset);
    return fake;
}

void SetBool(FakeDevice& fake, int feature, bool value)
{
    fake.block[fake.device.stateOffsets[static_cast<size_t>(feature)]] = value ? 1 : 0;
}

// Copies the floats bytewise because the block is plain bytes. `y` is written only for two-axis
// features, as otherwise it would overwrite the start of the next feature or run past the block.
void SetFloats(FakeDevice& fake, int feature, float x, float y = 0.0f)
{
    uint8_t* data = fake.block.data() + fake.device.stateOffsets[static_cast<size_t>(feature)];
    std::memcpy(data, &x, 4);
    if (fake.device.inputFeatures[static_cast<size_t>(feature)].featureType == kXRInputFeatureAxis2D)
        std::memcpy(data + 4, &y, 4);
}

// Stands in for a provider's subsystem. It does not own its devices, it counts updates, and it
// accepts a single command code, so a test can get both answers from DeviceCommand.
class FakeSubsystem final : public IXRInputSubsystem
{
public:
    void Update() override { ++updates; }
    bool DeviceCommand(uint32_t code, uint64_t, void*, uint32_t) override { return code == 0x1234; }
    // Compares only the low 32 bits, so an id with a high half still matches here. When a test
    // sees such an id refused, the refusal must have come from the manager.
    XRInputDevice* FindDevice(uint64_t deviceId) override
    {
        for (XRInputDevice* device : devices)
            if (static_cast<uint32_t>(device->deviceId) == static_cast<uint32_t>(deviceId))
                return device;
        return nullptr;
    }
    std::vector<XRInputDevice*> devices;
    int updates = 0;
};

// Writes each notification as a short string: "+Pad" for a connection, "-Pad" for a disconnection,
// "u0" or "u1" for an update of that kind. Tests only create one and never register it themselves.
// Comparing the whole log checks order and absence as well as content.
class RecordingListener final : public IXRInputSubsystemListener
{
public:
    void OnDeviceConnected(XRInputDevice& device) override { log.push_back("+" + std::string(device.deviceName.c_str())); }
    void OnDeviceDisconnected(XRInputDevice& device) override { log.push_back("-" + std::string(device.deviceName.c_str())); }
    void OnUpdate(int kind) override { log.push_back("u" + std::to_string(kind)); }
    std::vector<std::string> log;
};

// Turns joystick output into text. std::to_string prints floats with six decimals, so an axis
// value of 0.5 appears as "0.500000" in the expected strings.
class RecordingJoystickOutput final : public XRJoystickOutput
{
public:
    void SetJoystickAxis(int32_t joystick, int32_t axis, float value) override
    {
        log.push_back("axis " + std::to_string(joystick) + " " + std::to_string(axis) + " " + std::to_string(value));
    }
    void SetKeyState(int32_t key, bool down) override { log.push_back("key " + std::to_string(key) + (down ? " down" : " up")); }
    std::vector<std::string> log;
};

// Gives each test fresh XR singletons and one fake subsystem. The manager holds only raw pointers,
// so the fixture owns the subsystem and the devices for the length of the test.
class XRTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Drops whatever an earlier test left in these process-wide objects, such as registered
        // callbacks and connected devices.
        DestroyXRInputSubsystemManager();
        DestroyXRCallbackHub();
        DestroyNewInputSystem();
        m_Subsystem = std::make_unique<FakeSubsystem>();
        // The first access after the destruction above makes a new manager, so its list starts
        // with this subsystem.
        GetXRInputSubsystemManager().GetSubsystems().push_back(m_Subsystem.get());
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the manager is gone before the
        // subsystem and devices it points at.
        DestroyXRInputSubsystemManager();
        DestroyXRCallbackHub();
        DestroyNewInputSystem();
        // The output and the invoker's user data are usually locals of the test body, which no
        // longer exist here. The pointers must not reach the next test.
        SetXRJoystickOutput(nullptr);
        SetXRTrackingEventInvoker(nullptr, nullptr);
        // The active flag outlives the XRInputTracking object. Left set, it would spoil the test
        // that expects nothing before the first scene load.
        XRInputTracking::ResetActive();
    }
    // Makes the device findable through the fake subsystem and takes ownership, but does not
    // connect it. The raw pointer stays valid after the move because only the unique_ptr moves,
    // not the device. The returned reference lasts as long as the fixture.
    FakeDevice& Add(std::unique_ptr<FakeDevice> device)
    {
        m_Subsystem->devices.push_back(&device->device);
        m_Devices.push_back(std::move(device));
        return *m_Devices.back();
    }

    std::unique_ptr<FakeSubsystem> m_Subsystem;
    std::vector<std::unique_ptr<FakeDevice>> m_Devices;
};

// Hub callbacks are plain functions without user data, so they share this log. It outlives each
// test, and a test has to clear it before it looks.
std::vector<std::string> s_HubLog;
void Log0()
{
    s_HubLog.push_back("0");
}
void Log1()
{
    s_HubLog.push_back("1");
}
void Log2()
{
    s_HubLog.push_back("2");
}
void Log3()
{
    s_HubLog.push_back("3");
}
void Log4()
{
    s_HubLog.push_back("4");
}
void Log5()
{
    s_HubLog.push_back("5");
}
void Log6()
{
    s_HubLog.push_back("6");
}
void Log7(bool paused)
{
    s_HubLog.push_back(std::string("7 ") + (paused ? "paused" : "running"));
}
// Notes whether the argument was null, since the list's callbacks take a pointer and the hub is
// expected to pass null.
void Log8(void* argument)
{
    s_HubLog.push_back(argument == nullptr ? "8 0" : "8 ?");
}
void Nothing() {}

// Counts ownership calls instead of doing anything, which lets a test check that every acquire is
// paired with a release.
class XRInputCountingDevice final : public GfxDeviceNull
{
public:
    void AcquireThreadOwnership() override { ++acquired; }
    void ReleaseThreadOwnership() override { ++released; }
    int acquired = 0;
    int released = 0;
};

// Calls through the player loop's own table, so a test also covers the hub's registration there.
// The hub must have filled the entry first.
void CallStep(PlayerLoopStep step)
{
    PlayerLoopCallbacks::Get().stepFunctions[step]();
}
} // namespace

// ---- hub

TEST_F(XRTest, HubListsFireFromTheirStepsAndHooks)
{
    XRCallbackHub& hub = GetXRCallbackHub();
    // Registered before the first list on purpose. The expected "0", "1" then shows that the lists
    // fix the order, not the time of registration.
    hub.earlyUpdateSecond.Register(&Log1);
    hub.earlyUpdateFirst.Register(&Log0);
    hub.update.Register(&Log2);
    hub.fixedUpdate.Register(&Log3);
    hub.frameStarted.Register(&Log4);
    hub.frameComplete.Register(&Log5);
    hub.afterPresent.Register(&Log6);
    hub.pauseChanged.Register(&Log7);
    hub.frameStartedRender.Register(&Log8);
    s_HubLog.clear();

    CallStep(kInitializationXREarlyUpdate);
    CallStep(kEarlyUpdateXRUpdate);
    CallStep(kFixedUpdateXRFixedUpdate);
    // This one hook fires two lists, the render list before frameStarted, which is why "8 0" comes
    // before "4" in the expected log.
    PlayerLoopCallbacks::Get().frameStartedSecond();
    PlayerLoopCallbacks::Get().frameComplete();
    PlayerLoopCallbacks::Get().afterPresent();
    EngineCallbacks::Get().playerPauseChanged.Invoke(true);
    EXPECT_EQ(s_HubLog, (std::vector<std::string>{"0", "1", "2", "3", "8 0", "4", "5", "6", "7 paused"}));
}

TEST_F(XRTest, ThreadOwnershipIsTakenOnlyForCallbacksOfList8)
{
    XRInputCountingDevice device;
    SetGfxDevice(&device);
    const GfxThreadingMode savedMode = GetGfxThreadingMode();
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    // The manager registers its before-rendering update in list 8; a bare hub has none.
    DestroyXRInputSubsystemManager();
    DestroyXRCallbackHub();
    // Called only for its effect: it makes the hub and so installs the hooks used on the next
    // line.
    GetXRCallbackHub();
    PlayerLoopCallbacks::Get().frameStartedSecond();
    EXPECT_EQ(device.acquired, 0);
    GetXRCallbackHub().frameStartedRender.Register(&Log8);
    PlayerLoopCallbacks::Get().frameStartedSecond();
    // One callback in the list is enough for exactly one acquire and one release around it.
    EXPECT_EQ(device.acquired, 1);
    EXPECT_EQ(device.released, 1);
    // Mode and device are process-wide, and the device is a local, so both are put back before it
    // goes out of scope.
    SetGfxThreadingMode(savedMode);
    SetGfxDevice(nullptr);
}

TEST_F(XRTest, HubListsHoldAtMost128Callbacks)
{
    XRCallbackHub& hub = GetXRCallbackHub();
    // The same function is added again and again, and the loop ends only because each registration
    // counts. It starts from the current number, so entries already present do not matter.
    while (hub.afterPresent.GetNumRegistered() < kMaxCallback)
        hub.afterPresent.Register(&Nothing);
    // Created after the list is full, so it sees only the message of the one registration too
    // many.
    LogCapture log;
    hub.afterPresent.Register(&Nothing);
    EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
}

TEST_F(XRTest, AHookAfterCleanupMakesAFreshHub)
{
    GetXRCallbackHub().update.Register(&Log2);
    DestroyXRCallbackHub();
    EXPECT_EQ(GetXRCallbackHubPtr(), nullptr);
    s_HubLog.clear();
    // The player loop still holds the hook of the destroyed hub. Calling it makes a new hub rather
    // than using the old one, and the callback registered earlier is gone with the old list.
    CallStep(kEarlyUpdateXRUpdate);
    ASSERT_NE(GetXRCallbackHubPtr(), nullptr);
    EXPECT_TRUE(s_HubLog.empty());
    EXPECT_EQ(GetXRCallbackHubPtr()->update.GetNumRegistered(), 0u);
}

// ---- registries

namespace
{
// The spelling differs in case from the descriptors' ids, so a match shows that the comparison
// ignores case.
std::vector<core::string> EnabledDevices()
{
    return {core::string("MockHMD"), core::string("cardboard")};
}

// Fills the whole descriptor with one byte value and then writes the id over the front. Two
// descriptors for the same device therefore still differ in the bytes after the id, and a test can
// tell which copy was kept.
XRInputProviderDescriptor Descriptor(const char* id, uint8_t fill)
{
    XRInputProviderDescriptor descriptor;
    descriptor.fill(fill);
    // The extra byte is the terminator. Without it the id would run on into the fill bytes.
    std::memcpy(descriptor.data(), id, std::strlen(id) + 1);
    return descriptor;
}

// Shared by the script call recorder and the two logged classes, so their relative order can be
// checked in one comparison.
std::vector<std::string> s_ScriptCalls;
void RecordScriptCall(const char* className, const char* methodName)
{
    s_ScriptCalls.push_back(std::string(className) + "." + methodName);
}

class LoggedInstance final : public XRSubsystemInstance
{
public:
    // Logged apart from the destructor, because the registry must shut an instance down before it
    // destroys it.
    void Shutdown() override { s_ScriptCalls.push_back("instance shutdown"); }
    ~LoggedInstance() override { s_ScriptCalls.push_back("instance destroyed"); }
};

class LoggedObject final : public XRRegistryObject
{
public:
    explicit LoggedObject(const char* name) : m_Name(name) {}
    ~LoggedObject() override { s_ScriptCalls.push_back(std::string(m_Name) + " destroyed"); }

private:
    // Only the pointer is kept and the destructor reads it, so the name has to outlive the object.
    // String literals do.
    const char* m_Name;
};
} // namespace

TEST_F(XRTest, ProviderDescriptorsNeedAnEnabledDeviceAndReplaceTheirEarlierCopy)
{
    // The source is a function pointer for the whole process, so the test sets it back to null at
    // its end.
    SetXREnabledVRDevicesSource(&EnabledDevices);
    XRInputProviderRegistry registry;
    const XRInputProviderDescriptor first = Descriptor("mockhmd", 0xA1);
    const XRInputProviderDescriptor other = Descriptor("Cardboard", 0xB2);
    const XRInputProviderDescriptor second = Descriptor("MOCKHMD", 0xC3);
    const XRInputProviderDescriptor unknown = Descriptor("Nothing", 0xD4);
    GetXRInputPluginInterface()->RegisterProviderDescriptor(&unknown); // the process-wide registry: ignored
    registry.RegisterProviderDescriptor(&first);
    registry.RegisterProviderDescriptor(&other);
    registry.RegisterProviderDescriptor(&unknown);
    ASSERT_EQ(registry.GetDescriptors().size(), 2u);
    EXPECT_EQ(registry.GetDescriptors()[0], first);
    // "MOCKHMD" names the same device as "mockhmd". The earlier copy is removed and the new one
    // goes to the end, so the list changes from first, other to other, second and its size stays
    // 2.
    registry.RegisterProviderDescriptor(&second);
    ASSERT_EQ(registry.GetDescriptors().size(), 2u);
    EXPECT_EQ(registry.GetDescriptors()[0], other);
    EXPECT_EQ(registry.GetDescriptors()[1], second); // all 832 bytes
    EXPECT_TRUE(GetXRInputProviderRegistry().GetDescriptors().empty());
    SetXREnabledVRDevicesSource(nullptr);
}

TEST_F(XRTest, ThePluginInterfaceIsFoundByItsGuidAndHasNoVRDeviceToForwardTo)
{
    RegisterXRInputPluginInterface();
    // Looks the interface up as a plugin would, by the two halves of its GUID, and must get the
    // very object that GetXRInputPluginInterface returns.
    void* found = GetPluginInterfaces()->FindInterfaceByWords(kXRInputPluginInterfaceGUIDHigh, kXRInputPluginInterfaceGUIDLow);
    ASSERT_EQ(found, GetXRInputPluginInterface());
    EXPECT_EQ(static_cast<XRInputPluginInterface*>(found)->ForwardToVRDevice(nullptr), 0u);
}

TEST_F(XRTest, SubsystemRegistryCleanupRunsInOrder)
{
    SetXRScriptStaticCall(&RecordScriptCall);
    s_ScriptCalls.clear();
    XRSubsystemRegistry& registry = GetXRSubsystemRegistry();
    // The registry takes over the objects added here: the test never deletes them, and their
    // destructor entries appear in the log when the registry goes.
    registry.AddInstance(KORVA_NEW(LoggedInstance, kMemVR)());
    registry.AddProvider(KORVA_NEW(LoggedObject, kMemVR)("provider"));
    registry.AddDestroyLast(KORVA_NEW(LoggedObject, kMemVR)("last"));
    XRSubsystemDescriptorRecord* record = KORVA_NEW(XRSubsystemDescriptorRecord, kMemVR)();
    record->id = "descriptor";
    registry.AddDescriptor(record);
    // Managed instances are cleared before the native ones go, then the providers, then the
    // managed descriptors, and the destroy-last objects at the very end. The plain descriptor
    // record logs nothing, so it leaves no entry to compare.
    DestroyXRSubsystemRegistry();
    EXPECT_EQ(s_ScriptCalls,
              (std::vector<std::string>{"Internal_SubsystemInstances.Internal_ClearManagedInstances", "instance shutdown",
                                        "instance destroyed", "provider destroyed",
                                        "Internal_SubsystemDescriptors.Internal_ClearManagedDescriptors", "last destroyed"}));
    SetXRScriptStaticCall(nullptr);
}

// ---- manager

TEST_F(XRTest, ManagerConnectsOnceAndUpdatesOnlyWithSubsystems)
{
    RecordingListener listener;
    FakeDevice& pad = Add(MakeDevice("Pad", 2, 7, {}));
    XRInputSubsystemManager& manager = GetXRInputSubsystemManager();
    manager.ConnectDevice(pad.device);
    // A second connection of the same device must stay silent, so the log holds "+Pad" once.
    manager.ConnectDevice(pad.device);
    // Neither added to the subsystem nor connected, so its disconnection must not reach the
    // listeners.
    auto stranger = MakeDevice("Stranger", 2, 9, {});
    manager.DisconnectDevice(stranger->device);
    manager.Update(0);
    manager.DisconnectDevice(pad.device);
    EXPECT_EQ(listener.log, (std::vector<std::string>{"+Pad", "u0", "-Pad"}));
    EXPECT_EQ(m_Subsystem->updates, 1);

    // Only the manager's list is emptied. With no subsystem in it, an update is not passed on to
    // the listeners at all.
    manager.GetSubsystems().clear();
    listener.log.clear();
    manager.Update(0);
    EXPECT_TRUE(listener.log.empty());
}

TEST_F(XRTest, TheHubDrivesTheManagerWithBothUpdateKinds)
{
    RecordingListener listener;
    // The early update step gives kind 0, and the frame-started hook below gives kind 1, the
    // update before rendering. Nothing is registered here, because the manager made in SetUp has
    // already hooked itself into the hub.
    CallStep(kEarlyUpdateXRUpdate);
    PlayerLoopCallbacks::Get().frameStartedSecond();
    EXPECT_EQ(listener.log, (std::vector<std::string>{"u0", "u1"}));
}

TEST_F(XRTest, DeviceIdsAboveTheSubsystemListFindNothing)
{
    FakeDevice& pad = Add(MakeDevice("Pad", 2, 7, {}));
    XRInputSubsystemManager& manager = GetXRInputSubsystemManager();
    EXPECT_EQ(manager.GetDevice(7), &pad.device);
    // The id's high half selects the subsystem, and only number 0 is in the list. The fake would
    // have matched the low half 7, so the null result comes from the manager.
    EXPECT_EQ(manager.GetDevice((1ull << 32) | 7), nullptr);
    EXPECT_TRUE(manager.DeviceCommand(0x1234, 7, nullptr, 0));
    // The code is one the fake accepts, so the id alone causes the refusal.
    EXPECT_FALSE(manager.DeviceCommand(0x1234, (1ull << 32) | 7, nullptr, 0));
}

TEST_F(XRTest, AmplitudeCommandsClampToTheUnitRange)
{
    VRInputSubsystem subsystem;
    float amplitude = 1.7f;
    EXPECT_FALSE(subsystem.DeviceCommand(kXRCommandSetAmplitude, 3, &amplitude, 4)); // no table
    VRInputSubsystem::AmplitudeTable table;
    // Entry 3 is the device number used in the commands below. It needs one amplitude slot, since
    // a command writes into a slot that is already there.
    table[3].amplitudes.push_back(0.5f);
    subsystem.SetAmplitudeTable(&table);
    struct Case
    {
        float amplitude;
        uint32_t size;
        bool result;
        float stored;
    };
    // The cases build on each other. The last one passes a size of 8 where a float has 4, is
    // refused, and must leave the 0.25 stored by the case before it.
    const Case cases[] = {{1.7f, 4, true, 1.0f}, {-0.3f, 4, true, 0.0f}, {0.25f, 4, true, 0.25f}, {0.75f, 8, false, 0.25f}};
    for (const Case& c : cases)
    {
        // A fresh copy for each case, because the command takes a pointer to data it may change.
        float value = c.amplitude;
        EXPECT_EQ(subsystem.DeviceCommand(kXRCommandSetAmplitude, 3, &value, c.size), c.result);
        EXPECT_EQ(table[3].amplitudes[0], c.stored);
    }
    EXPECT_FALSE(subsystem.DeviceCommand(0x11111111, 3, &amplitude, 4));
}

TEST_F(XRTest, FeaturesAreFoundByUsageIdAndReadByType)
{
    // "Trigger" is the second usage of a feature with another name, so finding it at index 1 shows
    // that all usages are searched and the name is not.
    FakeDevice& pad = Add(MakeDevice("Pad", 3, 1, {{"Thumb", 4, {"Primary2DAxis"}}, {"Index Pull", 3, {"Grip", "Trigger"}}}));
    EXPECT_EQ(pad.device.FindFeatureByUsage(XRInputFeatureUsage("Trigger")), 1);
    EXPECT_EQ(pad.device.FindFeatureByUsage(XRInputFeatureUsage("Menu")), -1);
    EXPECT_EQ(ComputeXRInputFeatureUsageId("Trigger"), XRInputFeatureUsage("Trigger").id);
    // XXH32 of the name's bytes without the terminator, seed 0x8F37154B.
    EXPECT_EQ(ComputeXRInputFeatureUsageId("Trigger"), 2448783467u);
    EXPECT_EQ(ComputeXRInputFeatureUsageId("IsTracked"), 1429429695u);
    EXPECT_STREQ(GetXRInputFeatureUsageName(36), "Trigger");
    EXPECT_STREQ(GetXRInputFeatureUsageName(103), "AxisId28");
    SetFloats(pad, 1, 0.5f);
    float value = 0.0f;
    bool flag = false;
    EXPECT_TRUE(pad.device.TryGetFloat(1, value));
    EXPECT_EQ(value, 0.5f);
    // Feature 1 holds a float. Reading it as a bool is refused rather than converted.
    EXPECT_FALSE(pad.device.TryGetBool(1, flag));
    // The device has features 0 and 1 only, so index 2 is the first one out of range.
    EXPECT_FALSE(pad.device.TryGetFloat(2, value));
    EXPECT_EQ(pad.device.GetFeatureType(5), -1);
}

// ---- input manager bridge

TEST_F(XRTest, RoleAndGenericMappingsFollowTheFeatureTypes)
{
    RecordingJoystickOutput output;
    SetXRJoystickOutput(&output);
    XRInputManager bridge;
    // The usage normally stands for two axes, but the feature is declared with one. The type has
    // to fit as well as the usage, so this device gets no mapping and no record.
    FakeDevice& right = Add(MakeDevice("RightHand", 3, 1, {{"Stick", 3, {"Primary2DAxis"}}}));
    FakeDevice& generic = Add(MakeDevice("Generic", 1, 2, {{"Last", 4, {"AxisId28"}}}));
    GetXRInputSubsystemManager().ConnectDevice(right.device);
    GetXRInputSubsystemManager().ConnectDevice(generic.device);
    ASSERT_EQ(bridge.GetRecords().size(), 1u); // the one-axis Primary2DAxis maps nothing
    const XRJoystickMapping& mapping = bridge.GetRecords()[0].mappings[0];
    // AxisId28 counts from 1 and the index from 0, which gives 27. The feature has two axes, but
    // nothing follows index 27, so the second index stays -1.
    EXPECT_EQ(mapping.firstIndex, 27);
    EXPECT_EQ(mapping.secondIndex, -1);

    // The -0.5 has no axis to go to, so the expected log below holds only the first value.
    SetFloats(generic, 0, 0.5f, -0.5f);
    bridge.OnUpdate(1); // the before-rendering update is ignored
    EXPECT_TRUE(output.log.empty());
    bridge.OnUpdate(0);
    // Number 0 means any joystick, so a device's own output starts one above its registry number.
    const int32_t joystick = GetJoystickNameRegistry().GetJoystickNumber("Generic") + 1;
    EXPECT_EQ(output.log, std::vector<std::string>{"axis " + std::to_string(joystick) + " 27 0.500000"});
}

TEST_F(XRTest, HandControllersMapEachRoleUsageToTheirSideOfTheJoystick)
{
    struct RoleCase
    {
        const char* usage;
        int32_t type;
        // The index for each of the feature's axes, with -1 where there is no second one. Types 3
        // and 4 give axis numbers and type 1 gives button numbers, so the same number can appear
        // in both kinds of row.
        int32_t left[2];
        int32_t right[2];
    };
    // The row order matters: row i becomes feature i of each device and is later compared with
    // mapping i.
    const RoleCase cases[] = {
        {"Primary2DAxis", 4, {0, 1}, {3, 4}},       {"DPad", 4, {5, 6}, {5, 6}},
        {"Trigger", 3, {8, -1}, {9, -1}},           {"Grip", 3, {10, -1}, {11, -1}},
        {"IndexTouch", 3, {12, -1}, {13, -1}},      {"ThumbTouch", 3, {14, -1}, {15, -1}},
        {"Secondary2DAxis", 4, {16, 17}, {18, 19}}, {"IndexFinger", 3, {20, -1}, {21, -1}},
        {"MiddleFinger", 3, {22, -1}, {23, -1}},    {"RingFinger", 3, {24, -1}, {25, -1}},
        {"PinkyFinger", 3, {26, -1}, {27, -1}},     {"CombinedTrigger", 3, {2, -1}, {2, -1}},
        {"PrimaryButton", 1, {2, -1}, {0, -1}},     {"PrimaryTouch", 1, {12, -1}, {10, -1}},
        {"SecondaryButton", 1, {3, -1}, {1, -1}},   {"SecondaryTouch", 1, {13, -1}, {11, -1}},
        {"GripButton", 1, {4, -1}, {5, -1}},        {"TriggerButton", 1, {14, -1}, {15, -1}},
        {"MenuButton", 1, {6, -1}, {7, -1}},        {"2DAxisClick", 1, {8, -1}, {9, -1}},
        {"2DAxisTouch", 1, {16, -1}, {17, -1}},     {"Thumbrest", 1, {18, -1}, {19, -1}},
    };
    std::vector<FeatureOutline> features;
    // The usage serves as the feature's name and as its only hint.
    for (const RoleCase& c : cases)
        features.push_back(FeatureOutline{c.usage, c.type, {c.usage}});
    XRInputManager bridge;
    XRInputSubsystemManager& manager = GetXRInputSubsystemManager();
    manager.ConnectDevice(Add(MakeDevice("LeftHand", 2, 1, features)).device);
    manager.ConnectDevice(Add(MakeDevice("RightHand", 3, 2, features)).device);
    manager.ConnectDevice(Add(MakeDevice("Tracker", 4, 3, features)).device); // no role table for other roles
    ASSERT_EQ(bridge.GetRecords().size(), 2u);
    // Records follow the order of connection, so record 0 is the left hand and record 1 the right.
    for (size_t side = 0; side < 2; ++side)
    {
        const auto& mappings = bridge.GetRecords()[side].mappings;
        // Checked fatally, because the loop below indexes the mappings by row number.
        ASSERT_EQ(mappings.size(), std::size(cases));
        for (size_t i = 0; i < std::size(cases); ++i)
        {
            SCOPED_TRACE(std::string(cases[i].usage) + (side == 0 ? " left" : " right"));
            const int32_t* expected = side == 0 ? cases[i].left : cases[i].right;
            EXPECT_EQ(mappings[i].featureIndex, static_cast<int32_t>(i));
            EXPECT_EQ(mappings[i].featureType, cases[i].type);
            EXPECT_EQ(mappings[i].firstIndex, expected[0]);
            EXPECT_EQ(mappings[i].secondIndex, expected[1]);
        }
    }
}

namespace
{
// At namespace scope so that the lambda that stands in for the provider can write to it without a
// capture.
std::vector<std::pair<int, uint64_t>> s_ProviderCommands;
} // namespace

TEST_F(XRTest, TheVRSubsystemFollowsTheManagersConnectedStateAndForwardsTheGenericCommand)
{
    RecordingListener listener;
    auto pad = MakeDevice("Pad", 2, 5, {});
    VRInputSubsystem subsystem;
    // The entry pairs the device number with the device. This subsystem is driven by hand and is
    // not in the manager's list.
    subsystem.GetDevices().push_back(VRInputSubsystem::DeviceEntry{5, &pad->device});
    XRInputSubsystemManager& manager = GetXRInputSubsystemManager();
    subsystem.Update(); // both flags start set: nothing changes
    EXPECT_TRUE(listener.log.empty());
    manager.SetConnected(false);
    subsystem.Update(); // a device that never connected does not disconnect
    manager.SetConnected(true);
    // The device follows the manager's flag when it changes. The second update sees the same flag
    // and adds nothing, so the log gets a single "+Pad".
    subsystem.Update();
    subsystem.Update();
    manager.SetConnected(false);
    subsystem.Update();
    EXPECT_EQ(listener.log, (std::vector<std::string>{"+Pad", "-Pad"}));
    EXPECT_EQ(subsystem.FindDevice((7ull << 32) | 5), &pad->device); // the low half is the device number
    EXPECT_EQ(subsystem.FindDevice(6), nullptr);

    s_ProviderCommands.clear();
    // The command counts as handled even when there is nobody to forward it to. The same holds
    // below for a table whose entry is empty.
    EXPECT_TRUE(subsystem.DeviceCommand(kXRCommandGenericStop, 5, nullptr, 0)); // no provider table
    VRInputSubsystem::ProviderFunctions functions;
    subsystem.SetProviderFunctions(&functions);
    EXPECT_TRUE(subsystem.DeviceCommand(kXRCommandGenericStop, 5, nullptr, 0)); // a table without the entry
    functions.genericCommand = [](int command, uint64_t deviceId) { s_ProviderCommands.emplace_back(command, deviceId); };
    EXPECT_TRUE(subsystem.DeviceCommand(kXRCommandGenericStop, 5, nullptr, 0));
    // Only the third call had a function to reach. It received the number 15 for the stop command
    // and the unchanged device id.
    EXPECT_EQ(s_ProviderCommands, (std::vector<std::pair<int, uint64_t>>{{15, 5}}));
}

TEST_F(XRTest, BridgesMadeLaterCatchUpWithConnectedDevicesAndNamesStayAfterDisconnection)
{
    FakeDevice& hand = Add(MakeDevice("LateHand", 2, 6, {{"Rot", 0, {"DeviceRotation"}}, {"B0", 1, {"ButtonId0"}}}));
    // Connected before any bridge exists, so each bridge has to pick the device up in its
    // constructor instead of from a notification.
    GetXRInputSubsystemManager().ConnectDevice(hand.device);
    XRInputManager joysticks;
    XRInputToISX toISX;
    XRInputTracking tracking;
    ASSERT_EQ(joysticks.GetRecords().size(), 1u);
    EXPECT_EQ(toISX.GetDevices().size(), 1u);
    EXPECT_EQ(tracking.GetNodes().size(), 1u);
    EXPECT_TRUE(GetJoystickNameRegistry().IsConnected("LateHand"));

    // Read while the device is connected, for comparison with the number after it has gone.
    const int32_t number = GetJoystickNameRegistry().GetJoystickNumber("LateHand");
    GetXRInputSubsystemManager().DisconnectDevice(hand.device);
    EXPECT_TRUE(joysticks.GetRecords().empty());
    EXPECT_TRUE(toISX.GetDevices().empty());
    EXPECT_TRUE(tracking.GetNodes().empty());
    EXPECT_FALSE(GetJoystickNameRegistry().IsConnected("LateHand"));
    EXPECT_EQ(GetJoystickNameRegistry().GetJoystickNumber("LateHand"), number); // the name keeps its number
}

TEST_F(XRTest, TheAnyJoystickButtonMergesEveryDevice)
{
    RecordingJoystickOutput output;
    SetXRJoystickOutput(&output);
    XRInputManager bridge;
    FakeDevice& a = Add(MakeDevice("PadA", 1, 1, {{"B3", 1, {"ButtonId3"}}}));
    FakeDevice& b = Add(MakeDevice("PadB", 1, 2, {{"B3", 1, {"ButtonId3"}}}));
    GetXRInputSubsystemManager().ConnectDevice(a.device);
    GetXRInputSubsystemManager().ConnectDevice(b.device);
    const std::string anyDown = "key " + std::to_string(JoystickButtonKey(0, 3)) + " down";
    const std::string anyUp = "key " + std::to_string(JoystickButtonKey(0, 3)) + " up";
    // The log also holds key entries of the individual joysticks, so the test counts exact strings
    // instead of comparing the whole log.
    auto countOf = [&](const std::string& entry) { return std::count(output.log.begin(), output.log.end(), entry); };

    SetBool(a, 0, true);
    SetBool(b, 0, true);
    bridge.OnUpdate(0);
    // Two devices press the button in the same update, yet the shared key goes down once.
    EXPECT_EQ(countOf(anyDown), 1);
    SetBool(b, 0, false);
    output.log.clear();
    bridge.OnUpdate(0);
    EXPECT_EQ(countOf(anyDown) + countOf(anyUp), 0); // still held by one device

    // Neither device reports the button any more: released once.
    GetXRInputSubsystemManager().DisconnectDevice(a.device);
    GetXRInputSubsystemManager().DisconnectDevice(b.device);
    // Gives the bridge a device to update that has no button 3. The release below can then come
    // only from the remembered state of the shared key.
    FakeDevice& c = Add(MakeDevice("PadC", 1, 3, {{"Other", 1, {"ButtonId5"}}}));
    GetXRInputSubsystemManager().ConnectDevice(c.device);
    // Cleared after the devices have gone, so the count covers only what the next update sends.
    output.log.clear();
    bridge.OnUpdate(0);
    EXPECT_EQ(countOf(anyUp), 1);
    output.log.clear();
    // The release was already sent, so a further update must not repeat it.
    bridge.OnUpdate(0);
    EXPECT_EQ(countOf(anyUp), 0);
}

// ---- new-input bridge

namespace
{
std::vector<std::vector<uint8_t>> s_Events;
// Keeps a full copy of each event, so tests can look at the bytes after delivery. The event is
// longer than its header, so the size is read from the 16-bit field at byte 4. Copying only the
// header type would lose the state behind it.
void CollectEvent(const InputEventHeader& event, void*)
{
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&event);
    uint16_t size;
    std::memcpy(&size, bytes + 4, 2);
    s_Events.emplace_back(bytes, bytes + size);
}
} // namespace

TEST_F(XRTest, XRDevicesRegisterOnceAndSendOnlyChangedState)
{
    XRInputToISX bridge;
    FakeDevice& pad = Add(MakeDevice("Pad", 2, 5, {{"Grip", 3, {"Grip"}}}));
    GetXRInputSubsystemManager().ConnectDevice(pad.device);
    bridge.OnDeviceConnected(pad.device); // the same id and serial: no second registration
    ASSERT_EQ(GetNewInputSystem().GetRegistrationCount(), 1);
    const uint32_t gripId = XRInputFeatureUsage("Grip").id;
    // The capabilities value is itself JSON inside a JSON string, so its quotes are escaped once
    // for JSON and once more for the C++ literal. It carries the hashed usage id, which is why
    // that is computed above.
    EXPECT_EQ(std::string(GetNewInputSystem().GetRegistrations()[0].description.c_str()),
              "{\"interface\":\"XRInput\",\"type\":\"\",\"product\":\"Pad\",\"manufacturer\":\"Maker\",\"serial\":\"S1\","
              "\"version\":\"\",\"capabilities\":\"{\\\"deviceName\\\":\\\"Pad\\\",\\\"manufacturer\\\":\\\"Maker\\\","
              "\\\"serialNumber\\\":\\\"S1\\\",\\\"deviceRole\\\":2,\\\"deviceId\\\":5,\\\"inputFeatures\\\":[{\\\"name\\\":"
              "\\\"Grip\\\",\\\"usageHints\\\":[{\\\"content\\\":\\\"Grip\\\",\\\"id\\\":" +
                  std::to_string(gripId) + "}],\\\"featureType\\\":3,\\\"customSize\\\":0}]}\"}");

    s_Events.clear();
    bridge.OnUpdate(0); // all zero: unchanged
    SetFloats(pad, 0, 0.75f);
    // Two updates follow one change, one of each kind, and together they must produce a single
    // event.
    bridge.OnUpdate(1);
    bridge.OnUpdate(0);
    GetNewInputSystem().DeliverEvents(&CollectEvent, nullptr);
    ASSERT_EQ(s_Events.size(), 1u);
    uint32_t format;
    float grip;
    // The state format sits at byte 20 and the state itself starts at byte 24. With one 4-byte
    // float the event is 28 bytes long.
    std::memcpy(&format, s_Events[0].data() + 20, 4);
    std::memcpy(&grip, s_Events[0].data() + 24, 4);
    EXPECT_EQ(format, kInputFormatXRState);
    EXPECT_EQ(grip, 0.75f);
    EXPECT_EQ(s_Events[0].size(), 28u);

    // Commands go to the owning subsystem: 1 for its true, -1 for its false.
    ASSERT_EQ(bridge.GetDevices().size(), 1u);
    EXPECT_EQ(bridge.GetDevices()[0]->DeviceCommand(0x1234, nullptr, 0), 1);
    // The fake accepts only 0x1234, so this code gives its false.
    EXPECT_EQ(bridge.GetDevices()[0]->DeviceCommand(0x4321, nullptr, 0), -1);

    GetXRInputSubsystemManager().DisconnectDevice(pad.device);
    EXPECT_TRUE(bridge.GetDevices().empty());
}

TEST_F(XRTest, LargeXRStatesGoOutAsDeltas)
{
    XRInputToISX bridge;
    // 300 features of 4 bytes make a state of 1200 bytes, too large for one event here.
    std::vector<FeatureOutline> features(300, FeatureOutline{"Axis", 3, {}});
    FakeDevice& big = Add(MakeDevice("Big", 1, 5, features));
    GetXRInputSubsystemManager().ConnectDevice(big.device);
    // A single changed byte near the end still sends the whole state, so the test can look for it
    // in the second piece.
    big.block[1100] = 9;
    s_Events.clear();
    bridge.OnUpdate(0);
    GetNewInputSystem().DeliverEvents(&CollectEvent, nullptr);
    ASSERT_EQ(s_Events.size(), 2u);
    uint32_t type;
    std::memcpy(&type, s_Events[0].data(), 4);
    EXPECT_EQ(type, kInputEventDeltaState);
    // The first piece covers state bytes 0 to 995 and the second starts at 996. A delta event's
    // data begins at byte 28, so state byte 1100 is found at 28 + 104 = 132.
    EXPECT_EQ(s_Events[1][28 + (1100 - 996)], 9);
}

// ---- tracking

namespace
{
struct TrackingLog
{
    std::vector<std::string> events;
    // The position, counted from 0, of the event whose call should report failure. No event has
    // position -1, so by default all calls succeed.
    int throwOn = -1;
};

// Logs event type, node type, device id and tracked flag as one string, such as "0 2 4 untracked".
// In these tests a connection gives type 0 and then 2, and a disconnection gives 3 and then 1.
bool RecordTracking(const XRNodeTrackingEvent& event, void* userData)
{
    auto* log = static_cast<TrackingLog*>(userData);
    log->events.push_back(std::to_string(event.eventType) + " " + std::to_string(event.nodeType) + " " +
                          std::to_string(event.uniqueId) + (event.tracked ? " tracked" : " untracked"));
    // The event is already in the log, so the size less one is its own position. Returning false
    // stands for a call that threw.
    return static_cast<int>(log->events.size()) - 1 != log->throwOn;
}

void RaiseSceneLoaded()
{
    // The queue type is only declared; the tracking callback never looks at it.
    alignas(16) static unsigned char queue[16];
    EngineCallbacks::Get().sceneLoaded.Invoke(0, *reinterpret_cast<AwakeAfterLoadQueue*>(queue), 0);
}
} // namespace

TEST_F(XRTest, TrackingNodesFollowTheTemplatesAndWaitForTheFirstSceneLoad)
{
    TrackingLog log;
    SetXRTrackingEventInvoker(&RecordTracking, &log);
    XRInputTracking tracking;
    FakeDevice& headset = Add(MakeDevice("Visor", 1, 4, {{"Rot", 0, {"DeviceRotation"}}, {"Eye", 0, {"CenterEyeRotation"}}}));
    GetXRInputSubsystemManager().ConnectDevice(headset.device);
    // The headset yields two nodes from its two rotation features, center eye first and head
    // second. They are node types 2 and 3 in the events below.
    ASSERT_EQ(tracking.GetNodes().size(), 2u);
    EXPECT_EQ(std::string(tracking.GetNodes()[0].name.c_str()), "Visor - Center Eye");
    EXPECT_EQ(std::string(tracking.GetNodes()[1].name.c_str()), "Visor - Head");

    tracking.OnUpdate(0); // not active yet: nothing delivered
    EXPECT_TRUE(log.events.empty());
    // The first scene load makes tracking active. The events from the connection have waited until
    // now and are not lost.
    RaiseSceneLoaded();
    tracking.OnUpdate(0);
    // Both nodes are announced as untracked before either is reported as tracked.
    EXPECT_EQ(log.events, (std::vector<std::string>{"0 2 4 untracked", "0 3 4 untracked", "2 2 4 tracked", "2 3 4 tracked"}));

    log.events.clear();
    GetXRInputSubsystemManager().DisconnectDevice(headset.device);
    tracking.OnUpdate(0);
    // On disconnection the events are grouped by node instead: each node loses tracking and is
    // then removed before the next one follows. They still carry the tracked flag.
    EXPECT_EQ(log.events, (std::vector<std::string>{"3 2 4 tracked", "1 2 4 tracked", "3 3 4 tracked", "1 3 4 tracked"}));
}

TEST_F(XRTest, AFailedTrackingCallDoesNotStopTheOthers)
{
    TrackingLog log;
    // Makes the very first delivery report failure, so the four entries after it show that the
    // batch went on.
    log.throwOn = 0;
    SetXRTrackingEventInvoker(&RecordTracking, &log);
    XRInputTracking tracking;
    FakeDevice& visor = Add(MakeDevice("Visor", 1, 3, {{"Rot", 0, {"DeviceRotation"}}, {"Eye", 0, {"LeftEyeRotation"}}}));
    // Unlike the visor, the hand has an IsTracked feature, and it starts as zero. The visor has
    // none and counts as tracked from its first update.
    FakeDevice& hand = Add(MakeDevice("Hand", 2, 8, {{"Rot", 0, {"DeviceRotation"}}, {"Seen", 1, {"IsTracked"}}}));
    GetXRInputSubsystemManager().ConnectDevice(visor.device);
    GetXRInputSubsystemManager().ConnectDevice(hand.device);
    RaiseSceneLoaded();
    tracking.OnUpdate(0);
    // The first call fails; the rest of the batch still goes, and the hand stays untracked until it says so.
    EXPECT_EQ(log.events, (std::vector<std::string>{"0 0 3 untracked", "0 3 3 untracked", "0 4 8 untracked", "2 0 3 tracked",
                                                    "2 3 3 tracked"}));
    // The visor's two nodes come first, so index 2 is the hand. Its name is the plain device name,
    // without a suffix such as " - Head".
    EXPECT_EQ(std::string(tracking.GetNodes()[2].name.c_str()), "Hand");
    SetBool(hand, 1, true);
    log.events.clear();
    // Only the change is sent: the hand becomes tracked, and the visor's nodes, which already
    // were, send nothing again.
    tracking.OnUpdate(0);
    EXPECT_EQ(log.events, std::vector<std::string>{"2 4 8 tracked"});
}
