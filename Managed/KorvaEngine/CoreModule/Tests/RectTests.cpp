// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/Rect.h"

#include <limits>

#include "Managed/KorvaEngine/CoreModule/LayerMask.h"
#include "Managed/KorvaEngine/CoreModule/RangeInt.h"
#include "Managed/KorvaEngine/CoreModule/RectOffset.h"
#include "Managed/KorvaEngine/CoreModule/Tests/CoreModuleTestWorld.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirString.h"

namespace CoreModuleTests
{
namespace
{
using KorvaEngine::Rect;

// Stand-ins for the engine's offset record bindings.
int s_OwnedRecord = 0;
int s_Creates = 0;
int s_Destroys = 0;

// Each creation hands out the same static address, so a test can compare m_Ptr with it and nothing
// has to be freed.
void* InternalCreateBinding()
{
    ++s_Creates;
    return &s_OwnedRecord;
}

// Only a call with the shared record counts, so s_Destroys can't rise because of some other
// pointer.
void InternalDestroyBinding(void* record)
{
    if (record == &s_OwnedRecord)
        ++s_Destroys;
}
using KorvaEngine::Vector2;

class RectTest : public CoreModuleTest
{
};

TEST(Rect, ContainsTheMinimumEdgesButNotTheMaximumEdges)
{
    const Rect r(0, 0, 10, 10);
    struct Case
    {
        Vector2 point;
        bool inside;
    };
    const Case cases[] = {{Vector2(0, 0), true},
                          {Vector2(9.99f, 5), true},
                          {Vector2(10, 5), false},
                          {Vector2(5, 10), false},
                          {Vector2(-0.01f, 5), false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        EXPECT_EQ(r.Contains(c.point), c.inside);
    }
}

TEST(Rect, OverlapsNeedsSharedAreaAndOptionallyTurnsInvertedRectsOver)
{
    const Rect r(0, 0, 10, 10);
    // Both rectangles meet at x = 10 without sharing area, which does not count as overlap.
    EXPECT_FALSE(r.Overlaps(Rect(10, 0, 5, 5)));
    EXPECT_TRUE(r.Overlaps(Rect(9, 9, 5, 5)));
    // A width of -5 from x = 10 gives xMin 10 and xMax 5. Taken as it stands it overlaps nothing;
    // with true it is turned over to span 5 to 10 and lies inside r.
    EXPECT_FALSE(r.Overlaps(Rect(10, 0, -5, 5)));
    EXPECT_TRUE(r.Overlaps(Rect(10, 0, -5, 5), true));
    EXPECT_FALSE(r.Overlaps(Rect(10, 0, -5, 5), false));
}

TEST(Rect, OrderMinMaxTurnsNegativeSizesOver)
{
    // The far corner becomes the origin: 10 - 4 = 6 and 10 - 6 = 4, with the sizes 4 and 6 made
    // positive.
    const Rect ordered = Rect::OrderMinMax(Rect(10, 10, -4, -6));
    EXPECT_TRUE(ordered.Equals(Rect(6, 4, 4, 6)));
    EXPECT_TRUE(Rect::OrderMinMax(Rect(1, 2, 3, 4)).Equals(Rect(1, 2, 3, 4)));
}

TEST(Rect, DerivedPropertiesAndEquality)
{
    const Rect r(1, 2, 4, 6);
    EXPECT_EQ(r.get_xMax(), 5.0f);
    EXPECT_EQ(r.get_yMax(), 8.0f);
    // The centre is the origin plus half the size: 1 + 4 / 2 = 3 and 2 + 6 / 2 = 5.
    EXPECT_TRUE(r.get_center().Equals(Vector2(3, 5)));
    EXPECT_TRUE(r.get_max().Equals(Vector2(5, 8)));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Rect withNaN(nan, 0, 1, 1);
    // The operator follows float comparison, where NaN differs from itself, while Equals accepts
    // it. The two zeros have different bits but compare equal, so their hashes must agree too.
    EXPECT_FALSE(withNaN == withNaN);
    EXPECT_TRUE(withNaN.Equals(withNaN));
    EXPECT_EQ(Rect(0.0f, 1, 2, 3).GetHashCode(), Rect(-0.0f, 1, 2, 3).GetHashCode());
}

TEST(RangeInt, EndIsStartPlusLength)
{
    EXPECT_EQ(KorvaEngine::RangeInt(3, 4).get_end(), 7);
    EXPECT_EQ(KorvaEngine::LayerMask::op_Implicit(KorvaEngine::LayerMask::op_Implicit(-5)), -5);
}

TEST_F(RectTest, RectOffsetSidesAreBindingsAndRaiseWhenMissing)
{
    // The address of a local is enough here: the test compares the pointer, and get_left raises
    // for want of a binding.
    int record = 0;
    KorvaEngine::RectOffset* offset = KorvaEngine::RectOffset::New(nullptr, &record);
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(offset->m_Ptr, &record);
    std::optional<Raised> raised = CatchManaged([&] { (void)offset->get_left(); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "System.MissingMethodException");
    EXPECT_EQ(raised->message, "KorvaEngine.RectOffset::get_left()");
}
TEST_F(RectTest, RectOffsetFreesOnlyTheRecordItOwnsAndOnlyOnce)
{
    VelmirAddInternalCall("KorvaEngine.RectOffset::InternalCreate", reinterpret_cast<const void*>(&InternalCreateBinding));
    VelmirAddInternalCall("KorvaEngine.RectOffset::InternalDestroy", reinterpret_cast<const void*>(&InternalDestroyBinding));
    // The counters are shared by the whole process, so they start from zero here.
    s_Creates = 0;
    s_Destroys = 0;
    KorvaEngine::RectOffset* owned = KorvaEngine::RectOffset::New();
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(s_Creates, 1);
    EXPECT_EQ(owned->m_Ptr, &s_OwnedRecord);
    KorvaEngine::RectOffset::Finalize(owned);
    EXPECT_EQ(s_Destroys, 1);
    EXPECT_EQ(owned->m_Ptr, nullptr);
    // Finalize has cleared m_Ptr, so this second release finds nothing to destroy and the count
    // stays 1.
    owned->Destroy();
    EXPECT_EQ(s_Destroys, 1);

    // A record owned by a style is never freed by the offset.
    VelmirObject* style = VelmirStringNew("style");
    KorvaEngine::RectOffset* borrowed = KorvaEngine::RectOffset::New(style, &s_OwnedRecord);
    KorvaEngine::RectOffset::Finalize(borrowed);
    EXPECT_EQ(s_Destroys, 1);
    EXPECT_EQ(borrowed->m_Ptr, &s_OwnedRecord);
}
} // namespace
} // namespace CoreModuleTests
