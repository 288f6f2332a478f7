# The immediate-mode GUI (paths relative to Modules/IMGUI).
set(KORVA_IMGUI_SOURCES
  GUIClipStack.cpp
  GUIDrawing.cpp
  GUIManager.cpp
  IMGUIModule.cpp
)
set(KORVA_IMGUI_TEST_SOURCES
  Tests/GUIClipStackTests.cpp
  Tests/GUIDrawingTests.cpp
  Tests/GUIManagerTests.cpp
)
