# Batch frames never change a drawn frame: level 1 played from the menu to the results (Tests/Game/level1.taps) twice
# at the same fixed frame time. The first run draws only four frames: the menu (300), the menu's mode panel (330, ten
# frames after the tap that opened it), the level's HUD at its first attempt (345) and the results panel (3300, four
# frames after it shows); every other frame runs as a batch frame, so each of the last three is drawn after batch
# frames that made that screen's widgets, texts and glyphs and after a drawn frame that left the device's state of
# another screen. The second run draws every frame from 300 to 330, from 335 to 345 and from 3290 to 3300. Each of the
# four frames must be byte-equal in both runs. Drawing every frame of the whole run would take minutes on the software
# rasterizer; the stretches cover the frames whose work a batch frame skips.
# Arguments: PLAYER, WORK (scratch folder), TAPS (level1.taps), GAME_RUNS (the game runs' fixture folder).
include("${CMAKE_CURRENT_LIST_DIR}/../../Tools/DataBuilder/Tests/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")

set(compared 300 330 345 3300)
foreach(run batch drawn)
  file(WRITE "${WORK}/${run}/Library/Preferences/UserDefaults.txt"
    "KorvaUserDefaults 1\ni 18 1\nKorva_TutorialSeen1\ni 18 1\nKorva_WelcomeShown1\n")
endforeach()
function(play run frames_at)
  execute_process(COMMAND "${PLAYER}" --bundle "${GAME_RUNS}/game-bundle" --output "${WORK}/${run}" --frames 3301
                          --taps "${TAPS}" --unpaced --fixed-dt 0.0153846 --save-frames "${WORK}/frames-${run}"
                          --save-frames-at ${frames_at} --draw-saved-frames-only
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  expect_clean_run("${result}" "${output}" "korva-player (${run})")
  expect_contains("${output}" "Korva.Game: level complete, run score 5970, 318 experience" "the ${run} run")
endfunction()
play(batch 300,330,345,3300)
play(drawn 300-330,335-345,3290-3300)
foreach(frame ${compared})
  string(LENGTH "${frame}" digits)
  math(EXPR padding "5 - ${digits}")
  string(REPEAT "0" ${padding} zeros)
  set(name "frame-${zeros}${frame}.png")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/frames-batch/${name}" "${WORK}/frames-drawn/${name}"
                  RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "frame ${frame} drawn after batch frames differs from the same frame drawn after drawn frames: "
                        "${WORK}/frames-batch/${name}, ${WORK}/frames-drawn/${name}")
  endif()
endforeach()
message(STATUS "frames ${compared}: the same bytes after batch frames and after drawn frames")
