# The tutorial from a fresh output folder (Tests/Game/tutorial.taps): the menu's first start signs in and stores the
# welcome pop-up as seen, the play button loads level 1, and the level starts the tutorial: its key is stored and the
# first hint shows, the hint panel's grey (51, 51, 51) at (715, 234) from the lower left in the saved frames after the
# level started (the panel spans (25, 224) to (725, 384); its label does not reach that corner).
# Arguments: PLAYER, CHECKER (korva-check-frames), WORK (scratch folder), TAPS (tutorial.taps), GAME_RUNS (the game
# runs' fixture folder: its game-bundle holds the whole game).
include("${CMAKE_CURRENT_LIST_DIR}/../../Tools/DataBuilder/Tests/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")

set(frames 380)
set(run "${WORK}/run")
execute_process(COMMAND "${PLAYER}" --bundle "${GAME_RUNS}/game-bundle" --output "${run}" --frames ${frames} --taps "${TAPS}"
                        --unpaced --fixed-dt 0.0153846 --save-frames "${WORK}/frames" --save-frames-at 360-379
                        --draw-saved-frames-only
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
expect_clean_run("${result}" "${output}" "korva-player's first run")
expect_contains("${output}" "scenes loaded: Assets/Scenes/Main.korvascene\n" "the scene the run ends on")
game_lines("${output}" lines)
set(expected "Korva.Game: Game Center sign-in succeeded" "Korva.Game: level 0 starts" "Korva.Game: tutorial starts"
  "Korva.Game: attempt at jump 0, 3 attempts left")
if(NOT lines STREQUAL expected)
  string(REPLACE ";" "\n" expected_text "${expected}")
  string(REPLACE ";" "\n" actual_text "${lines}")
  message(FATAL_ERROR "the first run did not start the tutorial.\nExpected:\n${expected_text}\nGot:\n${actual_text}")
endif()
# The first start asked for its reports before the sign-in completed: the local Game Center holds none.
if(EXISTS "${run}/GameCenter/Reports.txt")
  file(READ "${run}/GameCenter/Reports.txt" reports)
  message(FATAL_ERROR "the menu's first start reported before its sign-in completed:\n${reports}")
endif()
file(READ "${run}/Library/Preferences/UserDefaults.txt" preferences)
foreach(entry "Korva_TutorialSeen1" "Korva_WelcomeShown1")
  expect_contains("${preferences}" "${entry}\n" "the preferences after the first run")
endforeach()
# Only frames 360 to 379 were drawn and saved (drawing the others on the software renderer would cost minutes under
# the sanitizers); the checker reads a folder numbered from 0.
file(MAKE_DIRECTORY "${WORK}/hint-frames")
foreach(frame RANGE 360 379)
  math(EXPR index "${frame} - 360")
  if(index LESS 10)
    set(index "0${index}")
  endif()
  file(COPY_FILE "${WORK}/frames/frame-00${frame}.png" "${WORK}/hint-frames/frame-000${index}.png")
endforeach()
execute_process(COMMAND "${CHECKER}" "${WORK}/hint-frames" 20 750 1334 0 0 0 0 pixels 0 19 715,234=51,51,51,255
  RESULT_VARIABLE result OUTPUT_VARIABLE report ERROR_VARIABLE report)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the first hint does not show in the saved frames (${result}):\n${report}")
endif()
