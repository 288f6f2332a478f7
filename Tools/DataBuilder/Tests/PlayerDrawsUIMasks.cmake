# The UI mask check bundle played headless for four frames, its frames saved: over the camera's clear colour
# (49, 77, 121), the green image of a stencil mask at (100, 100)-(300, 300) with a red image 50 pixels larger on
# every side drawn over it only inside the mask (red there, nothing of it outside), and a blue image as much larger
# than its rect mask at (400, 100)-(600, 300) shown only inside that rect.
# Arguments: -DBUILDER=korva-build-data -DPLAYER=korva-player -DCHECKER=korva-check-frames -DWORK=a scratch folder.
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")
build_game_data("${WORK}/bundle" --ui-mask-check)
play_check_bundle(4 output)
foreach(problem "Exception" "Error" "is missing" "Unable to find" "could not be loaded" "doesn't have" "exhausted")
  string(FIND "${output}" "${problem}" position)
  if(NOT position EQUAL -1)
    message(FATAL_ERROR "the player reported '${problem}':\n${output}")
  endif()
endforeach()
execute_process(COMMAND "${CHECKER}" "${WORK}/frames" 4 750 1334 49 77 121 255 rects 0 3 "100,100,300,300=255,0,0,255"
  "400,100,600,300=0,0,255,255" RESULT_VARIABLE result OUTPUT_VARIABLE checked ERROR_VARIABLE checked)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the saved frames are wrong:\n${checked}\n${output}")
endif()
message(STATUS "${checked}")
