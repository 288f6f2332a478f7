# The immediate-mode GUI (paths relative to Modules/IMGUI).
set(KORVA_IMGUI_SOURCES
  GUIClipStack.cpp
  GUIDrawing.cpp
  GUIManager.cpp
  IMGUIEventBindings.cpp
  IMGUIModule.cpp
  IMGUIScriptGUI.cpp
)
set(KORVA_IMGUI_TEST_SOURCES
  Tests/GUIClipStackTests.cpp
  Tests/GUIDrawingTests.cpp
  Tests/GUIManagerTests.cpp
  Tests/IMGUIEventBindingsTests.cpp
  Tests/IMGUIScriptGUITests.cpp
  ../../Runtime/ScriptComponents/Tests/ScriptingManagerTestWorld.cpp
  ../../Runtime/ScriptComponents/Tests/ScriptBehaviourTestWorld.cpp
)
