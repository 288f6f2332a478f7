list(APPEND KORVA_CORE_SOURCES
  Profiler/ProfilerCategory.cpp
  Profiler/ProfilerMarker.cpp
  Profiler/TimeHelper.cpp
)
list(APPEND KORVA_CORE_TEST_SOURCES
  Profiler/Tests/ProfilerCategoryTests.cpp
  Profiler/Tests/ProfilerMarkerTests.cpp
  Profiler/Tests/TimeHelperTests.cpp
)
