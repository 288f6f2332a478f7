// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The engine's TLS, certificate and key interface: a table of plain functions over mbedTLS that the module
// registration builds once and hands to the scripting runtime, and that the platform web transport calls directly.
//
// Failure: every function takes a TlsErrorState as its last argument and raises its failures there instead of
// returning codes; the first error raised wins, and a function called with a state already in error does nothing
// and returns its failure value (null, kTlsInvalidRef, 0 or the all-ones verification result).
// Ownership: keys, certificate lists and contexts are created and freed by the functions named for them; references
// (TlsRef) point into those objects and stay valid as long as the object lives.
// Threads: any thread; one context is used by one thread at a time. The shared random generator is thread-safe.
// All memory is allocated under the label Secure. mbedTLS headers are included by the .cpp files only.
#pragma once

#include <cstddef>
#include <cstdint>

struct TlsErrorState
{
    uint32_t magic;
    uint32_t code;        // 0 = no error
    int64_t platformCode; // the mbedTLS result or a value that explains the code, 0 otherwise
};
static_assert(sizeof(TlsErrorState) == 16);

inline constexpr uint32_t kTlsErrorStateMagic = 0x6cbfac7;

enum TlsErrorCode : uint32_t
{
    kTlsErrorNone = 0,
    kTlsErrorInvalidArgument = 1,
    kTlsErrorInvalidFormat = 2,
    kTlsErrorInvalidPassword = 3,
    kTlsErrorInvalidState = 4,
    kTlsErrorBufferOverflow = 5,
    kTlsErrorInternal = 7,
    kTlsErrorNoEntropy = 9,
    kTlsErrorStreamClosed = 10,
    kTlsErrorWouldBlock = 0x100001,
    kTlsErrorVerifyAborted = 0x100004,
};

// Verification results: 0 success, else a set of these flags.
enum TlsVerifyResult : uint32_t
{
    kTlsVerifySuccess = 0,
    kTlsVerifyExpired = 0x1,
    kTlsVerifyRevoked = 0x2,
    kTlsVerifyHostNameMismatch = 0x4,
    kTlsVerifyNotTrusted = 0x8,
    kTlsVerifyOther = 0x8000000,
    kTlsVerifyNotDone = 0x80000000u,    // no verification took place
    kTlsVerifyIncomplete = 0xFFFFFFFFu, // verification did not complete
};

enum TlsProtocol : uint32_t
{
    kTlsProtocol10 = 0,
    kTlsProtocol11 = 1,
    kTlsProtocol12 = 2,
    kTlsProtocolInvalid = 3,
};
// Minimum protocol in the low 32 bits, maximum in the high 32 bits.
using TlsProtocolRange = uint64_t;
constexpr TlsProtocolRange MakeTlsProtocolRange(uint32_t minimum, uint32_t maximum)
{
    return static_cast<uint64_t>(minimum) | (static_cast<uint64_t>(maximum) << 32);
}

inline constexpr uint32_t kTlsCipherSuiteInvalid = 0xFFFFFF;

// A reference to a key, a certificate list or one certificate of a list; 1 means invalid.
using TlsRef = uintptr_t;
inline constexpr TlsRef kTlsInvalidRef = 1;

struct TlsKey;
struct TlsCertificateList;
struct TlsContext;

// Transport of a context. Both functions return a byte count; to ask for a retry they raise kTlsErrorWouldBlock in
// the state they are given, any other error there is fatal to the connection. The state passed is a fresh one.
struct TlsCallbacks
{
    size_t (*read)(void* userData, uint8_t* buffer, size_t length, TlsErrorState* state);
    size_t (*write)(void* userData, const uint8_t* data, size_t length, TlsErrorState* state);
    void* userData;
};

// Called for each certificate of a chain during an explicit verification; returns the certificate's new result.
using TlsVerifyCertificateCallback = uint32_t (*)(void* userData, TlsRef certificate, uint32_t currentResult,
                                                  TlsErrorState* state);
// Called for the peer's chain during a handshake; returns the verification result (0 accepts).
using TlsContextVerifyCallback = uint32_t (*)(void* userData, TlsRef chain, TlsErrorState* state);
// Picks a certificate and key: a server's for the name the client asked for, a client's when asked for one.
using TlsCertificateCallback = void (*)(void* userData, TlsContext* context, const char* name, size_t nameLength,
                                        const void* reserved, size_t reservedLength, TlsRef* certificateOut, TlsRef* keyOut,
                                        TlsErrorState* state);
// Receives one debug line of the TLS library (never key material: the detail level is capped).
using TlsTraceCallback = void (*)(void* userData, TlsContext* context, const char* text, size_t textLength);

TlsErrorState TlsErrorStateCreate();
void TlsErrorStateRaise(TlsErrorState* state, uint32_t code);
/// Raises `code` with a platform code; the first error wins.
void TlsErrorStateRaisePlatform(TlsErrorState* state, uint32_t code, int64_t platformCode);
/// True when the state can take a call: not null, right magic, no code.
bool TlsErrorStateUsable(const TlsErrorState* state);

TlsRef TlsKeyGetRef(TlsKey* key, TlsErrorState* state);
TlsKey* TlsKeyParseDer(const uint8_t* bytes, size_t length, const uint8_t* password, size_t passwordLength, TlsErrorState* state);
TlsKey* TlsKeyParsePem(const char* text, size_t length, const uint8_t* password, size_t passwordLength, TlsErrorState* state);
void TlsKeyFree(TlsKey* key, TlsErrorState* state);
/// The key's DER form; without a buffer returns the length needed.
size_t TlsKeyExportDer(TlsRef key, uint8_t* buffer, size_t bufferSize, TlsErrorState* state);

size_t TlsCertificateExportDer(TlsRef certificate, uint8_t* buffer, size_t bufferSize, TlsErrorState* state);
TlsRef TlsCertificateListGetRef(TlsCertificateList* list, TlsErrorState* state);
TlsRef TlsCertificateListGetCertificate(TlsRef list, size_t index, TlsErrorState* state);
TlsCertificateList* TlsCertificateListCreate(TlsErrorState* state);
void TlsCertificateListAppend(TlsCertificateList* list, TlsRef certificate, TlsErrorState* state);
void TlsCertificateListAppendDer(TlsCertificateList* list, const uint8_t* bytes, size_t length, TlsErrorState* state);
size_t TlsCertificateListAppendPem(TlsCertificateList* list, const char* text, size_t length, TlsErrorState* state);
/// A new list of the certificates in DER bytes (one or more concatenated); null on failure.
TlsCertificateList* TlsCertificateListParseDer(const uint8_t* bytes, size_t length, TlsErrorState* state);
void TlsCertificateListFree(TlsCertificateList* list, TlsErrorState* state);

// The platform's grading of a trust evaluation.
enum TlsTrustResult : uint32_t
{
    kTlsTrustInvalid = 0,            // no evaluation took place
    kTlsTrustProceed = 1,            // the chain leads to a trusted anchor and every check passed
    kTlsTrustUnspecified = 4,        // trusted without an explicit user setting (not produced here)
    kTlsTrustRecoverableFailure = 5, // untrusted root, outside its validity period or for another host name
    kTlsTrustFatalFailure = 6,       // anything else: a weak signature or key, revocation, wrong key usage
};

/// The grade of a set of mbedTLS verification flags.
TlsTrustResult TlsGradeVerifyFlags(uint32_t flags);
/// The platform's trust evaluation of `chain` (leaf first) against the system trust store: the basic certificate
/// policy, or with a host name (not empty) the server policy, which also checks the name. With `evaluatedChain`,
/// a new list of the chain as evaluated (leaf first, then up to the anchor when one was found), which the caller
/// frees. kTlsTrustInvalid with an error raised when the store cannot be read or the arguments are invalid.
TlsTrustResult TlsEvaluateTrust(TlsRef chain, const char* hostName, size_t hostNameLength, TlsCertificateList** evaluatedChain,
                                TlsErrorState* state);

/// Verifies against the system trust store: the bundle named by the boot option "tls-ca-file", or
/// "/etc/ssl/certs/ca-certificates.crt". The trust evaluation grades the chain first: a fatal grade raises
/// kTlsErrorInternal (all ones returned); otherwise the chain is verified against the anchors the evaluation found,
/// with the name and the callback. A name length of SIZE_MAX compares no name.
uint32_t TlsVerifyWithDefaultCA(TlsRef chain, const char* expectedName, size_t nameLength, TlsVerifyCertificateCallback callback,
                                void* userData, TlsErrorState* state);
uint32_t TlsVerifyWithExplicitCA(TlsRef chain, TlsRef caList, const char* expectedName, size_t nameLength,
                                 TlsVerifyCertificateCallback callback, void* userData, TlsErrorState* state);

TlsContext* TlsContextCreateServer(TlsProtocolRange protocols, const TlsCallbacks* callbacks, TlsRef certificateChain, TlsRef key,
                                   TlsErrorState* state);
/// The expected name must be given and not be empty: without it no host name would be checked.
TlsContext* TlsContextCreateClient(TlsProtocolRange protocols, const TlsCallbacks* callbacks, const char* expectedName,
                                   size_t nameLength, TlsErrorState* state);
void TlsContextRequireClientAuth(TlsContext* context, TlsRef caList, TlsErrorState* state);
void TlsContextSetCertificateCallback(TlsContext* context, TlsCertificateCallback callback, void* userData, TlsErrorState* state);
/// Routes the TLS library's debug lines to the callback; the detail level (process-wide) is capped so that no
/// key material or decrypted data is ever traced.
void TlsContextSetTraceCallback(TlsContext* context, TlsTraceCallback callback, void* userData, TlsErrorState* state);
void TlsContextSetVerifyCallback(TlsContext* context, TlsContextVerifyCallback callback, void* userData, TlsErrorState* state);
void TlsContextSetCipherSuites(TlsContext* context, const uint32_t* suites, size_t count, TlsErrorState* state);
uint32_t TlsContextGetCipherSuite(TlsContext* context, TlsErrorState* state);
uint32_t TlsContextGetProtocol(TlsContext* context, TlsErrorState* state);
/// Runs the handshake as far as the transport allows; returns the verification result once it is over, or all
/// ones with kTlsErrorWouldBlock (call again) or another error raised.
uint32_t TlsContextProcessHandshake(TlsContext* context, TlsErrorState* state);
size_t TlsContextRead(TlsContext* context, uint8_t* buffer, size_t length, TlsErrorState* state);
size_t TlsContextWrite(TlsContext* context, const uint8_t* data, size_t length, TlsErrorState* state);
void TlsContextNotifyClose(TlsContext* context, TlsErrorState* state);
void TlsContextFree(TlsContext* context, TlsErrorState* state);

void TlsRandomGenerateBytes(uint8_t* buffer, size_t length, TlsErrorState* state);

// The table handed to the scripting runtime: a two-word header, then the 31 functions in this order.
struct TlsInterface
{
    uint64_t header0; // 1
    uint64_t header1; // 0 in the low 32 bits, 2 in the high 32 bits
    TlsErrorState (*ErrorStateCreate)();
    void (*ErrorStateRaise)(TlsErrorState*, uint32_t);
    TlsRef (*KeyGetRef)(TlsKey*, TlsErrorState*);
    TlsKey* (*KeyParseDer)(const uint8_t*, size_t, const uint8_t*, size_t, TlsErrorState*);
    TlsKey* (*KeyParsePem)(const char*, size_t, const uint8_t*, size_t, TlsErrorState*);
    void (*KeyFree)(TlsKey*, TlsErrorState*);
    size_t (*CertificateExportDer)(TlsRef, uint8_t*, size_t, TlsErrorState*);
    TlsRef (*CertificateListGetRef)(TlsCertificateList*, TlsErrorState*);
    TlsRef (*CertificateListGetCertificate)(TlsRef, size_t, TlsErrorState*);
    TlsCertificateList* (*CertificateListCreate)(TlsErrorState*);
    void (*CertificateListAppend)(TlsCertificateList*, TlsRef, TlsErrorState*);
    void (*CertificateListAppendDer)(TlsCertificateList*, const uint8_t*, size_t, TlsErrorState*);
    size_t (*CertificateListAppendPem)(TlsCertificateList*, const char*, size_t, TlsErrorState*);
    void (*CertificateListFree)(TlsCertificateList*, TlsErrorState*);
    uint32_t (*VerifyWithDefaultCA)(TlsRef, const char*, size_t, TlsVerifyCertificateCallback, void*, TlsErrorState*);
    uint32_t (*VerifyWithExplicitCA)(TlsRef, TlsRef, const char*, size_t, TlsVerifyCertificateCallback, void*, TlsErrorState*);
    TlsContext* (*ContextCreateServer)(TlsProtocolRange, const TlsCallbacks*, TlsRef, TlsRef, TlsErrorState*);
    TlsContext* (*ContextCreateClient)(TlsProtocolRange, const TlsCallbacks*, const char*, size_t, TlsErrorState*);
    void (*ContextRequireClientAuth)(TlsContext*, TlsRef, TlsErrorState*);
    void (*ContextSetCertificateCallback)(TlsContext*, TlsCertificateCallback, void*, TlsErrorState*);
    void (*ContextSetTraceCallback)(TlsContext*, TlsTraceCallback, void*, TlsErrorState*);
    void (*ContextSetVerifyCallback)(TlsContext*, TlsContextVerifyCallback, void*, TlsErrorState*);
    void (*ContextSetCipherSuites)(TlsContext*, const uint32_t*, size_t, TlsErrorState*);
    uint32_t (*ContextGetCipherSuite)(TlsContext*, TlsErrorState*);
    uint32_t (*ContextGetProtocol)(TlsContext*, TlsErrorState*);
    uint32_t (*ContextProcessHandshake)(TlsContext*, TlsErrorState*);
    size_t (*ContextRead)(TlsContext*, uint8_t*, size_t, TlsErrorState*);
    size_t (*ContextWrite)(TlsContext*, const uint8_t*, size_t, TlsErrorState*);
    void (*ContextNotifyClose)(TlsContext*, TlsErrorState*);
    void (*ContextFree)(TlsContext*, TlsErrorState*);
    void (*RandomGenerateBytes)(uint8_t*, size_t, TlsErrorState*);
};

/// The table, built on first call; any thread.
const TlsInterface& GetTlsInterface();
