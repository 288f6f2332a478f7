# Connect client (paths relative to Modules/KorvaConnect).
set(KORVA_CONNECT_SOURCES
  Public/AnalyticsEvents.cpp
  Public/AnalyticsRecords.cpp
  Public/ConfigRecords.cpp
  Public/ConfigRegistry.cpp
  Public/ConnectClient.cpp
  Public/ConnectScriptEvents.cpp
  Public/ConnectService.cpp
  Public/ConnectSettings.cpp
  Public/DeviceReportDetails.cpp
)
set(KORVA_CONNECT_TEST_SOURCES
  Tests/AnalyticsEventsTests.cpp
  Tests/AnalyticsRecordsTests.cpp
  Tests/ConnectTestSupport.cpp
  Tests/ConfigRecordsTests.cpp
  Tests/ConnectClientTests.cpp
  Tests/ConnectServerFixture.cpp
  ../CloudWebServices/Tests/CloudServerFixture.cpp
  ../CloudWebServices/Tests/CloudTestSupport.cpp
  Tests/ConfigRegistryTests.cpp
  Tests/ConnectServiceTests.cpp
  Tests/ConnectSettingsTests.cpp
  Tests/DeviceReportDetailsTests.cpp
)
# RapidJSON 1.1.0 offsets its empty (null) stacks before their first allocation, which the undefined-behaviour
# sanitizer reports (see Runtime/Serialize/Json/Sources.cmake): the check is off for the files that instantiate it.
set_source_files_properties(
  ${CMAKE_CURRENT_LIST_DIR}/Public/AnalyticsRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Public/ConfigRecords.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Public/ConfigRegistry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Tests/ConfigRecordsTests.cpp
  PROPERTIES COMPILE_OPTIONS -fno-sanitize=pointer-overflow)
