# Subsystem 5, player lifecycle: korva_player and korva_player_tests. The runtime and engine start-up and
# shutdown and the player loop sit above the object model, whose managers and behaviours they drive. The folders
# Misc/PlayerLifecycle and Misc/Shell list their own files in their Sources.cmake fragments.
set(KORVA_PLAYER_SOURCES
  Misc/ApplicationBindings.cpp
  Misc/GameCenterBindings.cpp
  Misc/InputPlayerLoopSteps.cpp
  Misc/GameCenter.cpp
  Misc/GameCenterScores.cpp
  Misc/MessageQueue.cpp
  Misc/StrippedModules.cpp
  Misc/StrippedNetworkManager.cpp
  Misc/PlatformIdentificationTexts.cpp
  Misc/ScreenCapture.cpp
  Misc/TerrainStartupData.cpp
)
set(KORVA_PLAYER_TEST_SOURCES
  Export/Tests/AnalyticsBindingsTests.cpp
  Export/Tests/AnimationCurveBindingsTests.cpp
  Misc/Tests/ApplicationBindingsTests.cpp
  Export/Tests/CullingGroupBindingsTests.cpp
  Export/Tests/DebugBindingsTests.cpp
  Misc/Tests/GameCenterBindingsTests.cpp
  Export/Tests/GradientBindingsTests.cpp
  Export/Tests/MathBindingsTests.cpp
  Export/Tests/ObjectBindingsTests.cpp
  Export/Tests/PlayerPrefsBindingsTests.cpp
  Export/Tests/ScreenBindingsTests.cpp
  Export/Tests/TimeBindingsTests.cpp
  Export/Tests/TransformBindingsTests.cpp
  Export/Tests/UtilityBindingsTests.cpp
  Export/Tests/InputBindingsTests.cpp
  Misc/Tests/InputPlayerLoopStepsTests.cpp
  Input/NewInput/Tests/NewInputStartupTests.cpp
  Misc/Tests/GameCenterTests.cpp
  Misc/Tests/MessageQueueTests.cpp
  Misc/Tests/StrippedModulesTests.cpp
  Misc/Tests/StrippedNetworkManagerTests.cpp
  Misc/Tests/PlatformIdentificationTextsTests.cpp
  Misc/Tests/ScreenCaptureTests.cpp
  Misc/Tests/TerrainStartupDataTests.cpp
)
include(Misc/PlayerLifecycle/Sources.cmake)
include(Misc/Shell/Sources.cmake)

add_library(korva_player STATIC ${KORVA_PLAYER_SOURCES})
target_link_libraries(korva_player PUBLIC korva_analytics korva_perfreporting korva_webrequest_scripting korva_webrequest korva_tls korva_ui korva_imgui korva_animation_director korva_director korva_animation_assets korva_audio korva_xr korva_newinput korva_managed_engine korva_meshes korva_render korva_text korva_textures korva_shaders korva_serialize korva_scripting korva_iphoneplayer korva_velmir korva_physics korva_objects korva_core)

if(KORVA_BUILD_TESTS)
  korva_add_tests(NAME korva_player_tests SOURCES ${KORVA_PLAYER_TEST_SOURCES} LIBS korva_player korva_velmir_test_startup)
  # Scene loads end to end (level files, the preload manager, the scene manager and the player's housekeeping),
  # in a world of their own: the PreloadData class must be registered before the type registry initialises.
  # OBJECT: the scene-load world is a global test environment, which must be linked into every user.
  korva_add_test_support(NAME korva_scene_load_test_support OBJECT SOURCES SceneManager/Loading/Tests/SceneLoadTestWorld.cpp
                         LIBS korva_player)
  korva_add_tests(NAME korva_scene_load_tests
                  SOURCES SceneManager/Loading/Tests/LoadSceneOperationTests.cpp ScriptComponents/Tests/ScriptSceneLoadTests.cpp
                          SceneManager/Loading/Tests/GlobalManagerLoadingTests.cpp
                  LIBS korva_player korva_scene_load_test_support korva_objects_test_support
                       korva_velmir_test_startup)
  # The script-level engine API (game objects, components, scenes, resources) over the real core module and a
  # script assembly manager, in the scene-load world.
  korva_add_tests(NAME korva_engine_api_tests
                  SOURCES Export/Tests/EngineApiTestWorld.cpp Export/Tests/GameObjectBindingsTests.cpp
                          Export/Tests/SceneManagerBindingsTests.cpp Export/Tests/AttributeHelperEngineTests.cpp
                          Export/Tests/ClassProxiesEngineTests.cpp Export/Tests/EventSerializationTests.cpp
                  LIBS korva_player korva_scene_load_test_support korva_objects_test_support
                       korva_velmir_test_startup)
  # The physics steps in the real player loop, in a world of their own: the physics classes must be registered
  # before the type registry initialises.
  korva_add_tests(NAME korva_physics_loop_tests
                  SOURCES Dynamics/Tests/PhysicsPlayerLoopTests.cpp LIBS korva_player korva_velmir_test_startup)
endif()
