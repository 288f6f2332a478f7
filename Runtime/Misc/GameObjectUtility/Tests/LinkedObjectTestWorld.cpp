// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Misc/GameObjectUtility/Tests/LinkedObjectTestWorld.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"

int TestLinkAsset::s_RemapVisits = 0;
void (*TestLinkComponent::s_OnAwake)(TestLinkComponent& self) = nullptr;

void TestLinkAsset::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void TestLinkAsset::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void TestLinkAsset::TransferVirtual(PPtrRemapTransfer& transfer)
{
    ++s_RemapVisits;
    Transfer(transfer);
}

void TestLinkAsset::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void TestLinkAsset::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void TestLinkComponent::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void TestLinkComponent::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void TestLinkComponent::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void TestLinkComponent::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void TestLinkComponent::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void TestLinkComponent::AwakeAfterLoad(int32_t awakeMode)
{
    Component::AwakeAfterLoad(awakeMode);
    if (auto action = s_OnAwake)
    {
        s_OnAwake = nullptr;
        action(*this);
    }
}

void RegisterLinkedObjectTestClasses()
{
    TypeRegistry& registry = GetTypeRegistry();
    registry.RegisterType(
        MakeTypeRegistrationRecord<TestLinkAsset, NamedObject>(9530, "TestLinkAsset", "", "Test", kTypeConcrete));
    registry.RegisterType(
        MakeTypeRegistrationRecord<TestLinkComponent, Component>(9531, "TestLinkComponent", "", "Test", kTypeConcrete));
}
