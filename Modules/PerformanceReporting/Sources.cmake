# Performance reporting (paths relative to Modules/PerformanceReporting).
set(KORVA_PERFREPORTING_SOURCES
  Public/PerformanceReporting.cpp
  Public/PerformanceReportingManager.cpp
)
set(KORVA_PERFREPORTING_TEST_SOURCES
  Tests/PerformanceReportingTests.cpp
)
