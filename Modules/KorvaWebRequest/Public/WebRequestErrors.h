// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The fixed error codes and states of web requests.
#pragma once

#include <cstdint>

// Fixes the numbers for the failures, states and methods of web requests. Each value is written
// out, so adding an entry does not renumber the others, and the int32_t base lets codes travel as
// plain integers, as the transport's Send and GetError do.
enum WebRequestError : int32_t
{
    kWebErrorNone = 0,
    kWebErrorGeneric = 2,
    kWebErrorBadUrl = 5,
    kWebErrorProxy = 6,
    kWebErrorHostNotFound = 7,
    kWebErrorCannotConnect = 8,
    kWebErrorHttpStatus = 10,
    kWebErrorWriteFailed = 11,
    kWebErrorReadFailed = 12,
    kWebErrorTimeout = 14,
    kWebErrorSecureConnection = 16,
    kWebErrorAborted = 17,
    kWebErrorRedirectLimit = 18,
    kWebErrorAuthentication = 20,
    kWebErrorCertificate = 23,
    kWebErrorDecoding = 26,
    kWebErrorProxyCredentials = 27,
    kWebErrorRedirectLimitRange = 29,
    kWebErrorNoLocation = 30,
    kWebErrorHandlerLocked = 31,
    kWebErrorMalformedHeader = 32,
    kWebErrorHeaderValue = 33,
    kWebErrorHeaderForbidden = 34,
    kWebErrorAlreadySent = 35,
    kWebErrorLocalMethod = 36,
    kWebErrorNotConnected = 38,
};

// Numbering starts at 1, so a zeroed value matches no state.
enum WebRequestState : int32_t
{
    kWebRequestCreated = 1,
    kWebRequestRunning = 2,
    kWebRequestDone = 3,
    kWebRequestFailed = 4,
    kWebRequestHttpError = 5,
};

enum HttpMethod : int32_t
{
    kHttpGET = 0,
    kHttpPOST = 1,
    kHttpPUT = 2,
    kHttpHEAD = 3,
    kHttpCustom = 4,
};
