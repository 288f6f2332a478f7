# Performance reporting (paths relative to Modules/PerformanceReporting).
set(KORVA_PERFREPORTING_SOURCES
  Public/PerformanceReporting.cpp
  Public/PerformanceReportingManager.cpp
)
set(KORVA_PERFREPORTING_TEST_SOURCES
  Tests/PerformanceReportingTests.cpp
)
# RapidJSON 1.1.0 offsets its empty (null) stacks before their first allocation, which the undefined-behaviour
# sanitizer reports (see Runtime/Serialize/Json/Sources.cmake): the check is off for the files that instantiate it.
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/Public/PerformanceReporting.cpp
  PROPERTIES COMPILE_OPTIONS -fno-sanitize=pointer-overflow)
