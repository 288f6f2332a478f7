// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Certificates and keys made at test time (EC P-256, SHA-256): a CA, leaves it signs, self-signed leaves.
// Nothing here is stored or shipped; each test process makes its own. Any thread; not thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TlsTestIdentity
{
    std::string certificatePem;
    std::vector<uint8_t> certificateDer;
    std::string keyPem;
};

struct TlsTestLeafOptions
{
    const char* commonName = "127.0.0.1";
    const char* dnsName = nullptr; // a subject-alternative DNS name, none when null
    const char* notBefore = "20200101000000";
    const char* notAfter = "20491231235959";
    bool weakSignature = false; // signed with SHA-1, which verification refuses
};

/// A self-signed CA certificate named `commonName`.
TlsTestIdentity MakeTlsTestAuthority(const char* commonName);
/// A leaf signed by `issuer`, or self-signed when `issuer` is null.
TlsTestIdentity MakeTlsTestLeaf(const TlsTestIdentity* issuer, const TlsTestLeafOptions& options);

// One set of test certificates per process, made on first use: a CA, a leaf for "127.0.0.1" it signs, an expired
// leaf, a leaf for another name, a leaf for "localhost" as a DNS name, two unrelated self-signed leaves, and a
// leaf the CA signed with SHA-1 and a self-signed one with SHA-1 (weak signatures).
struct TlsTestPki
{
    TlsTestIdentity authority;
    TlsTestIdentity leaf;
    TlsTestIdentity expired;
    TlsTestIdentity otherName;
    TlsTestIdentity localhost;
    TlsTestIdentity selfSigned;
    TlsTestIdentity unrelated;
    TlsTestIdentity weakLeaf;
    TlsTestIdentity weakSelfSigned;
};
const TlsTestPki& SharedTlsTestPki();
