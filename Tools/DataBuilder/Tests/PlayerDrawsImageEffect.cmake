# The effects check bundle played headless for six frames with a tap on frame 3, its frames saved: black squares
# (a 4 x 4 checkerboard from (175, 467) to (575, 867) whose lower left square is black, and a bar from (100, 1100)
# to (300, 1140)) over the camera's white clear colour, blurred by the camera's BlurOptimized (no down-sample, blur
# size 3, two iterations) in frames 0 to 2; the tap turns the blur off, so frames 4 and 5 are sharp. The blurred
# frames must be the sharp frame 5 blurred as the effect's shader does it, computed by the checker without the
# engine; nothing may report on a shader or a missing object.
# Arguments: -DBUILDER=korva-build-data -DPLAYER=korva-player -DCHECKER=korva-check-frames -DWORK=a scratch folder.
include("${CMAKE_CURRENT_LIST_DIR}/GameRuns.cmake")
file(REMOVE_RECURSE "${WORK}")
build_game_data("${WORK}/bundle" --effects-check)
file(WRITE "${WORK}/taps.txt" "3 tap 500 900\n")
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output" --frames 6 --taps "${WORK}/taps.txt"
  --save-frames "${WORK}/frames" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player failed (${result}):\n${output}")
endif()
string(REGEX MATCHALL "Effects check: [^\n]*" lines "${output}")
if(NOT "${lines}" STREQUAL "Effects check: tap on frame 3: blur off")
  message(FATAL_ERROR "the check script logged\n  ${lines}\ninstead of the one tap turning the blur off\n\n${output}")
endif()
# A shader the device could not compile, a pass the shader lacks or a missing shader or object is reported.
function(expect_no_effect_problem output)
  foreach(problem "Exception" "is missing" "Unable to" "could not be loaded" "GLSL" "error:" "Creation of internal variant"
      "shader compiler platform" "binary shader data" "Failed setting material" "Korva/Effects" "not supported"
      "cannot be drawn" "Invalid pass" "Create failed")
    string(FIND "${output}" "${problem}" position)
    if(NOT position EQUAL -1)
      message(FATAL_ERROR "the player reported '${problem}':\n${output}")
    endif()
  endforeach()
endfunction()
expect_no_effect_problem("${output}")
# The bar first: it is not symmetric top to bottom, so a frame stored upside down fails on it.
set(black "0,0,0,255")
set(squares "100,1100,300,1140=${black}")
foreach(row 0 1 2 3)
  foreach(column 0 1 2 3)
    math(EXPR parity "(${row} + ${column}) % 2")
    if(parity EQUAL 0)
      math(EXPR x0 "175 + 100 * ${column}")
      math(EXPR y0 "467 + 100 * ${row}")
      math(EXPR x1 "${x0} + 100")
      math(EXPR y1 "${y0} + 100")
      list(APPEND squares "${x0},${y0},${x1},${y1}=${black}")
    endif()
  endforeach()
endforeach()
foreach(check "rects;4;5;${squares}" "blur;0;2;5;3;2")
  execute_process(COMMAND "${CHECKER}" "${WORK}/frames" 6 750 1334 255 255 255 255 ${check} RESULT_VARIABLE result
    OUTPUT_VARIABLE checked ERROR_VARIABLE checked)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the saved frames are wrong:\n${checked}")
  endif()
  message(STATUS "${checked}")
endforeach()

# The chain check: every effect's shader (the seven antialiasing modes, the bloom's and blur's five-tap passes, the
# cone-tap blur, twirl, vortex, sepia, grayscale) drawn in one camera's chain without a report, ending with the ramp
# correction without a ramp, which leaves every pixel white.
build_game_data("${WORK}/chain-bundle" --effects-chain-check)
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/chain-bundle" --output "${WORK}/chain-output" --frames 2
  --save-frames "${WORK}/chain-frames" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player failed on the chain check (${result}):\n${output}")
endif()
expect_no_effect_problem("${output}")
execute_process(COMMAND "${CHECKER}" "${WORK}/chain-frames" 2 750 1334 255 255 255 255 RESULT_VARIABLE result
  OUTPUT_VARIABLE checked ERROR_VARIABLE checked)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the chain check's frames are wrong:\n${checked}")
endif()
message(STATUS "${checked}")

# The second chain check: the tonemapping, camera motion blur and both depths of field in their modes, drawn without
# a report, ending with the ramp correction without a ramp (every pixel white).
build_game_data("${WORK}/motion-chain-bundle" --effects-motion-chain-check)
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/motion-chain-bundle" --output "${WORK}/motion-chain-output" --frames 2
  --save-frames "${WORK}/motion-chain-frames" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player failed on the second chain check (${result}):\n${output}")
endif()
expect_no_effect_problem("${output}")
execute_process(COMMAND "${CHECKER}" "${WORK}/motion-chain-frames" 2 750 1334 255 255 255 255 RESULT_VARIABLE result
  OUTPUT_VARIABLE checked ERROR_VARIABLE checked)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the second chain check's frames are wrong:\n${checked}")
endif()
message(STATUS "${checked}")
