// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Test fixture: a fresh file system and an empty temporary folder that is the current directory.
#pragma once

#include <gtest/gtest.h>

#include <string>

class FileTestFolder : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// Absolute path of `name` inside the temporary folder.
    std::string PathOf(const std::string& name) const { return m_Root + "/" + name; }
    /// Writes `contents` to `name` inside the folder.
    void WriteFile(const std::string& name, const std::string& contents) const;

    std::string m_Root;
};
