# korva_add_benchmark(NAME <target> SOURCES <files...> LIBS <libs...>)
# A Google Benchmark program with its own main(); built only with -DKORVA_BUILD_BENCHMARKS=ON and never run by
# CTest. Each program measures the engine path and a plain-library peer in one process and prints both.
find_package(benchmark REQUIRED)

function(korva_add_benchmark)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_SOURCES})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS} benchmark::benchmark)
endfunction()
