// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "PlatformDependent/iPhonePlayer/InstallInfo.h"

#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "Platform/iOS/BundleInfo.h"
#include "Runtime/File/ApplicationShellFolders.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// A property-list value: only what the profile's questions need.
struct PlistValue
{
    enum Kind
    {
        kOther,
        kBool,
        kArray,
        kDict,
    } kind = kOther;
    bool boolean = false;
    size_t arrayCount = 0;
    std::map<std::string, std::unique_ptr<PlistValue>> dict;
};

// A small reader of the XML property-list form: dict, array, key, true, false and text-holding elements.
class PlistReader
{
public:
    explicit PlistReader(const std::string& text) : m_Text(text) {}

    std::unique_ptr<PlistValue> ReadDocument()
    {
        if (!SkipTo("<plist"))
            return nullptr;
        if (!SkipPast(">"))
            return nullptr;
        return ReadValue();
    }

private:
    bool SkipTo(const char* token)
    {
        const size_t found = m_Text.find(token, m_Position);
        if (found == std::string::npos)
            return false;
        m_Position = found;
        return true;
    }
    bool SkipPast(const char* token)
    {
        if (!SkipTo(token))
            return false;
        m_Position += std::strlen(token);
        return true;
    }
    // The next tag's name (with a leading "/" for closing tags, a trailing "/" for empty ones).
    bool NextTag(std::string& name)
    {
        while (true)
        {
            if (!SkipPast("<"))
                return false;
            if (m_Text.compare(m_Position, 3, "!--") == 0)
            {
                if (!SkipPast("-->"))
                    return false;
                continue;
            }
            if (m_Text[m_Position] == '?' || m_Text[m_Position] == '!')
            {
                if (!SkipPast(">"))
                    return false;
                continue;
            }
            const size_t end = m_Text.find('>', m_Position);
            if (end == std::string::npos)
                return false;
            std::string tag = m_Text.substr(m_Position, end - m_Position);
            m_Position = end + 1;
            const size_t space = tag.find_first_of(" \t\r\n");
            const bool selfClosing = !tag.empty() && tag.back() == '/';
            name = tag.substr(0, space == std::string::npos ? tag.size() - (selfClosing ? 1 : 0) : space);
            if (selfClosing && (name.empty() || name.back() != '/'))
                name += "/";
            return true;
        }
    }
    std::string ReadTextUntil(const std::string& closing)
    {
        const size_t end = m_Text.find(closing, m_Position);
        if (end == std::string::npos)
        {
            m_Position = m_Text.size();
            return std::string();
        }
        std::string text = m_Text.substr(m_Position, end - m_Position);
        m_Position = end + closing.size();
        return text;
    }

    std::unique_ptr<PlistValue> ReadValue()
    {
        std::string tag;
        if (!NextTag(tag))
            return nullptr;
        return ReadValueOfTag(tag);
    }

    std::unique_ptr<PlistValue> ReadValueOfTag(const std::string& tag)
    {
        auto value = std::make_unique<PlistValue>();
        if (tag == "true/" || tag == "false/")
        {
            value->kind = PlistValue::kBool;
            value->boolean = tag == "true/";
        }
        else if (tag == "dict")
        {
            value->kind = PlistValue::kDict;
            std::string inner;
            while (NextTag(inner) && inner != "/dict")
            {
                if (inner != "key")
                    return nullptr;
                const std::string key = ReadTextUntil("</key>");
                std::unique_ptr<PlistValue> item = ReadValue();
                if (item == nullptr)
                    return nullptr;
                value->dict[key] = std::move(item);
            }
            if (inner != "/dict")
                return nullptr;
        }
        else if (tag == "array")
        {
            value->kind = PlistValue::kArray;
            std::string inner;
            while (NextTag(inner) && inner != "/array")
            {
                if (ReadValueOfTag(inner) == nullptr)
                    return nullptr;
                ++value->arrayCount;
            }
            if (inner != "/array")
                return nullptr;
        }
        else if (tag == "array/" || tag == "dict/")
            value->kind = tag == "array/" ? PlistValue::kArray : PlistValue::kDict;
        else if (!tag.empty() && tag.back() == '/')
            value->kind = PlistValue::kOther; // an empty text element
        else if (!tag.empty() && tag[0] != '/')
            ReadTextUntil("</" + tag + ">");
        else
            return nullptr;
        return value;
    }

    const std::string& m_Text;
    size_t m_Position = 0;
};

const PlistValue* Lookup(const PlistValue& dict, const char* key)
{
    if (dict.kind != PlistValue::kDict)
        return nullptr;
    const auto found = dict.dict.find(key);
    return found == dict.dict.end() ? nullptr : found->second.get();
}

bool IsTrue(const PlistValue* value)
{
    return value != nullptr && value->kind == PlistValue::kBool && value->boolean;
}

pthread_once_t s_InstallModeOnce = PTHREAD_ONCE_INIT;
int s_InstallMode = kInstallModeUnknown;

void DetermineInstallMode()
{
    const std::string path = std::string(GetAppBundlePath().c_str()) + "/embedded.mobileprovision";
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        s_InstallMode = kInstallModeStore;
        return;
    }
    std::ostringstream text;
    text << file.rdbuf();
    s_InstallMode = InstallModeFromProfileText(text.str());
}

int CollectImageName(dl_phdr_info* info, size_t, void* data)
{
    auto* names = static_cast<std::vector<std::string>*>(data);
    // The executable itself comes with an empty name.
    if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
        names->push_back(info->dlpi_name);
    return 0;
}

std::string MakeUUID()
{
    unsigned char bytes[16] = {};
    const int descriptor = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    bool filled = false;
    if (descriptor >= 0)
    {
        filled = ::read(descriptor, bytes, sizeof(bytes)) == static_cast<ssize_t>(sizeof(bytes));
        ::close(descriptor);
    }
    if (!filled)
        return std::string();
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // variant 1
    char text[37];
    std::snprintf(text, sizeof(text), "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0], bytes[1],
                  bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10], bytes[11], bytes[12],
                  bytes[13], bytes[14], bytes[15]);
    return text;
}

bool IsUUIDText(const std::string& text)
{
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash != (text[i] == '-') || (!dash && !std::isxdigit(static_cast<unsigned char>(text[i]))))
            return false;
    }
    return true;
}
} // namespace

int InstallModeFromProfileText(const std::string& profile)
{
    const size_t start = profile.find("<plist");
    if (start == std::string::npos)
        return kInstallModeStore;
    const size_t end = profile.find("</plist>", start);
    const std::string document = profile.substr(start, end == std::string::npos ? std::string::npos : end - start) + "</plist>";
    PlistReader reader(document);
    const std::unique_ptr<PlistValue> root = reader.ReadDocument();
    if (root == nullptr || root->kind != PlistValue::kDict)
        return kInstallModeStore;
    if (IsTrue(Lookup(*root, "ProvisionsAllDevices")))
        return kInstallModeEnterprise;
    const PlistValue* devices = Lookup(*root, "ProvisionedDevices");
    if (devices != nullptr && devices->kind == PlistValue::kArray && devices->arrayCount > 0)
    {
        const PlistValue* entitlements = Lookup(*root, "Entitlements");
        return entitlements != nullptr && IsTrue(Lookup(*entitlements, "get-task-allow")) ? kInstallModeDevelopment
                                                                                          : kInstallModeAdHoc;
    }
    return kInstallModeStore;
}

int GetInstallMode()
{
    pthread_once(&s_InstallModeOnce, &DetermineInstallMode);
    return s_InstallMode;
}

std::string GetInstallerName()
{
    return GetInstallMode() == kInstallModeStore ? "Apple Store" : std::string();
}

std::string GetBundleIdentifier()
{
    return GetMainBundleInfo().identifier;
}

std::string GetApplicationVersion()
{
    const BundleInfo& info = GetMainBundleInfo();
    return info.shortVersion.empty() ? info.bundleVersion : info.shortVersion;
}

std::string GetVendorIdentifier()
{
    static std::mutex s_Lock;
    static std::string s_Identifier;
    std::lock_guard<std::mutex> lock(s_Lock);
    if (!s_Identifier.empty())
        return s_Identifier;
    const std::filesystem::path folder = std::filesystem::path(GetAppLibraryPath().c_str());
    const std::filesystem::path path = folder / "VendorIdentifier.txt";
    std::string stored;
    if (std::ifstream file(path); file)
        std::getline(file, stored);
    if (IsUUIDText(stored))
        return s_Identifier = stored;
    const std::string made = MakeUUID();
    if (made.empty())
        return std::string();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Written beside and renamed over, so a crash never leaves half an identifier.
    const std::filesystem::path temporary = folder / "VendorIdentifier.txt.tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << made << "\n";
    }
    std::filesystem::rename(temporary, path, error);
    return s_Identifier = made;
}

std::vector<std::string> GetLoadedImageNames()
{
    std::vector<std::string> names;
    dl_iterate_phdr(&CollectImageName, &names);
    const std::string executable = GetMainBundleInfo().executablePath;
    std::erase(names, executable);
    return names;
}

bool IsARKitLoaded()
{
    for (const std::string& name : GetLoadedImageNames())
        if (name.find("ARKit") != std::string::npos)
            return true;
    return false;
}

std::vector<std::string> GetSystemFallbackFontNames(const std::string& preferredLanguage)
{
    std::vector<std::string> korean = {"Noto Sans CJK KR", "UnDotum"};
    std::vector<std::string> chinese = {"Noto Sans CJK SC", "WenQuanYi Zen Hei"};
    std::vector<std::string> common = {"DejaVu Sans", "Noto Sans", "Liberation Sans", "Noto Sans CJK JP"};
    std::vector<std::string> names;
    const auto append = [&](const std::vector<std::string>& list) { names.insert(names.end(), list.begin(), list.end()); };
    if (preferredLanguage.rfind("ko", 0) == 0)
    {
        append(korean);
        append(chinese);
    }
    else if (preferredLanguage.rfind("zh", 0) == 0)
    {
        append(chinese);
        append(korean);
    }
    append(common);
    if (names.size() == common.size())
    {
        append(chinese);
        append(korean);
    }
    return names;
}
