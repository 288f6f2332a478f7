// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The clipper registry and the clip rectangles.
#include <gtest/gtest.h>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/UI/Clipping.h"
#include "Managed/UI/Tests/UITestWorld.h"
#include "Managed/UI/UIContainers.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/VelmirCorlib.h"

namespace UITests
{
namespace
{
using KorvaEngine::Rect;

// The comparison is per component, so a failure names the one that differs. Callers looping over
// cases need a SCOPED_TRACE to show which case it was.
void ExpectRect(const Rect& actual, const Rect& expected)
{
    EXPECT_FLOAT_EQ(actual.get_x(), expected.get_x());
    EXPECT_FLOAT_EQ(actual.get_y(), expected.get_y());
    EXPECT_FLOAT_EQ(actual.get_width(), expected.get_width());
    EXPECT_FLOAT_EQ(actual.get_height(), expected.get_height());
}

class ClippingTest : public UITest
{
protected:
    // Keeps the order given; an empty initializer gives an empty list, not null.
    VelmirList* Masks(std::initializer_list<Rect> rects)
    {
        VelmirList* masks = KorvaUI::NewUiList(VelmirGetCorlibClass(kVelmirCorlibObject));
        for (const Rect& rect : rects)
        {
            auto* mask = reinterpret_cast<TestMask*>(VelmirObjectNew(UITestClass(kUITestNamespace, "TestMask")));
            mask->m_Rect = rect;
            KorvaUI::UiListAddObject(masks, mask);
        }
        return masks;
    }
};

TEST_F(ClippingTest, MaskIntersections)
{
    struct Case
    {
        const char* what;
        // The array behind each list lives as long as `cases`, because the list is initialised in
        // place there. A Case copied elsewhere would still point at that array.
        std::initializer_list<Rect> masks;
        bool valid;
        Rect expected;
    };
    const Case cases[] = {
        {"no masks", {}, false, {0, 0, 0, 0}},
        {"one mask is its own rect", {{10, 20, 30, 40}}, true, {10, 20, 30, 40}},
        {"overlap", {{0, 0, 10, 10}, {5, 5, 10, 10}}, true, {5, 5, 5, 5}},
        {"disjoint", {{0, 0, 10, 10}, {20, 20, 5, 5}}, false, {0, 0, 0, 0}},
        {"sharing an edge", {{0, 0, 10, 10}, {10, 0, 10, 10}}, false, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Starts as the opposite of the expected answer, so a call that never writes the flag
        // fails.
        bool valid = !c.valid;
        ExpectRect(KorvaUI::Clipping::IntersectMaskRects(Masks(c.masks), valid), c.expected);
        EXPECT_EQ(valid, c.valid);
    }
}

TEST_F(ClippingTest, TouchingRectanglesIntersectInAZeroWidthRectangle)
{
    // Left is max(0, 10) = 10 and right is min(10, 20) = 10, so the width is 0 but place and
    // height stay. Starting at 11 leaves a gap, and the whole result is zero. IntersectMaskRects,
    // in contrast, reports a shared edge as not valid.
    ExpectRect(KorvaUI::Clipping::IntersectRects({0, 0, 10, 10}, {10, 2, 10, 4}), {10, 2, 0, 4});
    ExpectRect(KorvaUI::Clipping::IntersectRects({0, 0, 10, 10}, {11, 2, 10, 4}), {0, 0, 0, 0});
}

TEST_F(ClippingTest, AClipperRegisteredTwiceIsCalledOnceAndNullIsIgnored)
{
    auto* clipper = reinterpret_cast<TestClipper*>(VelmirObjectNew(UITestClass(kUITestNamespace, "TestClipper")));
    auto* never = reinterpret_cast<TestClipper*>(VelmirObjectNew(UITestClass(kUITestNamespace, "TestClipper")));
    KorvaUI::ClipProviderRegistry::Register(clipper);
    KorvaUI::ClipProviderRegistry::Register(clipper);
    KorvaUI::ClipProviderRegistry::Register(nullptr);
    // Removing a clipper that was not registered must leave the other one in place.
    KorvaUI::ClipProviderRegistry::Unregister(never);
    KorvaUI::ClipProviderRegistry::Instance()->Cull();
    EXPECT_EQ(clipper->m_Calls, 1);
    // Counts the whole shared registry, so nothing else may be registered at this point.
    EXPECT_EQ(KorvaUI::ClipProviderRegistry::Instance()->clippers->get_Count(), 1);
    // One Unregister is enough after two Registers: the next Cull leaves the count of calls at 1.
    KorvaUI::ClipProviderRegistry::Unregister(clipper);
    KorvaUI::ClipProviderRegistry::Instance()->Cull();
    EXPECT_EQ(clipper->m_Calls, 1);
}
} // namespace
} // namespace UITests
