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
