// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/HumanCurveNames.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Utilities/CRC32.h"

namespace KinoraTests
{
namespace
{
using namespace kinora;

// Checks the table of human curve names and the lookup from a name's hash to its curve index. The
// table is shared state: the fixture fills it before each test and empties it afterwards. The last
// test does without the fixture because it runs the cleanup itself and looks at what remains.
class HumanCurveNamesTest : public testing::Test
{
protected:
    void SetUp() override { InitHumanCurveNames(); }
    void TearDown() override { CleanupHumanCurveNames(); }
};

TEST_F(HumanCurveNamesTest, NameHashesMapToTheirCurveIndices)
{
    struct Case
    {
        const char* name;
        int32_t index;
    };
    const Case cases[] = {
        {"MotionT.x", 0},
        {"RootQ.w", 13},
        {"LeftFootT.x", 14},
        {"Spine Front-Back", 42},
        {"LeftHand.Thumb.1 Stretched", 97},
        {"RightHand.Little.3 Stretched", 136},
        {"RightHandTDOF.z", 199},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The hash is the core's CRC-32 of the UTF-8 text, as bindings store it.
        const uint32_t hash = CRCDone(CRCFeed(CRCBegin(), c.name, std::strlen(c.name)));
        EXPECT_EQ(HumanCurveNameHash(c.name), hash);
        EXPECT_EQ(HumanCurveIndexFromHash(hash), c.index);
        EXPECT_STREQ(HumanCurveName(c.index), c.name);
    }
    // The lookup depends on upper and lower case: only the b of "back" differs from curve 42, and
    // the unknown hash gives -1.
    EXPECT_EQ(HumanCurveIndexFromHash(HumanCurveNameHash("Spine Front-back")), -1);
}

TEST_F(HumanCurveNamesTest, BuildingTwiceKeepsTwoHundredNames)
{
    // SetUp has already filled the table, so this is the second build. If it appended, index 200
    // would hold a name instead of null.
    InitHumanCurveNames();
    EXPECT_STREQ(HumanCurveName(199), "RightHandTDOF.z");
    EXPECT_EQ(HumanCurveName(200), nullptr);
    EXPECT_STREQ(HumanCurveName(137), "SpineTDOF.x");
}

TEST(HumanCurveNames, CleanupEmptiesTheNamesButKeepsTheLookup)
{
    InitHumanCurveNames();
    CleanupHumanCurveNames();
    EXPECT_EQ(HumanCurveName(0), nullptr);
    // The hash lookup must not depend on the names, which are gone by now.
    EXPECT_EQ(HumanCurveIndexFromHash(HumanCurveNameHash("RootT.y")), 8);
}
} // namespace
} // namespace KinoraTests
