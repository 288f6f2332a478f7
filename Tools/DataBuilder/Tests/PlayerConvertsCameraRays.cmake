# The camera check bundle played headless for five frames, its frames saved (Tests/CheckScenes/CameraCheckScene.h).
# The main camera's script turns the screen's centre into a world ray every frame and logs the cube it hits, in every
# frame. The saved frames hold, from the lower left: on the left half the main camera's image, the background
# (0.2, 0.4, 0.6) and the left half of the cube's near face in its material's colour (0.8, 0.2, 0.4) over
# [275, 375) x [617, 817); on the right half the second camera's image of the same objects through its inverting
# image filter, the background inverted and the whole face inverted, centred on x = 562.5 (its edges on pixel
# centres are not compared). The colours are the materials' times 255, each inverted as 255 minus it.
# Arguments: -DBUILDER=korva-build-data -DPLAYER=korva-player -DCHECKER=korva-check-frames -DWORK=a scratch folder.
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")
build_game_data("${WORK}/bundle" --camera-check)
play_check_bundle(5 output)
string(REGEX MATCHALL "Camera check: [^\n]*" lines "${output}")
set(expected_lines "")
foreach(frame 0 1 2 3 4)
  list(APPEND expected_lines "Camera check: frame ${frame}: the centre ray hits Target Cube")
endforeach()
if(NOT "${lines}" STREQUAL "${expected_lines}")
  message(FATAL_ERROR "the centre-ray script logged\n  ${lines}\ninstead of\n  ${expected_lines}\n\n${output}")
endif()
foreach(problem "Exception" "is missing" "Unable to" "GLSL" "error:" "Failed setting material" "not supported" "Invalid pass")
  string(FIND "${output}" "${problem}" position)
  if(NOT position EQUAL -1)
    message(FATAL_ERROR "the player reported '${problem}':\n${output}")
  endif()
endforeach()

# Colours of the materials in 8 bits, and their inverses.
function(to_levels out r g b)
  set(levels "")
  foreach(channel ${r} ${g} ${b})
    math(EXPR level "${channel} * 255 / 10")
    list(APPEND levels ${level})
  endforeach()
  list(JOIN levels "," joined)
  set(${out} "${joined},255" PARENT_SCOPE)
endfunction()
function(to_inverse out r g b)
  math(EXPR ir "10 - ${r}")
  math(EXPR ig "10 - ${g}")
  math(EXPR ib "10 - ${b}")
  to_levels(inverse ${ir} ${ig} ${ib})
  set(${out} "${inverse}" PARENT_SCOPE)
endfunction()
# Tenths: the background (0.2, 0.4, 0.6) and the cube (0.8, 0.2, 0.4).
to_levels(background 2 4 6)
to_inverse(background_inverted 2 4 6)
to_levels(cube 8 2 4)
to_inverse(cube_inverted 8 2 4)
string(REPLACE "," ";" background_channels "${background}")
execute_process(COMMAND "${CHECKER}" "${WORK}/frames" 5 750 1334 ${background_channels} rects 0 4
    "275,617,375,817=${cube}" "375,0,750,1334=${background_inverted}" "463,617,662,817=${cube_inverted}"
  RESULT_VARIABLE result OUTPUT_VARIABLE checked ERROR_VARIABLE checked)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the saved frames are wrong:\n${checked}")
endif()
message(STATUS "${checked}")
