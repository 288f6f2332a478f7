# Game time, the legacy input manager and the touch input.
list(APPEND KORVA_OBJECTS_SOURCES
  Input/GUIEventData.cpp
  Input/GUIEventManager.cpp
  Input/InputAxis.cpp
  Input/InputManager.cpp
  Input/JoystickNameRegistry.cpp
  Input/KeyNameTable.cpp
  Input/PlatformTouch.cpp
  Input/ShellInputEntryPoints.cpp
  Input/TimeManager.cpp
  Input/TouchInput.cpp
)
list(APPEND KORVA_OBJECTS_TEST_SOURCES
  Input/Tests/GUIEventManagerTests.cpp
  Input/Tests/InputAxisTests.cpp
  Input/Tests/InputManagerTests.cpp
  Input/Tests/JoystickNameRegistryTests.cpp
  Input/Tests/KeyNameTableTests.cpp
  Input/Tests/TimeManagerTests.cpp
  Input/Tests/TouchInputTests.cpp
)
