# The UI event check bundle played headless with scripted taps: a tap inside the target's screen rectangle at
# frame 5 (began on 5, ended on 6) and one outside it at frame 12. The target's logger must report the selection
# the event system read from the scene (its former key "m_Selected") when the module activates on frame 0, the
# press on frame 5 and the release and click on frame 6, each once, and nothing for the second tap.
# Arguments: -DBUILDER=korva-build-data -DPLAYER=korva-player -DWORK=a scratch folder.
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${BUILDER}" --ui-event-check "${WORK}/bundle" RESULT_VARIABLE result OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-build-data failed (${result}):\n${output}")
endif()
file(WRITE "${WORK}/taps.txt" "5 tap 250 667\n12 tap 600 667\n")
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output" --frames 20 --fixed-dt 0.0333
  --taps "${WORK}/taps.txt" --save-frames "${WORK}/frames" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player failed (${result}):\n${output}")
endif()
string(REGEX MATCHALL "UI event check: [A-Za-z]+ on frame [0-9]+" events "${output}")
set(expected "UI event check: Select on frame 0;UI event check: PointerDown on frame 5;UI event check: PointerUp on frame 6;UI event check: PointerClick on frame 6")
if(NOT "${events}" STREQUAL "${expected}")
  message(FATAL_ERROR "the logged UI events are\n  ${events}\ninstead of\n  ${expected}\n\n${output}")
endif()
foreach(problem "Exception" "is missing" "Unable to find" "could not be loaded")
  string(FIND "${output}" "${problem}" position)
  if(NOT position EQUAL -1)
    message(FATAL_ERROR "the player reported '${problem}':\n${output}")
  endif()
endforeach()
if(NOT EXISTS "${WORK}/frames/frame-00019.png")
  message(FATAL_ERROR "the run did not save its 20 frames")
endif()
message(STATUS "${events}")
