# The UI frame check bundle played headless for six frames with a tap on frame 3, its frames saved: the overlay
# canvas draws red (100, 100)-(300, 300), green (200, 200)-(400, 400) from the nested canvas and blue
# (600, 100)-(700, 200) over the camera's clear colour (49, 77, 121). The nested canvas draws after its parent's
# renderers in frames 0 to 2 (green over red where they overlap); the tap gives it its own sorting with order -1,
# so from then on it draws before its parent (red over green). Red and green draw with the level's material on
# "UI/Default", blue with the canvas's default material (the global data's "UI/Default", found by name). The check
# script logs the absolute depths and batch counts that go with it, and nothing reports on the UI shader.
# Arguments: -DBUILDER=korva-build-data -DPLAYER=korva-player -DCHECKER=korva-check-frames -DWORK=a scratch folder.
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")
build_game_data("${WORK}/bundle" --ui-frame-check)
file(WRITE "${WORK}/taps.txt" "3 tap 500 900\n")
play_check_bundle(6 output --taps "${WORK}/taps.txt")
string(REGEX MATCHALL "UI frame check: [^\n]*" lines "${output}")
# Before the tap the nested canvas is a place among its parent's renderers, which it keeps apart: three batch
# records (red, the nested canvas, blue) and depths 0, 1, 2. With its own sorting it leaves its parent, whose two
# renderers then make one batch per material; green is first in its own canvas.
set(before "depths red 0 green 1 blue 2, batches canvas 3 nested 1")
set(after "depths red 0 green 0 blue 1, batches canvas 2 nested 1")
set(expected "UI frame check: frame 0 drew ${before};UI frame check: frame 1 drew ${before};UI frame check: frame 2 drew ${before}"
  "UI frame check: tap on frame 3: nested canvas overrides sorting on, order -1"
  "UI frame check: frame 3 drew ${after};UI frame check: frame 4 drew ${after}")
list(JOIN expected ";" expected)
if(NOT "${lines}" STREQUAL "${expected}")
  message(FATAL_ERROR "the check script logged\n  ${lines}\ninstead of\n  ${expected}\n\n${output}")
endif()
foreach(problem "Exception" "is missing" "Unable to find" "could not be loaded" "UI/Default" "GLSL" "shader compiler platform"
    "binary shader data" "Failed setting material" "submeshes")
  string(FIND "${output}" "${problem}" position)
  if(NOT position EQUAL -1)
    message(FATAL_ERROR "the player reported '${problem}':\n${output}")
  endif()
endforeach()
# Blue first: it is not symmetric top to bottom, so a frame stored upside down fails on it.
set(blue "600,100,700,200=0,0,255,255")
set(red "100,100,300,300=255,0,0,255")
set(green "200,200,400,400=0,255,0,255")
foreach(range "0;2;${blue};${red};${green}" "4;5;${blue};${green};${red}")
  execute_process(COMMAND "${CHECKER}" "${WORK}/frames" 6 750 1334 49 77 121 255 rects ${range} RESULT_VARIABLE result
    OUTPUT_VARIABLE checked ERROR_VARIABLE checked)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the saved frames are wrong:\n${checked}")
  endif()
  message(STATUS "${checked}")
endforeach()
