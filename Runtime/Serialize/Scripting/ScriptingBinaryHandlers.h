// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The handler tables of the binary kinds: reading (kind 1) writes stored values straight into managed memory,
// writing (kind 3) writes managed fields in the binary form of their native counterparts. Both cover the
// corlib primitives, strings, the engine's plain value types, their arrays and fixed buffers, nested
// serializable classes and structs, and the serialization callbacks.
#pragma once

#include "Runtime/Serialize/Transfer/TransferFlags.h"
#include "Runtime/Utilities/InstanceID.h"
#include "Runtime/Utilities/ScriptingTypes.h"

struct BuiltinHandlerTable;

/// The managed wrapper of the object of `instanceID`: null for 0 or no object. Without kTransferOnLoadingThread
/// the object is found or loaded; with it the instance-ID map is consulted under the registry lock, else the
/// persistent manager produces the object. An object whose wrapper is not of `klass` gives null and a warning
/// (a typed managed field never holds another class).
ScriptingObjectPtr InstanceIDToScriptingObject(InstanceID instanceID, ScriptingClassPtr klass, TransferFlags flags);

/// Empties the table and fills it with the kind-1 functions; CreateBuiltinHandlerTables calls it for kind 1.
void RegisterBinaryReadHandlers(BuiltinHandlerTable& table);
/// Empties the table and fills it with the kind-3 functions; CreateBuiltinHandlerTables calls it for kind 3.
void RegisterBinaryWriteHandlers(BuiltinHandlerTable& table);
