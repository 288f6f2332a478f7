# Subsystem 5, player lifecycle: korva_player and korva_player_tests. The runtime and engine start-up and
# shutdown and the player loop sit above the object model, whose managers and behaviours they drive.
set(KORVA_PLAYER_SOURCES
  Input/InputBindings.cpp
  Input/InputPlayerLoopSteps.cpp
  Misc/EngineClassRegistration.cpp
  Misc/MessageQueue.cpp
  Misc/PlayerLoop.cpp
  Misc/PlayerLoopSteps.cpp
  Misc/PlayerRuntime.cpp
  Misc/PlayerStartup.cpp
)
set(KORVA_PLAYER_TEST_SOURCES
  Input/Tests/InputBindingsTests.cpp
  Input/Tests/InputPlayerLoopStepsTests.cpp
  Misc/Tests/MessageQueueTests.cpp
  Misc/Tests/PlayerLoopTests.cpp
  Misc/Tests/PlayerStartupTests.cpp
)

add_library(korva_player STATIC ${KORVA_PLAYER_SOURCES})
target_link_libraries(korva_player PUBLIC korva_serialize korva_scripting korva_iphoneplayer korva_velmir korva_objects korva_core)

if(KORVA_BUILD_TESTS)
  korva_add_tests(NAME korva_player_tests MAIN Misc/Tests/PlayerTestMain.cpp SOURCES ${KORVA_PLAYER_TEST_SOURCES} LIBS korva_player)
endif()
