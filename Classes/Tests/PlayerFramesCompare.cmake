# Two runs of the first level on the deterministic frame clock with the same tap save byte-equal frames, and the
# frame checker's compare mode tells them apart from frames of the same run ten frames later (the jump moves the
# jumper), naming the first differing frame and pixel. Wrong usage exits 2. The same run behind the device client
# (threading modes 1 and 2: without and with the render worker thread) logs what the device alone logs.
# Arguments: BUILDER, PLAYER, CHECKER, WORK (scratch folder).
include("${CMAKE_CURRENT_LIST_DIR}/../../Tools/DataBuilder/Tests/SharedGameData.cmake")
include("${CMAKE_CURRENT_LIST_DIR}/PlayerFramesCommon.cmake")
file(REMOVE_RECURSE "${WORK}")
game_data("${WORK}/bundle" --single-level)
# A first run marks the tutorial as seen, so that the tap in frame 4 catches the bar.
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/tutorial-seen" --frames 30
    --fixed-dt 0.0166667 --unpaced --no-graphics RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player's first run failed (${result}):\n${output}")
endif()
file(WRITE "${WORK}/jump.taps" "4 tap 500 300\n")
foreach(run a b)
  file(COPY "${WORK}/tutorial-seen/" DESTINATION "${WORK}/output-${run}")
  execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output-${run}" --frames 24 --unpaced
      --fixed-dt 0.0166667 --taps "${WORK}/jump.taps" --save-frames "${WORK}/frames/${run}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "korva-player run ${run} failed (${result}):\n${output}")
  endif()
endforeach()

korva_compare_frames(0 "^24 frames byte-equal\n$" --exact "${WORK}/frames/a" "${WORK}/frames/b")

# The control: frames 0..9 of run a against its frames 10..19.
korva_copy_control_frames("${WORK}/frames/a" "${WORK}/frames/early" "${WORK}/frames/late" 10)
korva_compare_frames(1 "^frame 0: pixel \\([0-9]+, [0-9]+\\) is \\([0-9, ]+\\) against \\([0-9, ]+\\)\n$" --exact
  "${WORK}/frames/early" "${WORK}/frames/late")
# Every channel lies within 255 of any other.
korva_compare_frames(0 "^10 frames equal within the tolerance\n$" --tolerance 255 "${WORK}/frames/early" "${WORK}/frames/late")
# A run that saved fewer frames is no match.
korva_compare_frames(1 "^frame 10: only .*/frames/a has it\n$" --exact "${WORK}/frames/a" "${WORK}/frames/early")
korva_compare_frames(2 "^usage: korva-check-frames --compare" --tolerance x "${WORK}/frames/a" "${WORK}/frames/b")

# The device client, with and without its worker thread, makes the same run as the device alone. The OpenGL ES
# renderers always run direct, so these runs take the null renderer, whose device draws nothing: their logs agree
# apart from the client's creation line and the timings.
set(timings "UnloadTime: [0-9.]+ ms\n|korva-player: ran 24 frames in [0-9.]+ s")
foreach(mode direct st mt)
  file(COPY "${WORK}/tutorial-seen/" DESTINATION "${WORK}/output-null-${mode}")
  execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output-null-${mode}" --frames 24
      --unpaced --fixed-dt 0.0166667 --taps "${WORK}/jump.taps" --renderer null -force-gfx-${mode} 1
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "korva-player --renderer null -force-gfx-${mode} 1 failed (${result}):\n${output}${errors}")
  endif()
  korva_check_client_creation(${mode} "${output}")
  string(REGEX REPLACE "GfxDevice: creating device client; threaded=[01]\n" "" output "${output}")
  string(REGEX REPLACE "${timings}" "" log_${mode} "${output}--- stderr ---\n${errors}")
  if(NOT mode STREQUAL "direct" AND NOT log_${mode} STREQUAL log_direct)
    file(WRITE "${WORK}/null-direct.log" "${log_direct}")
    file(WRITE "${WORK}/null-${mode}.log" "${log_${mode}}")
    message(FATAL_ERROR "the -force-gfx-${mode} run's log differs from the direct run's: compare "
      "${WORK}/null-direct.log and ${WORK}/null-${mode}.log")
  endif()
endforeach()
