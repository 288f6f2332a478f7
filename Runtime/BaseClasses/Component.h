// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The base of everything attached to a game object: its transform, renderers, colliders, behaviours, scripts.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/EditorExtension.h"

class GameObject;
class MessageDescriptor;
struct MessageData;

// Why a component is being deactivated (GameObject::Deactivate, the activation pass, the destroy rules).
enum DeactivateKind : int32_t
{
    kDeactivateNormal = 0,
    kDeactivateRemovingComponent = 1, // the component alone is being destroyed
    kDeactivateWillDestroyGameObject = 2,
};

class Component : public EditorExtension
{
public:
    explicit Component(MemLabelId label) : EditorExtension(label), m_GameObject(nullptr) {}
    ~Component() override = default;

    const Type* GetType() const override { return TypeOf<Component>(); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    /// The game object's name, or the class name while detached.
    const char* GetName() const override;
    /// Renames the game object; nothing while detached.
    void SetName(const char* name) override;
    void AwakeAfterLoad(int32_t awakeMode) override { (void)awakeMode; }
    /// Re-attaches a component whose game object does not list it (logged).
    void CheckConsistency() override;

    // The operations components append after Object's, in their fixed order.
    /// Bits of the mask messages (by message index) this component acts on.
    virtual uint32_t GetSupportedMessages() const { return 0; }
    /// The game object's combined mask changed to `mask`.
    virtual void OnSupportedMessagesChanged(uint32_t mask) { (void)mask; }
    /// The game object (or this component alone) is about to be destroyed.
    virtual void OnGameObjectDestroying() {}
    /// The component stops taking part in the world: its game object left the active hierarchy.
    virtual void Deactivate(DeactivateKind kind) { (void)kind; }
    virtual bool HasEnabledProperty() const { return false; }
    virtual bool GetEnabled() const { return true; }
    /// Only classes with an enabled property can be switched; the others log a warning and change nothing.
    virtual void SetEnabled(bool enabled);

    /// The owning game object, null while detached.
    GameObject* GetGameObjectPtr() const { return m_GameObject; }
    GameObject& GetGameObject() const { return *m_GameObject; }
    /// Sends `message` to every component of the game object; nothing while detached. Main thread.
    void SendMessageToGameObject(const MessageDescriptor& message, MessageData& data);

    /// "m_GameObject" as a direct reference (meta flags 65), left out under kTransferSkipHierarchyLinks.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

private:
    friend class GameObject;

    GameObject* m_GameObject;
};

template <class TransferFunction> void Component::Transfer(TransferFunction& transfer)
{
    EditorExtension::Transfer(transfer);
    if (!transfer.HasFlag(kTransferSkipHierarchyLinks))
        transfer.Transfer(m_GameObject, "m_GameObject", kStrongReferenceMetaFlag | kHiddenMetaFlag);
}
