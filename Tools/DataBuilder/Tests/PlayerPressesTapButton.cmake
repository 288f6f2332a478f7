# The UI tap check bundle played for 30 frames with its frames saved: a tap at frame 10 at a quarter of the screen's
# width (on the tap button, which covers the left half) and one at frame 20 at three quarters (on no UI object).
# The check script must log the game's tap test holding on the first tap's press frame and the button's click on
# its release frame, once each, and nothing for the second tap.
# Arguments: -DBUILDER=korva-build-data -DPLAYER=korva-player -DWORK=a scratch folder.
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${BUILDER}" --ui-tap-check "${WORK}/bundle" RESULT_VARIABLE result OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-build-data failed (${result}):\n${output}")
endif()
file(WRITE "${WORK}/taps.txt" "10 tap 187 667\n20 tap 562 667\n")
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output" --frames 30 --taps "${WORK}/taps.txt"
  --save-frames "${WORK}/frames" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player failed (${result}):\n${output}")
endif()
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
