// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/KorvaWebRequest/Public/TransportVFS.h"

#include <algorithm>

#include "Modules/KorvaWebRequest/Public/WebRequestHandlers.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileSystemTypes.h"
#include "Runtime/Utilities/StringComparison.h"

namespace
{
constexpr size_t kTransportFileSchemeLength = 7; // "file://"
// Both names are nine characters long, so one length serves whichever matched.
constexpr size_t kTransportLocalHostLength = 9;  // "localhost" and "127.0.0.1"

bool TransportStartsWithLocalHost(const char* text)
{
    return StrBeginsWithCaseInsensitive(text, "localhost") || StrBeginsWithCaseInsensitive(text, "127.0.0.1");
}
} // namespace

bool IsLocalFileUrl(const char* url)
{
    if (!StrBeginsWithCaseInsensitive(url, "file://"))
        return false;
    const char* rest = url + kTransportFileSchemeLength;
    return (rest[0] == '/' && rest[1] != '/') || TransportStartsWithLocalHost(rest);
}

core::string LocalPathFromUrl(const char* url)
{
    if (!StrBeginsWithCaseInsensitive(url, "file://"))
        return core::string(url, kMemWebRequest);
    const char* rest = url + kTransportFileSchemeLength;
    if (TransportStartsWithLocalHost(rest))
        rest += kTransportLocalHostLength;
    return core::string(rest, kMemWebRequest);
}

int32_t TransportVFS::Send(const TransportParams& params)
{
    // The flag is never cleared, so an Abort that comes before Send still holds and no file is
    // opened.
    if (m_Aborted.load(std::memory_order_acquire))
        return kWebErrorAborted;
    if (params.method != kHttpGET)
        return kWebErrorLocalMethod;
    FileAccessor file;
    if (!file.OpenPath(LocalPathFromUrl(params.url.c_str()).c_str(), kFileModeRead, 0))
    {
        m_ResponseCode = 404;
        return kWebErrorHttpStatus;
    }
    m_ResponseCode = 200;
    // The size taken here bounds the whole transfer. An empty file skips the loop and succeeds
    // with code 200.
    uint64_t remaining = file.Size();
    if (params.downloadHandler != nullptr)
        params.downloadHandler->ReceiveContentLength(remaining);
    uint8_t chunk[kChunkSize];
    while (remaining > 0)
    {
        uint64_t got = 0;
        // Short reads are fine, as only the bytes got are subtracted. 70000 bytes in full reads
        // arrive as 32768, 32768 and 4464.
        if (!file.Read(std::min<uint64_t>(remaining, sizeof(chunk)), chunk, got))
            break;
        // Checked between reading and delivering, so a chunk read before the abort was noticed is
        // not handed on.
        if (m_Aborted.load(std::memory_order_acquire))
        {
            file.Close();
            return kWebErrorAborted;
        }
        // A handler that takes fewer bytes than offered stops the reading; the chunk still counts as consumed.
        if (params.downloadHandler != nullptr && params.downloadHandler->ReceiveData(chunk, static_cast<size_t>(got)) < got)
            m_Aborted.store(true, std::memory_order_release);
        remaining -= got;
        // A read that succeeds with no bytes would otherwise loop forever, for example when the
        // file shrank after its size was taken.
        if (got == 0)
            break;
    }
    file.Close();
    // A refusal in the last chunk ends the exchange too, not only one noticed before a further read.
    if (m_Aborted.load(std::memory_order_acquire))
        return kWebErrorAborted;
    // Bytes still outstanding mean that a read failed or the file ended early; the response code
    // stays 200 even then.
    return remaining == 0 ? kWebErrorNone : kWebErrorReadFailed;
}
