// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The managed assembly "KorvaEngine.KorvaWebRequestModule.dll": the certificate handler base and the URL
// utility (WebRequestUtilities.h). Its loader opens the core module first.
#pragma once

struct VelmirClass;
struct VelmirImage;
struct VelmirMethod;

namespace KorvaEngine
{
inline constexpr const char kKorvaWebRequestModuleAssembly[] = "KorvaEngine.KorvaWebRequestModule.dll";

// The classes of the loaded assembly; all null until it is opened, reset when it is loaded again.
struct KorvaWebRequestModuleClasses
{
    VelmirImage* image = nullptr;
    VelmirClass* certificateHandler = nullptr;
    VelmirClass* webRequestUtils = nullptr;
    // CertificateHandler.ValidateCertificate, which subclasses override.
    const VelmirMethod* validateCertificate = nullptr;
};

/// Makes "KorvaEngine.KorvaWebRequestModule.dll" known to the runtime (and the core module with it). Before the
/// root domain starts; later calls do nothing; main thread.
void RegisterKorvaWebRequestModuleAssembly();
/// The classes of the loaded assembly; any thread once loaded.
const KorvaWebRequestModuleClasses& GetKorvaWebRequestModuleClasses();
} // namespace KorvaEngine
