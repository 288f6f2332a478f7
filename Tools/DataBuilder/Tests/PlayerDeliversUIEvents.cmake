# The UI event check bundle played headless with scripted taps: a tap inside the target's screen rectangle at
# frame 5 (began on 5, ended on 6) and one outside it at frame 12. The target's logger must report the selection
# the event system read from the scene (its former key "m_Selected") when the module activates on frame 0, the
# press on frame 5 and the release and click on frame 6, each once, and nothing for the second tap. The target is
# the red rectangle (100, 467)-(400, 867) of an overlay canvas over the camera's clear colour (49, 77, 121), which
# the click turns green: red in the saved frames 0 to 5, green from frame 7 on (frame 6 is not checked: the click
# arrives in its update, before or after the canvas took the colour, as the player orders them).
# Arguments: -DBUILDER=korva-build-data -DPLAYER=korva-player -DCHECKER=korva-check-frames -DWORK=a scratch folder.
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")
build_game_data("${WORK}/bundle" --ui-event-check)
file(WRITE "${WORK}/taps.txt" "5 tap 250 667\n12 tap 600 667\n")
play_check_bundle(20 output --fixed-dt 0.0333 --taps "${WORK}/taps.txt")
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
message(STATUS "${events}")
foreach(range "0;5;100,467,400,867=255,0,0,255" "7;19;100,467,400,867=0,255,0,255")
  execute_process(COMMAND "${CHECKER}" "${WORK}/frames" 20 750 1334 49 77 121 255 rects ${range} RESULT_VARIABLE result
    OUTPUT_VARIABLE checked ERROR_VARIABLE checked)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the saved frames are wrong:\n${checked}")
  endif()
  message(STATUS "${checked}")
endforeach()
