// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/ResourceImage.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Serialize/Transfer/Tests/TransferTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/BasicString.h"

using ResourceImageTest = TransferFileTest;

// The image is complete once the constructor returns: size and data are valid without a separate
// load call, and the data is one contiguous range.
TEST_F(ResourceImageTest, HoldsTheWholeFile)
{
    const std::vector<uint8_t> bytes = PatternBytes(5000);
    WriteFile("level0.resS", bytes);
    ResourceImage image(core::string(PathOf("level0.resS").c_str()));
    ASSERT_EQ(image.GetSize(), 5000u);
    EXPECT_EQ(std::vector<uint8_t>(image.GetData(), image.GetData() + image.GetSize()), bytes);
}

// A failed load does not stop the constructor. It logs a message and leaves an object with size 0
// and null data, so a user has to check before reading from it.
TEST_F(ResourceImageTest, MissingFileIsReported)
{
    LogCapture log;
    ResourceImage image(core::string(PathOf("absent.res").c_str()));
    EXPECT_TRUE(log.Contains("Resource image couldn't be loaded completely"));
    EXPECT_EQ(image.GetSize(), 0u);
    EXPECT_EQ(image.GetData(), nullptr);
}
