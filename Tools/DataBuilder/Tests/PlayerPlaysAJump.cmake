# The game end to end: korva-build-data writes the bundle, korva-player runs the first level: once to start the
# first-run tutorial (which stores that it was seen), then with scripted taps.
# The level manager creates the jumper from its resource, the taps catch the bar, release and launch it and start
# its first trick, and the physics contacts of its body with the level's surface decide the landing or the death.
# Frames run as fast as the machine allows (--unpaced), so the taps are spaced widely (each phase's tap cooldown
# is a fraction of a second) and either ending is accepted; what must show is that a contact decided it.
# Arguments: BUILDER, PLAYER, WORK (scratch folder).

function(expect_contains output text what)
  string(FIND "${output}" "${text}" position)
  if(position EQUAL -1)
    message(FATAL_ERROR "${what}: expected to find\n${text}\nin:\n${output}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
set(bundle "${WORK}/bundle")
execute_process(COMMAND "${BUILDER}" "${bundle}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-build-data failed (${result}):\n${output}")
endif()
if(NOT EXISTS "${bundle}/Data/resources.assets")
  message(FATAL_ERROR "korva-build-data wrote no Data/resources.assets")
endif()

# The first run starts the tutorial, which stores at once that it was seen; the second run plays a normal jump.
execute_process(COMMAND "${PLAYER}" --bundle bundle --output "${WORK}/PlayerOutput" --frames 30 --unpaced
  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player's first run exited with ${result}:\n${output}")
endif()
expect_contains("${output}" "Korva.Game: tutorial starts\n" "korva-player's first run")
expect_contains("${output}" "Korva.Game: attempt at jump 0, 3 attempts left\n" "korva-player's first run")

file(WRITE "${WORK}/taps.txt" "# catch the bar, release, first trick, open out\n10 tap 500 300\n3000 tap 500 300\n6000 tap 500 300\n9000 tap 500 300\n")
execute_process(COMMAND "${PLAYER}" --bundle bundle --output "${WORK}/PlayerOutput" --frames 20000 --taps taps.txt --unpaced
  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player exited with ${result}:\n${output}")
endif()
string(FIND "${output}" "Korva.Game: tutorial starts" position)
if(NOT position EQUAL -1)
  message(FATAL_ERROR "the tutorial started again on the second run:\n${output}")
endif()

# The attempt starts with a jumper made from the resource, and the taps drive it off the bar.
foreach(line
    "Korva.Game: attempt at jump 0, 3 attempts left\n"
    "Korva.Game: jumper catches the bar\n"
    "Korva.Game: jumper releases the bar\n"
    "Korva.Game: jumper launches\n"
    "Korva.Game: jumper is airborne\n")
  expect_contains("${output}" "${line}" "korva-player playing a jump")
endforeach()
foreach(error "Exception" "is missing!" "is corrupted")
  string(FIND "${output}" "${error}" position)
  if(NOT position EQUAL -1)
    message(FATAL_ERROR "korva-player playing a jump reported '${error}':\n${output}")
  endif()
endforeach()

# A contact of one of the jumper's colliders with the surface ended the attempt, and the end followed it.
string(REGEX MATCH "Korva.Game: contact of ([A-Za-z ]+) with Ground: the jumper (lands|dies)\n" decision "${output}")
if(NOT decision)
  message(FATAL_ERROR "no contact decided the attempt:\n${output}")
endif()
set(ending "${CMAKE_MATCH_2}")
if(ending STREQUAL "lands")
  expect_contains("${output}" "Korva.Game: jumper lands" "korva-player after a landing contact")
else()
  expect_contains("${output}" "Korva.Game: jumper dies\n" "korva-player after a deadly contact")
  expect_contains("${output}" "Korva.Game: attempt lost, 2 attempts left\n" "korva-player after a deadly contact")
endif()
string(FIND "${output}" "Korva.Game: jumper falls off the bar" position)
if(NOT position EQUAL -1)
  message(FATAL_ERROR "the jumper fell off the bar instead of flying:\n${output}")
endif()
