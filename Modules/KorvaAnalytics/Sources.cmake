# Analytics (paths relative to Modules/KorvaAnalytics).
set(KORVA_ANALYTICS_SOURCES
  Public/CustomEvents.cpp
  Public/KorvaAnalytics.cpp
)
set(KORVA_ANALYTICS_TEST_SOURCES
  Tests/CustomEventsTests.cpp
  Tests/KorvaAnalyticsTests.cpp
  ../CloudWebServices/Tests/CloudServerFixture.cpp
  ../CloudWebServices/Tests/CloudTestSupport.cpp
  ../KorvaConnect/Tests/ConnectServerFixture.cpp
  ../KorvaConnect/Tests/ConnectTestSupport.cpp
)
