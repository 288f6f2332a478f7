// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/ConversionRegistry.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// The two functions serve as distinct addresses to look up and are not called here. Their results
// differ, so a linker that folds identical bodies cannot give them one address.
bool FirstConversion(void*, TypeTreeReadTransfer&)
{
    return true;
}
bool SecondConversion(void*, TypeTreeReadTransfer&)
{
    return false;
}
} // namespace

TEST(ConversionRegistry, FindsByTextContentAndReplacesAnEqualKey)
{
    ConversionRegistry registry;
    registry.Register("int", "float", &FirstConversion);
    registry.Register("float", "int", &SecondConversion);
    // Equal texts at other addresses name the same key.
    const std::string stored = "int";
    const std::string expected = "float";
    EXPECT_EQ(registry.Find(stored.c_str(), expected.c_str()), &FirstConversion);
    // The pair is ordered: int to float and float to int are separate keys.
    EXPECT_EQ(registry.Find("float", "int"), &SecondConversion);
    EXPECT_EQ(registry.Find("int", "double"), nullptr);
    EXPECT_EQ(registry.Find(nullptr, "int"), nullptr);

    registry.Register(stored.c_str(), expected.c_str(), &SecondConversion);
    // The equal key had its function replaced, so the count stays 2 instead of growing to 3.
    EXPECT_EQ(registry.GetCount(), 2u);
    EXPECT_EQ(registry.Find("int", "float"), &SecondConversion);

    registry.Clear();
    EXPECT_EQ(registry.GetCount(), 0u);
    EXPECT_EQ(registry.Find("float", "int"), nullptr);
}
