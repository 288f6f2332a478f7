// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/Behaviour.h"

#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"

namespace
{
// A behaviour without a game object counts as inactive, so neither AwakeAfterLoad nor SetEnabled
// can register it.
bool IsOnActiveGameObject(const Behaviour& behaviour)
{
    const GameObject* gameObject = behaviour.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}
} // namespace

void Behaviour::AwakeAfterLoad(int32_t awakeMode)
{
    Component::AwakeAfterLoad(awakeMode);
    // The mode plays no part here. Awakening twice is harmless, because UpdateEnabledState acts
    // only on a difference between the wanted and the current registration.
    UpdateEnabledState(IsOnActiveGameObject(*this));
}

void Behaviour::Deactivate(DeactivateKind kind)
{
    (void)kind;
    if (m_IsRegistered == 0)
        return;
    // Cleared before the subclass runs, so a nested Deactivate finds nothing left to leave.
    // m_Enabled is untouched, which lets a later activation register the behaviour again.
    m_IsRegistered = 0;
    UnregisterFromManagers();
}

void Behaviour::SetEnabled(bool enabled)
{
    // Compared as a truth value, since a loaded byte may be any nonzero number: with 2 stored,
    // SetEnabled(true) returns here.
    if ((m_Enabled != 0) == enabled)
        return;
    m_Enabled = enabled ? 1 : 0;
    UpdateEnabledState(IsOnActiveGameObject(*this));
}

void Behaviour::UpdateEnabledState(bool active)
{
    // Only a change calls the subclass: active with m_Enabled 0 and m_IsRegistered 1 gives should
    // = false and unregisters once; a second call does nothing.
    const bool should = active && m_Enabled != 0;
    if (should && m_IsRegistered == 0)
    {
        m_IsRegistered = 1;
        RegisterWithManagers();
    }
    else if (!should && m_IsRegistered != 0)
    {
        m_IsRegistered = 0;
        UnregisterFromManagers();
    }
}

void Behaviour::InitializeClass()
{
    CreateBehaviourManagers();
}

void Behaviour::CleanupClass()
{
    DestroyBehaviourManagers();
}

void Behaviour::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void Behaviour::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void Behaviour::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void Behaviour::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}
