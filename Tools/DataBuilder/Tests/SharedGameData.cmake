# The game's data for a player check (included by its script). A bundle takes 1 to 5 s to build under the
# sanitizers, and many checks play the same one: the game runs' fixture (GameRunSetup.cmake) builds the common
# ones once, and a check that names the fixture's folder (SHARED_BUNDLES) copies those instead, which takes a small
# part of that time; a copy of its own, since some checks damage their bundle.

# game_data(BUNDLE ARGUMENTS...): the folder BUNDLE holds the bundle korva-build-data (BUILDER) writes with
# ARGUMENTS: a copy of the fixture's bundle built with the same arguments when there is one, else a bundle built
# here.
function(game_data bundle)
  if(DEFINED SHARED_BUNDLES)
    file(GLOB records "${SHARED_BUNDLES}/*.arguments")
    foreach(record IN LISTS records)
      file(READ "${record}" arguments)
      if(arguments STREQUAL "${ARGN}")
        string(REGEX REPLACE "\\.arguments$" "" shared "${record}")
        file(COPY "${shared}/" DESTINATION "${bundle}")
        return()
      endif()
    endforeach()
  endif()
  execute_process(COMMAND "${BUILDER}" ${ARGN} "${bundle}" RESULT_VARIABLE result OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "korva-build-data ${ARGN} failed (${result}):\n${output}")
  endif()
endfunction()

# shared_game_data(BUNDLE ARGUMENTS...): the fixture's side: builds BUNDLE with ARGUMENTS and records them beside
# it (BUNDLE.arguments), so that game_data finds it.
function(shared_game_data bundle)
  file(REMOVE "${bundle}.arguments")
  unset(SHARED_BUNDLES)
  game_data("${bundle}" ${ARGN})
  file(WRITE "${bundle}.arguments" "${ARGN}")
endfunction()
