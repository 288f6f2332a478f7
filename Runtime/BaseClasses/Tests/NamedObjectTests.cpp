// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/Tests/ObjectTestWorld.h"

TEST(NamedObject, StartsWithAnEmptyName)
{
    TestAsset* asset = CreateTestObject<TestAsset>();
    EXPECT_STREQ(asset->GetName(), "");
    EXPECT_TRUE(asset->Is<NamedObject>());
    DeleteObjectInstance(asset);
}

TEST(NamedObject, SetNameWithTheCurrentTextKeepsTheInternedText)
{
    TestAsset* asset = CreateTestObject<TestAsset>();
    asset->SetName("Lamp Shade");
    const char* interned = asset->GetName();
    EXPECT_STREQ(interned, "Lamp Shade");
    char sameText[] = "Lamp Shade";
    asset->SetName(sameText);
    EXPECT_EQ(asset->GetName(), interned);
    asset->SetName("Lamp");
    EXPECT_STREQ(asset->GetName(), "Lamp");
    DeleteObjectInstance(asset);
}
