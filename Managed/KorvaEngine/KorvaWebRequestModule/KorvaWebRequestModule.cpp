// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The loader of "KorvaEngine.KorvaWebRequestModule.dll".
#include "Managed/KorvaEngine/KorvaWebRequestModule/KorvaWebRequestModule.h"

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/KorvaWebRequestModule/WebRequestUtilities.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine
{
namespace
{
// Describes the managed assembly to the runtime and keeps what later code needs from it.
// Registration hands the runtime a loader; when the assembly is opened, the loader builds the two
// classes in the image, binds their methods to the C++ functions and creates the host name
// expression. The class and method pointers collected on the way land in this one static table,
// which the accessor exposes by reference. Registration therefore has to come first, then opening,
// and only then do the pointers mean anything.
KorvaWebRequestModuleClasses s_KorvaWebRequestModuleClasses;

void LoadKorvaWebRequestModule(VelmirImage* image)
{
    // Clearing the whole table first means a repeated load cannot leave pointers from the previous
    // image beside new ones.
    s_KorvaWebRequestModuleClasses = KorvaWebRequestModuleClasses{};
    KorvaWebRequestModuleClasses& w = s_KorvaWebRequestModuleClasses;
    w.image = image;
    VelmirDomainAssemblyOpen(VelmirDomainGet(), kCoreModuleAssembly);
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* intPtrType = VelmirCorlibType(kVelmirCorlibIntPtr);
    // The one-dimensional byte array type, shared by both validation signatures below.
    const VelmirType* bytes = VelmirClassGetType(VelmirArrayClassGet(VelmirGetCorlibClass(kVelmirCorlibByte), 1));

    using Networking::CertificateHandler;
    // The instance size is taken from the C++ struct, so a managed object has room for the header
    // and m_Ptr.
    w.certificateHandler = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngine.Networking", .name = "CertificateHandler", .size = sizeof(CertificateHandler)});
    VelmirClassBuilder handler(w.certificateHandler);
    handler.Field("m_Ptr", intPtrType, &CertificateHandler::m_Ptr, kVelmirFieldAttributeFamily)
        .Method<&CertificateHandler::Release>("Release", voidType, {},
                                              kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Method<&CertificateHandler::ValidateCertificate>("ValidateCertificate", boolType, {{bytes, "certificateData"}},
                                                          kVelmirMethodAttributeFamily | kVelmirMethodAttributeHideBySig |
                                                              kVelmirMethodAttributeVirtual);
    // GetLastMethod refers to the method added just before, so this must stay directly after the
    // ValidateCertificate registration. With another method in between, ValidateCertificateNative
    // would start its virtual lookup from the wrong declaration.
    w.validateCertificate = handler.GetLastMethod();
    handler
        .Method<&CertificateHandler::ValidateCertificateNative>("ValidateCertificateNative", boolType,
                                                                {{bytes, "certificateData"}},
                                                                kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Method<&CertificateHandler::Dispose>("Dispose", voidType, {})
        .Finalizer(&CertificateHandler::Finalize)
        .Implements(VelmirGetBaseClasses().iDisposable);

    // Abstract and sealed together are how metadata expresses a static class. Without instance
    // fields, the bare object header is the whole size.
    w.webRequestUtils = VelmirImageAddClass(
        image, {.nameSpace = "KorvaEngineInternal",
                .name = "WebRequestUtils",
                .size = kVelmirObjectHeaderSize,
                .flags = kVelmirTypeAttributeNotPublic | kVelmirTypeAttributeAbstract | kVelmirTypeAttributeSealed});
    VelmirClassBuilder(w.webRequestUtils)
        .Method<&Internal::WebRequestUtils::MakeAbsoluteUrl>("MakeAbsoluteUrl", stringType,
                                                             {{stringType, "baseUrl"}, {stringType, "localUrl"}},
                                                             kCoreMethod | kVelmirMethodAttributeStatic)
        .Method<&Internal::WebRequestUtils::RedirectTo>(
            "RedirectTo", stringType, {{stringType, "baseUri"}, {stringType, "redirectUri"}},
            kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig | kVelmirMethodAttributeStatic)
        .StaticField("hostNamePattern", VelmirClassGetType(VelmirGetBaseClasses().regex),
                     &Internal::WebRequestUtils::hostNamePattern, kVelmirFieldAttributePublic | kVelmirFieldAttributeInitOnly);
    // Class initialisation: the process-wide expression, made once per load.
    Internal::WebRequestUtils::hostNamePattern = VelmirRegexNew(VelmirStringNew(Internal::WebRequestTexts::kHostNamePattern));
}
} // namespace

void RegisterKorvaWebRequestModuleAssembly()
{
    // Nothing is built here; the classes stay null until the assembly is opened and the loader
    // runs.
    RegisterModuleAssemblyOnce(kKorvaWebRequestModuleAssembly, &LoadKorvaWebRequestModule);
}

const KorvaWebRequestModuleClasses& GetKorvaWebRequestModuleClasses()
{
    // The reference is to the live table, so it shows the new pointers after a reload, while
    // pointers copied out of it earlier do not change.
    return s_KorvaWebRequestModuleClasses;
}
} // namespace KorvaEngine
