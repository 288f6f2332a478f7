# The director's player-loop steps in the running player: korva-player plays the jump's taps for 30 frames on the
# built data, once rendered (frames saved) and once without graphics, with --trace-director. In every frame each
# director step must run exactly once, the three fixed ones once per fixed step of that frame, and the render-image
# stage must evaluate once per rendered frame and never without graphics.
# The bundle holds the jumper's controller: neither run may report on a controller or an avatar (the frames of a run
# without the controller are compared by PlayerRunsWithPoseClips.cmake).
# Arguments: PLAYER, WORK (the fixture's folder).
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")

set(taps "${WORK}/director-taps.txt")
file(WRITE "${taps}" "10 tap 500 300\n60 tap 500 300\n70 tap 500 300\n74 tap 500 300\n")
set(frames 30)

set(variable_steps EarlyUpdate/DirectorSampleTime Update/DirectorUpdate PreLateUpdate/DirectorUpdateAnimationBegin
  PreLateUpdate/DirectorUpdateAnimationEnd PreLateUpdate/DirectorDeferredEvaluate PostLateUpdate/DirectorLateUpdate
  PostLateUpdate/DirectorRenderImage)
set(fixed_steps FixedUpdate/DirectorFixedSampleTime FixedUpdate/DirectorFixedUpdate
  FixedUpdate/DirectorFixedUpdatePostPhysics)

foreach(run rendered no-graphics)
  if(run STREQUAL "rendered")
    file(REMOVE_RECURSE "${WORK}/director-rendered-frames")
    set(extra --save-frames "${WORK}/director-rendered-frames")
    set(expected_rendered 1)
  else()
    set(extra --no-graphics)
    set(expected_rendered 0)
  endif()
  play_game(director-${run} "${taps}" ${frames} 0.0166667 output --trace-director "${WORK}/director-${run}-trace.txt" ${extra})
  # Every error of the controller and avatar assets names its asset kind.
  foreach(asset "Animator Controller" "Avatar")
    string(FIND "${output}" "${asset}" position)
    if(NOT position EQUAL -1)
      message(FATAL_ERROR "the ${run} run reported on an ${asset}:\n${output}")
    endif()
  endforeach()
  read_trace("${WORK}/director-${run}-trace.txt" lines)
  list(LENGTH lines line_count)
  if(NOT line_count EQUAL frames)
    message(FATAL_ERROR "the ${run} run traced ${line_count} frames, not ${frames}")
  endif()
  set(total_fixed 0)
  set(frame 0)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^frame ${frame} fixed ([0-9]+) ")
      message(FATAL_ERROR "the ${run} trace's line for frame ${frame} is malformed:\n${line}")
    endif()
    set(fixed ${CMAKE_MATCH_1})
    math(EXPR total_fixed "${total_fixed} + ${fixed}")
    foreach(step IN LISTS variable_steps)
      if(NOT line MATCHES " ${step} 1( |$)")
        message(FATAL_ERROR "the ${run} run's step ${step} did not run once in frame ${frame}:\n${line}")
      endif()
    endforeach()
    foreach(step IN LISTS fixed_steps)
      if(NOT line MATCHES " ${step} ${fixed}( |$)")
        message(FATAL_ERROR "the ${run} run's step ${step} did not run once per fixed step (${fixed}) in frame ${frame}:\n${line}")
      endif()
    endforeach()
    if(NOT line MATCHES " rendered ${expected_rendered}$")
      message(FATAL_ERROR "the ${run} run's render-image stage did not evaluate ${expected_rendered} time(s) in frame ${frame}:\n${line}")
    endif()
    math(EXPR frame "${frame} + 1")
  endforeach()
  # 30 frames of 1/60 s on fixed steps of 0.02 s: about 25 fixed steps; none would prove nothing about them.
  if(total_fixed LESS 20)
    message(FATAL_ERROR "the ${run} run made only ${total_fixed} fixed steps in ${frames} frames")
  endif()
endforeach()

file(GLOB saved RELATIVE "${WORK}/director-rendered-frames" "${WORK}/director-rendered-frames/*.png")
list(LENGTH saved saved_count)
if(NOT saved_count EQUAL frames)
  message(FATAL_ERROR "the rendered run saved ${saved_count} frames, not ${frames}")
endif()
