# Connect client (paths relative to Modules/KorvaConnect).
set(KORVA_CONNECT_SOURCES
  Public/AnalyticsRecords.cpp
  Public/ConfigRecords.cpp
  Public/ConfigRegistry.cpp
  Public/ConnectService.cpp
  Public/ConnectSettings.cpp
)
set(KORVA_CONNECT_TEST_SOURCES
  Tests/AnalyticsRecordsTests.cpp
  Tests/ConnectTestSupport.cpp
  Tests/ConfigRecordsTests.cpp
  Tests/ConfigRegistryTests.cpp
  Tests/ConnectServiceTests.cpp
  Tests/ConnectSettingsTests.cpp
)
