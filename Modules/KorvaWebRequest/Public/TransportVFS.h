// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The transport of local file URLs: reads the file synchronously through the engine's file layer on the request's
// worker. A file that cannot be opened answers like an HTTP 404. Threads: Send on the request's worker, Abort from
// the owner's thread (a flag).
#pragma once

#include <atomic>

#include "Modules/KorvaWebRequest/Public/KorvaWebRequest.h"

/// "file://" followed by an absolute path with an empty host, or by the host "localhost" or "127.0.0.1".
bool IsLocalFileUrl(const char* url);
/// The path of a file URL (no percent-decoding); any other text unchanged.
core::string LocalPathFromUrl(const char* url);

class TransportVFS : public KorvaWebRequestTransport
{
public:
    static constexpr size_t kChunkSize = 32768;

    void Abort() override { m_Aborted.store(true, std::memory_order_release); }
    void Cleanup() override {}
    void Cancel() override {}
    int32_t GetError() override { return m_Aborted.load(std::memory_order_acquire) ? kWebErrorAborted : kWebErrorNone; }
    int32_t Send(const TransportParams& params) override;
    int32_t GetFinalError() override { return kWebErrorNone; }
    int64_t GetResponseCode() override { return m_ResponseCode; }
    bool IsSynchronous() override { return true; }

private:
    std::atomic<bool> m_Aborted{false};
    int64_t m_ResponseCode = 0;
};
