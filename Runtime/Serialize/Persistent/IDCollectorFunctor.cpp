// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Persistent/IDCollectorFunctor.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"

// Walks strong references depth first, using itself as the callback of each nested transfer: a
// newly inserted object is transferred, and every reference that reports re-enters this method.
// Weak references, IDs that resolve to no object and objects already in the set end the descent.
// IDs present in the set beforehand are therefore not walked either.
InstanceID IDCollectorFunctor::GenerateInstanceID(InstanceID id, TransferMetaFlags metaFlags)
{
    if ((metaFlags & kStrongReferenceMetaFlag) == 0)
        return id;
    Object* object = InstanceIDToObject(id);
    if (object == nullptr)
        return id;
    // The set insert failing is what ends reference cycles: each object is walked once.
    if (!m_IDs->insert(id).second)
        return id;
    PPtrRemapTransfer transfer(kNoTransferFlags, false);
    transfer.SetGenerateIDFunctor(this);
    object->TransferVirtual(transfer);
    return id;
}

void CollectReferencedIDs(Object* object, std::set<InstanceID>& ids)
{
    if (object == nullptr)
        return;
    IDCollectorFunctor collector(ids);
    // Passing the strong flag by hand lets the start object through the same filter as any
    // reference, so its own ID lands in the set too.
    collector.GenerateInstanceID(object->GetInstanceID(), kStrongReferenceMetaFlag);
}
