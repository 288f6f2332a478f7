# The image effects: library korva_managed_effects ("KorvaEngine.ImageEffects.dll"), tests korva_managed_effects_tests.
set(KORVA_MANAGED_EFFECTS_DIR ${CMAKE_CURRENT_LIST_DIR})
add_library(korva_managed_effects STATIC
  ${KORVA_MANAGED_EFFECTS_DIR}/AmbientObscurance.cpp
  ${KORVA_MANAGED_EFFECTS_DIR}/AmbientOcclusion.cpp
  ${KORVA_MANAGED_EFFECTS_DIR}/CameraMotionBlur.cpp
  ${KORVA_MANAGED_EFFECTS_DIR}/Antialiasing.cpp
  ${KORVA_MANAGED_EFFECTS_DIR}/ColourDisplacementEffects.cpp
  ${KORVA_MANAGED_EFFECTS_DIR}/ColourCurves.cpp
  ${KORVA_MANAGED_EFFECTS_DIR}/ColourLookup.cpp
  ${KORVA_MANAGED_EFFECTS_DIR}/ConeTapBlur.cpp
  ${KORVA_MANAGED_EFFECTS_DIR}/ContrastEffects.cpp
  ${KORVA_MANAGED_EFFECTS_DIR}/DepthOfField.cpp
  ${KORVA_MANAGED_EFFECTS_DIR}/DepthOfFieldDeprecated.cpp
  ${KORVA_MANAGED_EFFECTS_DIR}/EffectBlitUtility.cpp
  ${KORVA_MANAGED_EFFECTS_DIR}/EffectGeometry.cpp
  ${KORVA_MANAGED_EFFECTS_DIR}/GlobalFog.cpp
  ${KORVA_MANAGED_EFFECTS_DIR}/ImageEffectsAssembly.cpp
  ${KORVA_MANAGED_EFFECTS_DIR}/LensEffects.cpp
  ${KORVA_MANAGED_EFFECTS_DIR}/MotionBlur.cpp
  ${KORVA_MANAGED_EFFECTS_DIR}/NoiseEffects.cpp
  ${KORVA_MANAGED_EFFECTS_DIR}/OptimizedBlurEffects.cpp
  ${KORVA_MANAGED_EFFECTS_DIR}/PostProcessEffectBase.cpp
  ${KORVA_MANAGED_EFFECTS_DIR}/QuadDrawing.cpp
  ${KORVA_MANAGED_EFFECTS_DIR}/ScreenEffects.cpp
  ${KORVA_MANAGED_EFFECTS_DIR}/SingleShaderEffectBase.cpp
  ${KORVA_MANAGED_EFFECTS_DIR}/Tonemapping.cpp
)
target_link_libraries(korva_managed_effects PUBLIC korva_managed_engine)

if(KORVA_BUILD_TESTS)
  korva_add_tests(NAME korva_managed_effects_tests
    SOURCES
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/EffectsTestWorld.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/DrawingStandIns.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/CurveStandIns.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/AmbientObscuranceTests.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/AmbientOcclusionTests.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/AntialiasingTests.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/CameraMotionBlurTests.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/ColourDisplacementEffectsTests.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/ColourCurvesTests.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/ColourLookupTests.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/ConeTapBlurTests.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/ContrastEffectsTests.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/DepthOfFieldTests.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/DepthOfFieldDeprecatedTests.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/EffectBlitUtilityTests.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/EffectGeometryTests.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/EffectMarkersTests.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/GlobalFogTests.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/LensEffectsTests.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/MotionBlurTests.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/NoiseEffectsTests.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/OptimizedBlurEffectsTests.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/PostProcessEffectBaseTests.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/QuadDrawingTests.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/RenderingClassesTests.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/ScreenEffectsTests.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/ResultsEffectTests.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/SingleShaderEffectBaseTests.cpp
      ${KORVA_MANAGED_EFFECTS_DIR}/Tests/TonemappingTests.cpp
    # The game's results effect is checked here too, over the game's library.
    LIBS korva_managed_effects korva_game korva_velmir_test_startup)
endif()
