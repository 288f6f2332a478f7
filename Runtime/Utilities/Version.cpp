// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Utilities/Version.h"

#include <tuple>

#include "Runtime/Logging/LogAssert.h"

namespace
{
// Turns version text into five comparable numbers and supplies the build's constant strings. The
// constructor drives one parser along a single cursor: number, separator, number, separator,
// number, letter, number. The parser only records an error; the constructor checks for it and
// returns early, so fields stored before the error keep their values.
constexpr char kEngineVersion[] = "7.2.11f1";

// Walks the text once; an error is reported and stops every later read.
class VersionParser
{
public:
    explicit VersionParser(const char* text) : m_Cursor(text != nullptr ? text : "") {}

    bool Failed() const { return m_Failed; }

    int32_t ReadNumber()
    {
        // End of text counts as zero without an error, so "7.2" parses as 7.2.0, final, release
        // number 0.
        if (*m_Cursor == '\0')
            return 0;
        if (*m_Cursor < '0' || *m_Cursor > '9')
            return Fail("number digit(0 - 9)");
        // Unsigned arithmetic: absurdly long numbers wrap instead of overflowing.
        uint32_t value = 0;
        while (*m_Cursor >= '0' && *m_Cursor <= '9')
            value = value * 10u + static_cast<uint32_t>(*m_Cursor++ - '0');
        return static_cast<int32_t>(value);
    }

    void SkipSeparator()
    {
        if (*m_Cursor == '.')
            ++m_Cursor;
        else if (*m_Cursor != '\0')
            Fail("separator (.)");
    }

    // Returns the release type, or -1 for an error.
    int32_t ReadReleaseType()
    {
        switch (*m_Cursor)
        {
        case '\0':
            // The cursor stays on the terminator, so the release number that follows reads as 0:
            // "7.2.11" sorts below "7.2.11f1".
            return Version::kFinal;
        case 'a':
        case 'A':
            ++m_Cursor;
            return Version::kAlpha;
        case 'b':
        case 'B':
            ++m_Cursor;
            return Version::kBeta;
        case 'f':
        case 'F':
            ++m_Cursor;
            return Version::kFinal;
        case 'p':
        case 'P':
            ++m_Cursor;
            return Version::kPatch;
        case 'x':
        case 'X':
            ++m_Cursor;
            return Version::kExperimental;
        default:
            Fail("release type(a|b|f|p|x)");
            return -1;
        }
    }

private:
    int32_t Fail(const char* expected)
    {
        KORVA_ERROR("Invalid version provided - %s or end of string expected, got %c", expected, *m_Cursor);
        m_Failed = true;
        return 0;
    }

    const char* m_Cursor;
    bool m_Failed = false;
};
} // namespace

Version::Version(const char* text)
{
    VersionParser parser(text);
    int32_t major = parser.ReadNumber();
    if (parser.Failed())
        return;
    m_Major = major;

    int32_t* const separated[] = {&m_Minor, &m_Revision};
    for (int32_t* field : separated)
    {
        // For "7.2.11f1" the two passes consume ".2" and ".11", leaving the cursor on "f".
        parser.SkipSeparator();
        if (parser.Failed())
            return;
        int32_t value = parser.ReadNumber();
        if (parser.Failed())
            return;
        *field = value;
    }

    int32_t releaseType = parser.ReadReleaseType();
    if (parser.Failed())
        return;
    m_ReleaseType = releaseType;
    if (releaseType == kExperimental)
        return;

    // Needs no check afterwards: a failed read returns 0, which is the field's default anyway.
    m_ReleaseNumber = parser.ReadNumber();
}

bool operator<(const Version& a, const Version& b)
{
    // The release type is compared before its number: 7.2.11b3 is below 7.2.11f1 because 1 < 2,
    // although 3 > 1.
    return std::make_tuple(a.GetMajor(), a.GetMinor(), a.GetRevision(), a.GetReleaseType(), a.GetReleaseNumber()) <
           std::make_tuple(b.GetMajor(), b.GetMinor(), b.GetRevision(), b.GetReleaseType(), b.GetReleaseNumber());
}

const char* GetBuildBranch()
{
    return "7.2/release";
}

const char* GetEngineVersionString()
{
    return "7.2.11f1 (5a3c91e0d7b2)";
}

const Version& GetEngineVersion()
{
    // Parsed once, on the first call; the language makes concurrent first calls wait for that
    // initialisation.
    static const Version s_EngineVersion(kEngineVersion);
    return s_EngineVersion;
}
