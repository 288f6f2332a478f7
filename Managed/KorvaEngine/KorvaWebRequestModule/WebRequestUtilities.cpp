// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/KorvaWebRequestModule/WebRequestUtilities.h"

#include <cctype>
#include <cstring>

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/KorvaWebRequestModule/KorvaWebRequestModule.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
// A URI reference split into its five parts (RFC 3986, section 3); absent parts are marked.
struct UrlParts
{
    std::string scheme;
    bool hasAuthority = false;
    std::string authority;
    std::string path;
    bool hasQuery = false;
    std::string query;
    bool hasFragment = false;
    std::string fragment;

    // A scheme has at least one letter, so an empty string is enough to mark it absent and no flag
    // is needed.
    bool IsAbsolute() const { return !scheme.empty(); }
};

UrlParts SplitUrl(const std::string& text, bool schemeAllowed)
{
    UrlParts parts;
    size_t position = 0;
    if (schemeAllowed && !text.empty() && std::isalpha(static_cast<unsigned char>(text[0])))
    {
        size_t end = 1;
        while (end < text.size() &&
               (std::isalnum(static_cast<unsigned char>(text[end])) || std::strchr("+-.", text[end]) != nullptr))
            ++end;
        // Only a colon turns the scanned run into a scheme; otherwise position stays 0 and the run
        // is read again as path. "localhost:8080/x" therefore has the scheme "localhost" and the
        // path "8080/x".
        if (end < text.size() && text[end] == ':')
        {
            parts.scheme = text.substr(0, end);
            position = end + 1;
        }
    }
    if (text.compare(position, 2, "//") == 0)
    {
        const size_t end = text.find_first_of("/?#", position + 2);
        parts.hasAuthority = true;
        parts.authority = text.substr(position + 2, end == std::string::npos ? std::string::npos : end - position - 2);
        position = end == std::string::npos ? text.size() : end;
    }
    // Whichever of "?" and "#" comes first ends the path, so in "a#b?c" the question mark belongs
    // to the fragment.
    const size_t pathEnd = text.find_first_of("?#", position);
    parts.path = text.substr(position, pathEnd == std::string::npos ? std::string::npos : pathEnd - position);
    position = pathEnd == std::string::npos ? text.size() : pathEnd;
    if (position < text.size() && text[position] == '?')
    {
        const size_t end = text.find('#', position);
        // Set even when nothing follows the question mark, so "x?" keeps its mark when joined.
        parts.hasQuery = true;
        parts.query = text.substr(position + 1, end == std::string::npos ? std::string::npos : end - position - 1);
        position = end == std::string::npos ? text.size() : end;
    }
    if (position < text.size() && text[position] == '#')
    {
        parts.hasFragment = true;
        parts.fragment = text.substr(position + 1);
    }
    return parts;
}

// RFC 3986, section 5.2.4.
std::string RemoveDotSegments(std::string input)
{
    // Segments move from input to output, and a ".." takes the last one back. For "/a/b/../c" the
    // output grows to "/a/b", shrinks to "/a" at "/../", and ends as "/a/c".
    std::string output;
    while (!input.empty())
    {
        if (input.compare(0, 3, "../") == 0)
            input.erase(0, 3);
        else if (input.compare(0, 2, "./") == 0)
            input.erase(0, 2);
        else if (input.compare(0, 3, "/./") == 0)
            input.erase(0, 2);
        else if (input == "/.")
            input = "/";
        else if (input.compare(0, 4, "/../") == 0 || input == "/..")
        {
            // A length of 3 means the input is exactly "/.."; otherwise "/../" loses three
            // characters and keeps its final slash to start the next segment.
            input = input.size() == 3 ? "/" : input.substr(3);
            const size_t slash = output.rfind('/');
            // With no slash left in the output everything is erased, so surplus ".." segments stop
            // at the root: "/../x" becomes "/x".
            output.erase(slash == std::string::npos ? 0 : slash);
        }
        else if (input == "." || input == "..")
            input.clear();
        else
        {
            // The search skips a leading slash, so at least one character moves each time and the
            // loop ends.
            const size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            output += input.substr(0, next);
            input.erase(0, next == std::string::npos ? input.size() : next);
        }
    }
    return output;
}

// The absolute form: scheme and host in lower case, "/" for an empty path under an authority.
std::string JoinUrl(const UrlParts& parts)
{
    std::string text;
    for (char c : parts.scheme)
        text += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    text += ':';
    if (parts.hasAuthority)
    {
        text += "//";
        // User information before the last "@" keeps its case, and only the rest is lowered:
        // "User@Host" becomes "User@host".
        const size_t at = parts.authority.rfind('@');
        const size_t hostStart = at == std::string::npos ? 0 : at + 1;
        text += parts.authority.substr(0, hostStart);
        for (size_t i = hostStart; i < parts.authority.size(); ++i)
            text += static_cast<char>(std::tolower(static_cast<unsigned char>(parts.authority[i])));
        text += parts.path.empty() ? "/" : parts.path;
    }
    else
        text += parts.path;
    if (parts.hasQuery)
        text += "?" + parts.query;
    if (parts.hasFragment)
        text += "#" + parts.fragment;
    return text;
}

// RFC 3986, section 5.2.2 (strict), with the merge of section 5.2.3.
UrlParts ResolveParts(const UrlParts& base, const UrlParts& reference)
{
    UrlParts target;
    // The scheme always comes from the base, since ResolveUrl handles references with their own
    // scheme before calling this.
    target.scheme = base.scheme;
    target.hasFragment = reference.hasFragment;
    target.fragment = reference.fragment;
    // A reference such as "//other/x" lands here and keeps nothing of the base but its scheme.
    if (reference.hasAuthority)
    {
        target.hasAuthority = true;
        target.authority = reference.authority;
        target.path = RemoveDotSegments(reference.path);
        target.hasQuery = reference.hasQuery;
        target.query = reference.query;
        return target;
    }
    target.hasAuthority = base.hasAuthority;
    target.authority = base.authority;
    // For a reference like "?p=2", "#top" or an empty one the base path stays. The base query
    // survives only if the reference has none, and the base fragment is always dropped.
    if (reference.path.empty())
    {
        target.path = base.path;
        target.hasQuery = reference.hasQuery || base.hasQuery;
        target.query = reference.hasQuery ? reference.query : base.query;
        return target;
    }
    target.hasQuery = reference.hasQuery;
    target.query = reference.query;
    if (reference.path[0] == '/')
        target.path = RemoveDotSegments(reference.path);
    else if (base.hasAuthority && base.path.empty())
        target.path = RemoveDotSegments("/" + reference.path);
    else
    {
        // Everything after the last slash of the base path is replaced: "/game/levels/index.html"
        // with "x" gives "/game/levels/x". A base path without a slash is replaced whole.
        const size_t slash = base.path.rfind('/');
        target.path =
            RemoveDotSegments((slash == std::string::npos ? std::string() : base.path.substr(0, slash + 1)) + reference.path);
    }
    return target;
}
} // namespace

namespace Networking
{
void CertificateHandler::Release()
{
    static Binding<void(CertificateHandler*)> s_Release("KorvaEngine.Networking.CertificateHandler::Release()");
    s_Release(this);
}

void CertificateHandler::Dispose()
{
    if (m_Ptr == nullptr)
        return;
    // The binding receives the object, not the pointer, so m_Ptr is cleared only after the call.
    // The null check above then makes further calls do nothing.
    Release();
    m_Ptr = nullptr;
}

void CertificateHandler::Finalize(VelmirObject* object)
{
    // Disposing by hand first is fine: the finalizer then finds a null pointer and returns.
    static_cast<CertificateHandler*>(object)->Dispose();
}

bool CertificateHandler::ValidateCertificateNative(VelmirArray* certificateData)
{
    const VelmirMethod* declared = GetKorvaWebRequestModuleClasses().validateCertificate;
    void* arguments[] = {certificateData};
    VelmirException* exception = nullptr;
    // The lookup starts from the declared base method and picks the override of this object's
    // class, so script subclasses are reached although the C++ function is not virtual.
    VelmirObject* result = VelmirRuntimeInvoke(VelmirObjectGetVirtualMethod(this, declared), this, arguments, &exception);
    // The invoke hands a managed exception back through the pointer; raising it again passes it to
    // the caller instead of reading it as a rejection.
    if (exception != nullptr)
        VelmirRaiseException(exception);
    return result != nullptr && *static_cast<bool*>(VelmirObjectUnbox(result));
}
} // namespace Networking

namespace Internal
{
VelmirObject* WebRequestUtils::hostNamePattern = nullptr;

// On success only result is written, on failure only error. The base is parsed only when the local
// URL has no scheme, so a malformed base does not matter to an absolute one.
bool ResolveUrl(const std::string& baseUrl, const std::string& localUrl, std::string& result, std::string& error)
{
    // A local URL that starts with "/" is relative to the base's root, whatever follows.
    const UrlParts local = SplitUrl(localUrl, localUrl.empty() || localUrl[0] != '/');
    if (local.IsAbsolute())
    {
        UrlParts normalised = local;
        normalised.path = RemoveDotSegments(local.path);
        result = JoinUrl(normalised);
        return true;
    }
    const UrlParts base = SplitUrl(baseUrl, true);
    if (!base.IsAbsolute())
    {
        error = WebRequestTexts::kUnknownUriFormat;
        return false;
    }
    result = JoinUrl(ResolveParts(base, local));
    return true;
}

VelmirString* WebRequestUtils::MakeAbsoluteUrl(VelmirString* baseUrl, VelmirString* localUrl)
{
    if (localUrl == nullptr)
        VelmirRaiseNullReferenceException();
    std::string result, error;
    // A null base is treated as empty text, which raises FormatException unless the local URL is
    // absolute.
    if (!ResolveUrl(baseUrl != nullptr ? VelmirStringToUTF8(baseUrl) : std::string(), VelmirStringToUTF8(localUrl), result,
                    error))
        VelmirBaseRaise(VelmirGetBaseClasses().formatException, error.c_str());
    return VelmirStringNew(result.c_str());
}
} // namespace Internal
} // namespace KorvaEngine
