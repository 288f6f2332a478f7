# Web requests (paths relative to Modules/KorvaWebRequest).
set(KORVA_WEBREQUEST_SOURCES
  Public/KorvaWebRequest.cpp
  Public/TransportVFS.cpp
  Public/TransportiPhone.cpp
  Public/WebRequestHandlers.cpp
  Public/WebRequestHelpers.cpp
)
set(KORVA_WEBREQUEST_TEST_SOURCES
  Tests/KorvaWebRequestTests.cpp
  Tests/WebRequestRedirectTests.cpp
  Tests/WebRequestHelpersTests.cpp
)
set(KORVA_WEBREQUEST_TEST_SUPPORT_SOURCES
  Tests/WebRequestTestSupport.cpp
)
