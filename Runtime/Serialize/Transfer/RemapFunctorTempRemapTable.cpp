// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/RemapFunctorTempRemapTable.h"

#include <algorithm>

#include "Runtime/Logging/LogAssert.h"

// Maps old IDs to new ones by binary search over a flat array of pairs, which are added, sorted
// and then looked up.
RemapFunctorTempRemapTable::RemapFunctorTempRemapTable(MemLabelId label) : m_Table(label) {}

void RemapFunctorTempRemapTable::Add(InstanceID oldID, InstanceID newID)
{
    m_Table.push_back({oldID, newID});
    // Pairs added in ascending order need no Sort: 3, 5, 5 stays searchable, while a following 4
    // clears the flag until Sort runs.
    m_Sorted = m_Table.size() == 1 || (m_Sorted && m_Table[m_Table.size() - 2].oldID <= oldID);
}

void RemapFunctorTempRemapTable::Sort()
{
    // Stable, so of several pairs with one old ID the first added stays in front, where
    // lower_bound finds it.
    std::stable_sort(m_Table.begin(), m_Table.end(), [](const Entry& a, const Entry& b) { return a.oldID < b.oldID; });
    m_Sorted = true;
}

InstanceID RemapFunctorTempRemapTable::GenerateInstanceID(InstanceID id, TransferMetaFlags metaFlags)
{
    (void)metaFlags;
    KORVA_ASSERT(m_Sorted, "remap table searched before Sort");
    const Entry* found = std::lower_bound(m_Table.begin(), m_Table.end(), id,
                                          [](const Entry& entry, InstanceID key) { return entry.oldID < key; });
    return found != m_Table.end() && found->oldID == id ? found->newID : id;
}
