# The tutorial from a fresh output folder (Tests/Game/tutorial.taps): the menu's first start signs in and stores the
# welcome pop-up as seen, the play button loads level 1, and the level starts the tutorial: its key is stored and the
# first hint shows, the hint panel's grey (51, 51, 51) at (715, 234) from the lower left (the panel spans (25, 224)
# to (725, 384); its label does not reach that corner). The taps play the tutorial's three jumps with the HUD hidden:
# on the first jump each tap hides the hint shown and the next hint shows after its delay (frames saved while each
# of the four hints shows and just after the tap that hides it); every jump lands (a death becomes a landing), the
# jumps are 0, 4 and 5, and the run ends with "tutorial complete".
# Arguments: PLAYER, CHECKER (korva-check-frames), WORK (scratch folder), TAPS (tutorial.taps), GAME_RUNS (the game
# runs' fixture folder: its game-bundle holds the whole game).
include("${CMAKE_CURRENT_LIST_DIR}/../../Tools/DataBuilder/Tests/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")

set(frames 1500)
# The four hints of the first jump show in these frames (the first one from the start, the others after their
# delays), and each is hidden in the frame after it, a few frames after the tap that answers it.
set(hint_frames 350 445 465 504)
set(hidden_frames 355 450 470 510)
set(saved ${hint_frames} ${hidden_frames})
list(SORT saved COMPARE NATURAL)
string(REPLACE ";" "," saved "${saved}")
set(run "${WORK}/run")
execute_process(COMMAND "${PLAYER}" --bundle "${GAME_RUNS}/game-bundle" --output "${run}" --frames ${frames} --taps "${TAPS}"
                        --unpaced --fixed-dt 0.0153846 --save-frames "${WORK}/frames" --save-frames-at ${saved}
                        --draw-saved-frames-only
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
expect_clean_run("${result}" "${output}" "korva-player's first run")
expect_contains("${output}" "scenes loaded: Assets/Scenes/Main.korvascene\n" "the scene the run ends on")
game_lines("${output}" lines)
# A tutorial jump's lines: the phases of its taps, then its landing (the first jump's body touches the ground with the
# head, which the tutorial turns into a landing).
function(tutorial_jump_lines jump contact out_var)
  set(${out_var} "Korva.Game: attempt at jump ${jump}, 3 attempts left"
    "Korva.Game: jumper catches the bar" "Korva.Game: jumper swings on the bar" "Korva.Game: jumper releases the bar"
    "Korva.Game: jumper launches" "Korva.Game: jumper first trick" "Korva.Game: jumper is airborne"
    "Korva.Game: jumper opens out" "${contact}" "Korva.Game: jumper lands" PARENT_SCOPE)
endfunction()
tutorial_jump_lines(0 "Korva.Game: contact of Head with Ground: the jumper dies" first_jump)
tutorial_jump_lines(4 "Korva.Game: contact of Feet with Ground: the jumper lands" second_jump)
tutorial_jump_lines(5 "Korva.Game: contact of Feet with Ground: the jumper lands" third_jump)
set(expected "Korva.Game: Game Center sign-in succeeded" "Korva.Game: level 0 starts" "Korva.Game: tutorial starts"
  ${first_jump} ${second_jump} ${third_jump} "Korva.Game: tutorial complete")
if(NOT lines STREQUAL expected)
  string(REPLACE ";" "\n" expected_text "${expected}")
  string(REPLACE ";" "\n" actual_text "${lines}")
  message(FATAL_ERROR "the first run did not play the tutorial through.\nExpected:\n${expected_text}\nGot:\n${actual_text}")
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
# Only the saved frames were drawn (drawing the others on the software renderer would cost minutes under the
# sanitizers). The hint panel's grey shows in each hint frame (the checker reads a folder numbered from 0), and the
# frame after it shows something else there.
file(MAKE_DIRECTORY "${WORK}/hint-frames")
set(index 0)
foreach(frame IN LISTS hint_frames)
  file(COPY_FILE "${WORK}/frames/frame-00${frame}.png" "${WORK}/hint-frames/frame-0000${index}.png")
  math(EXPR index "${index} + 1")
endforeach()
execute_process(COMMAND "${CHECKER}" "${WORK}/hint-frames" 4 750 1334 0 0 0 0 pixels 0 3 715,234=51,51,51,255
  RESULT_VARIABLE result OUTPUT_VARIABLE report ERROR_VARIABLE report)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "a hint does not show in the saved frames (${result}):\n${report}")
endif()
foreach(shown hidden IN ZIP_LISTS hint_frames hidden_frames)
  execute_process(COMMAND "${CHECKER}" --differ "${WORK}/frames/frame-00${shown}.png" "${WORK}/frames/frame-00${hidden}.png"
                          713,232,718,237
    RESULT_VARIABLE result OUTPUT_VARIABLE report ERROR_VARIABLE report)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the hint of frame ${shown} still shows in frame ${hidden} (${result}):\n${report}")
  endif()
endforeach()
