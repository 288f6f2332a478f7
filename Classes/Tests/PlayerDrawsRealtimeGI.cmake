# The realtime GI check scene (korva-build-data --realtime-gi-check): a white floor and a red wall in one GI system,
# lit only through the realtime GI by a sun that the scene's script raises from 30 to 60 degrees over frames 0 to
# 60. The player runs 90 frames and draws only frames 10 and 80; the checker compares the floor next to the wall
# with our GI kit's formula for the sun each frame shows (direct light and the red bounce). The script logs which
# frames' updates uploaded GI output: each solve is taken by the next frame's update, so the sun's moves in frames
# 0 to 60 upload in frames 1 to 61, and nothing uploads after.
# Arguments: BUILDER, PLAYER, CHECKER, WORK (scratch folder).
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${BUILDER}" --realtime-gi-check "${WORK}/bundle" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-build-data --realtime-gi-check failed (${result}):\n${output}")
endif()
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output" --frames 90 --save-frames "${WORK}/frames"
                        --save-frames-at 10,80 --draw-saved-frames-only
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player failed on the realtime GI check (${result}):\n${output}")
endif()
if(NOT output MATCHES "Realtime GI check: outputs uploaded in frames 1-61\n")
  message(FATAL_ERROR "the GI output should upload in frames 1 to 61 only:\n${output}")
endif()

# Floor points (-1.5, 0, 3.5), (0, 0, 3.5) and (1.5, 0, 3.3), half a metre or less in front of the wall.
foreach(frame 10 80)
  execute_process(COMMAND "${CHECKER}" "${WORK}/frames/frame-000${frame}.png" --realtime-gi ${frame} 131 561 374 561 624 575
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "frame ${frame} does not show the realtime GI (${result}):\n${output}")
  endif()
  message(STATUS "${output}")
endforeach()
