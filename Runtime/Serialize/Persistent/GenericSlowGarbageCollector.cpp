// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Persistent/GenericSlowGarbageCollector.h"

#include "Runtime/BaseClasses/Object.h"

GenericSlowGarbageCollector::GenericSlowGarbageCollector(MemLabelId label)
    : m_Entries(label), m_Roots(label), m_Pending(label), m_EntryByID(label), m_Transfer(kTraversalFlags, false)
{
    m_Transfer.SetGenerateIDFunctor(this);
}

void GenericSlowGarbageCollector::AddObject(Object* object, bool root)
{
    uint32_t bits = object->GetRuntimeTypeIndex() & kTypeIndexMask;
    if (object->IsPersistent())
        bits |= kPersistentBit;
    if (root)
    {
        bits |= kRootBit | kMarkedBit;
        m_Roots.push_back(static_cast<int32_t>(m_Entries.size()));
    }
    m_Entries.push_back({object, bits});
}

void GenericSlowGarbageCollector::CreateObjectMapping()
{
    // Twice as many slots as entries keeps the probes short.
    m_EntryByID.reserve_buckets(2 * m_Entries.size());
    for (size_t i = 0; i < m_Entries.size(); ++i)
        if ((m_Entries[i].bits & kMarkedBit) == 0)
            m_EntryByID.insert(m_Entries[i].object->GetInstanceID(), static_cast<int32_t>(i));
}

void GenericSlowGarbageCollector::MarkInstanceID(InstanceID id)
{
    if (id == kInstanceIDNone)
        return;
    auto found = m_EntryByID.find(id);
    if (found == m_EntryByID.end())
        return;
    CollectEntry& entry = m_Entries[found->second];
    if ((entry.bits & kMarkedBit) != 0)
        return;
    entry.bits |= kMarkedBit;
    m_Pending.push_back(found->second);
}

InstanceID GenericSlowGarbageCollector::GenerateInstanceID(InstanceID id, TransferMetaFlags metaFlags)
{
    (void)metaFlags;
    MarkInstanceID(id);
    return id;
}

void GenericSlowGarbageCollector::Traverse()
{
    for (size_t root = m_Roots.size(); root-- > 0;)
    {
        Visit(m_Roots[root]);
        DrainPending();
    }
    DrainPending();
}

void GenericSlowGarbageCollector::DrainPending()
{
    while (!m_Pending.empty())
    {
        const int32_t index = m_Pending.back();
        m_Pending.pop_back();
        Visit(index);
    }
}

void GenericSlowGarbageCollector::Visit(int32_t index)
{
    m_Entries[index].object->TransferVirtual(m_Transfer);
}
