# The UI tap check bundle played for 30 frames with its frames saved: a tap at frame 10 at a quarter of the screen's
# width (on the tap button, which covers the left half) and one at frame 20 at three quarters (on no UI object).
# The check script must log the game's tap test holding on the first tap's press frame and the button's click on
# its release frame, once each, and nothing for the second tap. The saved frames show the button's white image
# tinted by the button over the left half of the 750 x 1334 screen: grey (128) before the press, pure red (the
# pressed colour times the multiplier 1) in the press frame, grey again after the release; the right half keeps
# the camera's clear colour (49, 77, 121) in every frame.
# Arguments: -DBUILDER=korva-build-data -DPLAYER=korva-player -DCHECKER=korva-check-frames -DWORK=a scratch folder.
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")
build_game_data("${WORK}/bundle" --ui-tap-check)
file(WRITE "${WORK}/taps.txt" "10 tap 187 667\n20 tap 562 667\n")
play_check_bundle(30 output --taps "${WORK}/taps.txt")
string(REGEX MATCHALL "UI tap check: [a-z ]+ on frame [0-9]+" lines "${output}")
set(expected "UI tap check: tap counted on frame 10;UI tap check: clicked on frame 11")
if(NOT "${lines}" STREQUAL "${expected}")
  message(FATAL_ERROR "the check script logged\n  ${lines}\ninstead of\n  ${expected}\n\n${output}")
endif()
foreach(problem "Exception" "is missing" "Unable to find" "could not be loaded" "Error")
  string(FIND "${output}" "${problem}" position)
  if(NOT position EQUAL -1)
    message(FATAL_ERROR "the player reported '${problem}':\n${output}")
  endif()
endforeach()
message(STATUS "${lines}")
set(left "0,0,375,1334")
foreach(range "0;9;${left}=128,128,128,255" "10;10;${left}=255,0,0,255" "11;29;${left}=128,128,128,255")
  execute_process(COMMAND "${CHECKER}" "${WORK}/frames" 30 750 1334 49 77 121 255 rects ${range} RESULT_VARIABLE result
    OUTPUT_VARIABLE checked ERROR_VARIABLE checked)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the saved frames are wrong:\n${checked}")
  endif()
  message(STATUS "${checked}")
endforeach()
