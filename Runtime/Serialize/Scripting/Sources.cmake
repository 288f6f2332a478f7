# Managed script objects in serialized data: command lists and their execution. Built into korva_scripting
# (they read the runtime's field metadata and the scripting manager's class tables).
list(APPEND KORVA_SCRIPTING_SOURCES
  Serialize/Scripting/ScriptingBaseClassNames.cpp
  Serialize/Scripting/ScriptingBinaryHandlers.cpp
  Serialize/Scripting/ScriptingCommandList.cpp
  Serialize/Scripting/ScriptingJsonHandlers.cpp
  Serialize/Scripting/ScriptingRemapHandlers.cpp
  Serialize/Scripting/ScriptingTypeTreeHandlers.cpp
  Serialize/Scripting/ScriptingTypeTreeReadHandlers.cpp
)
list(APPEND KORVA_SCRIPT_SERIALIZE_TEST_SOURCES
  Serialize/Scripting/Tests/GUIStyleRecordTests.cpp
  Serialize/Scripting/Tests/ScriptingCommandListTests.cpp
  Serialize/Scripting/Tests/ScriptingNativeRecordTests.cpp
)
