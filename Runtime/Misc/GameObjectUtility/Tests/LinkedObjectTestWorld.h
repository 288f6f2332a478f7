// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Test classes linked by references, for cloning and for the unused-asset collector: an asset that refers to
// another object (a "texture" below a "material"), a component that refers to one object in its own tree and to
// one asset, and a class whose objects hold no references at all.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"

class TestLinkAsset : public NamedObject
{
public:
    explicit TestLinkAsset(MemLabelId label) : NamedObject(label) {}
    const Type* GetType() const override { return TypeOf<TestLinkAsset>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;

    /// NamedObject's fields, "m_Link", "m_Value".
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(m_Link, "m_Link");
        transfer.Transfer(m_Value, "m_Value");
    }

    PPtr<Object> m_Link;
    int32_t m_Value = 0;
    // Counts the visits of the collector's generic walk (the remapping transfer).
    static int s_RemapVisits;
};

class TestLinkComponent : public Component
{
public:
    explicit TestLinkComponent(MemLabelId label) : Component(label) {}
    const Type* GetType() const override { return TypeOf<TestLinkComponent>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    /// Runs the awake hook once (then clears it), for copies that scripts destroy while waking up.
    void AwakeAfterLoad(int32_t awakeMode) override;

    /// Component's fields, "m_Target", "m_Asset", "m_Value".
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
        transfer.Transfer(m_Target, "m_Target");
        transfer.Transfer(m_Asset, "m_Asset");
        transfer.Transfer(m_Value, "m_Value");
    }

    PPtr<Object> m_Target;
    PPtr<Object> m_Asset;
    int32_t m_Value = 0;
    static void (*s_OnAwake)(TestLinkComponent& self);
};

/// Registers the classes above; before the type registry's numbering.
void RegisterLinkedObjectTestClasses();
