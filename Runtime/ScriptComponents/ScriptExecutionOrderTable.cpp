// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/ScriptComponents/ScriptExecutionOrderTable.h"

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace
{
// Answers execution-order queries by instance ID: the ID is resolved to an object, a script
// behaviour reports its own order, and any other object is looked up in a table by its runtime
// type index. Creation fills the table and then installs the query function; destruction removes
// the function before it frees the table.
constexpr int32_t kLoadSortGroupNotComputed = 18;

dynamic_array<ScriptExecutionOrderEntry>* s_Table = nullptr;

int QueueExecutionOrder(InstanceID id, const Type*)
{
    return GetObjectExecutionOrder(id);
}
} // namespace

void CreateScriptExecutionOrderTable()
{
    // A repeated create starts over with a fresh table; without an earlier one this does nothing.
    DestroyScriptExecutionOrderTable();
    s_Table = KORVA_NEW(dynamic_array<ScriptExecutionOrderEntry>, kMemBaseObject)(kMemBaseObject);
    s_Table->resize_initialized(GetRuntimeTypeArray().count, ScriptExecutionOrderEntry{kLoadSortGroupNotComputed, 0});
    SetScriptExecutionOrderFunction(&QueueExecutionOrder);
}

void DestroyScriptExecutionOrderTable()
{
    if (s_Table == nullptr)
        return;
    SetScriptExecutionOrderFunction(nullptr);
    KORVA_DELETE(s_Table, kMemBaseObject);
    s_Table = nullptr;
}

const ScriptExecutionOrderEntry* GetScriptExecutionOrderEntry(const Type* type)
{
    // The table is sized once at creation, so a type with a higher index gets null, which
    // GetObjectExecutionOrder turns into 0.
    if (s_Table == nullptr || type == nullptr || type->runtimeTypeIndex >= s_Table->size())
        return nullptr;
    return &(*s_Table)[type->runtimeTypeIndex];
}

int32_t GetObjectExecutionOrder(InstanceID instanceID)
{
    Object* object = FindObjectInInstanceIDMap(instanceID);
    if (object == nullptr)
        return 0;
    if (object->Is<ScriptBehaviour>())
        return static_cast<ScriptBehaviour*>(object)->GetExecutionOrder();
    const ScriptExecutionOrderEntry* entry = GetScriptExecutionOrderEntry(object->GetType());
    return entry != nullptr ? entry->executionOrder : 0;
}

bool IsLowerExecutionOrder(InstanceID a, InstanceID b)
{
    return GetObjectExecutionOrder(a) < GetObjectExecutionOrder(b);
}
