# Cloud services (paths relative to Modules/CloudWebServices).
set(KORVA_CLOUDSERVICES_SOURCES
  Public/CloudJobScheduler.cpp
)
set(KORVA_CLOUDSERVICES_TEST_SOURCES
  Tests/CloudJobSchedulerTests.cpp
)
