// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A component that can be switched on and off. An enabled behaviour on a game object that is active in the
// hierarchy is registered: it has joined its own registries (for scripts, the per-phase behaviour lists).
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/Component.h"

class Behaviour : public Component
{
public:
    explicit Behaviour(MemLabelId label) : Component(label), m_Enabled(1), m_IsRegistered(0) {}
    ~Behaviour() override = default;

    const Type* GetType() const override { return TypeOf<Behaviour>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    /// Registers when the game object is active in the hierarchy and the behaviour enabled.
    void AwakeAfterLoad(int32_t awakeMode) override;
    /// Leaves the registries when registered.
    void Deactivate(DeactivateKind kind) override;
    bool HasEnabledProperty() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    /// Stores the flag and brings the registration in line; the current value again changes nothing.
    void SetEnabled(bool enabled) override;

    // The operations behaviours append after Component's, in their fixed order.
    /// One call per pass of the behaviour manager, the fixed-step manager and the late manager.
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    /// Joins the subclass's registries; called exactly when the behaviour becomes registered.
    virtual void RegisterWithManagers() = 0;
    /// Leaves them; called exactly when the behaviour stops being registered.
    virtual void UnregisterFromManagers() = 0;

    /// Registers or unregisters so that the behaviour is registered exactly while `active` and enabled. The
    /// flag changes before the subclass is called.
    void UpdateEnabledState(bool active);
    bool IsRegistered() const { return m_IsRegistered != 0; }

    /// Component's fields, then "m_Enabled" ("UInt8", meta flags 257) and alignment to 4.
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        Component::Transfer(transfer);
        transfer.Transfer(m_Enabled, "m_Enabled", kBoolByteMetaFlag | kHiddenMetaFlag);
        transfer.Align();
    }

    /// Creates the behaviour managers; the class's start-up callback. Main thread.
    static void InitializeClass();
    /// Destroys them; the class's shut-down callback. Main thread.
    static void CleanupClass();

private:
    uint8_t m_Enabled;
    uint8_t m_IsRegistered;
};
