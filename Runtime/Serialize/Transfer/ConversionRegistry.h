// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The functions that turn a stored value of one type into a value of the type the running code transfers,
// keyed by (stored type name, expected type name). The type-tree read looks them up when a stored field's
// type name differs from the one asked for.
#pragma once

#include <cstddef>

#include "Runtime/Utilities/DynamicArray.h"

class TypeTreeReadTransfer;

/// Reads the stored value of the transfer's open field (of the stored type) and stores it, converted, at
/// `value` (an object of the expected type). Returns true when it stored a value.
using ConversionFunction = bool (*)(void* value, TypeTreeReadTransfer& transfer);

// An ordered map over the two texts, compared byte-wise (first the stored, then the expected type name).
// The texts are kept as given, not copied: callers pass type names that live for the whole process.
// No lock: filled on the main thread during start-up, then only read, from any thread.
class ConversionRegistry
{
public:
    ConversionRegistry();

    /// Adds the entry, or replaces the function of an equal key.
    void Register(const char* storedType, const char* expectedType, ConversionFunction function);
    /// The function for the pair, or null when none is registered.
    ConversionFunction Find(const char* storedType, const char* expectedType) const;
    void Clear();
    size_t GetCount() const { return m_Entries.size(); }

private:
    struct Entry
    {
        const char* storedType;
        const char* expectedType;
        ConversionFunction function;
    };
    const Entry* LowerBound(const char* storedType, const char* expectedType) const;

    dynamic_array<Entry> m_Entries; // sorted by (storedType, expectedType)
};

/// Adds or replaces a conversion in the process-wide registry (created on first use). Main thread, start-up.
void RegisterConversionFunction(const char* storedType, const char* expectedType, ConversionFunction function);
/// The registered conversion, or null (also before the registry exists). Any thread once start-up is done.
ConversionFunction FindConversionFunction(const char* storedType, const char* expectedType);
/// Empties the process-wide registry (player clean-up). Main thread.
void ClearConversionFunctions();
/// The number of registered conversions; 0 before the registry exists.
size_t GetConversionFunctionCount();
