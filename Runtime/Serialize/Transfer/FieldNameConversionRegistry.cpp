// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
// Created by the runtime initialisation (or the first registration) and destroyed by the runtime clean-up.
RuntimeStatic<FieldNameConversionRegistry> s_FieldNameConversions(kMemSerialization, "Serialize", "FieldNameConversionRegistry");

// Compares (typeName, currentName) and, when `oldName` is given, the old name as well.
int CompareRow(const FieldNameConversion& row, const char* typeName, const char* currentName, const char* oldName)
{
    // The result is the first difference in the order type, current name, old name. A null
    // `oldName` makes every row of one (type, current name) pair compare equal, which lets
    // FindOldNames treat them as one group.
    int result = std::strcmp(row.typeName, typeName);
    if (result == 0)
        result = std::strcmp(row.currentName, currentName);
    if (result == 0 && oldName != nullptr)
        result = std::strcmp(row.oldName, oldName);
    return result;
}

// First row not less than the key; with a null old name, the first row of (typeName, currentName).
size_t LowerBound(const dynamic_array<FieldNameConversion>& rows, const char* typeName, const char* currentName,
                  const char* oldName)
{
    // Equal rows move `high` down, so the search ends at the first of them. For rows (T,a,x),
    // (T,a,y), (T,b,z) and key (T,a,null), `high` goes 3, 1, 0 and the result is 0.
    size_t low = 0;
    size_t high = rows.size();
    while (low < high)
    {
        const size_t middle = low + (high - low) / 2;
        if (CompareRow(rows[middle], typeName, currentName, oldName) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}
} // namespace

FieldNameConversionRegistry::FieldNameConversionRegistry() : m_Entries(kMemSerialization) {}

void FieldNameConversionRegistry::Register(const char* typeName, const char* oldName, const char* currentName)
{
    KORVA_FAIL_COND(typeName == nullptr || oldName == nullptr || currentName == nullptr,
                    "field-name conversion registered without a type name or field name");
    // Searching with the old name included gives the exact place of the row, whether it is already
    // there or has to be inserted.
    const size_t index = LowerBound(m_Entries, typeName, currentName, oldName);
    if (index < m_Entries.size() && CompareRow(m_Entries[index], typeName, currentName, oldName) == 0)
        return;
    // The row stores the current name before the old name, the reverse of this method's
    // parameters. Inserting at `index` keeps the old names of one key adjacent.
    m_Entries.insert(m_Entries.begin() + index, FieldNameConversion{typeName, currentName, oldName});
}

// Returns a view into the registry's own array, not a copy. A later Register can shift or move the
// rows, so a span must not be kept across one.
std::span<const FieldNameConversion> FieldNameConversionRegistry::FindOldNames(const char* typeName,
                                                                               const char* currentName) const
{
    if (typeName == nullptr || currentName == nullptr)
        return {};
    const size_t first = LowerBound(m_Entries, typeName, currentName, nullptr);
    // Walks on from the first match until the key changes. In the example rows above, key (T,a)
    // starts at 0 and stops at 2, giving a span of two rows. With no match, `last` stays at
    // `first` and the span is empty.
    size_t last = first;
    while (last < m_Entries.size() && CompareRow(m_Entries[last], typeName, currentName, nullptr) == 0)
        ++last;
    return std::span<const FieldNameConversion>(m_Entries.data() + first, last - first);
}

void RegisterFieldNameConversion(const char* typeName, const char* oldName, const char* currentName)
{
    s_FieldNameConversions.EnsureCreated()->Register(typeName, oldName, currentName);
}

std::span<const FieldNameConversion> FindFieldNameConversions(const char* typeName, const char* currentName)
{
    const FieldNameConversionRegistry* registry = s_FieldNameConversions.Get();
    return registry != nullptr ? registry->FindOldNames(typeName, currentName) : std::span<const FieldNameConversion>();
}
