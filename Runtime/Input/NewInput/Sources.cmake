# The new input system's native side and its iOS back end.
list(APPEND KORVA_NEWINPUT_SOURCES
  Input/NewInput/InputDeviceDescription.cpp
  Input/NewInput/NewInputIOSBackend.cpp
  Input/NewInput/NewInputPlayerLoopSteps.cpp
  Input/NewInput/NewInputSystem.cpp
)
list(APPEND KORVA_NEWINPUT_TEST_SOURCES
  Input/NewInput/Tests/NewInputIOSBackendTests.cpp
  Input/NewInput/Tests/NewInputSystemTests.cpp
)
