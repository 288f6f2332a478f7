// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/NamedObject.h"

#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"

#include <cstring>

NamedObject::NamedObject(MemLabelId label) : EditorExtension(label) {}

NamedObject::~NamedObject() = default;

const char* NamedObject::GetName() const
{
    return m_Name.c_str();
}

void NamedObject::SetName(const char* name)
{
    if (std::strcmp(m_Name.c_str(), name) != 0)
        m_Name.Assign(name, GetMemoryLabel());
}

void NamedObject::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void NamedObject::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void NamedObject::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void NamedObject::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}
