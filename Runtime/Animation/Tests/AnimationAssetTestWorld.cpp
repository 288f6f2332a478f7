// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Tests/AnimationAssetTestWorld.h"

#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Kinora/HumanCurveNames.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/ObjectModelRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/Tests/TransferTestSupport.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Brings up the type registry and message table once for the whole test program, and gives tests
// the means to observe messages and to write and read objects. Classes are registered before the
// registry is initialised, and the dispatch table is initialised after the class initialisers have
// added their callbacks. A message sent to a probe ends in AnimationProbeRecord, which notes it in
// the probe and in the shared arrival list, so order can be checked within one probe and across
// several.
template <const MessageDescriptor& Message> void AnimationProbeRecord(Component* receiver, int, MessageData&)
{
    // The callback signature passes a Component, but the probe derives from NamedObject, so
    // static_cast is not available. The cast relies on this callback being registered for
    // MotionUserProbe alone.
    MotionUserProbe* probe = reinterpret_cast<MotionUserProbe*>(receiver);
    probe->m_Received.emplace_back(Message.name);
    MotionUserProbe::Arrivals().push_back(probe);
}

class AnimationAssetTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        ExecuteInitializations();
        RegisterNonObjectTypes();
        RegisterObjectModelClasses();
        RegisterAnimationClasses();
        TypeRegistry& registry = GetTypeRegistry();
        TypeRegistrationRecord probe =
            MakeTypeRegistrationRecord<MotionUserProbe, NamedObject>(9401, "MotionUserProbe", "", "Test", kTypeFinal);
        // Has to be set before RegisterType receives the record; CallInitializeClass below then
        // runs it to add the probe's callbacks.
        probe.initializeClass = &MotionUserProbe::InitializeClass;
        registry.RegisterType(probe);
        registry.RegisterType(MakeTypeRegistrationRecord<TestAnimatorController, RuntimeAnimatorController>(
            9402, "TestAnimatorController", "", "Test", kTypeFinal));
        registry.RegisterType(
            MakeTypeRegistrationRecord<AnimatedTestComponent, Component>(9403, "AnimatedTestComponent", "", "Test", kTypeFinal));
        registry.Initialize();
        GetMessageDispatchTable().SetBaseType(TypeOf<Object>());
        registry.CallInitializeClass();
        registry.CallPostInitializeClass();
        GetMessageDispatchTable().Initialize();
        kinora::InitHumanCurveNames();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the curve names, set up last, go first, and
        // ExecuteCleanup, the partner of the first call, goes last.
        kinora::CleanupHumanCurveNames();
        GetMessageDispatchTable().Clear();
        GetTypeRegistry().CallCleanupClass();
        ExecuteCleanup();
    }
};

// Runs during static initialisation, so the environment is known before the tests start.
// GoogleTest owns it from here and deletes it.
testing::Environment* const s_AnimationAssetEnvironment = testing::AddGlobalTestEnvironment(new AnimationAssetTestEnvironment);
} // namespace

template <class TransferFunction> void AnimatedTestComponent::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_Tint, "m_Tint");
    transfer.Transfer(m_Count, "m_Count");
    // Same type as m_Byte, so only the flag tells them apart: this one is animatable as kind 6,
    // the plain byte gives kind 0.
    transfer.Transfer(m_Toggle, "m_Toggle", 0x100);
    transfer.Transfer(m_Byte, "m_Byte");
    transfer.Transfer(m_Skipped, "m_Skipped", 0x00800000);
    transfer.Transfer(m_Hidden, "m_Hidden", 0x00800000);
}

void AnimatedTestComponent::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

std::vector<uint8_t> WriteAnimationTestObject(Object& object)
{
    BlockMemoryCacheWriter memory(kMemSerialization);
    BinaryWriteTransfer transfer;
    transfer.GetStream().Init(memory);
    object.TransferVirtual(transfer);
    transfer.GetStream().Finish();
    return WrittenBytes(memory);
}

void ReadAnimationTestObject(Object& object, const std::vector<uint8_t>& bytes)
{
    // Blocks of 256 bytes make a longer object cross block borders: 300 bytes arrive as one block
    // of 256 and one of 44.
    BlockedBytes blocks(bytes, 256);
    BinaryReadTransfer transfer;
    transfer.GetStream().Init(blocks.Provider(), 0, bytes.size());
    object.TransferVirtual(transfer);
    transfer.GetStream().End();
}

std::vector<const MotionUserProbe*>& MotionUserProbe::Arrivals()
{
    // Holds plain pointers and outlives the probes, so an entry must not be followed after its
    // probe is destroyed.
    static std::vector<const MotionUserProbe*> s_Arrivals;
    return s_Arrivals;
}

void MotionUserProbe::InitializeClass()
{
    MessageDispatchTable& table = GetMessageDispatchTable();
    // The descriptor is a template argument, so each message has its own callback instance and can
    // record its name without looking at the message number it receives.
    table.RegisterCallback(TypeOf<MotionUserProbe>(), kDidModifyMotion, &AnimationProbeRecord<kDidModifyMotion>, nullptr);
    table.RegisterCallback(TypeOf<MotionUserProbe>(), kDidDeleteMotion, &AnimationProbeRecord<kDidDeleteMotion>, nullptr);
    table.RegisterCallback(TypeOf<MotionUserProbe>(), kDidModifyAnimatorController,
                           &AnimationProbeRecord<kDidModifyAnimatorController>, nullptr);
    table.RegisterCallback(TypeOf<MotionUserProbe>(), kDidModifyAvatar, &AnimationProbeRecord<kDidModifyAvatar>, nullptr);
}
