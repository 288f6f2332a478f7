// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Scripting/TextAsset.h"

#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Threads/Thread.h"

// Stores the text and routes each kind of transfer to the one Transfer template in the header, so
// that all formats share a single field order.
TextAsset::TextAsset(MemLabelId label) : NamedObject(label), m_Script(kMemString) {}

TextAsset::~TextAsset() = default;

void TextAsset::SetText(const core::string& text)
{
    KORVA_ASSERT_MAIN_THREAD();
    // The size is passed along, so a zero byte inside the text does not cut the copy short.
    m_Script.assign(text.c_str(), text.size());
}

void TextAsset::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void TextAsset::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void TextAsset::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

// Both type tree transfers go through a root node, under which the name and the text are the
// children.
void TextAsset::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void TextAsset::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}
