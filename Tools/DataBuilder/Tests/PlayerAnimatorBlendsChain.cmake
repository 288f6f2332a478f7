# The Animator check bundle played headless for 14 frames on a virtual clock of 1/16 s: the check script on the model
# (Tests/CheckScenes/AnimatorCheckScene.h, Tests/CheckScenes/AnimatorCheckScripts.h) sets the bool "Curl" by name in
# frame 2 and clears it in frame 8, and after each frame's animation checks inside the player what the Animator
# wrote. Each frame's line is expected exactly: the layer's state (with the transition time T of its state-machine memory,
# 0.25 per frame over the 0.25 s transition), every bone's local pose equal (1e-5) to the state's clip pose or to the
# two clips' poses blended by (1 - T, T), every bone's world pose equal to its local values composed down the chain,
# and the tip's collider moved with the tip by the physics transform sync. Nothing may report an error.
# Arguments: -DBUILDER=korva-build-data -DPLAYER=korva-player -DWORK=a scratch folder.
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")
build_game_data("${WORK}/bundle" --animator-check)
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output" --frames 14 --fixed-dt 0.0625
  --unpaced --no-graphics RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player failed (${result}):\n${output}")
endif()
foreach(problem "Exception" "rror" "arning" "damaged" "is missing" "Unable to" "could not be loaded" "not valid")
  string(FIND "${output}" "${problem}" position)
  if(NOT position EQUAL -1)
    message(FATAL_ERROR "the player reported '${problem}':\n${output}")
  endif()
endforeach()

set(checked " pose ok, world ok, physics ok")
set(expected
  "Animator check: frame 0 Reaching:${checked}"
  "Animator check: frame 1 Reaching:${checked}"
  "Animator check: frame 2: Curl on"
  "Animator check: frame 2 Reaching to Curling T 0.0000:${checked}"
  "Animator check: frame 3 Reaching to Curling T 0.2500:${checked}"
  "Animator check: frame 4 Reaching to Curling T 0.5000:${checked}"
  "Animator check: frame 5 Reaching to Curling T 0.7500:${checked}"
  "Animator check: frame 6 Curling:${checked}"
  "Animator check: frame 7 Curling:${checked}"
  "Animator check: frame 8: Curl off"
  "Animator check: frame 8 Curling to Reaching T 0.0000:${checked}"
  "Animator check: frame 9 Curling to Reaching T 0.2500:${checked}"
  "Animator check: frame 10 Curling to Reaching T 0.5000:${checked}"
  "Animator check: frame 11 Curling to Reaching T 0.7500:${checked}"
  "Animator check: frame 12 Reaching:${checked}"
  "Animator check: frame 13 Reaching:${checked}")
string(REGEX MATCHALL "Animator check: [^\n]*" lines "${output}")
if(NOT "${lines}" STREQUAL "${expected}")
  string(REPLACE ";" "\n  " lines "${lines}")
  string(REPLACE ";" "\n  " expected "${expected}")
  message(FATAL_ERROR "the check script logged\n  ${lines}\ninstead of\n  ${expected}")
endif()
