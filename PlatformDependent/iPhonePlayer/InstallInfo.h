// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Application identity and install information for analytics: bundle identifier and version (from the bundle's
// information), the install mode read from the provisioning profile "embedded.mobileprovision" in the bundle,
// the installer name, the vendor identifier (a UUID kept in the output folder), and the loaded code images.
#pragma once

#include <string>
#include <vector>

enum InstallMode : int
{
    kInstallModeUnknown = 0,
    kInstallModeStore = 1,
    kInstallModeDevelopment = 2,
    kInstallModeAdHoc = 3,
    kInstallModeEnterprise = 4,
};

/// The install mode a provisioning profile's text gives: the property list cut from "<plist" to "</plist>" (with
/// "</plist>" appended) is parsed; none -> 1; "ProvisionsAllDevices" true -> 4; a non-empty "ProvisionedDevices"
/// -> 2 with "Entitlements"/"get-task-allow" true, else 3; otherwise 1.
int InstallModeFromProfileText(const std::string& profile);
/// Determined once per process from the bundle's "embedded.mobileprovision" (no profile: 1). Any thread.
int GetInstallMode();
/// "Apple Store" for mode 1, else empty.
std::string GetInstallerName();
/// The bundle's identifier.
std::string GetBundleIdentifier();
/// "CFBundleShortVersionString", else the bundle version.
std::string GetApplicationVersion();
/// A UUID made on first use and kept in "<output folder>/Library/VendorIdentifier.txt", so later runs answer the
/// same. Cached; any thread.
std::string GetVendorIdentifier();
/// The names of every loaded code image except the executable itself.
std::vector<std::string> GetLoadedImageNames();
/// Any loaded image's name contains "ARKit".
bool IsARKitLoaded();
/// System font names for text fallback; the first entries follow the preferred language (Korean fonts first for
/// "ko", Chinese fonts first for "zh").
std::vector<std::string> GetSystemFallbackFontNames(const std::string& preferredLanguage);
