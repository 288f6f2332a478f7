// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"

#include "Runtime/Logging/LogAssert.h"

// Carries the meta flags through a remap walk and passes each reference to the functor with the
// flags then in force. The stack holds accumulated values, and m_CurrentMetaFlags mirrors its top.
PPtrRemapTransfer::PPtrRemapTransfer(TransferFlags flags, bool writeBack)
    : TransferBase(flags, MemLabelId(0)), m_MetaFlagStack(kMemSerialization), m_WriteBack(writeBack)
{
    // Nesting rarely goes deeper than a few fields.
    m_MetaFlagStack.reserve(4);
    m_MetaFlagStack.push_back(kNoMetaFlags);
}

void PPtrRemapTransfer::PushMetaFlag(TransferMetaFlags flags)
{
    m_CurrentMetaFlags |= flags;
    // Storing the accumulated value lets nested pushes share bits: pushing 1, then 3, stacks 0, 1,
    // 3, and one pop returns to 1 with the shared bit intact.
    m_MetaFlagStack.push_back(m_CurrentMetaFlags);
}

void PPtrRemapTransfer::PopMetaFlag()
{
    KORVA_ASSERT(m_MetaFlagStack.size() > 1, "meta flag popped without a matching push");
    if (m_MetaFlagStack.size() <= 1)
        return;
    m_MetaFlagStack.pop_back();
    m_CurrentMetaFlags = m_MetaFlagStack.back();
}

void PPtrRemapTransfer::RemapReference(InstanceID& id)
{
    KORVA_ASSERT(m_Functor != nullptr, "reference remapping without a functor");
    if (m_Functor == nullptr)
        return;
    // Asked even when nothing is written back, because a functor that collects references needs
    // only the call.
    const InstanceID remapped = m_Functor->GenerateInstanceID(id, m_CurrentMetaFlags);
    if (m_WriteBack)
        id = remapped;
}

void PPtrRemapTransfer::ReportDroppedMapEntries(size_t count)
{
    KORVA_ERROR("Reference remapping gave %zu map entries a key that another entry already holds; they were dropped", count);
}
