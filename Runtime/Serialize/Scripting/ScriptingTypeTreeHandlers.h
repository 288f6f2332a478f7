// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The handler tables of the type-tree kinds and of reference remapping: describing a managed object's fields as
// type-tree nodes (kind 6: node for node what the binary writer writes, every pad described), reading them by
// name from data stored under another layout (kind 5), and visiting the engine-object references an object holds
// (kind 7, always with the references-only key 263).
#pragma once

struct BuiltinHandlerTable;

/// Empties the table and fills it with the kind-6 functions; CreateBuiltinHandlerTables calls it for kind 6.
void RegisterTypeTreeBuildHandlers(BuiltinHandlerTable& table);
/// Empties the table and fills it with the kind-5 functions; CreateBuiltinHandlerTables calls it for kind 5.
void RegisterTypeTreeReadHandlers(BuiltinHandlerTable& table);
/// Empties the table and fills it with the kind-7 functions; CreateBuiltinHandlerTables calls it for kind 7.
void RegisterReferenceRemapHandlers(BuiltinHandlerTable& table);
