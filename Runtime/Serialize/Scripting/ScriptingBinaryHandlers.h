// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The handler tables of the binary kinds: reading (kind 1) writes stored values straight into managed memory,
// writing (kind 3) writes managed fields in the binary form of their native counterparts. Both cover the
// corlib primitives, strings, the engine's plain value types, their arrays and fixed buffers, nested
// serializable classes and structs, and the serialization callbacks.
#pragma once

struct BuiltinHandlerTable;

/// Empties the table and fills it with the kind-1 functions; CreateBuiltinHandlerTables calls it for kind 1.
void RegisterBinaryReadHandlers(BuiltinHandlerTable& table);
/// Empties the table and fills it with the kind-3 functions; CreateBuiltinHandlerTables calls it for kind 3.
void RegisterBinaryWriteHandlers(BuiltinHandlerTable& table);
