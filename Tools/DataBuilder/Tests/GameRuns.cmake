# Helpers of the player's end-to-end runs on built data (included by their scripts). For the game's runs, the
# fixture script GameRunSetup.cmake has left the bundle and a player output folder in which the tutorial was seen
# under WORK.

function(expect_contains output text what)
  string(FIND "${output}" "${text}" position)
  if(position EQUAL -1)
    message(FATAL_ERROR "${what}: expected to find\n${text}\nin:\n${output}")
  endif()
endfunction()

# Runs korva-build-data (BUILDER) into the folder `bundle`, extra arguments before it (--smoke-test: the tests'
# bundle); fails when it does not succeed.
function(build_game_data bundle)
  execute_process(COMMAND "${BUILDER}" ${ARGN} "${bundle}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "korva-build-data failed (${result}):\n${output}")
  endif()
endfunction()

# Plays the check bundle in WORK/bundle headless for `frames` frames into WORK/output, saving every frame in
# WORK/frames; extra arguments go to the player. Fails on a non-zero exit; the player's output goes to `out_var`.
function(play_check_bundle frames out_var)
  execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output" --frames ${frames}
                          --save-frames "${WORK}/frames" ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "korva-player failed (${result}):\n${output}")
  endif()
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()

# Plays the first level from the taps in `taps_file` for `frames` frames on a virtual clock of `frame_time` seconds
# per frame, unpaced, from a fresh copy of the tutorial-seen output folder at WORK/<name>. Extra arguments go to the
# player. Fails on a non-zero exit, a script exception or missing data; the player's output goes to `out_var`.
function(play_game name taps_file frames frame_time out_var)
  if(NOT EXISTS "${WORK}/tutorial-seen")
    message(FATAL_ERROR "the fixture korva_player_game_setup has not run: ${WORK}/tutorial-seen is missing")
  endif()
  file(REMOVE_RECURSE "${WORK}/${name}")
  file(COPY "${WORK}/tutorial-seen/" DESTINATION "${WORK}/${name}")
  execute_process(COMMAND "${PLAYER}" --bundle bundle --output "${WORK}/${name}" --frames ${frames} --taps "${taps_file}"
                          --unpaced --fixed-dt ${frame_time} ${ARGN}
    WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  expect_clean_run("${result}" "${output}" "korva-player run '${name}'")
  set(${out_var} "${output}" PARENT_SCOPE)
endfunction()

# Fails when a player run (`what`) exited with a non-zero `result` or its output reports a script exception,
# missing or damaged data, or a script object handle released twice.
function(expect_clean_run result output what)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} exited with ${result}:\n${output}")
  endif()
  foreach(error "Exception" "is missing!" "is corrupted" "which is not in use")
    string(FIND "${output}" "${error}" position)
    if(NOT position EQUAL -1)
      message(FATAL_ERROR "${what} reported '${error}':\n${output}")
    endif()
  endforeach()
endfunction()

# The jumper's progress lines of an attempt that the taps of land.taps land, from the catch to the flight before the
# landing, as a list.
function(landed_jump_lines out_var)
  set(${out_var}
    "Korva.Game: jumper catches the bar"
    "Korva.Game: jumper swings on the bar"
    "Korva.Game: jumper releases the bar"
    "Korva.Game: jumper launches"
    "Korva.Game: jumper first trick"
    "Korva.Game: jumper is airborne"
    "Korva.Game: jumper opens out" PARENT_SCOPE)
endfunction()

# The game's progress lines ("Korva.Game: ...") of a run's output, in order, as a list.
function(game_lines output out_var)
  string(REGEX MATCHALL "Korva\\.Game: [^\n]*" lines "${output}")
  set(${out_var} "${lines}" PARENT_SCOPE)
endfunction()

# Reads a trace file as a list of lines; fails when it is missing or empty.
function(read_trace path out_var)
  if(NOT EXISTS "${path}")
    message(FATAL_ERROR "no trace was written at ${path}")
  endif()
  file(STRINGS "${path}" lines)
  if(NOT lines)
    message(FATAL_ERROR "the trace ${path} is empty")
  endif()
  set(${out_var} "${lines}" PARENT_SCOPE)
endfunction()
