# Web requests (paths relative to Modules/KorvaWebRequest).
set(KORVA_WEBREQUEST_SOURCES
  Public/WebRequestHelpers.cpp
)
set(KORVA_WEBREQUEST_TEST_SOURCES
  Tests/WebRequestHelpersTests.cpp
)
