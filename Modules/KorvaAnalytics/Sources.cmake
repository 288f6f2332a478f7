# Analytics (paths relative to Modules/KorvaAnalytics).
set(KORVA_ANALYTICS_SOURCES
  Public/AnalyticsBindings.cpp
  Public/CustomEvents.cpp
  Public/KorvaAnalytics.cpp
)
set(KORVA_ANALYTICS_TEST_SOURCES
  Tests/AnalyticsBindingsTests.cpp
  Tests/CustomEventsTests.cpp
  Tests/KorvaAnalyticsTests.cpp
  ../CloudWebServices/Tests/CloudServerFixture.cpp
  ../CloudWebServices/Tests/CloudTestSupport.cpp
  ../KorvaConnect/Tests/ConnectServerFixture.cpp
  ../KorvaConnect/Tests/ConnectTestSupport.cpp
)
# RapidJSON 1.1.0 offsets its empty (null) stacks before their first allocation, which the undefined-behaviour
# sanitizer reports (see Runtime/Serialize/Json/Sources.cmake): the check is off for the files that instantiate it.
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/Public/KorvaAnalytics.cpp
  PROPERTIES COMPILE_OPTIONS -fno-sanitize=pointer-overflow)
