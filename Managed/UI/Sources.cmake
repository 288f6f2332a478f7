# The widget library: library korva_managed_ui ("KorvaUI.dll"), tests korva_managed_ui_tests.
set(KORVA_MANAGED_UI_LIB_DIR ${CMAKE_CURRENT_LIST_DIR})
add_library(korva_managed_ui STATIC
  ${KORVA_MANAGED_UI_LIB_DIR}/CanvasRebuildRegistry.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/Clipping.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/ControlFactory.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/Dropdown.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/EventData.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/EventDispatch.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/EventSystem.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/EventTrigger.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/Graphic.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/GraphicRaycaster.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/Image.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/InputField.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/InputFieldDisplay.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/InputFieldEditing.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/InputFieldHandlers.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/InputFieldRegistration.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/ImageGeometry.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/Masking.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/InputModules.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/InputModulesRegistration.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/CanvasScaler.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/Layout.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/LayoutFitters.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/LayoutGroups.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/MeshEffects.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/PhysicsQueryDelegates.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/PhysicsRaycasters.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/RawImage.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/RectClipping.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/Raycasters.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/ScrollView.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/Selectable.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/SelectionTransitions.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/Toggle.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/Text.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/TextFontSettings.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/UIAssembly.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/UIContainers.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/UIEngineQueries.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/UIManaged.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/UITweens.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/ValueControls.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/UiClassRegistration.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/UiComponentBase.cpp
  ${KORVA_MANAGED_UI_LIB_DIR}/VertexHelper.cpp
)
# korva_transfer for the former keys of stored fields (the field-name conversion registry).
target_link_libraries(korva_managed_ui PUBLIC korva_managed_engine korva_transfer)

if(KORVA_BUILD_TESTS)
  # The object model, physics, fonts and scripting with the engine's and the widget library's assemblies
  # (Tests/UITestWorld.h; its start-up step starts them once).
  korva_add_tests(NAME korva_managed_ui_tests
    SOURCES
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/UITestWorld.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/LayoutTestWorld.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/LayoutTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/LayoutGroupTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/ScalerFitterTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/ValueControlTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/ScrollViewTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/DropdownTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/ControlFactoryTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/UIContainersTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/UITweensTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/CanvasRebuildRegistryTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/ClippingTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/EventDispatchTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/EventSystemTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/InputModuleTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/EventTriggerTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/PhysicsRaycasterTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/VertexHelperTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/GraphicTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/ImageTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/GraphicRaycasterTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/SelectableTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/RawImageTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/ComponentMenuTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/ImageGeometryTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/SelectionTransitionsTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/SpriteAtlasScriptTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/SpriteScriptTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/TextTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/MeshEffectsTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/MaskingTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/GameWidgetsTests.cpp
      ${KORVA_MANAGED_UI_LIB_DIR}/Tests/InputFieldTests.cpp
      ${PROJECT_SOURCE_DIR}/Runtime/Dynamics/Tests/PhysicsScriptingClasses.cpp
      ${PROJECT_SOURCE_DIR}/Modules/TextRendering/Tests/TextTestSupport.cpp
    # The game's widget access is checked here too, over the game's library (this world loads the widgets).
    LIBS korva_managed_ui korva_game korva_physics korva_render korva_scripting korva_ui korva_text
      korva_animation_director korva_velmir_test_startup)
endif()
