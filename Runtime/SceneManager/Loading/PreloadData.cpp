// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/SceneManager/Loading/PreloadData.h"

#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"

// Connects PreloadData to the engine's serializer. Writing, reading and reference remapping pass
// their transfer straight to the header's Transfer template, while the two type-tree forms enter
// through TransferObjectAsRoot. The field order is set in that one template, so a field added or
// moved there changes what is written and what is read together, and data already written in the
// old order no longer matches.
PreloadData::PreloadData(MemLabelId label) : NamedObject(label), m_Assets(kMemDynamicArray), m_Dependencies(kMemString) {}

PreloadData::~PreloadData() = default;

void PreloadData::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void PreloadData::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void PreloadData::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void PreloadData::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void PreloadData::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
