# Runs korva-build-data into a fresh bundle, then korva-player for two frames with --save-frames, then checks the
# PNGs: the display's size, the main camera's clear colour (49, 77, 121: its default background, the skybox clear
# has no skybox material; opaque, as the screen shows it) above the level, and the level's objects (ground, bars, the
# jumper) drawn over it with the data's colour shader, which loads and compiles without an error. The same run passes
# a second time on the Metal device (--renderer metal) from a bundle built with --graphics-apis metal,gles3, under
# Vulkan's validation layer (KORVA_METAL_VALIDATION=1).
# Arguments: BUILDER, PLAYER, CHECKER, WORK (scratch folder).
file(REMOVE_RECURSE "${WORK}")

# Builds the game's data into ${WORK}/${bundle} with the builder arguments that follow; it builds quietly: one line
# says where it went.
function(korva_build_bundle bundle)
  execute_process(COMMAND "${BUILDER}" ${ARGN} --single-level "${WORK}/${bundle}" RESULT_VARIABLE result
    OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "korva-build-data ${ARGN} failed (${result}):\n${output}")
  endif()
  if(NOT output STREQUAL "Wrote the player data into ${WORK}/${bundle}/Data\n")
    message(FATAL_ERROR "korva-build-data ${ARGN} said more than where it wrote:\n${output}")
  endif()
endfunction()

# Plays two frames of ${WORK}/${bundle} with the player arguments that follow, saving them into ${WORK}/frames/${run},
# and checks the output for the device's start-up line and the frames.
function(korva_save_two_frames run bundle startup)
  execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/${bundle}" --output "${WORK}/output-${run}" ${ARGN} --frames 2
    --save-frames "${WORK}/frames/${run}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "korva-player's ${run} run failed (${result}):\n${output}")
  endif()
  string(FIND "${output}" "${startup}" position)
  if(position EQUAL -1)
    message(FATAL_ERROR "the start-up line of the ${run} run is missing:\n${output}")
  endif()
  if(EXISTS "${WORK}/frames/${run}/frame-00002.png")
    message(FATAL_ERROR "the ${run} run saved a third frame")
  endif()
  # The player starts on the game's data without an error: nothing fails to load (the built-in error shader
  # included), no class of the core module is reported missing, nothing reports on the shaders, their GLSL or their
  # Metal pipelines, the validation layer reports nothing, and the only located log lines are the game scripts' own.
  foreach(problem "could not be loaded" "Unable to find" "is missing" "Korva/Colour" "Korva/Internal-Error" "GLSL"
      "shader compiler platform" "binary shader data" "Filename:  Line:" "Metal: " "Vulkan validation")
    string(FIND "${output}" "${problem}" position)
    if(NOT position EQUAL -1)
      message(FATAL_ERROR "the ${run} run reported '${problem}':\n${output}")
    endif()
  endforeach()
  string(REGEX MATCHALL "\\(Filename: [^)]*\\)" locations "${output}")
  foreach(location IN LISTS locations)
    if(NOT location MATCHES "^\\(Filename: Runtime/Export/Debug\\.bindings Line: [0-9]+\\)$")
      message(FATAL_ERROR "the ${run} run logged ${location} on the game's data:\n${output}")
    endif()
  endforeach()
  execute_process(COMMAND "${CHECKER}" "${WORK}/frames/${run}" 2 750 1334 49 77 121 255 drawn RESULT_VARIABLE result
    OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the saved frames of the ${run} run are wrong:\n${output}")
  endif()
  message(STATUS "${output}")
endfunction()

korva_build_bundle(bundle)
korva_save_two_frames(run bundle
  "OPENGL LOG: Creating OpenGL ES 3.2 graphics device ; Context level  <OpenGL ES 3.0> ; Context handle ")
korva_build_bundle(metal-bundle --graphics-apis metal,gles3)
korva_save_two_frames(metal metal-bundle "\nInitializing Metal device caps: Korva Metal stand-in (lavapipe)\n"
  --renderer metal)

# Without a folder the option is refused with the usage text and exit code 2.
execute_process(COMMAND "${PLAYER}" --save-frames RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 2)
  message(FATAL_ERROR "--save-frames without a folder exited with ${result}, not 2:\n${output}")
endif()
string(FIND "${output}" "--save-frames needs a folder\nUsage: korva-player" position)
if(position EQUAL -1)
  message(FATAL_ERROR "--save-frames without a folder printed no usage text:\n${output}")
endif()
