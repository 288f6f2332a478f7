// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/CloudWebServices/Tests/CloudTestSupport.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Modules/CloudWebServices/Public/CloudClock.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Testing/TestRunFolder.h"

namespace CloudTestSupport
{
// Gives the cloud service tests a clock set by hand and a scratch folder on disk. UseFakeClock
// hands ReadFakeClock to the services, which then read the time last stored; it is atomic, so a
// test can move it while other threads read. The folder fixture installs both for each test and
// puts the clock back afterwards.
static std::atomic<uint64_t> s_FakeTime{0};
static std::atomic<int> s_FolderCounter{0};

static uint64_t ReadFakeClock()
{
    return s_FakeTime.load();
}

void SetFakeTimeMilliseconds(uint64_t milliseconds)
{
    s_FakeTime.store(milliseconds);
}

uint64_t GetFakeTimeMilliseconds()
{
    return s_FakeTime.load();
}

void UseFakeClock()
{
    CloudWebService::SetCloudClock(&ReadFakeClock);
}

void CloudFolderFixture::SetUp()
{
    CreateFileSystem();
    SetFakeTimeMilliseconds(1700000000000ull);
    UseFakeClock();
    // The counter gives each test in the process its own folder; one left by an earlier run is
    // emptied next.
    m_Folder = std::string(TestRunFolder()) + "/cloud" + std::to_string(s_FolderCounter.fetch_add(1));
    std::filesystem::remove_all(m_Folder);
    std::filesystem::create_directories(m_Folder);
}

void CloudFolderFixture::TearDown()
{
    CloudWebService::SetCloudClock(nullptr);
    std::error_code ignored;
    // A test may have taken away the folder's write permission, without which its content could
    // not be deleted.
    std::filesystem::permissions(m_Folder, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(m_Folder, ignored);
    DestroyFileSystem();
}

std::string CloudFolderFixture::ReadText(const std::string& path)
{
    return ReadFileText(path);
}

std::string ReadFileText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return "<missing>";
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

void CloudFolderFixture::WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

bool CloudFolderFixture::Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}
} // namespace CloudTestSupport
