// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Engine and data version numbers of the form "7.2.11f1" (major.minor.revision, release-type letter,
// release number) and the constant build strings the player prints at start-up.
#pragma once

#include <cstdint>

class Version
{
public:
    enum ReleaseType : int32_t
    {
        kAlpha = 0,        // "a"
        kBeta = 1,         // "b"
        kFinal = 2,        // "f", also assumed when the letter is missing
        kPatch = 3,        // "p"
        kExperimental = 4, // "x": ends the text, no release number
    };

    Version() = default;
    /// Parses `text` ("7.2.11f1"). Never fails: an unexpected character logs an error and ends parsing,
    /// the fields after it stay 0. Characters after the release number are ignored. Any thread.
    explicit Version(const char* text);

    int32_t GetMajor() const { return m_Major; }
    int32_t GetMinor() const { return m_Minor; }
    int32_t GetRevision() const { return m_Revision; }
    int32_t GetReleaseType() const { return m_ReleaseType; }
    int32_t GetReleaseNumber() const { return m_ReleaseNumber; }

    bool operator==(const Version& other) const = default;

private:
    int32_t m_Major = 0;
    int32_t m_Minor = 0;
    int32_t m_Revision = 0;
    int32_t m_ReleaseType = 0;
    int32_t m_ReleaseNumber = 0;
};
static_assert(sizeof(Version) == 20);

/// Lexicographic over major, minor, revision, release type, release number.
bool operator<(const Version& a, const Version& b);

/// Source branch of this build: "7.2/release". Static text; any thread.
const char* GetBuildBranch();
/// Engine version and source revision: "7.2.11f1 (5a3c91e0d7b2)". Static text; any thread.
const char* GetEngineVersionString();
/// The engine's own version, parsed from "7.2.11f1". Any thread.
const Version& GetEngineVersion();

// The start-up banner and the two values it prints after the branch and version.
inline constexpr char kBuildBannerFormat[] = "Built from '%s' branch, Version '%s', Build type '%s', Scripting Backend '%s'";
inline constexpr char kBuildType[] = "Release";
inline constexpr char kScriptingBackend[] = "velmir";
