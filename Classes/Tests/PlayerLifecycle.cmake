# Scripted application lifecycles of korva-player on the game's data: the platform events of a tap script reach
# the application controller between ticks, and the shell's lines come in order. Ticks while inactive run no
# player frame; the resignation runs one frame of its own that delivers the scripts' pause message.
# Arguments: BUILDER, PLAYER, WORK (scratch folder).
include("${CMAKE_CURRENT_LIST_DIR}/../../Tools/DataBuilder/Tests/SharedGameData.cmake")
file(REMOVE_RECURSE "${WORK}")
game_data("${WORK}/bundle")

# Runs the player on SCRIPT_TEXT for FRAMES ticks with EXTRA options on the bundle `bundle` names; checks the exit
# code and that the lines of EXPECTED (a list) appear in this order.
set(bundle "${WORK}/bundle")
function(run_case name script_text frames extra expected_code)
  set(taps "${WORK}/${name}.txt")
  file(WRITE "${taps}" "${script_text}")
  execute_process(COMMAND "${PLAYER}" --bundle "${bundle}" --output "${WORK}/output-${name}" --frames ${frames}
                          --unpaced --taps "${taps}" ${extra}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL expected_code)
    message(FATAL_ERROR "${name}: korva-player exited ${result}, not ${expected_code}:\n${output}")
  endif()
  set(rest "${output}")
  foreach(line IN LISTS ARGN)
    string(FIND "${rest}" "${line}" position)
    if(position EQUAL -1)
      message(FATAL_ERROR "${name}: '${line}' missing or out of order:\n${output}")
    endif()
    string(LENGTH "${line}" length)
    math(EXPR position "${position} + ${length}")
    string(SUBSTRING "${rest}" ${position} -1 rest)
  endforeach()
  set(case_output "${output}" PARENT_SCOPE)
endfunction()

# Inactive from tick 50 to 59: ten ticks without a frame, one resignation frame, so 200 - 10 + 1 frames.
run_case(resign_and_return "50 event resign-active\n60 event become-active\n70 event memory-warning\n" 200 "" 0
  "-> applicationDidFinishLaunching()\n" "-> applicationDidBecomeActive()\n" "-> applicationWillResignActive()\n"
  "-> applicationDidBecomeActive()\n" "WARNING -> applicationDidReceiveMemoryWarning()\n" "korva-player: ran 191 frames")

# Termination shuts the engine down and ends the loop; the process exits 0 after the ticks before it.
run_case(terminate "5 event terminate\n" 200 "--no-graphics" 0
  "-> applicationDidBecomeActive()\n" "-> applicationWillTerminate()\n" "korva-player: ran 5 frames")

# Background behaviour 0 of the game's settings pauses; an event on the tick after the last one does nothing.
run_case(resign_at_the_end "9 event resign-active\n10 event become-active\n" 10 "--no-graphics" 0
  "-> applicationWillResignActive()\n" "korva-player: ran 10 frames")
string(FIND "${case_output}" "-> applicationDidBecomeActive()\n-> applicationDidBecomeActive()" position)
if(NOT position EQUAL -1)
  message(FATAL_ERROR "resign_at_the_end: an event after the last tick was delivered:\n${case_output}")
endif()

# Screens come and go between ticks; a disconnection of a screen that is not connected is logged and ignored. The
# game's build is fixed to portrait: a turned device changes nothing and is no event the shell leaves unhandled.
run_case(screens "4 event device-orientation 3\n5 event screen-connect 2 1280 720 1\n8 event screen-disconnect 9\n10 event screen-disconnect 2\n" 20
  "--no-graphics" 0 "korva-player: tick 8: screen 9 is not connected; the disconnection is ignored\n" "korva-player: ran 20 frames")
string(FIND "${case_output}" "is not handled by this shell yet" position)
if(NOT position EQUAL -1)
  message(FATAL_ERROR "screens: an event was left unhandled:\n${case_output}")
endif()

# A bad event line refuses the script before the engine starts.
run_case(bad_event "3 event resign-active\n4 event device-orientation 5\n" 10 "" 2
  "korva-player: ${WORK}/bad_event.txt:2: the orientation must be from 1 to 4, not 5\n")
string(FIND "${case_output}" "applicationDidFinishLaunching" position)
if(NOT position EQUAL -1)
  message(FATAL_ERROR "bad_event: the engine started on a refused script:\n${case_output}")
endif()

# What scripts see, on the smoke-test bundle without graphics: focus goes at the resignation's tick, the pause
# message comes with the one frame of its own, no frame runs until the return (the frame count stands still), focus
# comes back at once and the resume message with the next frame; the memory warning reaches Application.lowMemory.
game_data("${WORK}/smoke-bundle" --smoke-test)
set(bundle "${WORK}/smoke-bundle")
run_case(engine_effects "50 event resign-active\n60 event become-active\n70 event memory-warning\n" 80 "--no-graphics" 0
  "-> applicationWillResignActive()\n" "SmokeTestBehaviour: OnApplicationFocus false in frame 50\n"
  "SmokeTestBehaviour: OnApplicationPause true in frame 51\n" "-> applicationDidBecomeActive()\n"
  "SmokeTestBehaviour: OnApplicationFocus true in frame 51\n" "SmokeTestBehaviour: OnApplicationPause false in frame 52\n"
  "WARNING -> applicationDidReceiveMemoryWarning()\n" "SmokeTestBehaviour: low memory\n" "korva-player: ran 71 frames")
