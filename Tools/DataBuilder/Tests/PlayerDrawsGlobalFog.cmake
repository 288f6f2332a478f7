# The fog check bundle played headless for three frames, its frames saved: a camera at the origin looking along +z
# through the global fog's distance fog (linear from 10 to 110, white, far plane excluded) over three black cubes
# whose near faces lie 10, 50 and 90 units away, on a blue clear colour (64, 128, 255).
# - The fog keeps (110 - d) / 100 of a pixel at distance d: the near face keeps all of its black (0), the middle one
#   0.6 of it (0.4 x 255 = 102), the far one 0.2 (0.8 x 255 = 204); each face centre is lighter than the nearer one.
# - The clear colour lies on the far plane and stays as it is.
# Arguments: -DBUILDER=korva-build-data -DPLAYER=korva-player -DCHECKER=korva-check-frames -DWORK=a scratch folder.
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")
build_game_data("${WORK}/bundle" --effects-fog-check)
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output" --frames 3
  --save-frames "${WORK}/frames" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player failed (${result}):\n${output}")
endif()
foreach(problem "Exception" "is missing" "Unable to" "could not be loaded" "GLSL" "error:" "Creation of internal variant"
    "shader compiler platform" "binary shader data" "Failed setting material" "Korva/Effects" "not supported"
    "cannot be drawn" "Invalid pass")
  string(FIND "${output}" "${problem}" position)
  if(NOT position EQUAL -1)
    message(FATAL_ERROR "the player reported '${problem}':\n${output}")
  endif()
endforeach()
# The face centres from the lower left: the near cube's at (236, 667), the middle one's at the frame's centre, the
# far one's at (514, 667); a corner of the clear colour.
execute_process(COMMAND "${CHECKER}" "${WORK}/frames" 3 750 1334 64 128 255 255 pixels 0 2 "236,667=0,0,0,255"
    "375,667=102,102,102,255" "514,667=204,204,204,255" "10,10=64,128,255,255" RESULT_VARIABLE result
  OUTPUT_VARIABLE checked ERROR_VARIABLE checked)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the saved frames are wrong:\n${checked}")
endif()
message(STATUS "${checked}")
