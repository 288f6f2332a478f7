// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "PlatformDependent/iPhonePlayer/InstallInfo.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Runtime/File/ApplicationShellFolders.h"
#include "Runtime/Testing/TestRunFolder.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// A profile as the platform signs it: binary bytes around an XML property list.
std::string Profile(const std::string& entries)
{
    // The length is given because the literal's closing zero belongs to the sample: 3 bytes, 12
    // characters and the zero make 16. A reader that stops at the first zero byte would never
    // reach the property list.
    return std::string("\x30\x82\x01signed data ", 16) +
           "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n"
           "<key>AppIDName</key><string>Korva</string>\n<key>CreationDate</key><date>2026-01-01T00:00:00Z</date>\n" +
           entries + "</dict>\n</plist>\n\x01\x02trailing signature";
}

TEST(InstallInfo, InstallModeFromSampleProfiles)
{
    // Shared by the rows below, so those rows differ only in the entries placed around the same
    // device list.
    const std::string devices =
        "<key>ProvisionedDevices</key><array><string>00008030-001</string><string>00008030-002</string></array>\n";
    // The rows fix the order of the decision. ProvisionsAllDevices set to true wins even beside a
    // device list; otherwise a list with entries is needed, and get-task-allow then separates
    // development from ad hoc. An empty list, in either spelling, and a flag set to false count as
    // absent. Text without a readable property list falls back to the store.
    const struct
    {
        const char* name;
        std::string profile;
        int mode;
    } cases[] = {
        {"all devices with devices", Profile("<key>ProvisionsAllDevices</key><true/>\n" + devices), kInstallModeEnterprise},
        {"empty device list", Profile("<key>ProvisionedDevices</key><array/>\n"), kInstallModeStore},
        {"empty device list written open", Profile("<key>ProvisionedDevices</key><array></array>\n"), kInstallModeStore},
        {"devices with get-task-allow",
         Profile(devices +
                 "<key>Entitlements</key><dict><key>get-task-allow</key><true/><key>team</key><string>T</string></dict>\n"),
         kInstallModeDevelopment},
        {"devices without get-task-allow",
         Profile(devices + "<key>Entitlements</key><dict><key>get-task-allow</key><false/></dict>\n"), kInstallModeAdHoc},
        {"devices, no entitlements", Profile(devices), kInstallModeAdHoc},
        {"all devices false, no devices", Profile("<key>ProvisionsAllDevices</key><false/>\n"), kInstallModeStore},
        {"no property list", "just some bytes", kInstallModeStore},
        {"a damaged property list", "<plist><dict><key>ProvisionsAllDevices</key>", kInstallModeStore},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InstallModeFromProfileText(c.profile), c.mode);
    }
}

TEST(InstallInfo, WithoutAProfileTheInstallIsFromTheStore)
{
    const std::filesystem::path bundle = std::filesystem::path(TestRunFolder()) / "korva-install-info-bundle";
    // The bundle folder exists but no profile is put into it, so the answer comes from the
    // profile's absence.
    std::filesystem::create_directories(bundle);
    SetAppBundlePath(bundle.c_str());
    EXPECT_EQ(GetInstallMode(), kInstallModeStore);
    EXPECT_EQ(GetInstallerName(), "Apple Store");
    SetAppBundlePath("");
}

TEST(InstallInfo, TheVendorIdentifierIsAUUIDKeptAcrossRuns)
{
    const std::filesystem::path output = std::filesystem::path(TestRunFolder()) / "korva-install-info-output";
    // Removes what an earlier run may have left, so the first call has to make a new identifier.
    std::filesystem::remove_all(output);
    SetPlayerOutputFolder(output.c_str());
    const std::string identifier = GetVendorIdentifier();
    // 32 hexadecimal digits and 4 hyphens. The assertion also protects the index used next.
    ASSERT_EQ(identifier.size(), 36u);
    // Position 14 begins the third group (8 + 1 + 4 + 1), where a UUID carries its version; 4 is
    // the random kind.
    EXPECT_EQ(identifier[14], '4');
    std::ifstream file(output / "Library" / "VendorIdentifier.txt");
    std::string stored;
    std::getline(file, stored);
    // The file is read before the second call, which shows that the first call already stored the
    // text.
    EXPECT_EQ(stored, identifier);
    EXPECT_EQ(GetVendorIdentifier(), identifier);
    // The setting is cleared before the folder is deleted, so later tests do not write into it.
    SetPlayerOutputFolder("");
    std::filesystem::remove_all(output);
}

TEST(InstallInfo, LoadedImagesNameTheLibrariesButNotTheExecutable)
{
    const std::vector<std::string> names = GetLoadedImageNames();
    bool libc = false;
    for (const std::string& name : names)
    {
        // On Linux the loader lists the main program under an empty name, so this check shows that
        // the executable was left out.
        EXPECT_FALSE(name.empty());
        // Searches for a part of the name, since a loaded library's name can carry a folder before
        // it and a version after it.
        libc = libc || name.find("libc.so") != std::string::npos;
    }
    EXPECT_TRUE(libc);
    EXPECT_FALSE(IsARKitLoaded());
}

TEST(InstallInfo, FallbackFontsPutTheLanguagesFontsFirst)
{
    // Just the first entry is compared, because the rest of the list may differ in length and
    // order. The region in "ko-KR" does not hinder the match, and a language outside the CJK group
    // starts with a general font.
    EXPECT_EQ(GetSystemFallbackFontNames("ko-KR")[0], "Noto Sans CJK KR");
    EXPECT_EQ(GetSystemFallbackFontNames("zh-Hans")[0], "Noto Sans CJK SC");
    EXPECT_EQ(GetSystemFallbackFontNames("en-US")[0], "DejaVu Sans");
}
} // namespace
