# Runs korva-build-data into a fresh bundle, then korva-player for two frames with --save-frames, then checks the
# PNGs: the display's size, the main camera's clear colour (49, 77, 121: its default background, the skybox clear
# has no skybox material; opaque, as the screen shows it) above the level, and the level's objects (ground, bars, the
# jumper) drawn over it with the data's colour shader, which loads and compiles without an error.
# Arguments: BUILDER, PLAYER, CHECKER, WORK (scratch folder).
file(REMOVE_RECURSE "${WORK}")
execute_process(COMMAND "${BUILDER}" --single-level "${WORK}/bundle" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-build-data failed (${result}):\n${output}")
endif()
# The game's data builds quietly: one line says where it went.
if(NOT output STREQUAL "Wrote the player data into ${WORK}/bundle/Data\n")
  message(FATAL_ERROR "korva-build-data said more than where it wrote:\n${output}")
endif()
execute_process(COMMAND "${PLAYER}" --bundle "${WORK}/bundle" --output "${WORK}/output" --frames 2 --save-frames "${WORK}/frames/run"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "korva-player failed (${result}):\n${output}")
endif()
string(FIND "${output}" "OPENGL LOG: Creating OpenGL ES 3.2 graphics device ; Context level  <OpenGL ES 3.0> ; Context handle " position)
if(position EQUAL -1)
  message(FATAL_ERROR "the start-up line is missing:\n${output}")
endif()
if(EXISTS "${WORK}/frames/run/frame-00002.png")
  message(FATAL_ERROR "a third frame was saved")
endif()
# The player starts on the game's data without an error: nothing fails to load (the built-in error shader
# included), no class of the core module is reported missing, nothing reports on the shaders or their GLSL, and the
# only located log lines are the game scripts' own.
foreach(problem "could not be loaded" "Unable to find" "is missing" "Korva/Colour" "Korva/Internal-Error" "GLSL"
    "shader compiler platform" "binary shader data" "Filename:  Line:")
  string(FIND "${output}" "${problem}" position)
  if(NOT position EQUAL -1)
    message(FATAL_ERROR "the player reported '${problem}':\n${output}")
  endif()
endforeach()
string(REGEX MATCHALL "\\(Filename: [^)]*\\)" locations "${output}")
foreach(location IN LISTS locations)
  if(NOT location MATCHES "^\\(Filename: Runtime/Export/Debug\\.bindings Line: [0-9]+\\)$")
    message(FATAL_ERROR "the player logged ${location} on the game's data:\n${output}")
  endif()
endforeach()
execute_process(COMMAND "${CHECKER}" "${WORK}/frames/run" 2 750 1334 49 77 121 255 drawn RESULT_VARIABLE result
  OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the saved frames are wrong:\n${output}")
endif()
message(STATUS "${output}")

# Without a folder the option is refused with the usage text and exit code 2.
execute_process(COMMAND "${PLAYER}" --save-frames RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 2)
  message(FATAL_ERROR "--save-frames without a folder exited with ${result}, not 2:\n${output}")
endif()
string(FIND "${output}" "--save-frames needs a folder\nUsage: korva-player" position)
if(position EQUAL -1)
  message(FATAL_ERROR "--save-frames without a folder printed no usage text:\n${output}")
endif()
