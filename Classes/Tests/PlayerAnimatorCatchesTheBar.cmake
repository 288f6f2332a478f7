# The jumper's Animator in the game, end to end: korva-build-data writes the first level; a first run marks the
# tutorial as seen; then korva-player runs 51 frames twice on the fixed clock with a tap in frame 10 (the catch of
# the bar), logging the Animators' states and saving every frame: frame 50, 40 frames after the tap, is the last
# one the checks read (the catch is logged in the frame of the tap).
#   - Each run exits 0, the game logs the catch and the jumper's Animator ("Model") enters its state "BarCatch" in
#     the frame of the tap.
#   - Inside the jumper's screen rectangle the frame 40 frames after the tap differs from the frame before it (the
#     pose moved the body parts); the frames before the tap stand still there.
#   - The two runs' frames are byte-equal: the evaluation is deterministic.
# Arguments: BUILDER, PLAYER, CHECKER, WORK (scratch folder).
include("${CMAKE_CURRENT_LIST_DIR}/../../Tools/DataBuilder/Tests/SharedGameData.cmake")
file(REMOVE_RECURSE "${WORK}")
game_data("${WORK}/bundle" --single-level)
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/tutorial-seen" --frames 30 --fixed-dt 0.0166667
  --unpaced --no-graphics RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player's first run failed (${result}):\n${output}")
endif()
file(WRITE "${WORK}/catch.taps" "10 tap 500 300\n")
foreach(run a b)
  file(COPY "${WORK}/tutorial-seen/" DESTINATION "${WORK}/output-${run}")
  execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output-${run}" --frames 51 --unpaced
      --fixed-dt 0.0166667 --taps "${WORK}/catch.taps" --save-frames "${WORK}/frames/${run}" --log-animator-states
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "korva-player run ${run} failed (${result}):\n${output}")
  endif()
  foreach(line "Korva.Game: jumper catches the bar\n" "Korva.Animator: Model enters state BarCatch in frame 10\n")
    string(FIND "${output}" "${line}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "korva-player run ${run} did not log '${line}':\n${output}")
    endif()
  endforeach()
  # No earlier frame enters the catch.
  if(output MATCHES "Model enters state BarCatch in frame [0-9]\n")
    message(FATAL_ERROR "korva-player run ${run} entered the catch before the tap:\n${output}")
  endif()
endforeach()

# The jumper hangs in the middle of the 750 x 1334 screen; the rectangle is in pixels from the lower left.
set(jumper 340,900,410,1060)
function(check_frames expected_result)
  execute_process(COMMAND "${CHECKER}" ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL expected_result)
    message(FATAL_ERROR "korva-check-frames ${ARGN} exited with ${result}, expected ${expected_result}:\n${output}")
  endif()
endfunction()
check_frames(0 --differ "${WORK}/frames/a/frame-00009.png" "${WORK}/frames/a/frame-00050.png" ${jumper})
check_frames(1 --differ "${WORK}/frames/a/frame-00005.png" "${WORK}/frames/a/frame-00009.png" ${jumper})
check_frames(0 --compare --exact "${WORK}/frames/a" "${WORK}/frames/b")
