// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <mbedtls/x509.h>

#include "Modules/TLS/Tests/TlsTestCertificates.h"
#include "Modules/TLS/TlsInterface.h"
#include "Runtime/Testing/TestRunFolder.h"
#include "Runtime/Utilities/BootConfigData.h"

namespace
{
const TlsTestPki& Pki()
{
    return SharedTlsTestPki();
}

// A list owning its certificates for the length of a test.
struct TlsTestList
{
    TlsCertificateList* list;
    explicit TlsTestList(const std::string& pem)
    {
        TlsErrorState state = TlsErrorStateCreate();
        list = TlsCertificateListCreate(&state);
        if (!pem.empty())
            TlsCertificateListAppendPem(list, pem.data(), pem.size(), &state);
        EXPECT_EQ(state.code, 0u);
    }
    ~TlsTestList() { TlsCertificateListFree(list, nullptr); }
    TlsRef Ref() const
    {
        TlsErrorState state = TlsErrorStateCreate();
        return TlsCertificateListGetRef(list, &state);
    }
};

TEST(TlsErrorState, FirstErrorWinsAndAStateInErrorStopsEveryCall)
{
    TlsErrorState state = TlsErrorStateCreate();
    EXPECT_EQ(state.magic, kTlsErrorStateMagic);
    EXPECT_TRUE(TlsErrorStateUsable(&state));
    TlsErrorStateRaise(&state, kTlsErrorInvalidFormat);
    TlsErrorStateRaise(&state, kTlsErrorInternal);
    EXPECT_EQ(state.code, kTlsErrorInvalidFormat);
    EXPECT_EQ(TlsCertificateListCreate(&state), nullptr);
    EXPECT_EQ(state.code, kTlsErrorInvalidFormat);

    TlsErrorState wrongMagic{0, 0, 0};
    EXPECT_FALSE(TlsErrorStateUsable(&wrongMagic));
    EXPECT_FALSE(TlsErrorStateUsable(nullptr));
}

TEST(TlsInterfaceTable, HeaderAndOrder)
{
    const TlsInterface& table = GetTlsInterface();
    EXPECT_EQ(table.header0, 1u);
    EXPECT_EQ(table.header1, static_cast<uint64_t>(2) << 32);
    EXPECT_EQ(sizeof(TlsInterface), 2 * sizeof(uint64_t) + 31 * sizeof(void*));
    EXPECT_EQ(table.ErrorStateCreate, &TlsErrorStateCreate);
    EXPECT_EQ(table.CertificateListAppendPem, &TlsCertificateListAppendPem);
    EXPECT_EQ(table.ContextProcessHandshake, &TlsContextProcessHandshake);
    EXPECT_EQ(table.RandomGenerateBytes, &TlsRandomGenerateBytes);
}

TEST(TlsCertificateList, AppendPemCases)
{
    struct Case
    {
        const char* name;
        std::string text;
        size_t appended;
        uint32_t code;
    };
    const Case cases[] = {
        {"two certificates", Pki().authority.certificatePem + Pki().leaf.certificatePem, 2, 0},
        {"white space only", " \t\r\n\v\f", 0, 0},
        {"other text", "hello\n", 0, kTlsErrorInvalidFormat},
        {"a broken block", "-----BEGIN CERTIFICATE-----\n!!!!\n-----END CERTIFICATE-----\n", 0, kTlsErrorInvalidFormat},
        {"a good and a broken block",
         Pki().leaf.certificatePem + "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n", 1, kTlsErrorInvalidFormat},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TlsErrorState state = TlsErrorStateCreate();
        TlsCertificateList* list = TlsCertificateListCreate(&state);
        EXPECT_EQ(TlsCertificateListAppendPem(list, c.text.data(), c.text.size(), &state), c.appended);
        EXPECT_EQ(state.code, c.code);
        TlsCertificateListFree(list, nullptr);
    }
}

TEST(TlsCertificateList, GetCertificateByIndexAndExportDer)
{
    TlsTestList list(Pki().authority.certificatePem + Pki().leaf.certificatePem);
    TlsErrorState state = TlsErrorStateCreate();
    TlsRef first = TlsCertificateListGetCertificate(list.Ref(), 0, &state);
    TlsRef second = TlsCertificateListGetCertificate(list.Ref(), 1, &state);
    EXPECT_NE(first, kTlsInvalidRef);
    EXPECT_NE(second, kTlsInvalidRef);
    EXPECT_EQ(TlsCertificateListGetCertificate(list.Ref(), 2, &state), kTlsInvalidRef);
    EXPECT_EQ(state.code, 0u);

    const std::vector<uint8_t>& expected = Pki().leaf.certificateDer;
    EXPECT_EQ(TlsCertificateExportDer(second, nullptr, 0, &state), expected.size());
    std::vector<uint8_t> exported(expected.size());
    EXPECT_EQ(TlsCertificateExportDer(second, exported.data(), exported.size(), &state), expected.size());
    EXPECT_EQ(exported, expected);
    EXPECT_EQ(TlsCertificateExportDer(second, exported.data(), exported.size() - 1, &state), 0u);
    EXPECT_EQ(state.code, kTlsErrorBufferOverflow);

    TlsErrorState emptyState = TlsErrorStateCreate();
    TlsTestList empty("");
    EXPECT_EQ(TlsCertificateListGetCertificate(empty.Ref(), 0, &emptyState), kTlsInvalidRef);
    EXPECT_EQ(TlsCertificateListGetCertificate(kTlsInvalidRef, 0, &emptyState), kTlsInvalidRef);
    EXPECT_EQ(emptyState.code, kTlsErrorInvalidArgument);
}

TEST(TlsCertificateList, AppendCopiesAndParseDerRefusesGarbage)
{
    TlsTestList source(Pki().leaf.certificatePem);
    TlsTestList target("");
    TlsErrorState state = TlsErrorStateCreate();
    TlsCertificateListAppend(target.list, TlsCertificateListGetCertificate(source.Ref(), 0, &state), &state);
    EXPECT_EQ(TlsCertificateExportDer(TlsCertificateListGetCertificate(target.Ref(), 0, &state), nullptr, 0, &state),
              Pki().leaf.certificateDer.size());

    const uint8_t garbage[] = {0x30, 0x03, 0x01, 0x02, 0x03};
    EXPECT_EQ(TlsCertificateListParseDer(garbage, sizeof(garbage), &state), nullptr);
    EXPECT_EQ(state.code, kTlsErrorInvalidFormat);
    EXPECT_NE(state.platformCode, 0);
}

TEST(TlsKey, ParseExportAndFailures)
{
    TlsErrorState state = TlsErrorStateCreate();
    const std::string& pem = Pki().leaf.keyPem;
    TlsKey* key = TlsKeyParsePem(pem.data(), pem.size(), nullptr, 0, &state);
    ASSERT_NE(key, nullptr);
    TlsRef reference = TlsKeyGetRef(key, &state);
    size_t length = TlsKeyExportDer(reference, nullptr, 0, &state);
    EXPECT_GT(length, 0u);
    std::vector<uint8_t> der(length);
    EXPECT_EQ(TlsKeyExportDer(reference, der.data(), der.size(), &state), length);
    TlsKey* again = TlsKeyParseDer(der.data(), der.size(), nullptr, 0, &state);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(state.code, 0u);
    EXPECT_EQ(TlsKeyExportDer(reference, der.data(), 10, &state), 0u);
    EXPECT_EQ(state.code, kTlsErrorBufferOverflow);
    TlsKeyFree(again, nullptr);
    TlsKeyFree(key, nullptr);

    struct Case
    {
        const char* name;
        std::string text;
        uint32_t code;
    };
    const Case cases[] = {
        {"no block", "not a key", kTlsErrorInvalidFormat},
        {"bad base64", "-----BEGIN PRIVATE KEY-----\n@@@@\n-----END PRIVATE KEY-----\n", kTlsErrorInvalidFormat},
        {"a certificate", Pki().leaf.certificatePem, kTlsErrorInvalidFormat},
        {"empty", "", kTlsErrorInvalidArgument},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TlsErrorState caseState = TlsErrorStateCreate();
        EXPECT_EQ(TlsKeyParsePem(c.text.data(), c.text.size(), nullptr, 0, &caseState), nullptr);
        EXPECT_EQ(caseState.code, c.code);
    }
}

TEST(TlsVerify, ExplicitCACases)
{
    struct Case
    {
        const char* name;
        const TlsTestIdentity* leaf;
        const char* expectedName;
        uint32_t result;
    };
    const Case cases[] = {
        {"trusted", &Pki().leaf, "127.0.0.1", kTlsVerifySuccess},
        {"no name compared", &Pki().leaf, nullptr, kTlsVerifySuccess},
        {"wrong expected name", &Pki().leaf, "127.0.0.2", kTlsVerifyHostNameMismatch},
        {"leaf for another name", &Pki().otherName, "127.0.0.1", kTlsVerifyHostNameMismatch},
        {"dns alternative name", &Pki().localhost, "localhost", kTlsVerifySuccess},
        {"untrusted", &Pki().selfSigned, "127.0.0.1", kTlsVerifyNotTrusted},
        {"expired", &Pki().expired, "127.0.0.1", kTlsVerifyExpired},
    };
    TlsTestList authorities(Pki().authority.certificatePem);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TlsTestList chain(c.leaf->certificatePem);
        TlsErrorState state = TlsErrorStateCreate();
        size_t nameLength = c.expectedName != nullptr ? std::strlen(c.expectedName) : SIZE_MAX;
        EXPECT_EQ(TlsVerifyWithExplicitCA(chain.Ref(), authorities.Ref(), c.expectedName, nameLength, nullptr, nullptr, &state),
                  c.result);
        EXPECT_EQ(state.code, 0u);
    }
}

TEST(TlsVerify, CallbackSeesEachCertificateAndDecides)
{
    struct Seen
    {
        std::vector<uint32_t> results;
        uint32_t answer;
    };
    auto callback = [](void* userData, TlsRef certificate, uint32_t current, TlsErrorState* state) -> uint32_t
    {
        auto* seen = static_cast<Seen*>(userData);
        EXPECT_GT(TlsCertificateExportDer(certificate, nullptr, 0, state), 0u);
        seen->results.push_back(current);
        return seen->answer;
    };
    TlsTestList authorities(Pki().authority.certificatePem);
    TlsTestList chain(Pki().selfSigned.certificatePem);
    TlsErrorState state = TlsErrorStateCreate();
    Seen accept{{}, 0};
    EXPECT_EQ(TlsVerifyWithExplicitCA(chain.Ref(), authorities.Ref(), nullptr, SIZE_MAX, callback, &accept, &state), 0u);
    EXPECT_EQ(accept.results, std::vector<uint32_t>{kTlsVerifyNotTrusted});

    Seen abort{{}, kTlsVerifyIncomplete};
    EXPECT_EQ(TlsVerifyWithExplicitCA(chain.Ref(), authorities.Ref(), nullptr, SIZE_MAX, callback, &abort, &state),
              kTlsVerifyIncomplete);
    EXPECT_EQ(state.code, kTlsErrorVerifyAborted);
}

TEST(TlsVerify, DefaultCAUsesTheSystemBundle)
{
    // The test CA is in no system bundle.
    TlsTestList chain(Pki().leaf.certificatePem);
    TlsErrorState state = TlsErrorStateCreate();
    EXPECT_EQ(TlsVerifyWithDefaultCA(chain.Ref(), "127.0.0.1", 9, nullptr, nullptr, &state), kTlsVerifyNotTrusted);
    EXPECT_EQ(state.code, 0u);
}

TEST(TlsTrust, VerificationFlagsGrade)
{
    struct Case
    {
        uint32_t flags;
        TlsTrustResult grade;
    };
    const Case cases[] = {
        {0, kTlsTrustProceed},
        {MBEDTLS_X509_BADCERT_EXPIRED, kTlsTrustRecoverableFailure},
        {MBEDTLS_X509_BADCERT_FUTURE, kTlsTrustRecoverableFailure},
        {MBEDTLS_X509_BADCERT_NOT_TRUSTED | MBEDTLS_X509_BADCERT_CN_MISMATCH, kTlsTrustRecoverableFailure},
        {MBEDTLS_X509_BADCERT_BAD_MD, kTlsTrustFatalFailure},
        {MBEDTLS_X509_BADCERT_NOT_TRUSTED | MBEDTLS_X509_BADCERT_BAD_KEY, kTlsTrustFatalFailure},
        {MBEDTLS_X509_BADCERT_REVOKED, kTlsTrustFatalFailure},
        {MBEDTLS_X509_BADCERT_EXT_KEY_USAGE, kTlsTrustFatalFailure},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TlsGradeVerifyFlags(c.flags), c.grade) << c.flags;
}

// The platform's trust evaluation against a trust store holding only the test CA.
class TlsTrustTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string path = std::string(TestRunFolder()) + "tls-trust-test-ca.pem";
        std::ofstream(path) << Pki().authority.certificatePem;
        GetBootConfigData().Set("tls-ca-file", path.c_str());
    }
    void TearDown() override { GetBootConfigData().Set("tls-ca-file", nullptr); }
};

TEST_F(TlsTrustTest, EvaluationGradesTheChainAndReportsItUpToTheAnchor)
{
    struct Case
    {
        const char* name;
        const TlsTestIdentity* leaf;
        const char* host; // null: the basic policy, no name
        TlsTrustResult grade;
        bool anchored;
    };
    const Case cases[] = {
        {"trusted", &Pki().leaf, nullptr, kTlsTrustProceed, true},
        {"trusted, for its host", &Pki().leaf, "127.0.0.1", kTlsTrustProceed, true},
        {"trusted, for another host", &Pki().leaf, "127.0.0.2", kTlsTrustRecoverableFailure, true},
        {"expired", &Pki().expired, nullptr, kTlsTrustRecoverableFailure, true},
        {"unknown root", &Pki().selfSigned, "127.0.0.1", kTlsTrustRecoverableFailure, false},
        {"weak signature", &Pki().weakLeaf, nullptr, kTlsTrustFatalFailure, true},
        {"weak signature, unknown root", &Pki().weakSelfSigned, "127.0.0.1", kTlsTrustFatalFailure, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TlsTestList chain(c.leaf->certificatePem);
        TlsErrorState state = TlsErrorStateCreate();
        TlsCertificateList* evaluated = nullptr;
        EXPECT_EQ(TlsEvaluateTrust(chain.Ref(), c.host, c.host != nullptr ? std::strlen(c.host) : 0, &evaluated, &state),
                  c.grade);
        EXPECT_EQ(state.code, 0u);
        ASSERT_NE(evaluated, nullptr);
        const TlsRef list = TlsCertificateListGetRef(evaluated, &state);
        std::vector<std::vector<uint8_t>> ders;
        for (size_t i = 0; TlsCertificateListGetCertificate(list, i, &state) != kTlsInvalidRef; ++i)
        {
            const TlsRef certificate = TlsCertificateListGetCertificate(list, i, &state);
            std::vector<uint8_t> der(TlsCertificateExportDer(certificate, nullptr, 0, &state));
            TlsCertificateExportDer(certificate, der.data(), der.size(), &state);
            ders.push_back(der);
        }
        std::vector<std::vector<uint8_t>> expected{c.leaf->certificateDer};
        if (c.anchored)
            expected.push_back(Pki().authority.certificateDer);
        EXPECT_TRUE(ders == expected) << ders.size() << " certificates";
        TlsCertificateListFree(evaluated, nullptr);
    }
}

TEST_F(TlsTrustTest, WithoutAReadableStoreNothingIsEvaluated)
{
    GetBootConfigData().Set("tls-ca-file", (std::string(TestRunFolder()) + "no-such-bundle.pem").c_str());
    TlsTestList chain(Pki().leaf.certificatePem);
    TlsErrorState state = TlsErrorStateCreate();
    TlsCertificateList* evaluated = nullptr;
    EXPECT_EQ(TlsEvaluateTrust(chain.Ref(), "127.0.0.1", 9, &evaluated, &state), kTlsTrustInvalid);
    EXPECT_EQ(state.code, kTlsErrorInternal);
    EXPECT_EQ(evaluated, nullptr);
    TlsErrorState empty = TlsErrorStateCreate();
    EXPECT_EQ(TlsEvaluateTrust(chain.Ref(), "", 0, nullptr, &empty), kTlsTrustInvalid);
    EXPECT_EQ(empty.code, kTlsErrorInvalidArgument);
}

TEST_F(TlsTrustTest, DefaultCAVerifiesWhatTheEvaluationCouldProceedWith)
{
    struct Case
    {
        const char* name;
        const TlsTestIdentity* leaf;
        const char* expectedName;
        uint32_t result;
        uint32_t error;
    };
    const Case cases[] = {
        {"trusted", &Pki().leaf, "127.0.0.1", kTlsVerifySuccess, 0},
        {"wrong expected name", &Pki().leaf, "127.0.0.2", kTlsVerifyHostNameMismatch, 0},
        {"expired", &Pki().expired, "127.0.0.1", kTlsVerifyExpired, 0},
        {"unknown root", &Pki().selfSigned, "127.0.0.1", kTlsVerifyNotTrusted, 0},
        {"weak signature", &Pki().weakLeaf, "127.0.0.1", kTlsVerifyIncomplete, kTlsErrorInternal},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TlsTestList chain(c.leaf->certificatePem);
        TlsErrorState state = TlsErrorStateCreate();
        EXPECT_EQ(TlsVerifyWithDefaultCA(chain.Ref(), c.expectedName, std::strlen(c.expectedName), nullptr, nullptr, &state),
                  c.result);
        EXPECT_EQ(state.code, c.error);
    }
}

TEST(TlsRandom, FillsLongBuffersAndRefusesEmptyOnes)
{
    std::vector<uint8_t> bytes(3000, 0);
    TlsErrorState state = TlsErrorStateCreate();
    TlsRandomGenerateBytes(bytes.data(), bytes.size(), &state);
    EXPECT_EQ(state.code, 0u);
    size_t zeroesAtEnd = 0;
    for (size_t i = 2048; i < bytes.size(); ++i)
        zeroesAtEnd += bytes[i] == 0;
    EXPECT_LT(zeroesAtEnd, 40u); // about 4 expected from 952 random bytes
    TlsRandomGenerateBytes(bytes.data(), 0, &state);
    EXPECT_EQ(state.code, kTlsErrorInvalidArgument);
}

// Two ends of an in-memory connection: each side reads what the other wrote; an empty queue asks for a retry.
struct TlsTestPipeEnd
{
    std::deque<uint8_t>* incoming;
    std::deque<uint8_t>* outgoing;
    bool* peerGone;

    static size_t Read(void* userData, uint8_t* buffer, size_t length, TlsErrorState* state)
    {
        auto* end = static_cast<TlsTestPipeEnd*>(userData);
        if (end->incoming->empty())
        {
            if (*end->peerGone)
                return 0;
            TlsErrorStateRaise(state, kTlsErrorWouldBlock);
            return 0;
        }
        size_t count = std::min(length, end->incoming->size());
        std::copy_n(end->incoming->begin(), count, buffer);
        end->incoming->erase(end->incoming->begin(), end->incoming->begin() + static_cast<ptrdiff_t>(count));
        return count;
    }
    static size_t Write(void* userData, const uint8_t* data, size_t length, TlsErrorState*)
    {
        auto* end = static_cast<TlsTestPipeEnd*>(userData);
        end->outgoing->insert(end->outgoing->end(), data, data + length);
        return length;
    }
};

class TlsContextPair : public ::testing::Test
{
protected:
    std::deque<uint8_t> m_ToServer;
    std::deque<uint8_t> m_ToClient;
    bool m_ClientGone = false;
    bool m_ServerGone = false;
    TlsTestPipeEnd m_ClientEnd{&m_ToClient, &m_ToServer, &m_ServerGone};
    TlsTestPipeEnd m_ServerEnd{&m_ToServer, &m_ToClient, &m_ClientGone};
    TlsCertificateList* m_ServerChain = nullptr;
    TlsKey* m_ServerKey = nullptr;
    TlsCertificateList* m_Anchors = nullptr;
    TlsContext* m_Client = nullptr;
    TlsContext* m_Server = nullptr;

    void TearDown() override
    {
        TlsContextFree(m_Client, nullptr);
        TlsContextFree(m_Server, nullptr);
        TlsCertificateListFree(m_ServerChain, nullptr);
        TlsCertificateListFree(m_Anchors, nullptr);
        TlsKeyFree(m_ServerKey, nullptr);
    }

    // The client trusts the test CA through its verify callback; the server presents `identity`.
    void Create(const TlsTestIdentity& identity, const char* expectedName)
    {
        TlsErrorState state = TlsErrorStateCreate();
        m_ServerChain = TlsCertificateListCreate(&state);
        TlsCertificateListAppendPem(m_ServerChain, identity.certificatePem.data(), identity.certificatePem.size(), &state);
        m_ServerKey = TlsKeyParsePem(identity.keyPem.data(), identity.keyPem.size(), nullptr, 0, &state);
        m_Anchors = TlsCertificateListCreate(&state);
        const std::string& ca = Pki().authority.certificatePem;
        TlsCertificateListAppendPem(m_Anchors, ca.data(), ca.size(), &state);
        const TlsProtocolRange range = MakeTlsProtocolRange(kTlsProtocol12, kTlsProtocol12);
        TlsCallbacks serverCallbacks{TlsTestPipeEnd::Read, TlsTestPipeEnd::Write, &m_ServerEnd};
        TlsCallbacks clientCallbacks{TlsTestPipeEnd::Read, TlsTestPipeEnd::Write, &m_ClientEnd};
        m_Server = TlsContextCreateServer(range, &serverCallbacks, TlsCertificateListGetRef(m_ServerChain, &state),
                                          TlsKeyGetRef(m_ServerKey, &state), &state);
        m_Client = TlsContextCreateClient(range, &clientCallbacks, expectedName, std::strlen(expectedName), &state);
        TlsContextSetVerifyCallback(m_Client, &TlsContextPair::VerifyAgainstTestCA, this, &state);
        ASSERT_EQ(state.code, 0u);
    }

    static uint32_t VerifyAgainstTestCA(void* userData, TlsRef chain, TlsErrorState* state)
    {
        auto* self = static_cast<TlsContextPair*>(userData);
        TlsContext* client = self->m_Client;
        (void)client;
        return TlsVerifyWithExplicitCA(chain, TlsCertificateListGetRef(self->m_Anchors, state), self->m_ExpectedName,
                                       std::strlen(self->m_ExpectedName), nullptr, nullptr, state);
    }
    const char* m_ExpectedName = "127.0.0.1";

    // Steps both sides until both are done or one fails; returns the client's result.
    uint32_t Handshake(TlsErrorState& clientState, TlsErrorState& serverState)
    {
        uint32_t clientResult = kTlsVerifyIncomplete;
        for (int round = 0; round < 100; ++round)
        {
            clientState = TlsErrorStateCreate();
            clientResult = TlsContextProcessHandshake(m_Client, &clientState);
            serverState = TlsErrorStateCreate();
            TlsContextProcessHandshake(m_Server, &serverState);
            const bool clientWaits = clientState.code == kTlsErrorWouldBlock;
            const bool serverWaits = serverState.code == kTlsErrorWouldBlock;
            if ((!clientWaits && !serverWaits) || (clientState.code != 0 && !clientWaits) ||
                (serverState.code != 0 && !serverWaits))
                break;
        }
        return clientResult;
    }

    // Moves `data` from `writer` to `reader` through the pipe in pieces, as each side can take it.
    std::vector<uint8_t> Transfer(TlsContext* writer, TlsContext* reader, const std::vector<uint8_t>& data)
    {
        std::vector<uint8_t> received;
        size_t sent = 0;
        std::vector<uint8_t> buffer(16384);
        while (received.size() < data.size())
        {
            if (sent < data.size())
            {
                TlsErrorState state = TlsErrorStateCreate();
                sent += TlsContextWrite(writer, data.data() + sent, std::min<size_t>(data.size() - sent, 40000), &state);
                EXPECT_EQ(state.code, 0u);
                if (state.code != 0)
                    break;
            }
            TlsErrorState state = TlsErrorStateCreate();
            size_t count = TlsContextRead(reader, buffer.data(), buffer.size(), &state);
            received.insert(received.end(), buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(count));
            if (state.code != 0 && state.code != kTlsErrorWouldBlock)
            {
                ADD_FAILURE() << "read failed with " << state.code;
                break;
            }
        }
        return received;
    }
};

TEST_F(TlsContextPair, HandshakeThenOneMebibyteEachWay)
{
    Create(Pki().leaf, "127.0.0.1");
    TlsErrorState early = TlsErrorStateCreate();
    uint8_t byte;
    EXPECT_EQ(TlsContextRead(m_Client, &byte, 1, &early), 0u);
    EXPECT_EQ(early.code, kTlsErrorInvalidState);
    EXPECT_EQ(TlsContextGetProtocol(m_Client, &early), kTlsProtocolInvalid);

    TlsErrorState clientState, serverState;
    EXPECT_EQ(Handshake(clientState, serverState), kTlsVerifySuccess);
    ASSERT_EQ(clientState.code, 0u);
    ASSERT_EQ(serverState.code, 0u);
    TlsErrorState state = TlsErrorStateCreate();
    EXPECT_EQ(TlsContextGetProtocol(m_Client, &state), kTlsProtocol12);
    EXPECT_NE(TlsContextGetCipherSuite(m_Client, &state), kTlsCipherSuiteInvalid);
    EXPECT_EQ(TlsContextGetCipherSuite(m_Client, &state), TlsContextGetCipherSuite(m_Server, &state));

    std::vector<uint8_t> upload(1 << 20), download(1 << 20);
    TlsRandomGenerateBytes(upload.data(), upload.size(), &state);
    TlsRandomGenerateBytes(download.data(), download.size(), &state);
    EXPECT_EQ(Transfer(m_Client, m_Server, upload), upload);
    EXPECT_EQ(Transfer(m_Server, m_Client, download), download);

    TlsContextNotifyClose(m_Server, &state);
    ASSERT_EQ(state.code, 0u);
    EXPECT_EQ(TlsContextRead(m_Client, &byte, 1, &state), 0u);
    EXPECT_EQ(state.code, kTlsErrorStreamClosed);
    TlsErrorState afterClose = TlsErrorStateCreate();
    EXPECT_EQ(TlsContextRead(m_Client, &byte, 1, &afterClose), 0u);
    EXPECT_EQ(afterClose.code, kTlsErrorStreamClosed);
}

TEST_F(TlsContextPair, VerificationFailureStopsTheHandshake)
{
    Create(Pki().otherName, "127.0.0.1");
    TlsErrorState clientState, serverState;
    EXPECT_EQ(Handshake(clientState, serverState), kTlsVerifyIncomplete);
    EXPECT_EQ(clientState.code, kTlsErrorInternal);
    TlsErrorState state = TlsErrorStateCreate();
    uint8_t byte = 0;
    EXPECT_EQ(TlsContextWrite(m_Client, &byte, 1, &state), 0u);
    EXPECT_EQ(state.code, kTlsErrorInvalidState);
}

TEST_F(TlsContextPair, WithoutAVerifyCallbackTheSystemBundleDecides)
{
    Create(Pki().leaf, "127.0.0.1");
    TlsErrorState state = TlsErrorStateCreate();
    TlsContextSetVerifyCallback(m_Client, nullptr, nullptr, &state);
    TlsErrorState clientState, serverState;
    EXPECT_EQ(Handshake(clientState, serverState), kTlsVerifyIncomplete);
    EXPECT_EQ(clientState.code, kTlsErrorInternal);
}

TEST_F(TlsContextPair, TraceHoldsNoSecretsOrPayload)
{
    Create(Pki().leaf, "127.0.0.1");
    std::string trace;
    auto collect = [](void* userData, TlsContext*, const char* text, size_t length)
    { static_cast<std::string*>(userData)->append(text, length); };
    TlsErrorState state = TlsErrorStateCreate();
    TlsContextSetTraceCallback(m_Client, collect, &trace, &state);
    TlsContextSetTraceCallback(m_Server, collect, &trace, &state);
    TlsErrorState clientState, serverState;
    EXPECT_EQ(Handshake(clientState, serverState), kTlsVerifySuccess);
    const std::vector<uint8_t> secret = {'p', 'a', 'y', 'l', 'o', 'a', 'd', '!'};
    EXPECT_EQ(Transfer(m_Client, m_Server, secret), secret);
    EXPECT_NE(trace.find("handshake"), std::string::npos);
    for (const char* forbidden : {"master secret", "premaster", "dumping", "payload!", "70 61 79 6c"})
        EXPECT_EQ(trace.find(forbidden), std::string::npos) << forbidden;
}

// A certificate and its key parsed from a test identity, handed out by certificate callbacks.
struct TlsTestCredentials
{
    TlsCertificateList* chain = nullptr;
    TlsKey* key = nullptr;
    explicit TlsTestCredentials(const TlsTestIdentity& identity)
    {
        TlsErrorState state = TlsErrorStateCreate();
        chain = TlsCertificateListCreate(&state);
        TlsCertificateListAppendPem(chain, identity.certificatePem.data(), identity.certificatePem.size(), &state);
        key = TlsKeyParsePem(identity.keyPem.data(), identity.keyPem.size(), nullptr, 0, &state);
        EXPECT_EQ(state.code, 0u);
    }
    ~TlsTestCredentials()
    {
        TlsCertificateListFree(chain, nullptr);
        TlsKeyFree(key, nullptr);
    }
    static void Hand(void* userData, TlsContext*, const char*, size_t, const void*, size_t, TlsRef* certificateOut,
                     TlsRef* keyOut, TlsErrorState* state)
    {
        auto* self = static_cast<TlsTestCredentials*>(userData);
        *certificateOut = TlsCertificateListGetCertificate(TlsCertificateListGetRef(self->chain, state), 0, state);
        *keyOut = TlsKeyGetRef(self->key, state);
    }
};

TEST_F(TlsContextPair, AServerRequiringClientCertificatesTakesOnlyThoseItsAuthoritiesSigned)
{
    struct Case
    {
        const char* name;
        const TlsTestIdentity* clientIdentity; // none: the client sends no certificate
        bool accepted;
    };
    const Case cases[] = {
        {"signed by the authority", &Pki().leaf, true},
        {"self-signed", &Pki().selfSigned, false},
        {"no certificate", nullptr, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TearDown();
        m_Client = m_Server = nullptr;
        m_ServerChain = m_Anchors = nullptr;
        m_ServerKey = nullptr;
        m_ToServer.clear();
        m_ToClient.clear();
        Create(Pki().leaf, "127.0.0.1");
        TlsErrorState state = TlsErrorStateCreate();
        TlsContextRequireClientAuth(m_Server, TlsCertificateListGetRef(m_Anchors, &state), &state);
        std::optional<TlsTestCredentials> credentials;
        if (c.clientIdentity != nullptr)
        {
            credentials.emplace(*c.clientIdentity);
            TlsContextSetCertificateCallback(m_Client, TlsTestCredentials::Hand, &*credentials, &state);
        }
        ASSERT_EQ(state.code, 0u);
        TlsErrorState clientState, serverState;
        Handshake(clientState, serverState);
        if (c.accepted)
        {
            EXPECT_EQ(serverState.code, 0u);
            TlsErrorState serverResult = TlsErrorStateCreate();
            EXPECT_EQ(TlsContextProcessHandshake(m_Server, &serverResult), kTlsVerifySuccess);
        }
        else
        {
            EXPECT_EQ(serverState.code, kTlsErrorInternal);
        }
    }
}

TEST_F(TlsContextPair, TheServersCertificateCallbackAnswersForTheNameTheClientAsks)
{
    // The server's own certificate names 127.0.0.1; only the callback's names localhost.
    m_ExpectedName = "localhost";
    Create(Pki().leaf, "localhost");
    TlsTestCredentials localhost(Pki().localhost);
    std::string askedName;
    struct Picker
    {
        TlsTestCredentials* credentials;
        std::string* askedName;
        static void Pick(void* userData, TlsContext* context, const char* name, size_t nameLength, const void* reserved,
                         size_t reservedLength, TlsRef* certificateOut, TlsRef* keyOut, TlsErrorState* state)
        {
            auto* self = static_cast<Picker*>(userData);
            self->askedName->assign(name, nameLength);
            TlsTestCredentials::Hand(self->credentials, context, name, nameLength, reserved, reservedLength, certificateOut,
                                     keyOut, state);
        }
    } picker{&localhost, &askedName};
    TlsErrorState state = TlsErrorStateCreate();
    TlsContextSetCertificateCallback(m_Server, Picker::Pick, &picker, &state);
    ASSERT_EQ(state.code, 0u);
    TlsErrorState clientState, serverState;
    EXPECT_EQ(Handshake(clientState, serverState), kTlsVerifySuccess);
    EXPECT_EQ(clientState.code, 0u);
    EXPECT_EQ(askedName, "localhost");
}

TEST(TlsContextCreation, InvalidArgumentsCreateNothing)
{
    TlsCallbacks callbacks{TlsTestPipeEnd::Read, TlsTestPipeEnd::Write, nullptr};
    TlsCallbacks noRead{nullptr, TlsTestPipeEnd::Write, nullptr};
    struct Case
    {
        const char* name;
        TlsProtocolRange range;
        const TlsCallbacks* callbacks;
        const char* expectedName;
        size_t nameLength;
    };
    const Case cases[] = {
        {"TLS 1.2 to TLS 1.0", MakeTlsProtocolRange(kTlsProtocol12, kTlsProtocol10), &callbacks, "host", 4},
        {"maximum past TLS 1.2", MakeTlsProtocolRange(kTlsProtocol10, kTlsProtocolInvalid), &callbacks, "host", 4},
        {"no read function", MakeTlsProtocolRange(kTlsProtocol12, kTlsProtocol12), &noRead, "host", 4},
        {"no callbacks", MakeTlsProtocolRange(kTlsProtocol12, kTlsProtocol12), nullptr, "host", 4},
        {"null expected name", MakeTlsProtocolRange(kTlsProtocol12, kTlsProtocol12), &callbacks, nullptr, 0},
        {"empty expected name", MakeTlsProtocolRange(kTlsProtocol12, kTlsProtocol12), &callbacks, "", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TlsErrorState state = TlsErrorStateCreate();
        EXPECT_EQ(TlsContextCreateClient(c.range, c.callbacks, c.expectedName, c.nameLength, &state), nullptr);
        EXPECT_EQ(state.code, kTlsErrorInvalidArgument);
    }

    TlsErrorState state = TlsErrorStateCreate();
    TlsContext* client = TlsContextCreateClient(MakeTlsProtocolRange(kTlsProtocol12, kTlsProtocol12), &callbacks, "h", 1, &state);
    ASSERT_NE(client, nullptr);
    const uint32_t invalid[] = {0xC02B, kTlsCipherSuiteInvalid};
    TlsContextSetCipherSuites(client, invalid, 2, &state);
    EXPECT_EQ(state.code, kTlsErrorInvalidArgument);
    TlsErrorState authState = TlsErrorStateCreate();
    TlsContextRequireClientAuth(client, kTlsInvalidRef, &authState);
    EXPECT_EQ(authState.code, kTlsErrorInvalidArgument);
    TlsContextFree(client, nullptr);
}
} // namespace
