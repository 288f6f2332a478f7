// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The TLS interface over mbedTLS (see TlsInterface.h). Certificate lists are mbedTLS chains whose first entry is
// the list itself, so a list reference and a chain reference are the same pointer; a certificate reference points
// at one entry.
#include "Modules/TLS/TlsInterface.h"

#include <cstring>
#include <iterator>
#include <mutex>
#include <new>

#include <mbedtls/base64.h>
#include <mbedtls/ctr_drbg.h>
#include <mbedtls/debug.h>
#include <mbedtls/entropy.h>
#include <mbedtls/error.h>
#include <mbedtls/net_sockets.h>
#include <mbedtls/pk.h>
#include <mbedtls/ssl.h>
#include <mbedtls/x509_crt.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/BootConfigData.h"

// Parses keys and certificates, verifies chains and runs TLS clients and servers over mbedTLS,
// offered together as one table of functions. References to keys and certificates are plain
// addresses that own nothing, so the object behind one must stay alive while it is used. Errors
// travel in a TlsErrorState that keeps the first one, and working calls return at once when given
// a state that already holds an error. A context is created, configured, driven through the
// handshake and only then read or written, with its traffic going through the caller's callbacks.
// Contexts and TlsRandomGenerateBytes share one random generator.
struct TlsKey
{
    mbedtls_pk_context pk;
};

// Owns a chain of parsed certificates. mbedTLS keeps an empty chain as one entry whose raw.p is
// null, so an empty list is told by raw.p and not by a null pointer.
struct TlsCertificateList
{
    mbedtls_x509_crt chain; // first member: the list's address is its chain's
};

// One connection with what it owns: the mbedTLS state and configuration, a server's certificate
// and key copies, a client's expected name and the cipher suite list. The configuration holds this
// object's address for the hooks, so a context must stay where it was allocated until
// TlsContextFree.
struct TlsContext
{
    mbedtls_ssl_context ssl;
    mbedtls_ssl_config config;
    // Copied by value in TlsContextCreate, so the caller's struct may go away, but what userData
    // points at must last as long as the context does I/O.
    TlsCallbacks callbacks{};
    bool isServer = false;
    // Filled for servers only, by parsing the caller's certificates again; a client's certificate
    // is borrowed from its callback instead.
    mbedtls_x509_crt ownChain;
    mbedtls_pk_context ownKey;
    // Filled by TlsContextRequireClientAuth with copies of the authorities that client
    // certificates are checked against.
    mbedtls_x509_crt caList;
    // Null-terminated copy made for clients; it stays null on a server, where no name is compared.
    char* expectedName = nullptr;
    size_t expectedNameLength = 0;
    TlsCertificateCallback certificateCallback = nullptr;
    void* certificateUserData = nullptr;
    // Keeps a client's certificate callback to one call, though a handshake that blocks enters
    // TlsContextProcessHandshake several times.
    bool clientCertificateAsked = false;
    // Stays kTlsVerifyNotDone when no peer leaf reached TlsContextVerifyHook, for instance on a
    // server that asks for no client certificate.
    uint32_t verifyResult = kTlsVerifyNotDone;
    TlsContextVerifyCallback verifyCallback = nullptr;
    void* verifyUserData = nullptr;
    TlsTraceCallback traceCallback = nullptr;
    void* traceUserData = nullptr;
    // Set once a close notification was sent or received or the transport ended; from then on
    // TlsContextHandshakeOver refuses reads and writes.
    bool closed = false;
    const mbedtls_x509_crt* peerChain = nullptr;
    // Zero-terminated array that the configuration points to rather than copies, so it must live
    // until it is replaced or the context is freed.
    int* cipherSuites = nullptr;
};

namespace
{
constexpr const char kTlsDefaultCAFile[] = "/etc/ssl/certs/ca-certificates.crt";
constexpr size_t kTlsKeyWorkBufferSize = 5679;
constexpr size_t kTlsStackPemLimit = 2000;
constexpr size_t kTlsRandomPiece = 1024;
// mbedTLS prints key material and decrypted records from level 3 on; traces never go beyond this.
constexpr int kTlsTraceThresholdCap = 2;

// The process-wide random generator and the empty CA list every context starts with.
struct TlsSharedState
{
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context drbg;
    // mbedTLS fails a required verification when its CA chain is null, so contexts start with this
    // empty but non-null list and take the verdict from TlsContextVerifyHook.
    mbedtls_x509_crt emptyCAList;
    // A failed seeding is kept here, as the constructor has no error state to raise it in;
    // TlsContextCreate and TlsRandomGenerateBytes test it before using the generator.
    int seedResult = 0;

    TlsSharedState()
    {
        mbedtls_entropy_init(&entropy);
        mbedtls_ctr_drbg_init(&drbg);
        mbedtls_x509_crt_init(&emptyCAList);
        seedResult = mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy, nullptr, 0);
    }
    ~TlsSharedState()
    {
        mbedtls_x509_crt_free(&emptyCAList);
        // The generator holds a pointer to the entropy source, so it goes first.
        mbedtls_ctr_drbg_free(&drbg);
        mbedtls_entropy_free(&entropy);
    }
};

TlsSharedState& GetTlsRandom()
{
    // Created once on first use (the initialisation of a function-local static is serialised), freed at exit.
    static TlsSharedState shared;
    return shared;
}

// Gate that working calls pass first: a null state, one without the magic or one that already
// failed stops them before they touch anything.
bool TlsEnter(TlsErrorState* state)
{
    return TlsErrorStateUsable(state);
}

// TlsEnter for a call whose object argument is required: a null one raises kTlsErrorInvalidArgument.
bool TlsEnterWith(const void* object, TlsErrorState* state)
{
    if (!TlsEnter(state))
        return false;
    if (object == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return false;
    }
    return true;
}

// A reference is the address itself. Null becomes kTlsInvalidRef, so callers have one value to
// test for a missing object.
TlsRef TlsRefOf(const void* pointer)
{
    return pointer == nullptr ? kTlsInvalidRef : reinterpret_cast<TlsRef>(pointer);
}

// Reverses TlsRefOf and also takes a zero reference as missing. The kind of object cannot be told
// from the number, so passing a certificate's or a list's reference is up to the caller.
const mbedtls_x509_crt* TlsCertificateOf(TlsRef reference)
{
    return reference == kTlsInvalidRef || reference == 0 ? nullptr : reinterpret_cast<const mbedtls_x509_crt*>(reference);
}

const TlsKey* TlsKeyOf(TlsRef reference)
{
    return reference == kTlsInvalidRef || reference == 0 ? nullptr : reinterpret_cast<const TlsKey*>(reference);
}

// The low four mbedTLS bits (expired, revoked, name mismatch, not trusted) pass through unchanged,
// and all higher bits fold into kTlsVerifyOther. For example 0x4008, a bad digest on an untrusted
// certificate, becomes 0x8 | kTlsVerifyOther.
uint32_t TlsMapVerifyFlags(uint32_t flags)
{
    if (flags == 0)
        return 0;
    uint32_t result = flags & 0xF;
    if ((flags & ~0xFu) != 0)
        result |= kTlsVerifyOther;
    return result;
}

// The mbedTLS flags that stand for a verification result (a non-zero result always marks the certificate).
uint32_t TlsFlagsOfResult(uint32_t result)
{
    if (result == 0)
        return 0;
    // Only the four shared bits can be given back. A failing result with none of them must not
    // turn into 0, which mbedTLS would take as a pass, so it becomes MBEDTLS_X509_BADCERT_OTHER.
    uint32_t flags = result & 0xF;
    return flags != 0 ? flags : MBEDTLS_X509_BADCERT_OTHER;
}

bool TlsIsWhiteSpace(char c)
{
    return c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}

// Substring search bounded by length, since the text need not be null-terminated. Returns the
// first match, or null.
const char* TlsFind(const char* text, size_t length, const char* what)
{
    size_t whatLength = std::strlen(what);
    if (length < whatLength)
        return nullptr;
    for (size_t i = 0; i + whatLength <= length; ++i)
        if (std::memcmp(text + i, what, whatLength) == 0)
            return text + i;
    return nullptr;
}

// Decodes the first PEM block of the text into `destination` (without one, returns the size needed).
size_t TlsPemToDer(uint8_t* destination, size_t size, const char* text, size_t length, char* labelOut, TlsErrorState* state)
{
    static constexpr char kBegin[] = "-----BEGIN ";
    static constexpr char kEnd[] = "-----END ";
    const char* end = text + length;
    const char* begin = TlsFind(text, length, kBegin);
    if (begin == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidFormat);
        return 0;
    }
    const char* label = begin + sizeof(kBegin) - 1;
    const char* labelEnd = label;
    while (labelEnd < end && *labelEnd != '-')
        ++labelEnd;
    // labelOut needs room for 33 bytes: up to 32 of the label and the terminator. A longer label
    // is cut.
    if (labelOut != nullptr)
    {
        size_t labelLength = std::min<size_t>(static_cast<size_t>(labelEnd - label), 32);
        std::memcpy(labelOut, label, labelLength);
        labelOut[labelLength] = '\0';
    }
    // Steps over the dashes that close the BEGIN line and the line break after them, so that body
    // starts at the base64 text.
    const char* body = labelEnd;
    while (body < end && (*body == '-' || TlsIsWhiteSpace(*body)))
        ++body;
    // The search starts at body, so an END line standing before this BEGIN line cannot match.
    const char* bodyEnd = TlsFind(body, static_cast<size_t>(end - body), kEnd);
    if (bodyEnd == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidFormat);
        return 0;
    }
    size_t written = 0;
    // With a size of 0 mbedTLS decodes nothing, puts the needed size in written and reports a
    // buffer that is too small. The size query for a null destination relies on this.
    int result = mbedtls_base64_decode(destination, destination == nullptr ? 0 : size, &written,
                                       reinterpret_cast<const unsigned char*>(body), static_cast<size_t>(bodyEnd - body));
    if (result == MBEDTLS_ERR_BASE64_BUFFER_TOO_SMALL)
    {
        if (destination == nullptr)
            return written;
        TlsErrorStateRaisePlatform(state, kTlsErrorBufferOverflow, result);
        return 0;
    }
    if (result == MBEDTLS_ERR_BASE64_INVALID_CHARACTER)
    {
        // Header lines inside the block, as in PEM keys with the older style of encryption, also
        // end here, because a colon is no base64 character.
        TlsErrorStateRaisePlatform(state, kTlsErrorInvalidFormat, result);
        return 0;
    }
    if (result != 0)
    {
        TlsErrorStateRaisePlatform(state, kTlsErrorInternal, result);
        return 0;
    }
    return written;
}

// A work buffer as large as a text: on the stack below kTlsStackPemLimit bytes, else on the heap.
class TlsWorkBuffer
{
public:
    // Sizes up to 1999 use m_Stack and 2000 or more are allocated; 0 still gives a valid pointer.
    // Base64 turns four characters into three bytes, so a buffer of the text's length holds its
    // decoded form.
    explicit TlsWorkBuffer(size_t size)
        : m_Data(size < kTlsStackPemLimit ? m_Stack : static_cast<uint8_t*>(KORVA_MALLOC(kMemTempAlloc, size))), m_Size(size)
    {
    }
    ~TlsWorkBuffer()
    {
        if (m_Data != m_Stack)
            KORVA_FREE(kMemTempAlloc, m_Data);
    }
    // A copy's m_Data would point into the other object's m_Stack, or both would free the same
    // heap block.
    TlsWorkBuffer(const TlsWorkBuffer&) = delete;
    TlsWorkBuffer& operator=(const TlsWorkBuffer&) = delete;
    uint8_t* Data() { return m_Data; }
    size_t Size() const { return m_Size; }

private:
    uint8_t m_Stack[kTlsStackPemLimit];
    uint8_t* m_Data;
    size_t m_Size;
};

// Carries the caller's callback through the single data pointer mbedTLS passes on, and brings the
// last answer back to TlsVerifyWithExplicitCA.
struct TlsExplicitVerifyCall
{
    TlsVerifyCertificateCallback callback;
    void* userData;
    TlsErrorState* state;
    uint32_t lastResult;
};

// Runs once per certificate, from the top of the chain down to the leaf. The callback sees
// mbedTLS's findings in mapped form and its answer replaces them, so it can accept what mbedTLS
// refused and the reverse.
int TlsExplicitVerifyHook(void* data, mbedtls_x509_crt* certificate, int, uint32_t* flags)
{
    auto* call = static_cast<TlsExplicitVerifyCall*>(data);
    uint32_t result = call->callback(call->userData, TlsRefOf(certificate), TlsMapVerifyFlags(*flags), call->state);
    // Overwritten at each step, so after a full run it holds the answer for the leaf.
    call->lastResult = result;
    if (!TlsErrorStateUsable(call->state))
        return MBEDTLS_ERR_X509_FATAL_ERROR; // stops the verification
    *flags = TlsFlagsOfResult(result);
    return 0;
}

// A signature made with SHA-1 counts as a bad digest under this profile, and RSA keys need at
// least 2048 bits.
const mbedtls_x509_crt_profile kTlsVerifyProfile = {
    MBEDTLS_X509_ID_FLAG(MBEDTLS_MD_SHA224) | MBEDTLS_X509_ID_FLAG(MBEDTLS_MD_SHA256) | MBEDTLS_X509_ID_FLAG(MBEDTLS_MD_SHA384) |
        MBEDTLS_X509_ID_FLAG(MBEDTLS_MD_SHA512),
    0xFFFFFFF, // every public-key algorithm
    0xFFFFFFF, // every curve
    2048,
};

// Transport adapters: the context's callbacks as mbedTLS I/O.
int TlsSendThunk(void* data, const unsigned char* buffer, size_t length)
{
    auto* context = static_cast<TlsContext*>(data);
    // mbedTLS has no channel for a TlsErrorState, so each call gets a fresh one and its code is
    // reduced to a result: would-block lets the step be repeated, and anything else becomes a
    // plain send failure.
    TlsErrorState state = TlsErrorStateCreate();
    size_t written = context->callbacks.write(context->callbacks.userData, buffer, length, &state);
    if (state.code == kTlsErrorWouldBlock)
        return MBEDTLS_ERR_SSL_WANT_WRITE;
    if (state.code != 0)
        return MBEDTLS_ERR_NET_SEND_FAILED;
    // The result is an int whose negative values mean errors, so a larger count is capped instead
    // of wrapping.
    return static_cast<int>(std::min<size_t>(written, static_cast<size_t>(INT32_MAX)));
}

int TlsReceiveThunk(void* data, unsigned char* buffer, size_t length)
{
    auto* context = static_cast<TlsContext*>(data);
    TlsErrorState state = TlsErrorStateCreate();
    size_t received = context->callbacks.read(context->callbacks.userData, buffer, length, &state);
    // The code is tested before the count, because a returned 0 means end of stream to mbedTLS.
    if (state.code == kTlsErrorWouldBlock)
        return MBEDTLS_ERR_SSL_WANT_READ;
    if (state.code != 0)
        return MBEDTLS_ERR_NET_RECV_FAILED;
    return static_cast<int>(std::min<size_t>(received, static_cast<size_t>(INT32_MAX)));
}

// The context's own verification: only the peer's leaf is judged (by the verify callback, the context's CA list
// or the default trust store); the deeper certificates are passed, as the leaf's result covers the chain.
int TlsContextVerifyHook(void* data, mbedtls_x509_crt* certificate, int depth, uint32_t* flags)
{
    auto* context = static_cast<TlsContext*>(data);
    // The leaf, at depth 0, comes last. On a client the findings for the upper certificates come
    // from the empty CA list and would fail the handshake, so they are cleared. The leaf still
    // links to the others through next, which lets the checks below walk the whole chain.
    if (depth != 0)
    {
        *flags = 0;
        return 0;
    }
    TlsErrorState state = TlsErrorStateCreate();
    uint32_t result;
    // SIZE_MAX tells the verifier not to compare a name, as a server expects none from its
    // clients.
    const size_t nameLength = context->expectedName != nullptr ? context->expectedNameLength : SIZE_MAX;
    // A verify callback replaces the built-in checks altogether, the name check included.
    if (context->verifyCallback != nullptr)
        result = context->verifyCallback(context->verifyUserData, TlsRefOf(certificate), &state);
    else if (context->isServer && context->caList.raw.p != nullptr)
        result = TlsVerifyWithExplicitCA(TlsRefOf(certificate), TlsRefOf(&context->caList), nullptr, SIZE_MAX, nullptr, nullptr,
                                         &state);
    else
        result = TlsVerifyWithDefaultCA(TlsRefOf(certificate), context->expectedName, nameLength, nullptr, nullptr, &state);
    // An error inside the check has no way out of this hook, so it becomes kTlsVerifyIncomplete,
    // whatever the check returned.
    if (state.code != 0)
        result = kTlsVerifyIncomplete;
    // Kept for TlsContextProcessHandshake, which returns it once the handshake is done.
    context->verifyResult = result;
    context->peerChain = certificate;
    *flags = TlsFlagsOfResult(result);
    return 0;
}

// The level, file and line are dropped; the receiver gets the text with its length.
void TlsDebugThunk(void* data, int, const char*, int, const char* text)
{
    auto* context = static_cast<TlsContext*>(data);
    if (context->traceCallback != nullptr)
        context->traceCallback(context->traceUserData, context, text, std::strlen(text));
}

// Runs on a server when the client names a host, and lets the certificate callback pick a
// certificate for that name. If it leaves either reference unset, the certificate given at
// creation is used.
int TlsServerNameThunk(void* data, mbedtls_ssl_context* ssl, const unsigned char* name, size_t nameLength)
{
    auto* context = static_cast<TlsContext*>(data);
    TlsRef certificate = kTlsInvalidRef;
    TlsRef key = kTlsInvalidRef;
    TlsErrorState state = TlsErrorStateCreate();
    context->certificateCallback(context->certificateUserData, context, reinterpret_cast<const char*>(name), nameLength, nullptr,
                                 0, &certificate, &key, &state);
    // A non-zero result makes mbedTLS abort the handshake.
    if (state.code != 0)
        return -1;
    if (certificate != kTlsInvalidRef && key != kTlsInvalidRef)
    {
        auto* chain = const_cast<mbedtls_x509_crt*>(TlsCertificateOf(certificate));
        auto* pk = const_cast<mbedtls_pk_context*>(&TlsKeyOf(key)->pk);
        // mbedTLS keeps these pointers and copies nothing, so the callback's certificate and key
        // must outlive the handshake.
        return mbedtls_ssl_set_hs_own_cert(ssl, chain, pk);
    }
    return 0;
}

// Guards the calls that need a finished handshake. closed has to be tested as well, because the
// mbedTLS state stays at "over" after a close and would let the call through.
bool TlsContextHandshakeOver(TlsContext* context, TlsErrorState* state)
{
    if (context->closed)
    {
        TlsErrorStateRaise(state, kTlsErrorStreamClosed);
        return false;
    }
    if (context->ssl.state != MBEDTLS_SSL_HANDSHAKE_OVER)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidState);
        return false;
    }
    return true;
}

// Raises the error an mbedTLS read, write or close result stands for.
void TlsRaiseTransferError(TlsContext* context, int result, TlsErrorState* state)
{
    // Not a lasting failure: the caller waits for its transport and repeats the call with a fresh
    // error state.
    if (result == MBEDTLS_ERR_SSL_WANT_READ || result == MBEDTLS_ERR_SSL_WANT_WRITE)
        TlsErrorStateRaisePlatform(state, kTlsErrorWouldBlock, result);
    else if (result == MBEDTLS_ERR_SSL_PEER_CLOSE_NOTIFY || result == MBEDTLS_ERR_SSL_CONN_EOF)
    {
        // Marks the context, so later calls stop in TlsContextHandshakeOver instead of asking
        // mbedTLS again.
        context->closed = true;
        TlsErrorStateRaisePlatform(state, kTlsErrorStreamClosed, result);
    }
    else
        TlsErrorStateRaisePlatform(state, kTlsErrorInternal, result);
}

// Builds what clients and servers share and leaves out mbedtls_ssl_setup, so that the caller can
// complete the configuration before TlsContextFinishSetup. On failure nothing is left allocated
// and null is returned.
TlsContext* TlsContextCreate(bool server, TlsProtocolRange protocols, const TlsCallbacks* callbacks, TlsErrorState* state)
{
    // The low half holds the oldest version allowed and the high half the newest: (2 << 32) | 1
    // gives a minimum of 1 and a maximum of 2.
    const uint32_t minimum = static_cast<uint32_t>(protocols);
    const uint32_t maximum = static_cast<uint32_t>(protocols >> 32);
    if (callbacks == nullptr || callbacks->read == nullptr || callbacks->write == nullptr || minimum > maximum)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return nullptr;
    }
    // The version that is too new is reported as the platform code.
    if (maximum > kTlsProtocol12)
    {
        TlsErrorStateRaisePlatform(state, kTlsErrorInvalidArgument, maximum);
        return nullptr;
    }
    TlsSharedState& shared = GetTlsRandom();
    if (shared.seedResult != 0)
    {
        TlsErrorStateRaisePlatform(state, kTlsErrorNoEntropy, shared.seedResult);
        return nullptr;
    }
    TlsContext* context = KORVA_NEW(TlsContext, kMemSecure)();
    // These parts are initialised before the first step that can fail, because TlsContextFree
    // frees them all.
    mbedtls_ssl_init(&context->ssl);
    mbedtls_ssl_config_init(&context->config);
    mbedtls_x509_crt_init(&context->ownChain);
    mbedtls_pk_init(&context->ownKey);
    mbedtls_x509_crt_init(&context->caList);
    context->callbacks = *callbacks;
    context->isServer = server;

    // Writes defaults over the whole configuration, so the settings below must follow it.
    int result = mbedtls_ssl_config_defaults(&context->config, server ? MBEDTLS_SSL_IS_SERVER : MBEDTLS_SSL_IS_CLIENT,
                                             MBEDTLS_SSL_TRANSPORT_STREAM, MBEDTLS_SSL_PRESET_DEFAULT);
    if (result != 0)
    {
        TlsErrorStateRaisePlatform(state, kTlsErrorInternal, result);
        TlsContextFree(context, nullptr);
        return nullptr;
    }
    mbedtls_ssl_conf_rng(&context->config, mbedtls_ctr_drbg_random, &shared.drbg);
    // mbedTLS counts TLS 1.0 as minor version 1 while the interface counts from 0, so a value of 2
    // becomes minor version 3, which is TLS 1.2.
    mbedtls_ssl_conf_min_version(&context->config, MBEDTLS_SSL_MAJOR_VERSION_3, static_cast<int>(minimum + 1));
    mbedtls_ssl_conf_max_version(&context->config, MBEDTLS_SSL_MAJOR_VERSION_3, static_cast<int>(maximum + 1));
    mbedtls_ssl_conf_ca_chain(&context->config, &shared.emptyCAList, nullptr);
    mbedtls_ssl_conf_verify(&context->config, TlsContextVerifyHook, context);
    mbedtls_ssl_conf_dbg(&context->config, TlsDebugThunk, context);
    // The last argument would be a receive function with a timeout; with null, reads go through
    // TlsReceiveThunk.
    mbedtls_ssl_set_bio(&context->ssl, context, TlsSendThunk, TlsReceiveThunk, nullptr);
    return context;
}

// The last step of creation, once the configuration is complete.
TlsContext* TlsContextFinishSetup(TlsContext* context, TlsErrorState* state)
{
    // A failure frees the context, so a caller may go on only with the pointer returned from here.
    int result = mbedtls_ssl_setup(&context->ssl, &context->config);
    if (result != 0)
    {
        TlsErrorStateRaisePlatform(state, kTlsErrorInternal, result);
        TlsContextFree(context, nullptr);
        return nullptr;
    }
    return context;
}
} // namespace

// The magic and a zero code are what TlsErrorStateUsable asks for, so a state has to start here
// before it is passed to other calls.
TlsErrorState TlsErrorStateCreate()
{
    return TlsErrorState{kTlsErrorStateMagic, 0, 0};
}

void TlsErrorStateRaise(TlsErrorState* state, uint32_t code)
{
    TlsErrorStateRaisePlatform(state, code, 0);
}

// The first error stands: a state that already has a code is left alone, so outer layers can raise
// again without hiding the cause. A null state is ignored.
void TlsErrorStateRaisePlatform(TlsErrorState* state, uint32_t code, int64_t platformCode)
{
    if (state == nullptr || state->code != 0)
        return;
    state->code = code;
    state->platformCode = platformCode;
}

bool TlsErrorStateUsable(const TlsErrorState* state)
{
    return state != nullptr && state->code == 0 && state->magic == kTlsErrorStateMagic;
}

// Keys ----------------------------------------------------------------------------------------------------------

TlsRef TlsKeyGetRef(TlsKey* key, TlsErrorState* state)
{
    if (!TlsEnterWith(key, state))
        return kTlsInvalidRef;
    return TlsRefOf(key);
}

TlsKey* TlsKeyParseDer(const uint8_t* bytes, size_t length, const uint8_t* password, size_t passwordLength, TlsErrorState* state)
{
    if (!TlsEnter(state))
        return nullptr;
    if (bytes == nullptr || length == 0)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return nullptr;
    }
    // A missing password counts as length 0, and mbedTLS then gets a null pointer, which stands
    // for a key that is not encrypted.
    if (password == nullptr)
        passwordLength = 0;
    TlsKey* key = KORVA_NEW(TlsKey, kMemSecure)();
    mbedtls_pk_init(&key->pk);
    int result = mbedtls_pk_parse_key(&key->pk, bytes, length, passwordLength == 0 ? nullptr : password, passwordLength);
    if (result != 0)
    {
        // Told apart from a format error so that a caller can ask for the password again.
        const bool passwordProblem = result == MBEDTLS_ERR_PK_PASSWORD_REQUIRED || result == MBEDTLS_ERR_PK_PASSWORD_MISMATCH;
        TlsErrorStateRaisePlatform(state, passwordProblem ? kTlsErrorInvalidPassword : kTlsErrorInvalidFormat, result);
        // Deleting the struct does not release what mbedTLS allocated for the key, so that has to
        // go first.
        mbedtls_pk_free(&key->pk);
        KORVA_DELETE(key, kMemSecure);
        return nullptr;
    }
    return key;
}

// Turns the first PEM block of the text into DER and hands it to TlsKeyParseDer; later blocks are
// ignored.
TlsKey* TlsKeyParsePem(const char* text, size_t length, const uint8_t* password, size_t passwordLength, TlsErrorState* state)
{
    if (!TlsEnter(state))
        return nullptr;
    if (text == nullptr || length == 0)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return nullptr;
    }
    TlsWorkBuffer work(length);
    size_t derLength = TlsPemToDer(work.Data(), work.Size(), text, length, nullptr, state);
    if (!TlsErrorStateUsable(state))
        return nullptr;
    return TlsKeyParseDer(work.Data(), derLength, password, passwordLength, state);
}

// Like the other free functions it ignores its error state, so cleanup works after a failure and
// callers here can pass null.
void TlsKeyFree(TlsKey* key, TlsErrorState*)
{
    if (key == nullptr)
        return;
    mbedtls_pk_free(&key->pk);
    KORVA_DELETE(key, kMemSecure);
}

// With a null buffer returns the size the key takes; otherwise puts the DER at the start of the
// buffer and returns its length.
size_t TlsKeyExportDer(TlsRef keyReference, uint8_t* buffer, size_t bufferSize, TlsErrorState* state)
{
    if (!TlsEnter(state))
        return 0;
    const TlsKey* key = TlsKeyOf(keyReference);
    if (key == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return 0;
    }
    // A size query still writes the key in full, into this work buffer, to learn its length.
    TlsWorkBuffer work(buffer == nullptr ? kTlsKeyWorkBufferSize : 0);
    uint8_t* target = buffer != nullptr ? buffer : work.Data();
    size_t targetSize = buffer != nullptr ? bufferSize : kTlsKeyWorkBufferSize;
    // The writer fills the buffer from its end.
    int result = mbedtls_pk_write_key_der(const_cast<mbedtls_pk_context*>(&key->pk), target, targetSize);
    if (result < 0)
    {
        TlsErrorStateRaisePlatform(state, result == MBEDTLS_ERR_ASN1_BUF_TOO_SMALL ? kTlsErrorBufferOverflow : kTlsErrorInternal,
                                   result);
        return 0;
    }
    size_t written = static_cast<size_t>(result);
    // For a key of 121 bytes in a 200-byte buffer the DER lies at offsets 79 to 199 and moves to 0
    // to 120. The two ranges overlap, so memcpy would not do.
    if (buffer != nullptr)
        std::memmove(buffer, buffer + bufferSize - written, written);
    else
        mbedtls_platform_zeroize(work.Data(), kTlsKeyWorkBufferSize);
    return written;
}

// Certificates and lists --------------------------------------------------------------------------------------------

size_t TlsCertificateExportDer(TlsRef certificateReference, uint8_t* buffer, size_t bufferSize, TlsErrorState* state)
{
    if (!TlsEnter(state))
        return 0;
    const mbedtls_x509_crt* certificate = TlsCertificateOf(certificateReference);
    // The reference of an empty list is valid but names no certificate; its raw.p is null.
    if (certificate == nullptr || certificate->raw.p == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return 0;
    }
    if (buffer == nullptr)
        return certificate->raw.len;
    if (bufferSize < certificate->raw.len)
    {
        TlsErrorStateRaise(state, kTlsErrorBufferOverflow);
        return 0;
    }
    std::memcpy(buffer, certificate->raw.p, certificate->raw.len);
    return certificate->raw.len;
}

// Works for an empty list too, and the reference stays the same as certificates are appended,
// because the first entry is part of the list itself.
TlsRef TlsCertificateListGetRef(TlsCertificateList* list, TlsErrorState* state)
{
    if (!TlsEnterWith(list, state))
        return kTlsInvalidRef;
    return TlsRefOf(&list->chain);
}

TlsRef TlsCertificateListGetCertificate(TlsRef listReference, size_t index, TlsErrorState* state)
{
    if (!TlsEnter(state))
        return kTlsInvalidRef;
    const mbedtls_x509_crt* entry = TlsCertificateOf(listReference);
    if (entry == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return kTlsInvalidRef;
    }
    for (size_t i = 0; i < index && entry != nullptr; ++i)
        entry = entry->next;
    // An index past the end is no error: a caller can count up until kTlsInvalidRef comes back
    // with the state still clear.
    if (entry == nullptr || entry->raw.p == nullptr)
        return kTlsInvalidRef;
    return TlsRefOf(entry);
}

TlsCertificateList* TlsCertificateListCreate(TlsErrorState* state)
{
    if (!TlsEnter(state))
        return nullptr;
    TlsCertificateList* list = KORVA_NEW(TlsCertificateList, kMemSecure)();
    mbedtls_x509_crt_init(&list->chain);
    return list;
}

// Parses a copy of the bytes onto the end of the chain. The first certificate fills the embedded
// entry and later ones get entries of their own, so references to earlier entries stay valid.
void TlsCertificateListAppendDer(TlsCertificateList* list, const uint8_t* bytes, size_t length, TlsErrorState* state)
{
    if (!TlsEnter(state))
        return;
    if (list == nullptr || bytes == nullptr || length == 0)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return;
    }
    int result = mbedtls_x509_crt_parse_der(&list->chain, bytes, length);
    if (result != 0)
        TlsErrorStateRaisePlatform(state, kTlsErrorInvalidFormat, result);
}

void TlsCertificateListAppend(TlsCertificateList* list, TlsRef certificateReference, TlsErrorState* state)
{
    if (!TlsEnter(state))
        return;
    const mbedtls_x509_crt* certificate = TlsCertificateOf(certificateReference);
    if (list == nullptr || certificate == nullptr || certificate->raw.p == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return;
    }
    // Parsing the raw bytes again gives the list its own copy, so the source may be freed
    // afterwards.
    TlsCertificateListAppendDer(list, certificate->raw.p, certificate->raw.len, state);
}

// Appends the blocks it can read and returns their number. A bad block raises its error without
// stopping the rest: three blocks with invalid base64 in the second return 2 with the error set.
size_t TlsCertificateListAppendPem(TlsCertificateList* list, const char* text, size_t length, TlsErrorState* state)
{
    if (!TlsEnter(state))
        return 0;
    if (list == nullptr || text == nullptr || length == 0)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return 0;
    }
    TlsWorkBuffer work(length);
    size_t appended = 0;
    const char* end = text + length;
    // Each search starts one character after the current BEGIN, so it finds the next block however
    // the current one turned out.
    for (const char* block = TlsFind(text, length, "-----BEGIN "); block != nullptr;
         block = TlsFind(block + 1, static_cast<size_t>(end - block - 1), "-----BEGIN "))
    {
        // Each block has its own state, because the caller's is unusable after the first bad block
        // and would stop the later appends.
        TlsErrorState blockState = TlsErrorStateCreate();
        size_t derLength = TlsPemToDer(work.Data(), work.Size(), block, static_cast<size_t>(end - block), nullptr, &blockState);
        if (blockState.code == 0)
            TlsCertificateListAppendDer(list, work.Data(), derLength, &blockState);
        if (blockState.code != 0)
            TlsErrorStateRaisePlatform(state, blockState.code, blockState.platformCode);
        else
            ++appended;
    }
    // No block was found at all. Blank text passes as zero certificates, while other content is a
    // format error.
    if (appended == 0 && TlsErrorStateUsable(state))
    {
        for (size_t i = 0; i < length; ++i)
        {
            if (!TlsIsWhiteSpace(text[i]))
            {
                TlsErrorStateRaise(state, kTlsErrorInvalidFormat);
                break;
            }
        }
    }
    return appended;
}

TlsCertificateList* TlsCertificateListParseDer(const uint8_t* bytes, size_t length, TlsErrorState* state)
{
    TlsCertificateList* list = TlsCertificateListCreate(state);
    if (list == nullptr)
        return nullptr;
    // The list already exists at this point, so both failures below have to free it.
    if (bytes == nullptr || length == 0)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        TlsCertificateListFree(list, nullptr);
        return nullptr;
    }
    int result = mbedtls_x509_crt_parse_der(&list->chain, bytes, length);
    if (result != 0)
    {
        TlsErrorStateRaisePlatform(state, kTlsErrorInvalidFormat, result);
        TlsCertificateListFree(list, nullptr);
        return nullptr;
    }
    return list;
}

void TlsCertificateListFree(TlsCertificateList* list, TlsErrorState*)
{
    if (list == nullptr)
        return;
    mbedtls_x509_crt_free(&list->chain);
    KORVA_DELETE(list, kMemSecure);
}

// Verification ------------------------------------------------------------------------------------------------------

uint32_t TlsVerifyWithExplicitCA(TlsRef chainReference, TlsRef caReference, const char* expectedName, size_t nameLength,
                                 TlsVerifyCertificateCallback callback, void* userData, TlsErrorState* state)
{
    if (!TlsEnter(state))
        return kTlsVerifyIncomplete;
    const mbedtls_x509_crt* chain = TlsCertificateOf(chainReference);
    const mbedtls_x509_crt* authorities = TlsCertificateOf(caReference);
    // SIZE_MAX as nameLength switches the name check off, and expectedName may then be null.
    const bool compareName = nameLength != SIZE_MAX;
    // An empty list of authorities is allowed and trusts nothing, while an empty chain is an
    // error.
    if (chain == nullptr || chain->raw.p == nullptr || authorities == nullptr || (compareName && expectedName == nullptr))
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return kTlsVerifyIncomplete;
    }
    // mbedTLS wants a null-terminated name, which the caller's need not be, so it is copied with
    // one byte more.
    TlsWorkBuffer name(compareName ? nameLength + 1 : 0);
    if (compareName)
    {
        std::memcpy(name.Data(), expectedName, nameLength);
        name.Data()[nameLength] = 0;
    }
    uint32_t flags = 0;
    TlsExplicitVerifyCall call{callback, userData, state, 0};
    int result = mbedtls_x509_crt_verify_with_profile(const_cast<mbedtls_x509_crt*>(chain),
                                                      const_cast<mbedtls_x509_crt*>(authorities), nullptr, &kTlsVerifyProfile,
                                                      compareName ? reinterpret_cast<const char*>(name.Data()) : nullptr, &flags,
                                                      callback != nullptr ? TlsExplicitVerifyHook : nullptr, &call);
    // A callback that raised an error has ended the run, and its error is passed on as it is.
    if (!TlsErrorStateUsable(state))
        return kTlsVerifyIncomplete;
    // MBEDTLS_ERR_X509_CERT_VERIFY_FAILED only says that flags is not zero, which is a verdict on
    // the chain and not a failure of the check.
    if (result != 0 && result != MBEDTLS_ERR_X509_CERT_VERIFY_FAILED)
    {
        TlsErrorStateRaisePlatform(state, kTlsErrorInternal, result);
        return kTlsVerifyIncomplete;
    }
    // With a callback, its last answer, the one for the leaf, is the verdict.
    uint32_t verification = callback != nullptr ? call.lastResult : TlsMapVerifyFlags(flags);
    // A callback may answer kTlsVerifyIncomplete without raising anything; this gives the caller
    // an error to see.
    if (verification == kTlsVerifyIncomplete)
        TlsErrorStateRaise(state, kTlsErrorVerifyAborted);
    return verification;
}

namespace
{
// The system trust store: the bundle the boot option "tls-ca-file" names, or the system's CA bundle. Null, with
// kTlsErrorInternal raised, when it cannot be read.
TlsCertificateList* TlsLoadSystemAnchors(TlsErrorState* state)
{
    const char* path = GetBootConfigData().GetValue("tls-ca-file");
    if (path == nullptr || path[0] == '\0')
        path = kTlsDefaultCAFile;
    // The bundle is read anew at each call, so a change to the file counts from the next
    // verification on.
    TlsCertificateList* anchors = TlsCertificateListCreate(state);
    if (anchors == nullptr)
        return nullptr;
    // A bundle may hold certificates this library cannot read (a positive count): the others still count.
    const int result = mbedtls_x509_crt_parse_file(&anchors->chain, path);
    if (result < 0)
    {
        TlsErrorStateRaisePlatform(state, kTlsErrorInternal, result);
        TlsCertificateListFree(anchors, nullptr);
        return nullptr;
    }
    return anchors;
}

// The chain mbedTLS built while verifying, as it reports it: the top certificate first, the leaf last.
struct TlsTrustChainCollector
{
    // Room for the leaf, the intermediates mbedTLS allows and a root. The pointers borrow from the
    // verified chain and the anchors, so they are good only while both are alive.
    const mbedtls_x509_crt* certificates[MBEDTLS_X509_MAX_INTERMEDIATE_CA + 2];
    size_t count = 0;

    // Leaves the flags alone, so that mbedTLS's own findings remain the verdict.
    static int Collect(void* data, mbedtls_x509_crt* certificate, int, uint32_t*)
    {
        auto* collector = static_cast<TlsTrustChainCollector*>(data);
        if (collector->count < std::size(collector->certificates))
            collector->certificates[collector->count++] = certificate;
        return 0;
    }
};

// Compares the DER bytes, since the same certificate parsed twice sits at two addresses.
bool TlsChainHolds(const mbedtls_x509_crt* chain, const mbedtls_x509_crt* certificate)
{
    for (const mbedtls_x509_crt* entry = chain; entry != nullptr; entry = entry->next)
        if (entry->raw.len == certificate->raw.len && std::memcmp(entry->raw.p, certificate->raw.p, entry->raw.len) == 0)
            return true;
    return false;
}
} // namespace

// One bit outside the recoverable set is enough for a fatal grade: expired and untrusted together
// stay recoverable, while expired with a bad digest is fatal.
TlsTrustResult TlsGradeVerifyFlags(uint32_t flags)
{
    if (flags == 0)
        return kTlsTrustProceed;
    // What a user could still accept knowingly: an unknown root, a validity period, a name. Weak signatures and
    // keys, revocation and wrong key usage are never left to anyone's judgement.
    constexpr uint32_t kRecoverable = MBEDTLS_X509_BADCERT_EXPIRED | MBEDTLS_X509_BADCERT_FUTURE |
                                      MBEDTLS_X509_BADCERT_NOT_TRUSTED | MBEDTLS_X509_BADCERT_CN_MISMATCH;
    return (flags & ~kRecoverable) == 0 ? kTlsTrustRecoverableFailure : kTlsTrustFatalFailure;
}

TlsTrustResult TlsEvaluateTrust(TlsRef chainReference, const char* hostName, size_t hostNameLength,
                                TlsCertificateList** evaluatedChain, TlsErrorState* state)
{
    // Cleared before the first return, so a caller never finds a stale pointer in it after a
    // failure.
    if (evaluatedChain != nullptr)
        *evaluatedChain = nullptr;
    if (!TlsEnter(state))
        return kTlsTrustInvalid;
    const mbedtls_x509_crt* chain = TlsCertificateOf(chainReference);
    // A null host name skips the name check, but a host name given with length 0 is an error.
    if (chain == nullptr || chain->raw.p == nullptr || (hostName != nullptr && hostNameLength == 0))
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return kTlsTrustInvalid;
    }
    TlsCertificateList* anchors = TlsLoadSystemAnchors(state);
    if (anchors == nullptr)
        return kTlsTrustInvalid;
    TlsWorkBuffer name(hostName != nullptr ? hostNameLength + 1 : 0);
    if (hostName != nullptr)
    {
        std::memcpy(name.Data(), hostName, hostNameLength);
        name.Data()[hostNameLength] = 0;
    }
    TlsTrustChainCollector collector;
    uint32_t flags = 0;
    const int result =
        mbedtls_x509_crt_verify_with_profile(const_cast<mbedtls_x509_crt*>(chain), &anchors->chain, nullptr, &kTlsVerifyProfile,
                                             hostName != nullptr ? reinterpret_cast<const char*>(name.Data()) : nullptr, &flags,
                                             &TlsTrustChainCollector::Collect, &collector);
    TlsTrustResult trust = kTlsTrustInvalid;
    if (result != 0 && result != MBEDTLS_ERR_X509_CERT_VERIFY_FAILED)
        TlsErrorStateRaisePlatform(state, kTlsErrorInternal, result);
    else
        trust = TlsGradeVerifyFlags(flags);
    if (trust != kTlsTrustInvalid && evaluatedChain != nullptr)
    {
        *evaluatedChain = TlsCertificateListCreate(state);
        // The collector has the leaf last, so walking it backwards puts the leaf first. The
        // certificates are copied here, which has to happen before the anchors some of them belong
        // to are freed.
        for (size_t i = collector.count; i > 0 && *evaluatedChain != nullptr; --i)
            TlsCertificateListAppendDer(*evaluatedChain, collector.certificates[i - 1]->raw.p,
                                        collector.certificates[i - 1]->raw.len, state);
        // A partly copied chain is not handed out: the list is dropped and the result becomes
        // invalid. A caller that asked for the chain and gets any other grade therefore has one.
        if (!TlsErrorStateUsable(state))
        {
            TlsCertificateListFree(*evaluatedChain, nullptr);
            *evaluatedChain = nullptr;
            trust = kTlsTrustInvalid;
        }
    }
    TlsCertificateListFree(anchors, nullptr);
    return trust;
}

uint32_t TlsVerifyWithDefaultCA(TlsRef chain, const char* expectedName, size_t nameLength, TlsVerifyCertificateCallback callback,
                                void* userData, TlsErrorState* state)
{
    if (!TlsEnter(state))
        return kTlsVerifyIncomplete;
    // The platform's judgement first (no name: the basic certificate policy); only what it could proceed with is
    // then verified against the anchors it found, with the name and the callback.
    TlsCertificateList* evaluated = nullptr;
    const TlsTrustResult trust = TlsEvaluateTrust(chain, nullptr, 0, &evaluated, state);
    // A recoverable failure goes on, because the second verification gives the exact result and
    // the callback may still accept the chain. A fatal one, such as a weak signature, ends here
    // and the callback is not asked.
    if (trust != kTlsTrustProceed && trust != kTlsTrustUnspecified && trust != kTlsTrustRecoverableFailure)
    {
        TlsCertificateListFree(evaluated, nullptr);
        // Has no effect when the evaluation already raised an error of its own.
        TlsErrorStateRaise(state, kTlsErrorInternal);
        return kTlsVerifyIncomplete;
    }
    TlsCertificateList* anchors = TlsCertificateListCreate(state);
    const mbedtls_x509_crt* given = TlsCertificateOf(chain);
    // Certificates found in the given chain are kept out of the anchors, or an untrusted
    // self-signed leaf would vouch for itself. For such a leaf anchors stays empty and the result
    // is untrusted.
    for (const mbedtls_x509_crt* entry = &evaluated->chain; entry != nullptr && anchors != nullptr; entry = entry->next)
        if (entry->raw.p != nullptr && !TlsChainHolds(given, entry))
            TlsCertificateListAppendDer(anchors, entry->raw.p, entry->raw.len, state);
    uint32_t verification = kTlsVerifyIncomplete;
    if (anchors != nullptr)
        verification =
            TlsVerifyWithExplicitCA(chain, TlsRefOf(&anchors->chain), expectedName, nameLength, callback, userData, state);
    TlsCertificateListFree(anchors, nullptr);
    TlsCertificateListFree(evaluated, nullptr);
    return verification;
}

// Contexts ----------------------------------------------------------------------------------------------------------

TlsContext* TlsContextCreateServer(TlsProtocolRange protocols, const TlsCallbacks* callbacks, TlsRef chainReference,
                                   TlsRef keyReference, TlsErrorState* state)
{
    if (!TlsEnter(state))
        return nullptr;
    const mbedtls_x509_crt* chain = TlsCertificateOf(chainReference);
    if (chain == nullptr || chain->raw.p == nullptr || TlsKeyOf(keyReference) == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return nullptr;
    }
    TlsContext* context = TlsContextCreate(true, protocols, callbacks, state);
    if (context == nullptr)
        return nullptr;
    int result = 0;
    // The chain is parsed again into the context, so the caller's list may be freed once this
    // returns. The loop stops at the first failure.
    for (const mbedtls_x509_crt* entry = chain; entry != nullptr && result == 0; entry = entry->next)
        if (entry->raw.p != nullptr)
            result = mbedtls_x509_crt_parse_der(&context->ownChain, entry->raw.p, entry->raw.len);
    if (result == 0)
    {
        uint8_t keyDer[kTlsKeyWorkBufferSize];
        TlsErrorState keyState = TlsErrorStateCreate();
        // The key is copied by writing it as DER and parsing that, which leaves the context
        // independent of the caller's key.
        size_t keyLength = TlsKeyExportDer(keyReference, keyDer, sizeof(keyDer), &keyState);
        result = keyState.code != 0 ? static_cast<int>(keyState.platformCode)
                                    : mbedtls_pk_parse_key(&context->ownKey, keyDer, keyLength, nullptr, 0);
        // Wiped whether or not the parse worked, as the buffer held the private key.
        mbedtls_platform_zeroize(keyDer, sizeof(keyDer));
        // An error raised without a platform code leaves result at 0, which would pass for success
        // below.
        if (keyState.code != 0 && result == 0)
            result = -1;
    }
    // mbedTLS stores pointers to both, so they have to live in the context and not in locals.
    if (result == 0)
        result = mbedtls_ssl_conf_own_cert(&context->config, &context->ownChain, &context->ownKey);
    if (result != 0)
    {
        TlsErrorStateRaisePlatform(state, kTlsErrorInternal, result);
        TlsContextFree(context, nullptr);
        return nullptr;
    }
    return TlsContextFinishSetup(context, state);
}

TlsContext* TlsContextCreateClient(TlsProtocolRange protocols, const TlsCallbacks* callbacks, const char* expectedName,
                                   size_t nameLength, TlsErrorState* state)
{
    if (!TlsEnter(state))
        return nullptr;
    // Without an expected name mbedTLS would accept a certificate for any host.
    if (expectedName == nullptr || nameLength == 0 || nameLength == SIZE_MAX)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return nullptr;
    }
    TlsContext* context = TlsContextCreate(false, protocols, callbacks, state);
    if (context == nullptr)
        return nullptr;
    // Kept with the context because TlsContextVerifyHook and the certificate callback use it
    // during the handshake. SIZE_MAX was refused above, so adding 1 cannot wrap.
    context->expectedName = static_cast<char*>(KORVA_MALLOC(kMemSecure, nameLength + 1));
    std::memcpy(context->expectedName, expectedName, nameLength);
    context->expectedName[nameLength] = '\0';
    context->expectedNameLength = nameLength;
    context = TlsContextFinishSetup(context, state);
    if (context == nullptr)
        return nullptr;
    // Also makes the client send the name, which lets a server with several certificates choose
    // the right one.
    int result = mbedtls_ssl_set_hostname(&context->ssl, context->expectedName);
    if (result != 0)
    {
        TlsErrorStateRaisePlatform(state, kTlsErrorInternal, result);
        TlsContextFree(context, nullptr);
        return nullptr;
    }
    return context;
}

// May follow creation, because the mbedTLS context only points to the configuration, but has to
// come before the handshake that is to ask for a certificate.
void TlsContextRequireClientAuth(TlsContext* context, TlsRef caReference, TlsErrorState* state)
{
    if (!TlsEnter(state))
        return;
    const mbedtls_x509_crt* authorities = TlsCertificateOf(caReference);
    if (context == nullptr || !context->isServer || authorities == nullptr)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return;
    }
    for (const mbedtls_x509_crt* entry = authorities; entry != nullptr; entry = entry->next)
    {
        if (entry->raw.p == nullptr)
            continue;
        // Copies are appended, so a second call adds authorities instead of replacing them, and
        // the caller's list may be freed.
        int result = mbedtls_x509_crt_parse_der(&context->caList, entry->raw.p, entry->raw.len);
        if (result != 0)
        {
            TlsErrorStateRaisePlatform(state, kTlsErrorInternal, result);
            return;
        }
    }
    mbedtls_ssl_conf_ca_chain(&context->config, &context->caList, nullptr);
    // From here on a client that sends no certificate, or one that is marked by the verify hook,
    // fails the handshake.
    mbedtls_ssl_conf_authmode(&context->config, MBEDTLS_SSL_VERIFY_REQUIRED);
}

// A server calls it when a client names a host, and a client calls it once before its first
// handshake step. A null callback switches it off.
void TlsContextSetCertificateCallback(TlsContext* context, TlsCertificateCallback callback, void* userData, TlsErrorState* state)
{
    if (!TlsEnterWith(context, state))
        return;
    context->certificateCallback = callback;
    context->certificateUserData = userData;
    if (context->isServer)
        mbedtls_ssl_conf_sni(&context->config, callback != nullptr ? TlsServerNameThunk : nullptr, context);
}

void TlsContextSetTraceCallback(TlsContext* context, TlsTraceCallback callback, void* userData, TlsErrorState* state)
{
    if (!TlsEnterWith(context, state))
        return;
    context->traceCallback = callback;
    context->traceUserData = userData;
    // The threshold is global to mbedTLS, so it affects other contexts too; those without a trace
    // callback drop the text in TlsDebugThunk.
    mbedtls_debug_set_threshold(kTlsTraceThresholdCap);
}

// Counts only for a verification still to come, so it has to be set before the handshake reaches
// the peer's certificate.
void TlsContextSetVerifyCallback(TlsContext* context, TlsContextVerifyCallback callback, void* userData, TlsErrorState* state)
{
    if (!TlsEnterWith(context, state))
        return;
    context->verifyCallback = callback;
    context->verifyUserData = userData;
}

void TlsContextSetCipherSuites(TlsContext* context, const uint32_t* suites, size_t count, TlsErrorState* state)
{
    if (!TlsEnter(state))
        return;
    bool valid = context != nullptr && suites != nullptr && count != 0;
    // The list is checked in full before anything changes, so a refused one leaves the current
    // suites in force. mbedTLS takes suites as int and ends the list at 0, which sets both limits.
    for (size_t i = 0; valid && i < count; ++i)
        valid = suites[i] != kTlsCipherSuiteInvalid && suites[i] != 0 && suites[i] <= INT32_MAX;
    if (!valid)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return;
    }
    // One more slot holds the ending zero: 3 suites take 4 ints.
    int* copy = static_cast<int*>(KORVA_MALLOC(kMemSecure, (count + 1) * sizeof(int)));
    for (size_t i = 0; i < count; ++i)
        copy[i] = static_cast<int>(suites[i]);
    copy[count] = 0;
    // The configuration must point to the new array before the old one is freed.
    mbedtls_ssl_conf_ciphersuites(&context->config, copy);
    KORVA_FREE(kMemSecure, context->cipherSuites);
    context->cipherSuites = copy;
}

uint32_t TlsContextGetCipherSuite(TlsContext* context, TlsErrorState* state)
{
    if (!TlsEnterWith(context, state))
        return kTlsCipherSuiteInvalid;
    if (!TlsContextHandshakeOver(context, state))
        return kTlsCipherSuiteInvalid;
    // mbedTLS reports the suite by name, so its number has to be looked up; 0 stands for none.
    const char* name = mbedtls_ssl_get_ciphersuite(&context->ssl);
    int suite = name != nullptr ? mbedtls_ssl_get_ciphersuite_id(name) : 0;
    return suite > 0 ? static_cast<uint32_t>(suite) : kTlsCipherSuiteInvalid;
}

uint32_t TlsContextGetProtocol(TlsContext* context, TlsErrorState* state)
{
    if (!TlsEnterWith(context, state))
        return kTlsProtocolInvalid;
    if (!TlsContextHandshakeOver(context, state))
        return kTlsProtocolInvalid;
    // Undoes the shift in TlsContextCreate: minor versions 1 to 3, TLS 1.0 to 1.2, become 0 to 2.
    int minor = context->ssl.minor_ver;
    return minor >= 1 && minor <= 3 ? static_cast<uint32_t>(minor - 1) : kTlsProtocolInvalid;
}

// Drives the handshake as far as the transport allows. On kTlsErrorWouldBlock the caller comes
// back with a fresh state, and mbedTLS goes on from the step it had reached.
uint32_t TlsContextProcessHandshake(TlsContext* context, TlsErrorState* state)
{
    if (!TlsEnterWith(context, state))
        return kTlsVerifyIncomplete;
    // mbedTLS offers the client no hook at the server's certificate request, so a client's certificate is picked
    // before the first step and sent when the server asks for one.
    if (!context->isServer && context->certificateCallback != nullptr && !context->clientCertificateAsked)
    {
        context->clientCertificateAsked = true;
        TlsRef certificate = kTlsInvalidRef;
        TlsRef key = kTlsInvalidRef;
        context->certificateCallback(context->certificateUserData, context, context->expectedName, context->expectedNameLength,
                                     nullptr, 0, &certificate, &key, state);
        if (!TlsErrorStateUsable(state))
            return kTlsVerifyIncomplete;
        // A client with a callback must be given both; unlike a server it has no certificate from
        // its creation to fall back on.
        if (certificate == kTlsInvalidRef || key == kTlsInvalidRef)
        {
            TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
            return kTlsVerifyIncomplete;
        }
        // Only the pointers are kept, so the certificate and key must stay alive as long as the
        // context may use them.
        int result = mbedtls_ssl_conf_own_cert(&context->config, const_cast<mbedtls_x509_crt*>(TlsCertificateOf(certificate)),
                                               const_cast<mbedtls_pk_context*>(&TlsKeyOf(key)->pk));
        if (result != 0)
        {
            TlsErrorStateRaisePlatform(state, kTlsErrorInternal, result);
            return kTlsVerifyIncomplete;
        }
    }
    // Once the handshake is over the loop is skipped, so a further call just returns the stored
    // result.
    while (context->ssl.state != MBEDTLS_SSL_HANDSHAKE_OVER)
    {
        int result = mbedtls_ssl_handshake_step(&context->ssl);
        if (result == MBEDTLS_ERR_SSL_WANT_READ || result == MBEDTLS_ERR_SSL_WANT_WRITE)
        {
            TlsErrorStateRaisePlatform(state, kTlsErrorWouldBlock, result);
            return kTlsVerifyIncomplete;
        }
        // A certificate marked by the verify hook ends here too: the step fails, and the caller
        // sees kTlsErrorInternal with the mbedTLS code instead of the verification result.
        if (result != 0)
        {
            TlsErrorStateRaisePlatform(state, kTlsErrorInternal, result);
            return kTlsVerifyIncomplete;
        }
    }
    return context->verifyResult;
}

// May return fewer bytes than asked for. A 0 means an error and not an empty read: a blocked
// transport shows as kTlsErrorWouldBlock and an ended stream as kTlsErrorStreamClosed.
size_t TlsContextRead(TlsContext* context, uint8_t* buffer, size_t length, TlsErrorState* state)
{
    if (!TlsEnter(state))
        return 0;
    if (context == nullptr || buffer == nullptr || length == 0)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return 0;
    }
    if (!TlsContextHandshakeOver(context, state))
        return 0;
    int result = mbedtls_ssl_read(&context->ssl, buffer, length);
    if (result > 0)
        return static_cast<size_t>(result);
    // 0: the transport ended without a close notification; the peer is gone all the same.
    TlsRaiseTransferError(context, result == 0 ? MBEDTLS_ERR_SSL_CONN_EOF : result, state);
    return 0;
}

// May take fewer bytes than given, as one call fills at most one record, and the caller sends the
// rest itself. After kTlsErrorWouldBlock mbedTLS expects the same data and length again.
size_t TlsContextWrite(TlsContext* context, const uint8_t* data, size_t length, TlsErrorState* state)
{
    if (!TlsEnter(state))
        return 0;
    if (context == nullptr || data == nullptr || length == 0)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return 0;
    }
    if (!TlsContextHandshakeOver(context, state))
        return 0;
    int result = mbedtls_ssl_write(&context->ssl, data, length);
    if (result >= 0)
        return static_cast<size_t>(result);
    TlsRaiseTransferError(context, result, state);
    return 0;
}

// Sends the close notification and, once it is out, bars further transfers. If the transport
// blocks, closed stays false and the call can be repeated.
void TlsContextNotifyClose(TlsContext* context, TlsErrorState* state)
{
    if (!TlsEnterWith(context, state))
        return;
    if (!TlsContextHandshakeOver(context, state))
        return;
    int result = mbedtls_ssl_close_notify(&context->ssl);
    if (result == 0)
        context->closed = true;
    else
        TlsRaiseTransferError(context, result, state);
}

// Releases a context at any stage, also one whose creation stopped halfway. Certificates and keys
// supplied by a callback are borrowed and stay with their owner.
void TlsContextFree(TlsContext* context, TlsErrorState*)
{
    if (context == nullptr)
        return;
    context->traceCallback = nullptr; // the owner of the trace receiver may be tearing down too
    mbedtls_x509_crt_free(&context->caList);
    mbedtls_pk_free(&context->ownKey);
    mbedtls_x509_crt_free(&context->ownChain);
    // The mbedTLS context points to the configuration, so it is freed first.
    mbedtls_ssl_free(&context->ssl);
    mbedtls_ssl_config_free(&context->config);
    KORVA_FREE(kMemSecure, context->expectedName);
    KORVA_FREE(kMemSecure, context->cipherSuites);
    KORVA_DELETE(context, kMemSecure);
}

void TlsRandomGenerateBytes(uint8_t* buffer, size_t length, TlsErrorState* state)
{
    if (!TlsEnter(state))
        return;
    if (buffer == nullptr || length == 0)
    {
        TlsErrorStateRaise(state, kTlsErrorInvalidArgument);
        return;
    }
    TlsSharedState& shared = GetTlsRandom();
    if (shared.seedResult != 0)
    {
        TlsErrorStateRaisePlatform(state, kTlsErrorNoEntropy, shared.seedResult);
        return;
    }
    // The generator refuses requests above a fixed size, so a long buffer is filled in pieces:
    // 2500 bytes become 1024, 1024 and 452.
    for (size_t offset = 0; offset < length; offset += kTlsRandomPiece)
    {
        size_t piece = std::min(kTlsRandomPiece, length - offset);
        int result = mbedtls_ctr_drbg_random(&shared.drbg, buffer + offset, piece);
        if (result != 0)
        {
            const bool noEntropy =
                result == MBEDTLS_ERR_CTR_DRBG_ENTROPY_SOURCE_FAILED || result == MBEDTLS_ERR_CTR_DRBG_REQUEST_TOO_BIG;
            TlsErrorStateRaisePlatform(state, noEntropy ? kTlsErrorNoEntropy : kTlsErrorInternal, result);
            // Pieces written before the failure stay in the buffer, so after an error its content
            // must not be used as random bytes.
            return;
        }
    }
}

const TlsInterface& GetTlsInterface()
{
    // The values match the struct's members by position, so both must keep the same order.
    // TlsContextNotifyClose and TlsContextFree, for example, share a signature, and swapping them
    // would still compile.
    static const TlsInterface table = {
        1,
        static_cast<uint64_t>(2) << 32,
        TlsErrorStateCreate,
        TlsErrorStateRaise,
        TlsKeyGetRef,
        TlsKeyParseDer,
        TlsKeyParsePem,
        TlsKeyFree,
        TlsCertificateExportDer,
        TlsCertificateListGetRef,
        TlsCertificateListGetCertificate,
        TlsCertificateListCreate,
        TlsCertificateListAppend,
        TlsCertificateListAppendDer,
        TlsCertificateListAppendPem,
        TlsCertificateListFree,
        TlsVerifyWithDefaultCA,
        TlsVerifyWithExplicitCA,
        TlsContextCreateServer,
        TlsContextCreateClient,
        TlsContextRequireClientAuth,
        TlsContextSetCertificateCallback,
        TlsContextSetTraceCallback,
        TlsContextSetVerifyCallback,
        TlsContextSetCipherSuites,
        TlsContextGetCipherSuite,
        TlsContextGetProtocol,
        TlsContextProcessHandshake,
        TlsContextRead,
        TlsContextWrite,
        TlsContextNotifyClose,
        TlsContextFree,
        TlsRandomGenerateBytes,
    };
    return table;
}
