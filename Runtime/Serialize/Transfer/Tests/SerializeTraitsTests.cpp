// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/SerializeTraits.h"

#include <gtest/gtest.h>

#include "Runtime/Utilities/CommonStrings.h"

// Checks that type names from SerializeTraits lie in the shared common-strings block, and that
// CommonTypeName hands back a foreign name as is.
TEST(SerializeTraits, BasicTypeNamesPointIntoTheCommonBlock)
{
    const char* names[] = {SerializeTraits<bool>::GetTypeString(),     SerializeTraits<int32_t>::GetTypeString(),
                           SerializeTraits<uint32_t>::GetTypeString(), SerializeTraits<int64_t>::GetTypeString(),
                           SerializeTraits<float>::GetTypeString(),    SerializeTraits<core::string>::GetTypeString()};
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(IsCommonString(name));
    }
    EXPECT_STREQ(SerializeTraits<uint32_t>::GetTypeString(), "unsigned int");
    EXPECT_STREQ(SerializeTraits<int64_t>::GetTypeString(), "SInt64");
    // Compares addresses, not text, so "int" has to sit exactly 222 characters into the block.
    EXPECT_EQ(SerializeTraits<int32_t>::GetTypeString(), TypeTreeCommonStrings + 222);
}

TEST(SerializeTraits, NameOutsideTheBlockComesBackUnchanged)
{
    const char* text = "NotACommonTypeName";
    // Pointer equality again: a copy with the same text would fail here.
    EXPECT_EQ(CommonTypeName(text), text);
}
