# The TLS, certificate and key interface over mbedTLS (paths relative to Modules/TLS).
set(KORVA_TLS_SOURCES
  TlsInterface.cpp
  TlsModule.cpp
)
set(KORVA_TLS_TEST_SUPPORT_SOURCES
  Tests/TlsTestCertificates.cpp
)
set(KORVA_TLS_TEST_SOURCES
  Tests/TlsInterfaceTests.cpp
  Tests/TlsModuleTests.cpp
)
