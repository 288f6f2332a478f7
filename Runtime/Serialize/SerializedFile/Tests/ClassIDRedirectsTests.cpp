// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/SerializedFile/ClassIDRedirects.h"

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/SerializedFile/Tests/SerializedFileTestSupport.h"

TEST(ClassIDRedirects, ReplacedClassIDsMapToTheReplacingClass)
{
    // The test environment built the table; the replacement class lists 9300 and 9301 and names 9302 alone.
    struct Case
    {
        int32_t classID;
        int32_t expected;
    };
    // 9303 shows that an ID next to the replaced ones passes through unchanged, and -7 that a
    // negative ID becomes -1, while 0 is kept.
    const Case cases[] = {{9300, kTestReplacementClassID},
                          {9301, kTestReplacementClassID},
                          {9302, kTestReplacementClassID},
                          {9303, 9303},
                          {kTestObjectClassID, kTestObjectClassID},
                          {-1, -1},
                          {-7, -1},
                          {0, 0}};
    for (const Case& c : cases)
    {
        // All cases share one expectation, so the trace names the class ID that failed.
        SCOPED_TRACE(c.classID);
        EXPECT_EQ(GetRedirectedClassID(c.classID), c.expected);
    }
}

TEST(ClassIDRedirects, TypeForClassIDGivesRegisteredTypesPlaceholdersOrNull)
{
    EXPECT_EQ(GetTypeForClassID(-1), nullptr);
    EXPECT_EQ(GetTypeForClassID(kTestObjectClassID), TypeOf<SerializedFileTestObject>());
    const Type* placeholder = GetTypeForClassID(4242);
    // An assertion rather than an expectation, because the lines below dereference the pointer.
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->persistentTypeID, 4242);
    EXPECT_EQ(placeholder->factory, nullptr);
    EXPECT_STREQ(placeholder->className, "[UNREGISTERED]");
    // A repeated lookup must return the same object, since code such as FindOrAddTypeOfObject
    // compares types by pointer.
    EXPECT_EQ(GetTypeForClassID(4242), placeholder);
}
