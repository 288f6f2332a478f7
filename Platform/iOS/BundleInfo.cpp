// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/BundleInfo.h"

#include <unistd.h>

#include <climits>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

namespace
{
std::string Trim(const std::string& text)
{
    const size_t begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return std::string();
    return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

std::string ExecutablePath()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

std::mutex s_Lock;
std::string s_Folder;
std::unique_ptr<BundleInfo> s_Info;
} // namespace

BundleInfo BundleInfo::Parse(const std::string& text)
{
    BundleInfo info;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
    {
        line = Trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        const size_t equals = line.find('=');
        if (equals == std::string::npos)
            continue;
        info.entries[Trim(line.substr(0, equals))] = Trim(line.substr(equals + 1));
    }
    const auto take = [&](const char* key, std::string& field)
    {
        const auto found = info.entries.find(key);
        if (found != info.entries.end() && !found->second.empty())
            field = found->second;
    };
    take("CFBundleIdentifier", info.identifier);
    take("CFBundleShortVersionString", info.shortVersion);
    take("CFBundleVersion", info.bundleVersion);
    take("UILaunchStoryboardName", info.launchStoryboardName);
    take("CFBundleExecutable", info.executablePath);
    if (info.executablePath.empty())
        info.executablePath = ExecutablePath();
    return info;
}

BundleInfo BundleInfo::Load(const std::string& bundleFolder)
{
    std::ifstream file(bundleFolder + "/BundleInfo.txt", std::ios::binary);
    std::ostringstream text;
    if (file)
        text << file.rdbuf();
    return Parse(text.str());
}

void SetMainBundleFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> lock(s_Lock);
    s_Folder = folder;
    s_Info.reset();
}

const BundleInfo& GetMainBundleInfo()
{
    std::lock_guard<std::mutex> lock(s_Lock);
    if (s_Info == nullptr)
        s_Info = std::make_unique<BundleInfo>(BundleInfo::Load(s_Folder));
    return *s_Info;
}

std::string GetMainBundleFolder()
{
    std::lock_guard<std::mutex> lock(s_Lock);
    return s_Folder;
}
