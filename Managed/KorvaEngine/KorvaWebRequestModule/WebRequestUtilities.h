// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script-side pieces of "KorvaEngine.KorvaWebRequestModule.dll" that stand without the request classes:
// KorvaEngine.Networking.CertificateHandler, the base of the certificate handlers a request consults (it owns
// one native handler, released once; the base rejects every certificate), and
// KorvaEngineInternal.WebRequestUtils.MakeAbsoluteUrl, which resolves a URL against a base URL the way URI
// references resolve (RFC 3986, section 5). Malformed URLs raise System.FormatException. Main thread.
#pragma once

#include <string>

#include "Platform/Velmir/VelmirObject.h"

struct VelmirArray;
struct VelmirString;

namespace KorvaEngine
{
namespace Networking
{
struct CertificateHandler : VelmirObject
{
    void* m_Ptr;

    /// The native handler's release.
    void Release();
    /// Releases the native handler once (nothing when it is gone already).
    void Dispose();
    static void Finalize(VelmirObject* object);
    /// The base rejects every certificate; script subclasses override it.
    bool ValidateCertificate(VelmirArray*) { return false; }
    /// The native handler's question: ValidateCertificate as the object's class defines it.
    bool ValidateCertificateNative(VelmirArray* certificateData);
};
} // namespace Networking

namespace Internal
{
// The texts of the URL failures.
struct WebRequestTexts
{
    static constexpr const char kUnknownUriFormat[] = "Invalid URI: The format of the URI could not be determined.";
    // A host name: dot-separated labels of letters, digits and inner hyphens, each 1 to 63 long.
    static constexpr const char kHostNamePattern[] =
        "^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$";
};

struct WebRequestUtils
{
    /// The module's one process-wide regular expression (kHostNamePattern, default options), made when the
    /// assembly loads; null before.
    static VelmirObject* hostNamePattern;

    /// `localUrl` when it is absolute, else resolved against the absolute `baseUrl`. A null local URL raises
    /// NullReferenceException; a base that is not an absolute URL raises FormatException.
    static VelmirString* MakeAbsoluteUrl(VelmirString* baseUrl, VelmirString* localUrl);
    /// The target of a redirect: the redirect location resolved against the URL that answered with it.
    static VelmirString* RedirectTo(VelmirString* baseUrl, VelmirString* redirectUrl)
    {
        return MakeAbsoluteUrl(baseUrl, redirectUrl);
    }
};

/// The resolution itself on UTF-8 texts; false with the failure text when `baseUrl` is needed and not absolute.
bool ResolveUrl(const std::string& baseUrl, const std::string& localUrl, std::string& result, std::string& error);
} // namespace Internal
} // namespace KorvaEngine
