# Compiler settings shared by every target: warnings, sanitizers, ccache, linker.
find_program(KORVA_CCACHE ccache)
find_program(KORVA_ENV env)
if(KORVA_CCACHE AND KORVA_ENV)
  # Paths below the source folder are hashed relative to it and the build folder is left out of the hash, so a
  # second checkout of the tree (a worktree, CI's fresh clone) reuses what an earlier build compiled. The
  # sloppiness lets ccache cache files compiled against the tests' precompiled header. The settings go through
  # env, which starts in a fraction of the time `cmake -E env` takes: it runs once per compile.
  set(korva_ccache_launcher ${KORVA_ENV} CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${KORVA_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${korva_ccache_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${korva_ccache_launcher})
endif()

# LLVM's linker links the large sanitized test executables in about half the processor time of the default one
# (Debian's lld package; scripts/install-deps.sh installs it). Without it the default linker is used.
find_program(KORVA_LLD ld.lld)
if(KORVA_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Results of the math library rely on exact IEEE behaviour: never -ffast-math.
# -mcx16 gives the lock-free containers a true 16-byte compare-and-swap.
add_compile_options(-Wall -Wextra -fno-strict-aliasing -mcx16)
# Two of -Wextra's warnings fire on idioms the code relies on: the scripting runtime's class builders take field
# offsets of records that derive from the managed object header (offsetof is defined by both compilers for classes
# without virtual bases), and aggregates are initialized with their trailing fields left to their defaults.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-invalid-offsetof> -Wno-missing-field-initializers)
# The release tree (RelWithDebInfo) keeps function names and line tables for crash reports (-g1), not the full debug
# information: that costs about a third of its compile time, which every cold CI run pays.
add_compile_options($<$<CONFIG:RelWithDebInfo>:-g1>)

if(KORVA_SANITIZE)
  string(REPLACE "," ";" korva_sanitizers "${KORVA_SANITIZE}")
  foreach(sanitizer IN LISTS korva_sanitizers)
    add_compile_options(-fsanitize=${sanitizer})
    add_link_options(-fsanitize=${sanitizer})
  endforeach()
  # -g1 keeps the function names and line tables that sanitizer reports print and drops the rest of the debug
  # information, which costs compile and link time in every sanitized tree.
  add_compile_options(-fno-omit-frame-pointer -fno-sanitize-recover=undefined -g1)
  add_compile_definitions(KORVA_SANITIZED=1)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # Managed code calls each native binding through a pointer of its own declared types (Binding.h: engine
    # objects as their managed classes, where the native side takes the runtime's object): the same calling
    # convention, but clang's function check reports every such call.
    add_compile_options(-fno-sanitize=function)
    # Clang 14 does not define GCC's names for the active sanitizers, which the code tests.
    if("address" IN_LIST korva_sanitizers)
      add_compile_definitions(__SANITIZE_ADDRESS__=1)
    endif()
    if("thread" IN_LIST korva_sanitizers)
      add_compile_definitions(__SANITIZE_THREAD__=1)
    endif()
  endif()
endif()

# An AddressSanitizer Debug tree compiles the code where its tests spend most of their time at -O1: the memory
# manager and the rest of the core library, the object registry, the script runtime, serialization, the audio
# mixer, the data builder, the player and the builder's programs, and the tests' frame and audio checkers (their
# per-pixel loops took most of some tests' time). Unoptimised instrumented code, every accessor and
# iterator a call of its own with its checks, made those runs take several times the processor time; the checks
# stay the same at -O1. The other libraries and the tests stay at -O0: -O1 compiles about two and a half times as
# long, which there costs more than the runs would save.
set(KORVA_SANITIZED_O1_TARGETS korva_core korva_objects korva_velmir korva_transfer korva_serialize korva_audiokit
    korva_databuilder korva-player korva-build-data korva-check-frames korva-check-game-frames korva-check-lit-frame
    korva-check-skinned-frame korva-check-splash-frames korva-check-etc2-frame korva-check-audio korva-check-trace-turn
    korva-print-game-buttons)
function(korva_optimize_sanitized_targets)
  foreach(target IN LISTS KORVA_SANITIZED_O1_TARGETS)
    if(TARGET ${target})
      target_compile_options(${target} PRIVATE $<$<CONFIG:Debug>:-O1>)
    endif()
  endforeach()
endfunction()
if("address" IN_LIST korva_sanitizers)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL korva_optimize_sanitized_targets)
endif()
