# The options of deterministic runs refuse bad values before anything starts: exit code 2 and one line on the
# error output that says why, nothing else. One row per refusal.
# Arguments: PLAYER, WORK (scratch folder).
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

function(expect_refusal expected)
  # A run that waits (on a pipe it reads) fails by the time limit instead of holding the test.
  execute_process(COMMAND "${PLAYER}" ${ARGN} WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE errors TIMEOUT 60)
  string(REPLACE ";" " " arguments "${ARGN}")
  if(NOT result EQUAL 2)
    message(FATAL_ERROR "korva-player ${arguments} exited with ${result}, not 2:\n${output}${errors}")
  endif()
  if(NOT errors STREQUAL "korva-player: ${expected}\n" OR NOT output STREQUAL "")
    message(FATAL_ERROR "korva-player ${arguments} should say only\nkorva-player: ${expected}\nbut said:\n${output}${errors}")
  endif()
endfunction()

# The refusals of the shell's basic options repeat the usage text after the reason.
execute_process(COMMAND "${PLAYER}" --help WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result OUTPUT_VARIABLE usage
                TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player --help exited with ${result}")
endif()
function(expect_refusal_with_usage expected)
  execute_process(COMMAND "${PLAYER}" ${ARGN} WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE errors TIMEOUT 60)
  string(REPLACE ";" " " arguments "${ARGN}")
  if(NOT result EQUAL 2 OR NOT output STREQUAL "" OR NOT errors STREQUAL "korva-player: ${expected}\n${usage}")
    message(FATAL_ERROR "korva-player ${arguments} exited with ${result} and should say only\nkorva-player: ${expected}\n"
                        "and the usage text, but said:\n${output}${errors}")
  endif()
endfunction()

foreach(option --bundle --output --taps)
  expect_refusal_with_usage("${option} needs a path" ${option})
endforeach()
expect_refusal_with_usage("--save-frames needs a folder" --save-frames)
expect_refusal_with_usage("--save-frames needs a folder" --save-frames --unpaced)
expect_refusal_with_usage("--frames needs a frame count" --frames)
expect_refusal_with_usage("--frames needs a whole number from 0 to 1000000000, not '--unpaced'" --frames --unpaced)
expect_refusal_with_usage("--renderer needs null, gles3 or metal" --renderer)
expect_refusal_with_usage("unknown option '--frame'" --frame 600)
expect_refusal("--device needs a file" --device)
expect_refusal("--trace-director needs a file" --trace-director --unpaced)

set(frame_time_needs "--fixed-dt needs seconds per frame above 0 and below 1:")
expect_refusal("${frame_time_needs} '0' is not above 0" --fixed-dt 0)
expect_refusal("${frame_time_needs} '-1' is not above 0" --fixed-dt -1)
expect_refusal("${frame_time_needs} 'nan' is not a finite number" --fixed-dt nan)
expect_refusal("${frame_time_needs} '1e9' is not below 1" --fixed-dt 1e9)
expect_refusal("${frame_time_needs} '1' is not below 1" --fixed-dt 1)
expect_refusal("${frame_time_needs} 'abc' is not a number" --fixed-dt abc)
expect_refusal("${frame_time_needs} none given" --fixed-dt)
# The next option is not taken for the value.
expect_refusal("${frame_time_needs} none given" --fixed-dt --unpaced)
expect_refusal("--trace-object needs an object name and a file" --trace-object Body)
expect_refusal("--trace-object needs an object name and a file" --trace-object Body --unpaced)
expect_refusal("--trace-object needs an object name and a file" --trace-object)
# The trace file is created before the start-up: a folder that does not exist stops the run at once.
expect_refusal("cannot write the trace file 'missing/trace.txt': No such file or directory"
               --trace-object Body missing/trace.txt)
expect_refusal("--audio-out needs a file" --audio-out)
expect_refusal("--audio-out needs a file" --audio-out --unpaced)
# The audio file is created before the start-up, like the trace file.
expect_refusal("cannot create the audio output file 'missing/mix.wav'" --audio-out missing/mix.wav)
# Nothing is drawn without graphics: frames to save would silently never come, in either order of the options.
set(no_frames_to_save "--save-frames needs rendered frames and cannot be used with --no-graphics")
expect_refusal("${no_frames_to_save}" --no-graphics --save-frames frames)
expect_refusal("${no_frames_to_save}" --save-frames frames --no-graphics)
# Frames to save: only with a folder to save them in, and only a well-formed list.
set(frames_to_save_needs "--save-frames-at needs frame numbers and FIRST-LAST ranges, comma-separated")
expect_refusal("--save-frames-at needs --save-frames" --save-frames-at 3)
foreach(bad_list "3," "5-2" "1-2-3")
  expect_refusal("${frames_to_save_needs}" --save-frames frames --save-frames-at "${bad_list}")
endforeach()
expect_refusal("${frames_to_save_needs}" --save-frames frames --save-frames-at --unpaced)
# Drawing only the saved frames needs the list of them: without it every frame is saved.
expect_refusal("--draw-saved-frames-only needs --save-frames-at" --save-frames frames --draw-saved-frames-only)
# The small input files are read only when they are regular files: a folder is no empty script and a pipe is not
# waited on.
file(MAKE_DIRECTORY "${WORK}/folder")
execute_process(COMMAND mkfifo "${WORK}/pipe" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "mkfifo failed (${result})")
endif()
expect_refusal("tap script 'folder' is not a regular file" --taps folder)
expect_refusal("tap script 'pipe' is not a regular file" --taps pipe)
expect_refusal("device profile 'folder' is not a regular file" --device folder)
expect_refusal("device profile 'pipe' is not a regular file" --device pipe)
# The output folder is made before the start-up: one that cannot be made stops the run at once.
file(WRITE "${WORK}/file" "not a folder")
expect_refusal("cannot write the output folder 'file/output': Not a directory" --output file/output)
# A window needs a renderer that draws (the null device draws nothing into it).
set(window_needs "--window needs a renderer and cannot be used with --no-graphics or --renderer null")
expect_refusal("${window_needs}" --window --no-graphics)
expect_refusal("${window_needs}" --renderer null --window)
# Without a display server a window that was asked for cannot open: exit code 1 and the reason, before anything runs.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY --unset=SDL_VIDEODRIVER
                        "${PLAYER}" --window
                WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
if(NOT result EQUAL 1 OR NOT output STREQUAL "" OR
   NOT errors STREQUAL "korva-player: no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)\n")
  message(FATAL_ERROR "korva-player --window without a display exited with ${result}:\n${output}${errors}")
endif()
