# The fixture of the game's end-to-end runs: korva-build-data writes the bundle, and korva-player plays the first
# level once, which starts the first-run tutorial and stores at once that it was seen. Every run of the tests
# starts from a fresh copy of that output folder, so each one sees the same preferences. The whole game, the menu
# at build index 0 and the eight levels after it, goes to WORK/game-bundle for the runs that go through the menu.
# These and the smoke-test bundle (WORK/smoke-bundle) are also the bundles of other player checks
# (SharedGameData.cmake).
# Arguments: BUILDER, PLAYER, WORK (the runs' shared folder: WORK/bundle, WORK/tutorial-seen, WORK/game-bundle,
# WORK/smoke-bundle).
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/SharedGameData.cmake")

file(REMOVE_RECURSE "${WORK}")
set(bundle "${WORK}/bundle")
shared_game_data("${bundle}" --single-level)
if(NOT EXISTS "${bundle}/Data/resources.assets")
  message(FATAL_ERROR "korva-build-data wrote no Data/resources.assets")
endif()
shared_game_data("${WORK}/game-bundle")
# The tests' bundle (the smoke-test script in the first scene), for the checks of the shell and the engine start.
shared_game_data("${WORK}/smoke-bundle" --smoke-test)

execute_process(COMMAND "${PLAYER}" --bundle bundle --output "${WORK}/tutorial-seen" --frames 30 --unpaced --fixed-dt 0.0166667
  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player's first run exited with ${result}:\n${output}")
endif()
expect_contains("${output}" "Korva.Game: tutorial starts\n" "korva-player's first run")
expect_contains("${output}" "Korva.Game: attempt at jump 0, 3 attempts left\n" "korva-player's first run")
