# The game's scenes in the player: the game's bundle starts on the menu (build index 0), each of levels 1 to 7
# written alone (korva-build-data --single-level LEVEL) starts its first attempt, and a level outside 0 to 7 is
# refused with exit code 2 and a line naming it. No run reports an exception or missing data.
# Arguments: BUILDER, PLAYER, WORK (scratch folder).
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/SharedGameData.cmake")
file(REMOVE_RECURSE "${WORK}")

# Runs the player headless for 60 frames on `bundle`; its output goes to `out_var`.
function(run_scene bundle out_var)
  execute_process(COMMAND "${PLAYER}" --bundle "${bundle}" --output "${bundle}-run" --frames 60 --unpaced --fixed-dt 0.0166667
                          --no-graphics
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  expect_clean_run("${result}" "${output}" "korva-player on ${bundle}")
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()

game_data("${WORK}/game")
run_scene("${WORK}/game" output)
expect_contains("${output}" "scenes loaded: Assets/Scenes/Menu.korvascene\n" "the game's bundle")

foreach(level RANGE 1 7)
  build_game_data("${WORK}/level${level}" --single-level ${level})
  run_scene("${WORK}/level${level}" output)
  expect_contains("${output}" "scenes loaded: Assets/Scenes/Level${level}.korvascene\n" "level ${level}")
  expect_contains("${output}" "Korva.Game: attempt at jump 0, 3 attempts left\n" "level ${level}")
endforeach()

execute_process(COMMAND "${BUILDER}" --single-level 8 "${WORK}/refused" RESULT_VARIABLE result OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 2)
  message(FATAL_ERROR "korva-build-data --single-level 8 exited with ${result}, expected 2:\n${output}")
endif()
expect_contains("${output}" "korva-build-data: --single-level takes a level from 0 to 7, not '8'\n" "the refused level")
if(EXISTS "${WORK}/refused")
  message(FATAL_ERROR "korva-build-data --single-level 8 wrote ${WORK}/refused")
endif()
