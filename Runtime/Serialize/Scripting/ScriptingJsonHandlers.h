// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Script objects in JSON: the handler tables of kinds 8 (write) and 9 (read), the entry points that run a
// class's list of those kinds over a managed object, and the JSON serialization module that creates the two
// tables once the scripting manager has set up (engine callback scriptingDomainReady) and builds the two lists
// with every class's command lists.
#pragma once

#include "Runtime/Serialize/Transfer/TransferFlags.h"
#include "Runtime/Utilities/ScriptingTypes.h"
#include "Runtime/Utilities/StringFwd.h"

struct BuiltinHandlerTable;
class JsonReadTransfer;
class JsonWriteTransfer;
class ScriptAssetCache;

/// Empties the table and fills it with the kind-9 functions.
void RegisterJsonReadHandlers(BuiltinHandlerTable& table);
/// Empties the table and fills it with the kind-8 functions.
void RegisterJsonWriteHandlers(BuiltinHandlerTable& table);

/// Runs the class's kind-9 list over the instance, the reader's root object holding one member per field.
void TransferScriptingObject(JsonReadTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             ScriptAssetCache* scriptCache);
/// Runs the class's kind-8 list over the instance, adding one member per field to the writer's root object.
void TransferScriptingObject(JsonWriteTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             ScriptAssetCache* scriptCache);
/// The instance's fields as JSON text (`options` as for JsonWriteTransfer::OutputToString).
void ScriptingObjectToJson(ScriptingObjectPtr instance, ScriptingClassPtr klass, ScriptAssetCache* scriptCache,
                           TransferFlags flags, uint32_t options, core::string& output);
/// Fills the instance's fields from JSON text; members that are missing leave their fields as they are.
void ScriptingObjectFromJson(const char* text, ScriptingObjectPtr instance, ScriptingClassPtr klass,
                             ScriptAssetCache* scriptCache, TransferFlags flags);

/// Fills the JSON module's record of the runtime module registry (no native classes; the start-up and
/// clean-up callbacks below). Before the engine registers its modules; done by static initialisation.
void InstallJsonSerializationModule();
/// The module's start-up: registers the creation of the kind-9 and kind-8 tables on scriptingDomainReady and
/// the extra list builder (keys 9, then 8).
void StartJsonSerializationModule();
/// The module's clean-up: unregisters both.
void CleanupJsonSerializationModule();
/// Creates (or re-creates) the kind-9 then kind-8 tables and registers them.
void CreateJsonHandlerTables();
