// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/StrippedModules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/GfxDevice/GfxDevicePlugins.h"
#include "Runtime/Misc/GameCenter.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Modules/RuntimeModuleRegistry.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Checks what remains of modules that are mostly left out of the program: their message
// declarations, the plugin entry points, the physics component pairs and the Game Center step. The
// tables are compared entry by entry, because their order and their empty places count as much as
// their contents. The tests that touch process-wide callbacks remove what they installed before
// they end.
TEST(StrippedModules, TheThirteenDroppedMessagesAreDeclaredWithTheirOptions)
{
    size_t count = 0;
    const MessageDescriptor* const* messages = GetDroppedModuleMessages(count);
    // The loop below indexes the expected table by this count, so a different count has to stop
    // the test here.
    ASSERT_EQ(count, 13u);
    const struct
    {
        const char* name;
        int32_t options;
    } expected[] = {
        {"OnCollisionEnter2D", 9},      {"OnCollisionExit2D", 9},        {"OnCollisionStay2D", 9},
        {"OnTriggerEnter2D", 1},        {"OnTriggerExit2D", 1},          {"OnTriggerStay2D", 1},
        {"OnJointBreak2D", 1},          {"OnCompositeColliderAdded", 0}, {"OnCompositeColliderRemoved", 0},
        {"OnGridDimensionsChanged", 0}, {"OnTilemapChanged", 0},         {"kOnTilemapTilePreChange", 0},
        {"kOnTilemapTileChanged", 0},
    };
    for (size_t i = 0; i < count; ++i)
    {
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(messages[i]->name, expected[i].name);
        EXPECT_EQ(messages[i]->options, expected[i].options);
        EXPECT_EQ(messages[i]->parameterType, nullptr); // their parameter classes are not in this program
    }
    // The parameter class is still known by name although its type pointer is null.
    EXPECT_STREQ(messages[0]->parameterTypeName, "Collision2D");
}

// Global because the callback receives nothing but the event code.
std::vector<int> s_DeviceEvents;

void RecordDeviceEvent(int eventCode)
{
    s_DeviceEvents.push_back(eventCode);
}

TEST(StrippedModules, ADeviceEventWithoutPluginsReachesTheEnginesCallbacks)
{
    EngineCallbacks::Get().gfxDeviceEvent.Register(&RecordDeviceEvent);
    // Of the two numbers, only the 2 reaches the engine's callbacks.
    SendGfxDeviceEventToPlugins(nullptr, 17, 2);
    EngineCallbacks::Get().gfxDeviceEvent.Unregister(&RecordDeviceEvent);
    EXPECT_EQ(s_DeviceEvents, std::vector<int>{2});
    EXPECT_EQ(GetNativePluginCount(), 0);
    int value = 5;
    // With no plugins, index 0 is already out of range. The call must return 0 rather than reach
    // for an entry.
    EXPECT_EQ(CallNativePluginEntry(0, &value), 0);
}

TEST(StrippedModules, ThePhysicsPairsAreFourteenInOrderWithAbsentClassesInPlace)
{
    const RequiredComponentNames* names = GetPhysicsModuleRequiredComponentNames();
    // A dash marks a place whose class is absent. Seven of the fourteen places are empty, and they
    // stay in the list so that the others keep their positions.
    const std::vector<std::string> expected = {"Rigidbody>Transform",
                                               "Collider>Transform",
                                               "-",
                                               "-",
                                               "CapsuleCollider>Transform",
                                               "BoxCollider>Transform",
                                               "SphereCollider>Transform",
                                               "-",
                                               "Joint>Rigidbody",
                                               "-",
                                               "-",
                                               "-",
                                               "CharacterJoint>Rigidbody",
                                               "-"};
    std::vector<std::string> actual;
    // An absent class has a null component name, which is tested first because a std::string
    // cannot be built from null.
    for (size_t i = 0; i < kPhysicsRequiredComponentPairCount; ++i)
        actual.push_back(names[i].component == nullptr ? std::string("-")
                                                       : std::string(names[i].component) + ">" + names[i].required);
    EXPECT_EQ(actual, expected);
    // None of the physics classes is in this build yet: every pair is handed over empty and the tables skip it.
    const RuntimeModuleDescriptor& descriptor = GetPhysicsModuleRequiredComponents();
    ASSERT_EQ(descriptor.typePairCount, kPhysicsRequiredComponentPairCount);
    for (size_t i = 0; i < descriptor.typePairCount; ++i)
        EXPECT_EQ(descriptor.typePairs[i].type, nullptr);
}

TEST(StrippedModules, TheGameCenterModuleInstallsItsStepWhenTheModulesStart)
{
    RuntimeModuleRegistry registry;
    PlayerLoopStepFunction& slot = PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateExecuteGameCenterCallbacks];
    // The table is shared by the whole process, so the slot is emptied first. Otherwise a step
    // installed earlier could decide the checks below.
    slot = nullptr;
    RegisterGameCenterModule(registry);
    ASSERT_EQ(registry.GetModules().size(), 1u);
    EXPECT_EQ(registry.GetModules()[0]->typePairCount, 0u);
    // Registration only hands the module to the registry. The slot is filled when the initialize
    // callbacks run.
    EXPECT_EQ(slot, nullptr);
    registry.GetInitializeCallbacks().Invoke();
    EXPECT_EQ(slot, &ExecuteQueuedGameCenterCallback);
    // Leaves the slot empty, so later tests don't run the Game Center step.
    slot = nullptr;
}
} // namespace
