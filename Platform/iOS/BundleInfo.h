// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The application bundle's information as the headless shell reads it: a small key/value file "BundleInfo.txt"
// beside "Data" (lines "KEY=VALUE"; "#" comments and blank lines skipped). Keys read: "CFBundleIdentifier",
// "CFBundleShortVersionString", "CFBundleVersion", "UILaunchStoryboardName" (optional), "CFBundleExecutable".
// Missing keys (or a missing file) take the defaults below.
#pragma once

#include <map>
#include <string>

struct BundleInfo
{
    std::string identifier = "com.korva.game";
    std::string shortVersion = "1.0";
    std::string bundleVersion = "1";
    std::string launchStoryboardName;           // empty: none
    std::string executablePath;                 // default: this process's executable
    std::map<std::string, std::string> entries; // every key of the file as written

    /// Reads "BundleInfo.txt" of `bundleFolder`; defaults for what is missing. Lines without "=" are skipped.
    static BundleInfo Load(const std::string& bundleFolder);
    /// Parses the file's text over the defaults.
    static BundleInfo Parse(const std::string& text);
};

/// The bundle information of the application; read from the bundle folder once `SetMainBundleFolder` named it.
/// Any thread.
void SetMainBundleFolder(const std::string& folder);
const BundleInfo& GetMainBundleInfo();
/// The folder SetMainBundleFolder named; empty before.
std::string GetMainBundleFolder();
