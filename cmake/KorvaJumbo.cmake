# korva_jumbo(<target> [BATCH <n>] [ROOT <folder>])
# Compiles a target's C and C++ files in batches: each generated file (<build>/<folder>/<target>.jumbo/) includes
# up to n of them, and the target compiles those in their place. A sanitized compile spends most of its time on the
# headers every file includes and on starting the compiler, so a batch costs far less than its files apart.
#
# The members of a batch share one translation unit: names in anonymous namespaces and file-static names must be
# unique per library (prefixed with the file's concept), and a macro a file defines must be #undef'd at its end.
# A clash shows as a redefinition "In file included from <target>.jumbo/<target>_<k>.cpp", whose lines name every
# member of that batch; the other definition is in one of them.
#
# Members are included by their path below the project folder, so every checkout writes the same files and the
# compiler cache serves a second checkout. Files with compile options or definitions of their own are batched only
# with files that have the same ones (the batch carries them); files outside the project folder or generated in the
# build folder compile on their own. The member order is kept, so objects link, and static initialisers (test
# registrations) run, in the order the target lists its files. A static library's batch is linked whole once any
# member is needed, so a library must link what all its members need.
#
# Applied to every target of the tree once all exist (end of the top-level folder): KORVA_JUMBO_TESTS batches the
# test executables and their shared helpers, KORVA_JUMBO the libraries and the other programs, both on by default;
# KORVA_JUMBO_BATCH and KORVA_JUMBO_TEST_BATCH set the batch sizes. A developer who edits one file of a library
# recompiles its whole batch and may turn KORVA_JUMBO off in a tree of their own. A batch hides an include a member
# lacks when an earlier member of the batch includes it: scripts/check-single-files.py compiles each file of the
# libraries and programs alone.
option(KORVA_JUMBO "Compile the libraries and programs in batches of files" ON)
option(KORVA_JUMBO_TESTS "Compile the test executables in batches of files" ON)
# 32 files a batch: a cold sanitized build of the libraries and tests takes about a quarter less processor time than
# with 16, and the largest batch compiles in under 0.8 GB.
set(KORVA_JUMBO_BATCH 32 CACHE STRING "Files per batch of a library (KORVA_JUMBO)")
set(KORVA_JUMBO_TEST_BATCH 32 CACHE STRING "Files per batch of a test executable (KORVA_JUMBO_TESTS)")

# The source properties that change how a file compiles; files are batched only with files whose values match.
set(KORVA_JUMBO_SOURCE_PROPERTIES COMPILE_OPTIONS COMPILE_DEFINITIONS INCLUDE_DIRECTORIES)

function(korva_jumbo target)
  cmake_parse_arguments(ARG "" "BATCH;ROOT" "" ${ARGN})
  if(NOT ARG_BATCH)
    set(ARG_BATCH ${KORVA_JUMBO_BATCH})
  endif()
  if(NOT ARG_ROOT)
    set(ARG_ROOT ${PROJECT_SOURCE_DIR})
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(binary_dir ${target} BINARY_DIR)

  # Groups of members: one per language and set of source properties, in the target's order.
  set(kept "")
  set(groups "")
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
    cmake_path(GET path EXTENSION LAST_ONLY extension)
    cmake_path(IS_PREFIX ARG_ROOT "${path}" NORMALIZE inside)
    set(language "")
    if(extension STREQUAL ".cpp" OR extension STREQUAL ".cc")
      set(language cpp)
    elseif(extension STREQUAL ".c")
      set(language c)
    endif()
    if(NOT language OR NOT inside)
      list(APPEND kept ${source})
      continue()
    endif()
    set(signature ${language})
    foreach(property IN LISTS KORVA_JUMBO_SOURCE_PROPERTIES)
      get_source_file_property(value ${path} TARGET_DIRECTORY ${target} ${property})
      if(value)
        string(APPEND signature "|${property}=${value}")
      endif()
    endforeach()
    string(MD5 group ${signature})
    if(NOT group IN_LIST groups)
      list(APPEND groups ${group})
      set(group_${group}_signature ${signature})
      set(group_${group}_language ${language})
      set(group_${group}_members "")
      set(group_${group}_example ${path})
    endif()
    cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${ARG_ROOT})
    list(APPEND group_${group}_members ${path})
  endforeach()

  set(generated "")
  set(index 0)
  foreach(group IN LISTS groups)
    set(members ${group_${group}_members})
    list(LENGTH members count)
    # As many batches as the size asks for, of nearly equal sizes (13 files in batches of 8: 7 and 6).
    math(EXPR batches "(${count} + ${ARG_BATCH} - 1) / ${ARG_BATCH}")
    set(first 0)
    foreach(batch RANGE 1 ${batches})
      math(EXPR size "(${count} - ${first}) / (${batches} - ${batch} + 1)")
      list(SUBLIST members ${first} ${size} batch_members)
      math(EXPR first "${first} + ${size}")
      set(file ${binary_dir}/${target}.jumbo/${target}_${index}.${group_${group}_language})
      math(EXPR index "${index} + 1")
      set(content "// Generated by cmake/KorvaJumbo.cmake: part of ${target}, compiled as one translation unit.\n")
      string(APPEND content "// A redefinition below clashes with a name of another member of this list.\n")
      foreach(member IN LISTS batch_members)
        string(APPEND content "#include \"${member}\"\n")
      endforeach()
      file(CONFIGURE OUTPUT ${file} CONTENT "${content}" @ONLY)
      # The batch compiles as its members would: their source properties, and the project folder on the include
      # path for the members' paths.
      foreach(property IN LISTS KORVA_JUMBO_SOURCE_PROPERTIES)
        get_source_file_property(value ${group_${group}_example} TARGET_DIRECTORY ${target} ${property})
        if(value)
          set_source_files_properties(${file} TARGET_DIRECTORY ${target} PROPERTIES ${property} "${value}")
        endif()
      endforeach()
      list(APPEND generated ${file})
    endforeach()
  endforeach()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${generated})
  target_include_directories(${target} PRIVATE ${ARG_ROOT})
  # GCC warns when a type outside the main file derives from a type in an anonymous namespace (a test case of a
  # fixture in one), a warning meant for headers: in a batch every member is outside the main file.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# Batches every target below FOLDER as the options ask (test targets carry the KORVA_TEST_TARGET property).
function(korva_jumbo_folder folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(test ${target} KORVA_TEST_TARGET)
    if(test AND KORVA_JUMBO_TESTS)
      korva_jumbo(${target} BATCH ${KORVA_JUMBO_TEST_BATCH})
    elseif(NOT test AND KORVA_JUMBO)
      korva_jumbo(${target} BATCH ${KORVA_JUMBO_BATCH})
    endif()
  endforeach()
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS folders)
    korva_jumbo_folder(${subfolder})
  endforeach()
endfunction()

# Only in the tree of this repository's top-level project: another project that includes this file batches the
# targets it names, and the options' defaults would batch the rest of it too.
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH korva_jumbo_root)
if(CMAKE_SOURCE_DIR STREQUAL korva_jumbo_root)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL korva_jumbo_folder ${CMAKE_SOURCE_DIR})
endif()
