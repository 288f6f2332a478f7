// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/UserDefaults.h"

#include "Platform/iOS/AtomicFileWriter.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "Runtime/File/ApplicationShellFolders.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RuntimeStatic.h"

// File format (bytes, no encoding beyond UTF-8 texts):
//
//   "KorvaUserDefaults 1\n"                                  header line
//   then per record, in key order:
//   <kind> ' ' <key byte count> ' ' <value byte count> '\n'   kind: 'i' integer, 'r' real, 't' text
//   <key bytes> <value bytes> '\n'
//
// Integers are written in decimal, reals with 17 significant digits (they read back bit-exact), texts as their
// raw bytes. The counts make keys and texts with spaces, line breaks or zero bytes safe. A record whose framing
// holds (header, counts and the closing line break in place) but whose kind or value does not parse is skipped;
// a reader stops only where the framing itself is broken, keeping the records before it.
namespace
{
constexpr char kFileHeader[] = "KorvaUserDefaults 1\n";
constexpr size_t kFileHeaderLength = sizeof(kFileHeader) - 1;
// Larger counts are taken as damage, not as a record.
constexpr uint64_t kMaxFieldBytes = 64u * 1024u * 1024u;

constexpr char kKindLetters[] = {'\0', 'i', 'r', 't'};
static_assert(std::size(kKindLetters) == kUserDefaultsText + 1);

bool ReadWholeFile(const std::string& path, std::string& out)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char buffer[16384];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
        out.append(buffer, count);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

// Reads a decimal count ending with `terminator` at `position`; advances past the terminator.
bool ParseCount(const std::string& data, size_t& position, char terminator, uint64_t* outCount)
{
    uint64_t value = 0;
    size_t digits = 0;
    while (position < data.size() && data[position] >= '0' && data[position] <= '9' && digits < 20)
    {
        value = value * 10 + uint64_t(data[position] - '0');
        ++position;
        ++digits;
    }
    if (digits == 0 || position >= data.size() || data[position] != terminator || value > kMaxFieldBytes)
        return false;
    ++position;
    *outCount = value;
    return true;
}

bool ParseValue(UserDefaultsKind kind, const std::string& text, UserDefaultsValue* outValue)
{
    outValue->kind = kind;
    if (kind == kUserDefaultsText)
    {
        outValue->text = text;
        return true;
    }
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    if (kind == kUserDefaultsInteger)
    {
        outValue->integer = std::strtoll(text.c_str(), &end, 10);
        return errno == 0 && end == text.c_str() + text.size();
    }
    outValue->real = std::strtod(text.c_str(), &end);
    // Subnormal values report ERANGE (underflow) but come back exactly as written; only overflow is refused.
    const bool overflow = errno == ERANGE && std::isinf(outValue->real);
    return !overflow && end == text.c_str() + text.size();
}

void AppendRecord(std::string& out, const std::string& key, const UserDefaultsValue& value)
{
    std::string text;
    if (value.kind == kUserDefaultsInteger)
        text = std::to_string(value.integer);
    else if (value.kind == kUserDefaultsReal)
    {
        char buffer[40];
        std::snprintf(buffer, sizeof(buffer), "%.17g", value.real);
        text = buffer;
    }
    else
        text = value.text;
    char header[64];
    std::snprintf(header, sizeof(header), "%c %zu %zu\n", kKindLetters[value.kind], key.size(), text.size());
    out += header;
    out += key;
    out += text;
    out += '\n';
}

std::string StandardFilePath()
{
    const core::string folder = JoinPath(GetAppLibraryPath(), core::string("Preferences"));
    return std::string(JoinPath(folder, core::string("UserDefaults.txt")).c_str());
}

struct StandardUserDefaults : UserDefaults
{
    StandardUserDefaults() : UserDefaults(StandardFilePath()) {}
};

RuntimeStatic<StandardUserDefaults> s_StandardUserDefaults(kMemDefault, "Platform", "StandardUserDefaults");
} // namespace

UserDefaults::UserDefaults(const std::string& filePath) : m_FilePath(filePath)
{
    Load();
}

UserDefaults& UserDefaults::Standard()
{
    return *s_StandardUserDefaults.EnsureCreated();
}

void UserDefaults::Load()
{
    std::string data;
    if (!ReadWholeFile(m_FilePath, data))
        return;
    // An empty file holds nothing worth a copy.
    if (!ParseRecords(data, m_FilePath, m_Values) && !data.empty())
        KeepCopy(data);
}

std::string UserDefaults::DamagedCopyPath(const std::string& filePath, int n)
{
    const size_t slash = filePath.rfind('/');
    const size_t dot = filePath.rfind('.');
    const size_t split = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : filePath.size();
    return filePath.substr(0, split) + ".damaged" + (n > 1 ? "-" + std::to_string(n) : std::string()) + filePath.substr(split);
}

bool UserDefaults::KeepDamagedCopy()
{
    Mutex::ScopedLock lock(m_Lock);
    if (m_DamagedCopyKept)
        return true;
    std::string data;
    if (!ReadWholeFile(m_FilePath, data))
        return false;
    return KeepCopy(data);
}

bool UserDefaults::KeepCopy(const std::string& data)
{
    // The first name that is free or already holds these bytes: no earlier copy is ever replaced.
    std::string copy;
    bool kept = false;
    for (int n = 1; !kept; ++n)
    {
        copy = DamagedCopyPath(m_FilePath, n);
        struct stat info;
        if (::stat(copy.c_str(), &info) != 0)
            break;
        std::string earlier;
        kept = ReadWholeFile(copy, earlier) && earlier == data;
    }
    std::string error;
    if (!kept && !WriteFileAtomically(copy, data, error))
    {
        KORVA_ERROR("Cannot keep a copy of the damaged user defaults '%s': %s", m_FilePath.c_str(), error.c_str());
        return false;
    }
    m_DamagedCopyKept = true;
    KORVA_WARNING("The damaged user defaults are kept as '%s'", copy.c_str());
    return true;
}

bool UserDefaults::ParseRecords(const std::string& data, const std::string& sourceName,
                                std::map<std::string, UserDefaultsValue>& values)
{
    if (data.compare(0, kFileHeaderLength, kFileHeader) != 0)
    {
        KORVA_WARNING("'%s' is not a user defaults file; starting with empty defaults", sourceName.c_str());
        return false;
    }
    bool intact = true;
    size_t position = kFileHeaderLength;
    size_t recordCount = 0;
    while (position < data.size())
    {
        UserDefaultsKind kind = kUserDefaultsNone;
        for (int i = kUserDefaultsInteger; i <= kUserDefaultsText; ++i)
        {
            if (data[position] == kKindLetters[i])
                kind = UserDefaultsKind(i);
        }
        uint64_t keyBytes = 0;
        uint64_t valueBytes = 0;
        size_t cursor = position + 1;
        UserDefaultsValue value;
        const bool framed = cursor < data.size() && data[cursor++] == ' ' && ParseCount(data, cursor, ' ', &keyBytes) &&
                            ParseCount(data, cursor, '\n', &valueBytes) && data.size() - cursor > keyBytes + valueBytes &&
                            data[cursor + keyBytes + valueBytes] == '\n';
        if (!framed)
        {
            KORVA_WARNING("'%s' is damaged after %zu records; the rest of the file is ignored", sourceName.c_str(), recordCount);
            return false;
        }
        // The record's length is known: a kind or value that does not parse costs this record only.
        if (kind != kUserDefaultsNone && ParseValue(kind, data.substr(cursor + keyBytes, valueBytes), &value))
        {
            values[data.substr(cursor, keyBytes)] = std::move(value);
            ++recordCount;
        }
        else
        {
            KORVA_WARNING("'%s' holds a damaged record after %zu records; it is skipped", sourceName.c_str(), recordCount);
            intact = false;
        }
        position = cursor + keyBytes + valueBytes + 1;
    }
    return intact;
}

void UserDefaults::SetInteger(const std::string& key, int64_t value)
{
    UserDefaultsValue record;
    record.kind = kUserDefaultsInteger;
    record.integer = value;
    Store(key, std::move(record));
}

void UserDefaults::SetReal(const std::string& key, double value)
{
    UserDefaultsValue record;
    record.kind = kUserDefaultsReal;
    record.real = value;
    Store(key, std::move(record));
}

void UserDefaults::SetText(const std::string& key, const std::string& value)
{
    UserDefaultsValue record;
    record.kind = kUserDefaultsText;
    record.text = value;
    Store(key, std::move(record));
}

void UserDefaults::Store(const std::string& key, UserDefaultsValue record)
{
    Mutex::ScopedLock lock(m_Lock);
    m_Values[key] = std::move(record);
    m_Dirty = true;
}

UserDefaultsValue UserDefaults::Get(const std::string& key) const
{
    Mutex::ScopedLock lock(m_Lock);
    const auto found = m_Values.find(key);
    return found != m_Values.end() ? found->second : UserDefaultsValue();
}

bool UserDefaults::IsDirty() const
{
    Mutex::ScopedLock lock(m_Lock);
    return m_Dirty;
}

bool UserDefaults::Synchronize()
{
    Mutex::ScopedLock lock(m_Lock);
    if (!m_Dirty)
        return true;

    std::string data(kFileHeader);
    for (const auto& [key, value] : m_Values)
        AppendRecord(data, key, value);

    std::string error;
    if (!WriteFileAtomically(m_FilePath, data, error))
    {
        KORVA_ERROR("Cannot write the user defaults: %s", error.c_str());
        return false;
    }
    m_Dirty = false;
    return true;
}
