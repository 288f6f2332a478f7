// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Handlers and a fixture for web request tests: the background job queue and the manager running, a way to wait for
// a request while running the main thread's jobs.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "Modules/KorvaWebRequest/Public/KorvaWebRequest.h"
#include "Modules/KorvaWebRequest/Public/WebRequestHandlers.h"

// Keeps every byte it accepts; accepts at most `acceptLimit` bytes of each chunk.
class TestDownloadHandler : public DownloadHandler
{
public:
    size_t acceptLimit = SIZE_MAX;

    size_t ReceiveData(const uint8_t* data, size_t length) override;
    void ReceiveContentLength(uint64_t length) override;
    void CompleteContent() override;
    float GetProgress() override { return 0.5f; }
    void OnAbort() override;

    std::string Data();
    std::string Calls();

private:
    std::mutex m_Mutex;
    std::string m_Data;
    std::string m_Calls;
};

// Hands out its body; records the streaming calls ("pending N;", "consumed N;", "sent N;") and can pause before
// each pending piece after the first, so that a server has time to act in the middle of an upload.
class TestUploadHandler : public UploadHandler
{
public:
    explicit TestUploadHandler(std::string body) : m_Body(std::move(body)) {}
    void Rewind() override { m_Position = 0; }
    size_t Read(void* destination, size_t size, size_t count) override;
    const uint8_t* GetPendingData(size_t& size) override;
    void Consume(size_t count) override;
    uint64_t GetRemainingSize() override { return m_Body.size() - std::min(m_Position, m_Body.size()); }
    uint64_t GetBytesSent() override { return m_Position; }
    float GetProgress() override { return 0.0f; }
    void OnBytesSent(uint64_t total) override;

    std::string Calls();
    int pendingPauseMs = 0;

private:
    std::mutex m_Mutex;
    std::string m_Calls;
    std::string m_Body;
    size_t m_Position = 0;
};

// Accepts exactly one leaf certificate, compared by its DER bytes; keeps the last leaf it was shown.
class TestPinningCertificateHandler : public CertificateHandler
{
public:
    explicit TestPinningCertificateHandler(std::vector<uint8_t> pinned) : m_Pinned(std::move(pinned)) {}
    bool ValidateCertificate(TlsRef chain) override;
    std::vector<uint8_t> seen;

private:
    std::vector<uint8_t> m_Pinned;
};

class WebRequestFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    /// Runs the main thread's jobs until the request is finished; false after 120 s. Only a guard against a hang:
    /// a chain of 33 TLS handshakes under the sanitizers on a loaded two-core machine takes tens of seconds.
    bool WaitUntilFinished(KorvaWebRequest* request);
    /// A file in the test's run folder holding `content`; returns its path.
    std::string WriteFile(const char* name, const std::string& content);

private:
    bool m_CreatedQueue = false;
};
