// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Process-wide relations between component classes: which classes a component class requires on its game
// object, which it cannot share a game object with, and which may occur more than once on one game object.
// The add-component and remove-component rules consult them.
//
// The tables are built on the first query, from fixed lists of class names and from the requirement pairs of
// every module in the runtime module registry; classes derived from a listed class get its entries at that
// moment. A class registered after the first query therefore does not inherit its bases' entries. The first
// query must come from the main thread, after every class and module is registered; later queries only read.
#pragma once

#include <cstddef>

#include "Runtime/Utilities/DynamicArray.h"

struct Type;

// Two classes by registered name; null names a class this build does not contain, and such a pair is skipped.
struct ComponentClassNamePair
{
    const char* type;
    const char* other;
};

// The fixed lists the tables are built from: required pairs (`type` requires `other`), conflict pairs (`type`
// conflicts with `other`), and the classes that may occur more than once (null entries skipped).
struct ComponentRelationLists
{
    const ComponentClassNamePair* requiredPairs;
    size_t requiredPairCount;
    const ComponentClassNamePair* conflictPairs;
    size_t conflictPairCount;
    const char* const* multipleInstanceClasses;
    size_t multipleInstanceClassCount;
};

/// The lists of the build: 18 required pairs, 42 conflict pairs, 30 multiple-instance entries.
const ComponentRelationLists& GetBuiltinComponentRelationLists();
/// Builds the tables from `lists` (kept by pointer, not copied) in place of the built-in lists; null restores
/// those. Only before the first query, which builds the tables once: test programs whose classes need other
/// relations. Main thread.
void SetComponentRelationLists(const ComponentRelationLists* lists);

/// The classes `type` requires, sorted by address, inherited entries included; empty when none. The array lives
/// until runtime clean-up. Main thread for the first query.
const dynamic_array<const Type*>& FindRequiredComponentTypes(const Type* type);
/// The classes `type` conflicts with, sorted by address; empty when none (with the built-in lists, always).
const dynamic_array<const Type*>& FindConflictingComponentTypes(const Type* type);
/// True when one game object may hold several components of exactly `type`.
bool AllowsMultipleComponentInstances(const Type* type);
