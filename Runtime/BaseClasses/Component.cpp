// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/Component.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"

// The name is the game object's, so all components of one object report the same name and SetName
// on one renames them all. A null m_GameObject means detached; the methods here test for it before
// reaching through the pointer, and only GetName has a substitute to offer, the class name.
const char* Component::GetName() const
{
    return m_GameObject != nullptr ? m_GameObject->GetName() : GetType()->className;
}

void Component::SetName(const char* name)
{
    if (m_GameObject != nullptr)
        m_GameObject->SetName(name);
}

void Component::CheckConsistency()
{
    // A detached component has no list to be missing from, so only a set m_GameObject whose list
    // lacks this component (index -1) needs repair.
    if (m_GameObject == nullptr || m_GameObject->GetComponentIndex(this) != -1)
        return;
    KORVA_ERROR_OBJECT(GetInstanceID(), "CheckConsistency: GameObject does not reference component %s. Fixing.",
                       GetType()->className);
    // The component's own link is taken as the truth and the game object's list is made to agree
    // with it.
    m_GameObject->AddComponentInternal(this);
}

void Component::SetEnabled(bool enabled)
{
    (void)enabled;
    // Reached by classes that do not override SetEnabled; GetEnabled keeps its value.
    KORVA_WARNING("Component of class '%s' does not support SetEnabled calls. Do not call SetEnabled on this class.",
                  GetType()->className);
}

void Component::SendMessageToGameObject(const MessageDescriptor& message, MessageData& data)
{
    if (m_GameObject != nullptr)
        m_GameObject->SendMessageToComponents(message, data);
}

void Component::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void Component::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void Component::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void Component::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}
