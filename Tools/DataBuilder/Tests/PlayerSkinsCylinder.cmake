# The skinning check bundle played headless for 31 frames, its frames saved: the check script turns the cylinder's
# child bone about z by 3 degrees a frame up to 90 degrees in frame 30, and the skinned renderer draws the cylinder
# bent by that pose. korva-check-skinned-frame skins and projects the same cylinder on its own: frames 0, 15 and 30
# must show its silhouette for 0, 45 and 90 degrees within 2 pixels, and frame 30 must not pass for 87 degrees (the
# checker tells the poses apart). Nothing may report an error, a damaged mesh or bones that do not match.
# Arguments: -DBUILDER=korva-build-data -DPLAYER=korva-player -DCHECKER=korva-check-skinned-frame -DWORK=a scratch folder,
# optionally -DBUNDLE_OPTION=--gpu-skinning-check to have the graphics device skin the cylinder.
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")
if(NOT BUNDLE_OPTION)
  set(BUNDLE_OPTION --skinning-check)
endif()
build_game_data("${WORK}/bundle" ${BUNDLE_OPTION})
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output" --frames 31 --unpaced
  --save-frames "${WORK}/frames" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player failed (${result}):\n${output}")
endif()
foreach(problem "Exception" "damaged" "is missing" "Unable to" "could not be loaded" "not valid" "do not match" "corrupt"
        "out of bounds")
  string(FIND "${output}" "${problem}" position)
  if(NOT position EQUAL -1)
    message(FATAL_ERROR "the player reported '${problem}':\n${output}")
  endif()
endforeach()
expect_contains("${output}" "Skinning check: frame 30 bone at 90.0 degrees" "the check script")

foreach(check "00000;0" "00015;45" "00030;90")
  list(GET check 0 frame)
  list(GET check 1 degrees)
  execute_process(COMMAND "${CHECKER}" "${WORK}/frames/frame-${frame}.png" ${degrees} RESULT_VARIABLE result
    OUTPUT_VARIABLE checked ERROR_VARIABLE checked)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "frame ${frame} does not show the cylinder bent by ${degrees} degrees:\n${checked}")
  endif()
  message(STATUS "frame ${frame}: ${checked}")
endforeach()
execute_process(COMMAND "${CHECKER}" "${WORK}/frames/frame-00030.png" 87 RESULT_VARIABLE result
  OUTPUT_VARIABLE checked ERROR_VARIABLE checked)
if(NOT result EQUAL 1)
  message(FATAL_ERROR "the checker accepted frame 30 as bent by 87 degrees (${result}):\n${checked}")
endif()
