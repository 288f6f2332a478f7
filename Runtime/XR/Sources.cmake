# XR input: the callback hub, the registries and default providers, the input subsystem manager and its bridges.
list(APPEND KORVA_XR_SOURCES
  XR/XRCallbackHub.cpp
  XR/XRInputBridges.cpp
  XR/XRInputSubsystemManager.cpp
  XR/XRRegistries.cpp
)
list(APPEND KORVA_XR_TEST_SOURCES
  XR/Tests/XRInputTests.cpp
  XR/Tests/XRScriptCallTests.cpp
)
