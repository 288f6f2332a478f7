// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The execution order of objects as the loader sorts them when it awakes them: a script behaviour's is its
// script cache's, every other object's that of its class in a table indexed by runtime type index (all 0 in
// this build). The table is created with the script behaviour class at start-up and freed at shutdown; while it
// exists it is the awake queue's execution-order query. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/Utilities/InstanceID.h"

struct Type;

// One entry per registered class.
struct ScriptExecutionOrderEntry
{
    int32_t loadSortGroup;  // 18: not yet computed
    int32_t executionOrder; // 0
};

/// Creates the table (label BaseObject) for every registered class and installs the awake queue's query.
void CreateScriptExecutionOrderTable();
/// Removes the query and frees the table.
void DestroyScriptExecutionOrderTable();
/// The class's entry; null for a class outside the table or while there is none.
const ScriptExecutionOrderEntry* GetScriptExecutionOrderEntry(const Type* type);

/// A script behaviour's cache order (0 without cache), any other object's class entry, 0 for an unknown ID.
int32_t GetObjectExecutionOrder(InstanceID instanceID);
/// True when `a` runs before `b`.
bool IsLowerExecutionOrder(InstanceID a, InstanceID b);
