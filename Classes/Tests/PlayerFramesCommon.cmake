# What the player's frame scripts share (included by PlayerFramesCompare.cmake, PlayerFramesThreaded.cmake and
# PlayerStartsOnMetal.cmake).
# Expects CHECKER (korva-check-frames) to be set.

# Runs the checker's compare mode with ARGN and fails unless it exits with `expected_result` and prints output
# matching `expected_output`.
function(korva_compare_frames expected_result expected_output)
  execute_process(COMMAND "${CHECKER}" --compare ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL expected_result OR NOT output MATCHES "${expected_output}")
    message(FATAL_ERROR "korva-check-frames --compare ${ARGN} exited with ${result}, expected ${expected_result} "
      "and output matching '${expected_output}':\n${output}")
  endif()
endfunction()

# The control pair: frames 0 .. count - 1 of `source` into `early` and frames 10 .. count + 9 into `late`, both
# named from frame 0, so that the compare mode sets each frame against the one ten frames later.
function(korva_copy_control_frames source early late count)
  file(MAKE_DIRECTORY "${early}" "${late}")
  math(EXPR last "${count} - 1")
  foreach(frame RANGE 0 ${last})
    math(EXPR later "${frame} + 10")
    string(LENGTH "${frame}" digits)
    math(EXPR padding_length "5 - ${digits}")
    string(REPEAT "0" ${padding_length} padding)
    string(LENGTH "${later}" digits)
    math(EXPR later_padding_length "5 - ${digits}")
    string(REPEAT "0" ${later_padding_length} later_padding)
    file(COPY_FILE "${source}/frame-${padding}${frame}.png" "${early}/frame-${padding}${frame}.png")
    file(COPY_FILE "${source}/frame-${later_padding}${later}.png" "${late}/frame-${padding}${frame}.png")
  endforeach()
endfunction()

# Fails unless the log `output` of a run with -force-gfx-`mode` 1 names the device client's mode as it should:
# no client line for the direct run, "threaded=0" for st and "threaded=1" for mt.
function(korva_check_client_creation mode output)
  string(REGEX MATCHALL "GfxDevice: creating device client; threaded=[01]\n" creation "${output}")
  set(expected_creation "")
  if(mode STREQUAL "st")
    set(expected_creation "GfxDevice: creating device client; threaded=0\n")
  elseif(mode STREQUAL "mt")
    set(expected_creation "GfxDevice: creating device client; threaded=1\n")
  endif()
  if(NOT creation STREQUAL expected_creation)
    message(FATAL_ERROR "korva-player -force-gfx-${mode} 1 printed '${creation}', expected '${expected_creation}':\n${output}")
  endif()
endfunction()
