# Cloud services (paths relative to Modules/CloudWebServices).
set(KORVA_CLOUDSERVICES_SOURCES
  Public/CloudClock.cpp
  Public/CloudJobScheduler.cpp
  Public/CloudServiceEvent.cpp
  Public/DataProducer.cpp
  Public/RestClient.cpp
  Public/SessionContainer.cpp
)
set(KORVA_CLOUDSERVICES_TEST_SOURCES
  Tests/CloudJobSchedulerTests.cpp
  Tests/CloudServiceEventTests.cpp
  Tests/CloudTestSupport.cpp
  Tests/DataProducerTests.cpp
  Tests/RestClientTests.cpp
  Tests/SessionContainerTests.cpp
)
