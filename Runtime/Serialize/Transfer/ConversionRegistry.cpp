// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/ConversionRegistry.h"

#include <cstring>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RuntimeStatic.h"

namespace
{
// Created by the runtime initialisation (or the first registration) and destroyed by the runtime clean-up.
RuntimeStatic<ConversionRegistry> s_ConversionRegistry(kMemSerialization, "Serialize", "ConversionRegistry");

// Defines the sort order of the entries. The expected type decides only between equal stored
// types, so all conversions from one stored type are adjacent. Neither text may be null, since
// strcmp reads both.
int CompareKeys(const char* storedA, const char* expectedA, const char* storedB, const char* expectedB)
{
    const int first = std::strcmp(storedA, storedB);
    return first != 0 ? first : std::strcmp(expectedA, expectedB);
}
} // namespace

ConversionRegistry::ConversionRegistry() : m_Entries(kMemSerialization) {}

// Binary search for the first entry not less than the key. Entries before `low` are less than the
// key and entries from `high` on are not, so the two meet at the insertion point. The result can
// be the end of the array, so callers test for that before they read it, and then compare keys
// because it may be a different entry.
const ConversionRegistry::Entry* ConversionRegistry::LowerBound(const char* storedType, const char* expectedType) const
{
    size_t low = 0;
    size_t high = m_Entries.size();
    while (low < high)
    {
        const size_t middle = low + (high - low) / 2;
        const Entry& entry = m_Entries[middle];
        if (CompareKeys(entry.storedType, entry.expectedType, storedType, expectedType) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return m_Entries.begin() + low;
}

void ConversionRegistry::Register(const char* storedType, const char* expectedType, ConversionFunction function)
{
    KORVA_FAIL_COND(storedType == nullptr || expectedType == nullptr, "conversion registered without a type name");
    const Entry* position = LowerBound(storedType, expectedType);
    if (position != m_Entries.end() && CompareKeys(position->storedType, position->expectedType, storedType, expectedType) == 0)
    {
        // The search returns a pointer to const, so the entry is reached again by index to change
        // it. The latest registration of a pair wins, and the count stays the same.
        m_Entries[static_cast<size_t>(position - m_Entries.begin())].function = function;
        return;
    }
    // Inserting at the lower bound keeps the array sorted, which the binary search relies on.
    m_Entries.insert(position, Entry{storedType, expectedType, function});
}

ConversionFunction ConversionRegistry::Find(const char* storedType, const char* expectedType) const
{
    // A missing type name counts as not found and logs nothing, unlike in Register.
    if (storedType == nullptr || expectedType == nullptr)
        return nullptr;
    const Entry* position = LowerBound(storedType, expectedType);
    if (position != m_Entries.end() && CompareKeys(position->storedType, position->expectedType, storedType, expectedType) == 0)
        return position->function;
    return nullptr;
}

void ConversionRegistry::Clear()
{
    m_Entries.clear();
}

void RegisterConversionFunction(const char* storedType, const char* expectedType, ConversionFunction function)
{
    s_ConversionRegistry.EnsureCreated()->Register(storedType, expectedType, function);
}

ConversionFunction FindConversionFunction(const char* storedType, const char* expectedType)
{
    // A lookup does not create the registry, so a null here simply means that nothing can be
    // found.
    const ConversionRegistry* registry = s_ConversionRegistry.Get();
    return registry != nullptr ? registry->Find(storedType, expectedType) : nullptr;
}

void ClearConversionFunctions()
{
    if (ConversionRegistry* registry = s_ConversionRegistry.Get())
        registry->Clear();
}

size_t GetConversionFunctionCount()
{
    const ConversionRegistry* registry = s_ConversionRegistry.Get();
    return registry != nullptr ? registry->GetCount() : 0;
}
