// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/KorvaWebRequest/Public/WebRequestHandlers.h"

#include "Modules/KorvaWebRequest/Public/WebRequestHelpers.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/PlatformClock.h"

namespace
{
// Holds the shared parts of the handler bases: counted release, the switch from one managed
// wrapper to another, and the reading of response headers. The templates serve handler classes
// that have no common base. Counts start at 1 for the creator, and whoever drops the last
// reference deletes the handler.
template <typename THandler> void WebHandlerRelease(THandler* handler, std::atomic<int32_t>& count)
{
    if (count.fetch_sub(1, std::memory_order_acq_rel) == 1)
        KORVA_DELETE(handler, kMemWebRequest);
}

// Digits only, no sign, no overflow; false otherwise.
bool WebParseUnsigned(const char* text, uint64_t& value)
{
    if (*text == '\0')
        return false;
    uint64_t result = 0;
    for (; *text != '\0'; ++text)
    {
        if (*text < '0' || *text > '9')
            return false;
        const uint64_t digit = static_cast<uint64_t>(*text - '0');
        // Tests before multiplying, so result never wraps: after 1844674407370955161 a digit 5
        // still fits and gives UINT64_MAX, while a digit 6 is refused.
        if (result > (UINT64_MAX - digit) / 10)
            return false;
        result = result * 10 + digit;
    }
    value = result;
    return true;
}

template <typename THandler>
void WebHandlerSetScriptObject(THandler& handler, WebHandlerScriptLink& link, ScriptingObjectPtr wrapper)
{
    if (link.IsLinked())
    {
        // The callback comes before Unlink because GetTarget needs the handle to find the old
        // wrapper.
        handler.OnScriptObjectReleased(link.GetTarget());
        link.Unlink();
    }
    if (wrapper != nullptr && link.Link(wrapper))
        handler.OnScriptObjectSet(wrapper);
}
} // namespace

DownloadHandler::DownloadHandler() : m_ContentType(kMemWebRequest) {}

DownloadHandler::~DownloadHandler()
{
    // In a destructor virtual calls stop at this class, so an OnScriptObjectReleased overridden
    // further down is not reached from here.
    SetScriptObject(nullptr);
}

void DownloadHandler::SetScriptObject(ScriptingObjectPtr wrapper)
{
    WebHandlerSetScriptObject(*this, m_ScriptObject, wrapper);
}

void DownloadHandler::Release()
{
    WebHandlerRelease(this, m_RefCount);
}

WebRequestError DownloadHandler::OnStart()
{
    m_StartTime = GetRealtimeSinceStartup();
    return kWebErrorNone;
}

void DownloadHandler::OnHeadersReceived(const HeaderHelper& headers)
{
    if (const core::string* type = headers.FindHeader("Content-Type"))
        m_ContentType.assign(type->c_str());
    if (const core::string* length = headers.FindHeader("Content-Length"))
    {
        uint64_t value = 0;
        if (WebParseUnsigned(length->c_str(), value))
        {
            m_ContentLength = value;
            // The flag is stored after the value, with release order, so a reader that sees it
            // through IsContentLengthKnown also sees m_ContentLength.
            m_ContentLengthKnown.store(1, std::memory_order_release);
        }
    }
}

UploadHandler::UploadHandler() : m_ContentType(kMemWebRequest) {}

UploadHandler::~UploadHandler()
{
    SetScriptObject(nullptr);
}

void UploadHandler::SetScriptObject(ScriptingObjectPtr wrapper)
{
    WebHandlerSetScriptObject(*this, m_ScriptObject, wrapper);
}

void UploadHandler::Release()
{
    WebHandlerRelease(this, m_RefCount);
}

void CertificateHandler::Release()
{
    WebHandlerRelease(this, m_RefCount);
}
