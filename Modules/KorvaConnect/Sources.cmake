# Connect client (paths relative to Modules/KorvaConnect).
set(KORVA_CONNECT_SOURCES
  Public/AnalyticsEvents.cpp
  Public/AnalyticsRecords.cpp
  Public/ConfigRecords.cpp
  Public/ConfigRegistry.cpp
  Public/ConnectService.cpp
  Public/ConnectSettings.cpp
)
set(KORVA_CONNECT_TEST_SOURCES
  Tests/AnalyticsEventsTests.cpp
  Tests/AnalyticsRecordsTests.cpp
  Tests/ConnectTestSupport.cpp
  Tests/ConfigRecordsTests.cpp
  Tests/ConfigRegistryTests.cpp
  Tests/ConnectServiceTests.cpp
  Tests/ConnectSettingsTests.cpp
)
