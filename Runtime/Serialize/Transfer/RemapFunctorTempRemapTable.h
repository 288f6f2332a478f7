// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The functor of object duplication: points the references of the copies at the copies. Built from the
// (source ID, copy ID) pairs of the duplicated set; references to objects outside the set keep their ID.
#pragma once

#include "Runtime/Serialize/Transfer/GenerateIDFunctor.h"
#include "Runtime/Utilities/DynamicArray.h"

class RemapFunctorTempRemapTable final : public GenerateIDFunctor
{
public:
    struct Entry
    {
        InstanceID oldID;
        InstanceID newID;
    };

    explicit RemapFunctorTempRemapTable(MemLabelId label);

    /// Appends a pair; call Sort once all pairs are in, before the remap pass.
    void Add(InstanceID oldID, InstanceID newID);
    /// Orders the pairs by old ID for the binary search.
    void Sort();
    size_t GetCount() const { return m_Table.size(); }

    /// The new ID of a pair whose old ID is `id`, else `id` unchanged; meta flags are not consulted.
    InstanceID GenerateInstanceID(InstanceID id, TransferMetaFlags metaFlags) override;

private:
    dynamic_array<Entry> m_Table;
    bool m_Sorted = true;
};
static_assert(sizeof(RemapFunctorTempRemapTable::Entry) == 8);
