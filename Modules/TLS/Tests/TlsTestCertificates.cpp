// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/TLS/Tests/TlsTestCertificates.h"

#include <cstring>
#include <stdexcept>

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/ecp.h>
#include <mbedtls/entropy.h>
#include <mbedtls/oid.h>
#include <mbedtls/pem.h>
#include <mbedtls/pk.h>
#include <mbedtls/x509_crt.h>

namespace
{
// Makes X.509 certificates and EC keys in memory with mbedTLS for the TLS tests. WriteCertificate
// does the work for all of them: the public functions generate a key, choose names and options,
// and pass it the subject's and the issuer's key, which are the same for a self-signed
// certificate. Identities travel as PEM and DER, so an issuer's key and name are read back from
// its identity before it signs. All signing draws on one random generator seeded on first use, and
// mbedTLS failures throw std::runtime_error.
struct TlsTestRandom
{
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context drbg;
    TlsTestRandom()
    {
        mbedtls_entropy_init(&entropy);
        mbedtls_ctr_drbg_init(&drbg);
        Check(mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy, nullptr, 0));
    }
    ~TlsTestRandom()
    {
        mbedtls_ctr_drbg_free(&drbg);
        mbedtls_entropy_free(&entropy);
    }
    static void Check(int result)
    {
        // Only negative results are failures, since mbedtls_x509write_crt_der returns the length
        // it wrote.
        if (result < 0)
            throw std::runtime_error("mbedTLS failure " + std::to_string(result));
    }
};

TlsTestRandom& TestRandom()
{
    static TlsTestRandom random;
    return random;
}

// Frees the key at the end of the scope, also when Check throws.
struct TlsTestKey
{
    mbedtls_pk_context pk;
    TlsTestKey() { mbedtls_pk_init(&pk); }
    ~TlsTestKey() { mbedtls_pk_free(&pk); }
};

void GenerateKey(TlsTestKey& key)
{
    // The setup allocates the EC part that mbedtls_pk_ec then reaches into, so it must come before
    // the generation.
    TlsTestRandom::Check(mbedtls_pk_setup(&key.pk, mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY)));
    TlsTestRandom::Check(
        mbedtls_ecp_gen_key(MBEDTLS_ECP_DP_SECP256R1, mbedtls_pk_ec(key.pk), mbedtls_ctr_drbg_random, &TestRandom().drbg));
}

std::string KeyPem(TlsTestKey& key)
{
    std::vector<unsigned char> buffer(4096);
    TlsTestRandom::Check(mbedtls_pk_write_key_pem(&key.pk, buffer.data(), buffer.size()));
    // The writer ends the PEM text with a zero byte, so it can be read as a C string.
    return reinterpret_cast<const char*>(buffer.data());
}

void ParseKey(TlsTestKey& key, const std::string& pem)
{
    // mbedTLS recognises PEM only when the terminating zero is counted in the length, hence the +
    // 1.
    TlsTestRandom::Check(
        mbedtls_pk_parse_key(&key.pk, reinterpret_cast<const unsigned char*>(pem.c_str()), pem.size() + 1, nullptr, 0));
}

// The DER of a subjectAltName value holding one DNS name.
std::vector<unsigned char> DnsNameExtension(const char* name)
{
    size_t length = std::strlen(name);
    // A sequence around one entry with context tag 2. Both lengths use the one-byte form, so a
    // name may have at most 125 characters; "localhost" with its 9 gives 0x30 0x0B 0x82 0x09 and
    // then the name.
    std::vector<unsigned char> der = {0x30, static_cast<unsigned char>(length + 2), 0x82, static_cast<unsigned char>(length)};
    der.insert(der.end(), name, name + length);
    return der;
}

// Signs one certificate for subjectKey with issuerKey and returns it with the subject's private
// key. The issuer text must match the subject of the issuer's certificate, or chain building will
// not link the two.
TlsTestIdentity WriteCertificate(TlsTestKey& subjectKey, TlsTestKey& issuerKey, const std::string& subject,
                                 const std::string& issuer, const char* notBefore, const char* notAfter, bool authority,
                                 const char* dnsName, bool weakSignature = false)
{
    static int serialCounter = 1;
    mbedtls_x509write_cert writer;
    mbedtls_x509write_crt_init(&writer);
    mbedtls_mpi serial;
    mbedtls_mpi_init(&serial);
    // Gives each certificate made in the process a serial of its own.
    TlsTestRandom::Check(mbedtls_mpi_lset(&serial, serialCounter++));
    mbedtls_x509write_crt_set_version(&writer, MBEDTLS_X509_CRT_VERSION_3);
    mbedtls_x509write_crt_set_md_alg(&writer, weakSignature ? MBEDTLS_MD_SHA1 : MBEDTLS_MD_SHA256);
    mbedtls_x509write_crt_set_subject_key(&writer, &subjectKey.pk);
    mbedtls_x509write_crt_set_issuer_key(&writer, &issuerKey.pk);
    TlsTestRandom::Check(mbedtls_x509write_crt_set_serial(&writer, &serial));
    TlsTestRandom::Check(mbedtls_x509write_crt_set_subject_name(&writer, subject.c_str()));
    TlsTestRandom::Check(mbedtls_x509write_crt_set_issuer_name(&writer, issuer.c_str()));
    TlsTestRandom::Check(mbedtls_x509write_crt_set_validity(&writer, notBefore, notAfter));
    // The -1 sets no limit on the path length.
    TlsTestRandom::Check(mbedtls_x509write_crt_set_basic_constraints(&writer, authority ? 1 : 0, -1));
    if (dnsName != nullptr)
    {
        std::vector<unsigned char> extension = DnsNameExtension(dnsName);
        TlsTestRandom::Check(mbedtls_x509write_crt_set_extension(&writer, MBEDTLS_OID_SUBJECT_ALT_NAME,
                                                                 MBEDTLS_OID_SIZE(MBEDTLS_OID_SUBJECT_ALT_NAME), 0,
                                                                 extension.data(), extension.size()));
    }
    std::vector<unsigned char> buffer(4096);
    int length = mbedtls_x509write_crt_der(&writer, buffer.data(), buffer.size(), mbedtls_ctr_drbg_random, &TestRandom().drbg);
    TlsTestRandom::Check(length);
    TlsTestIdentity identity;
    // The DER writer fills the buffer from its end, so a 400-byte certificate lies in bytes 3696
    // to 4095.
    identity.certificateDer.assign(buffer.end() - length, buffer.end());
    // Signs a second time, now as PEM from the start of the buffer, so the DER must have been
    // copied out already.
    TlsTestRandom::Check(
        mbedtls_x509write_crt_pem(&writer, buffer.data(), buffer.size(), mbedtls_ctr_drbg_random, &TestRandom().drbg));
    identity.certificatePem = reinterpret_cast<const char*>(buffer.data());
    identity.keyPem = KeyPem(subjectKey);
    mbedtls_mpi_free(&serial);
    mbedtls_x509write_crt_free(&writer);
    return identity;
}

std::string SubjectOf(const TlsTestIdentity& identity)
{
    mbedtls_x509_crt certificate;
    mbedtls_x509_crt_init(&certificate);
    TlsTestRandom::Check(
        mbedtls_x509_crt_parse_der(&certificate, identity.certificateDer.data(), identity.certificateDer.size()));
    char name[512];
    TlsTestRandom::Check(mbedtls_x509_dn_gets(name, sizeof(name), &certificate.subject));
    mbedtls_x509_crt_free(&certificate);
    return name;
}
} // namespace

TlsTestIdentity MakeTlsTestAuthority(const char* commonName)
{
    TlsTestKey key;
    GenerateKey(key);
    std::string subject = std::string("CN=") + commonName + ",O=Korva Test";
    return WriteCertificate(key, key, subject, subject, "20200101000000", "20491231235959", true, nullptr);
}

TlsTestIdentity MakeTlsTestLeaf(const TlsTestIdentity* issuer, const TlsTestLeafOptions& options)
{
    TlsTestKey key;
    GenerateKey(key);
    std::string subject = std::string("CN=") + options.commonName + ",O=Korva Test";
    // Self-signed: the fresh key signs its own certificate.
    if (issuer == nullptr)
        return WriteCertificate(key, key, subject, subject, options.notBefore, options.notAfter, false, options.dnsName,
                                options.weakSignature);
    TlsTestKey issuerKey;
    ParseKey(issuerKey, issuer->keyPem);
    return WriteCertificate(key, issuerKey, subject, SubjectOf(*issuer), options.notBefore, options.notAfter, false,
                            options.dnsName, options.weakSignature);
}

const TlsTestPki& SharedTlsTestPki()
{
    // Built once, by the first caller. selfSigned and unrelated carry the same name but different
    // keys, so neither can stand in for the other.
    static const TlsTestPki pki = []
    {
        TlsTestPki made;
        made.authority = MakeTlsTestAuthority("Korva Test CA");
        made.leaf = MakeTlsTestLeaf(&made.authority, {});
        made.expired = MakeTlsTestLeaf(&made.authority, {"127.0.0.1", nullptr, "20100101000000", "20110101000000"});
        made.otherName = MakeTlsTestLeaf(&made.authority, {"other.example", nullptr});
        made.localhost = MakeTlsTestLeaf(&made.authority, {"Korva Test Host", "localhost"});
        made.selfSigned = MakeTlsTestLeaf(nullptr, {});
        made.unrelated = MakeTlsTestLeaf(nullptr, {});
        TlsTestLeafOptions weak;
        weak.weakSignature = true;
        made.weakLeaf = MakeTlsTestLeaf(&made.authority, weak);
        made.weakSelfSigned = MakeTlsTestLeaf(nullptr, weak);
        return made;
    }();
    return pki;
}
