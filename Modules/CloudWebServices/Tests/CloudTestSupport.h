// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Shared pieces of the cloud service tests: a fake wall clock and a scratch folder over the process file system.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace CloudTestSupport
{
// The fake clock the cloud services read while a fixture holds it; milliseconds since the epoch.
void SetFakeTimeMilliseconds(uint64_t milliseconds);
uint64_t GetFakeTimeMilliseconds();
/// Makes the cloud services read the fake clock (SetCloudClock(nullptr) restores the system clock).
void UseFakeClock();
/// The content of a file, or "<missing>".
std::string ReadFileText(const std::string& path);

// A fresh scratch folder per test, the process file system and the fake clock (at 1 700 000 000 s).
class CloudFolderFixture : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// The content of a file, or "<missing>".
    static std::string ReadText(const std::string& path);
    static void WriteText(const std::string& path, const std::string& text);
    static bool Exists(const std::string& path);

    std::string m_Folder;
};
} // namespace CloudTestSupport
