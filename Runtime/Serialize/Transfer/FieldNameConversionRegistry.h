// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Old names of renamed fields: (type name, current field name) -> the set of names the field was stored
// under before. A row applies only to fields directly inside a field of that type, because the key is
// the type name of the enclosing field as the running code transfers it. Classes register their rows from
// their class initialisation hooks; the type-tree read and the JSON read consult them.
#pragma once

#include <cstddef>
#include <span>

#include "Runtime/Utilities/DynamicArray.h"

struct FieldNameConversion
{
    const char* typeName;
    const char* currentName;
    const char* oldName;
};

// An ordered set of (type name, current name, old name), compared byte-wise text by text, so the old names
// of one key are adjacent and in order. The texts are kept as given, not copied.
// No lock: filled on the main thread during start-up, then only read, from any thread.
class FieldNameConversionRegistry
{
public:
    FieldNameConversionRegistry();

    /// Adds `oldName` to the set of (typeName, currentName); a row already present is kept once.
    void Register(const char* typeName, const char* oldName, const char* currentName);
    /// The rows of (typeName, currentName), ordered by old name; empty when none (or a text is null).
    std::span<const FieldNameConversion> FindOldNames(const char* typeName, const char* currentName) const;

private:
    dynamic_array<FieldNameConversion> m_Entries;
};

/// Adds a row to the process-wide registry (created on first use). Main thread, start-up.
void RegisterFieldNameConversion(const char* typeName, const char* oldName, const char* currentName);
/// The process-wide registry's rows for (typeName, currentName); empty before the registry exists. Any thread
/// once start-up is done.
std::span<const FieldNameConversion> FindFieldNameConversions(const char* typeName, const char* currentName);
