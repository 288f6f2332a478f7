# Runs that cannot do what was asked say so and fail, instead of exiting 0 with something silently missing. On one
# fresh bundle (OpenGL ES programs only), each run a frame or two:
# - frames to save into a folder that cannot be made, or whose frame files cannot be written: exit 1, and the
#   folder is named on one line;
# - --renderer metal on data without Metal programs: the missing programs are named once, no device starts, and the
#   start-up fails with exit 1 after naming the step that failed;
# - the data without "resources.assets": the missing file is named once, with the resources it held.
# Arguments: BUILDER, PLAYER, WORK (scratch folder).
include("${CMAKE_CURRENT_LIST_DIR}/../../Tools/DataBuilder/Tests/SharedGameData.cmake")
file(REMOVE_RECURSE "${WORK}")
game_data("${WORK}/bundle" --single-level)

# Plays the bundle ${bundle} for two frames with the arguments that follow; expects exit code ${expected} and
# ${count} lines that match ${line} (a regular expression), in ${run}.log.
function(expect_run run bundle expected line count)
  execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/${bundle}" --output "${WORK}/output-${run}" --frames 2 --unpaced
    --fixed-dt 0.0166667 ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 120)
  file(WRITE "${WORK}/${run}.log" "${output}")
  if(NOT result EQUAL expected)
    message(FATAL_ERROR "the ${run} run exited with ${result}, not ${expected}:\n${output}")
  endif()
  string(REGEX MATCHALL "(^|\n)${line}\n" found "${output}")
  list(LENGTH found found_count)
  if(NOT found_count EQUAL count)
    message(FATAL_ERROR "the ${run} run printed ${found_count} lines matching '${line}', not ${count}:\n${output}")
  endif()
endfunction()

file(WRITE "${WORK}/file" "not a folder")
expect_run(unmade-folder bundle 1 "Saving frames to '${WORK}/file/frames' failed: cannot create the folder" 1
  --save-frames "${WORK}/file/frames")
# The folder exists, but the names of both frames are taken by folders.
file(MAKE_DIRECTORY "${WORK}/taken/frame-00000.png" "${WORK}/taken/frame-00001.png")
expect_run(unwritten-frames bundle 1 "Saving frames to '${WORK}/taken' failed: [^\n]*" 1 --save-frames "${WORK}/taken")

expect_run(metal-without-programs bundle 1 "The data holds no Metal programs: its build lists no Metal graphics API" 1
  --renderer metal)
file(READ "${WORK}/metal-without-programs.log" output)
# The failed step is named before the start-up's own line.
if(NOT output MATCHES "\nGfxDevice: the Metal device could not be created\n   gfx device intialization failed\n$" OR
   output MATCHES "Initializing Metal device caps")
  message(FATAL_ERROR "the run without Metal programs started a device or did not fail its start-up:\n${output}")
endif()

file(COPY "${WORK}/bundle/" DESTINATION "${WORK}/no-resources")
file(REMOVE "${WORK}/no-resources/Data/resources.assets")
expect_run(no-resources no-resources 0
  "The resource file '${WORK}/no-resources/Data/resources.assets' is missing: [0-9]+ resources stored in it cannot be loaded"
  1)
