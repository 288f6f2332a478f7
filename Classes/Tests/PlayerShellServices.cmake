# The shell's services on the tests' bundle. The on-screen keyboard driven by the event script: the smoke-test
# script opens a keyboard with a limit of 8 characters at its tenth update; the script types, pastes past the limit
# and presses Done, and the smoke test logs what the engine reads back; a keyboard line without an open keyboard is
# reported and ignored. The device profile: its screen is the one the scripts see; a bad line stops the run before
# the engine starts.
# Arguments: BUILDER, PLAYER, WORK (scratch folder).
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${BUILDER}" --smoke-test "${WORK}/bundle" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-build-data failed (${result}):\n${output}")
endif()
file(WRITE "${WORK}/keyboard.txt" "2 keyboard-done\n12 keyboard-type \"hello\"\n13 keyboard-paste \" world\"\n14 keyboard-done\n")
file(WRITE "${WORK}/device.txt" "# an iPhone X\nModel=iPhone10,3\nScreenWidth=1125\nScreenHeight=2436\nScreenScale=3\n")
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output" --frames 18 --unpaced --no-graphics
                        --taps "${WORK}/keyboard.txt" --device "${WORK}/device.txt"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player exited ${result}:\n${output}")
endif()
set(rest "${output}")
foreach(line "SmokeTestBehaviour: platform 8, screen 1125x2436, main display 1125x2436,"
             "korva-player: 'keyboard-done' without an open keyboard is ignored\n"
             "SmokeTestBehaviour: keyboard opened in frame "
             "SmokeTestBehaviour: keyboard text 'hello wo', status 1 in frame ")
  string(FIND "${rest}" "${line}" position)
  if(position EQUAL -1)
    message(FATAL_ERROR "'${line}' missing or out of order:\n${output}")
  endif()
  string(LENGTH "${line}" length)
  math(EXPR position "${position} + ${length}")
  string(SUBSTRING "${rest}" ${position} -1 rest)
endforeach()

file(WRITE "${WORK}/bad-device.txt" "ScreenWidth=1125\nColour=blue\n")
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output" --frames 1 --no-graphics
                        --device "${WORK}/bad-device.txt"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 2 OR NOT output STREQUAL "korva-player: ${WORK}/bad-device.txt:2: unknown key 'Colour'\n")
  message(FATAL_ERROR "a bad device profile: exit ${result}, not 2, or other output:\n${output}")
endif()
