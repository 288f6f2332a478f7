# Subsystem 6, the scripting runtime frame: korva_scripting and korva_scripting_tests. The engine's layer over
# the scripting runtime (korva_velmir): backend queries and lookups, calls into managed code, wrappers and
# handles, managed exceptions and their logging, and binding registration with its conventions.
set(KORVA_SCRIPTING_SOURCES
  Scripting/RegisterAllBindings.cpp
  Scripting/ScriptingBackend.cpp
  Scripting/ScriptingBindingConventions.cpp
  Scripting/ScriptingBindings.cpp
  Scripting/ScriptingCall.cpp
  Scripting/ScriptingClassLookup.cpp
  Scripting/ScriptingExceptions.cpp
  Scripting/ScriptingManagerHooks.cpp
  Scripting/ScriptingRuntime.cpp
  Scripting/ScriptingWrapper.cpp
)
set(KORVA_SCRIPTING_TEST_SOURCES
  Scripting/Tests/ScriptingTestWorld.cpp
  Scripting/Tests/ScriptingBackendTests.cpp
  Scripting/Tests/ScriptingClassLookupTests.cpp
  Scripting/Tests/ScriptingCallTests.cpp
  Scripting/Tests/ScriptingExceptionsTests.cpp
  Scripting/Tests/ScriptingWrapperTests.cpp
  Scripting/Tests/ScriptingBindingsTests.cpp
  Scripting/Tests/ScriptingRuntimeTests.cpp
  Scripting/Tests/UnusedAssetManagedTracerTests.cpp
)

# The scripting manager and the root domain, the class tables, the script object services and the text asset.
list(APPEND KORVA_SCRIPTING_SOURCES
  ScriptComponents/ClassProxies.cpp
  ScriptComponents/Coroutine.cpp
  ScriptComponents/EventFieldNames.cpp
  ScriptComponents/GameObjectScriptingServices.cpp
  ScriptComponents/ModuleScriptingClasses.cpp
  ScriptComponents/ModuleScriptingInvokers.cpp
  ScriptComponents/ScriptAsset.cpp
  ScriptComponents/ScriptAssetCache.cpp
  ScriptComponents/SceneEventCalls.cpp
  ScriptComponents/ScriptAssemblyManager.cpp
  ScriptComponents/ScriptBehaviour.cpp
  ScriptComponents/ScriptBehaviourAnimationBinding.cpp
  ScriptComponents/ScriptExecutionOrderTable.cpp
  ScriptComponents/ScriptMessages.cpp
  ScriptComponents/ScriptingManager.cpp
  ScriptComponents/ScriptingTasks.cpp
  ScriptComponents/ScriptingRootDomain.cpp
  ScriptComponents/StartupMethodCalls.cpp
  ScriptComponents/ScriptingThreadAttachScope.cpp
  Scripting/CoreScriptingClasses.cpp
  Scripting/CoreScriptingInvokers.cpp
  Scripting/ManagedAttributeManager.cpp
  Export/AnimationCurveBindings.cpp
  Export/CullingGroupBindings.cpp
  Export/DebugBindings.cpp
  Export/GameObjectBindings.cpp
  Export/GradientBindings.cpp
  Export/MathBindings.cpp
  Export/ObjectBindings.cpp
  Export/PlayerPrefsBindings.cpp
  Export/ResourcesBindings.cpp
  Export/SceneManagerBindings.cpp
  Export/ScreenBindings.cpp
  Export/ScriptBehaviourBindings.cpp
  Export/TimeBindings.cpp
  Export/TransformBindings.cpp
  Export/UtilityBindings.cpp
  Export/InputBindings.cpp
  Scripting/ResourceScripting.cpp
  Scripting/ScriptingComponentSearch.cpp
  Scripting/ScriptingClassRegistration.cpp
  Scripting/ScriptingClassTables.cpp
  Scripting/ScriptingObjectServices.cpp
  Scripting/TextAsset.cpp
  Scripting/UnusedAssetManagedTracer.cpp
)
# The scripting manager's tests run in their own executable: their world is a full scripting manager over test
# assemblies, where the frame's tests stand in for the manager.
set(KORVA_SCRIPT_COMPONENTS_TEST_SOURCES
  ScriptComponents/Tests/ScriptingManagerTestWorld.cpp
  ScriptComponents/Tests/ScriptAssemblyManagerTests.cpp
  ScriptComponents/Tests/ScriptAssetCacheTests.cpp
  ScriptComponents/Tests/ScriptAssetTests.cpp
  ScriptComponents/Tests/ScriptBehaviourTestWorld.cpp
  ScriptComponents/Tests/ScriptBehaviourTests.cpp
  ScriptComponents/Tests/ScriptBehaviourBindingsTests.cpp
  ScriptComponents/Tests/ScriptMessagesTests.cpp
  ScriptComponents/Tests/ModuleScriptingClassesTests.cpp
  ScriptComponents/Tests/ClassProxiesTests.cpp
  ScriptComponents/Tests/CoroutineTests.cpp
  ScriptComponents/Tests/ScriptingTasksTests.cpp
  Scripting/Tests/CoreScriptingClassesTests.cpp
  Scripting/Tests/CoreScriptingInvokersTests.cpp
  Scripting/Tests/ResourceScriptingTests.cpp
  Scripting/Tests/ScriptingComponentSearchTests.cpp
  Scripting/Tests/ScriptingObjectServicesTests.cpp
  Scripting/Tests/ScriptingClassTablesTests.cpp
  Scripting/Tests/TextAssetTests.cpp
)
set(KORVA_SCRIPT_SERIALIZE_TEST_SOURCES "")
include(Serialize/Scripting/Sources.cmake)

find_package(PkgConfig REQUIRED)
pkg_check_modules(XXHASH REQUIRED IMPORTED_TARGET libxxhash)

add_library(korva_scripting STATIC ${KORVA_SCRIPTING_SOURCES})
# The preference bindings reach the player's store and the unhandled-exception handler keeps its texts through
# plug-in points the player fills (Runtime/Modules/PlayerPreferences.h, Runtime/Export/DebugBindings.h). korva_ios:
# the screen bindings hand out the shell's notification records.
target_link_libraries(korva_scripting PUBLIC korva_serialize korva_objects korva_velmir korva_core
                      PRIVATE korva_ios PkgConfig::XXHASH)

if(KORVA_BUILD_TESTS)
  korva_add_tests(NAME korva_scripting_tests
    SOURCES ${KORVA_SCRIPTING_TEST_SOURCES} LIBS korva_scripting korva_velmir_test_startup)
  korva_add_tests(NAME korva_script_components_tests
    SOURCES ${KORVA_SCRIPT_COMPONENTS_TEST_SOURCES} LIBS korva_scripting korva_objects_test_support korva_velmir_test_startup)
  korva_add_tests(NAME korva_script_serialize_tests
    SOURCES ${KORVA_SCRIPT_SERIALIZE_TEST_SOURCES} LIBS korva_scripting korva_objects_test_support korva_velmir_test_startup)
endif()
