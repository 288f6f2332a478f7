# The player benchmark's scenes: korva-build-data refuses an unknown scene name, writes the box scene, and
# korva-player runs it without graphics with the box's per-frame script, its body falling onto the ground; the cube
# scene runs on the device that draws nothing.
# Arguments: BUILDER, PLAYER, WORK (scratch folder).
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

execute_process(COMMAND "${BUILDER}" --benchmark-scene boxes-0 "${WORK}/refused" RESULT_VARIABLE result
  OUTPUT_VARIABLE output ERROR_VARIABLE errors)
set(expected "korva-build-data: unknown benchmark scene 'boxes-0' (expected empty, ragdoll, level, boxes-N (N from 1 to 20000), cubes-N (N from 1 to 100000))\n")
if(NOT result EQUAL 2 OR NOT errors STREQUAL expected OR EXISTS "${WORK}/refused")
  message(FATAL_ERROR "korva-build-data --benchmark-scene boxes-0 should exit with 2 saying\n${expected}but exited with ${result}:\n${output}${errors}")
endif()

build_game_data("${WORK}/boxes" --benchmark-scene boxes-3)
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/boxes" --output "${WORK}/output" --frames 100 --unpaced --fixed-dt 0.02
                        --no-graphics --trace-object "Box 2" "${WORK}/box-trace.txt"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player on the box scene exited with ${result}:\n${output}")
endif()
expect_contains("${output}" "korva-player: ran 100 frames in 1.980 s; scenes loaded: Assets/Scenes/Benchmark.korvascene"
  "the box scene's run")
foreach(error "Exception" "is missing!" "is corrupted" "Error")
  string(FIND "${output}" "${error}" position)
  if(NOT position EQUAL -1)
    message(FATAL_ERROR "the box scene's run reported '${error}':\n${output}")
  endif()
endforeach()
read_trace("${WORK}/box-trace.txt" trace)
list(LENGTH trace line_count)
list(GET trace 0 first)
list(GET trace 99 last)
string(REGEX REPLACE ".* position ([^ ]+ [^ ]+ [^ ]+) .*" "\\1" first_position "${first}")
string(REGEX REPLACE ".* position ([^ ]+ [^ ]+ [^ ]+) .*" "\\1" last_position "${last}")
if(NOT line_count EQUAL 100 OR first_position STREQUAL last_position)
  message(FATAL_ERROR "the box should be traced on each of 100 frames and fall; it was traced ${line_count} times, from\n${first}\nto\n${last}")
endif()

build_game_data("${WORK}/cubes" --benchmark-scene cubes-3)
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/cubes" --output "${WORK}/cubes-output" --frames 2 --unpaced --fixed-dt 0.02
                        --renderer null
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
expect_contains("${output}" "korva-player: ran 2 frames in 0.020 s; scenes loaded: Assets/Scenes/Benchmark.korvascene"
  "the cube scene's run")
foreach(error "Exception" "is missing!" "is corrupted" "Error")
  string(FIND "${output}" "${error}" position)
  if(NOT result EQUAL 0 OR NOT position EQUAL -1)
    message(FATAL_ERROR "the cube scene's run exited with ${result} or reported '${error}':\n${output}")
  endif()
endforeach()
