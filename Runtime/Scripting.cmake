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
)

add_library(korva_scripting STATIC ${KORVA_SCRIPTING_SOURCES})
target_link_libraries(korva_scripting PUBLIC korva_objects korva_velmir korva_core)

if(KORVA_BUILD_TESTS)
  korva_add_tests(NAME korva_scripting_tests MAIN Scripting/Tests/ScriptingTestMain.cpp
    SOURCES ${KORVA_SCRIPTING_TEST_SOURCES} LIBS korva_scripting)
endif()
