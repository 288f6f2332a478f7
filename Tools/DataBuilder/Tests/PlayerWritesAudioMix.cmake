# A headless run of the audio check scene on a virtual frame clock writes its mix with --audio-out; the checker
# measures the beep, the tone and the far tone the check script plays, and a second run writes the same bytes.
# Arguments: BUILDER, PLAYER, CHECKER, WORK (scratch folder).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} exited with ${result}:\n${output}${errors}")
  endif()
  message(STATUS "${what}:\n${output}")
endfunction()

run("korva-build-data --audio-check" "${BUILDER}" --audio-check "${WORK}/Bundle")
foreach(run_index 1 2)
  run("korva-player run ${run_index}" "${PLAYER}" --bundle "${WORK}/Bundle" --output "${WORK}/Output${run_index}"
      --fixed-dt 0.016666666666666666 --frames 300 --unpaced --audio-out "${WORK}/mix${run_index}.wav")
endforeach()
run("korva-check-audio" "${CHECKER}" "${WORK}/mix1.wav")
file(SHA256 "${WORK}/mix1.wav" first)
file(SHA256 "${WORK}/mix2.wav" second)
if(NOT first STREQUAL second)
  message(FATAL_ERROR "two runs of the same scene on the same frame clock wrote different mixes")
endif()
