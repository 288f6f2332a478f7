// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The indexed set, the object pool and the list recycler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Managed/UI/Tests/UITestWorld.h"
#include "Managed/UI/UIContainers.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirReflection.h"
#include "Platform/Velmir/VelmirException.h"
#include "Runtime/Testing/LogCapture.h"

namespace UITests
{
namespace
{
using KorvaUI::IndexedUniqueList;

// The full class name of the managed exception `call` raised; empty when it raised none.
template <typename F> std::string RaisedClass(F&& call)
{
    // Only VelmirRaisedException is turned into a class name. A C++ exception of another type
    // passes through and reaches the test itself.
    try
    {
        call();
    }
    catch (const VelmirRaisedException& raised)
    {
        return VelmirReflectionFullName(VelmirObjectGetClass(reinterpret_cast<VelmirObject*>(raised.GetException())));
    }
    return std::string();
}

class UIContainersTest : public UITest
{
protected:
    // Items named by a letter: distinct managed objects.
    VelmirObject* Item(char name)
    {
        // The letter is stored as a number in m_Id, and Letters casts it back to a character to
        // spell out a set.
        auto* item = reinterpret_cast<TestPlainElement*>(VelmirObjectNew(UITestClass(kUITestNamespace, "TestPlainElement")));
        item->m_Id = name;
        return item;
    }
    // Items go in through Add, which raises on a duplicate, so the given items must be distinct.
    IndexedUniqueList* SetOf(const std::vector<VelmirObject*>& items)
    {
        IndexedUniqueList* set = IndexedUniqueList::New();
        for (VelmirObject* item : items)
            set->Add(item);
        return set;
    }
    // Reads the items in position order, so one string checks both content and order: "adc" means
    // a at 0, d at 1 and c at 2.
    static std::string Letters(IndexedUniqueList* set)
    {
        std::string letters;
        for (int32_t i = 0; i < set->get_Count(); ++i)
            letters += static_cast<char>(reinterpret_cast<TestPlainElement*>(set->get_Item(i))->m_Id);
        return letters;
    }
};

TEST_F(UIContainersTest, RemovalMovesTheLastItemIntoTheGapAndKeepsPositionsTrue)
{
    VelmirObject* a = Item('a');
    VelmirObject* b = Item('b');
    VelmirObject* c = Item('c');
    VelmirObject* d = Item('d');
    IndexedUniqueList* set = SetOf({a, b, c, d});
    // From a, b, c, d the gap at 1 is filled by d, the last item, while c stays at 2. A removal
    // that shifted items down would give "acd".
    EXPECT_TRUE(set->Remove(b));
    EXPECT_EQ(Letters(set), "adc");
    EXPECT_EQ(set->IndexOf(d), 1);
    EXPECT_EQ(set->IndexOf(c), 2);
    EXPECT_EQ(set->IndexOf(b), -1);
    // Removing an absent item answers false and raises nothing.
    EXPECT_FALSE(set->Remove(b));
    // Removing the last position drops it without moving anything.
    set->RemoveAt(2);
    EXPECT_EQ(Letters(set), "ad");
    EXPECT_EQ(set->IndexOf(d), 1);
}

TEST_F(UIContainersTest, RemoveAllTestsTheItemMovedIntoAFreedPosition)
{
    VelmirObject* a = Item('a');
    VelmirObject* b = Item('b');
    VelmirObject* c = Item('c');
    IndexedUniqueList* set = SetOf({a, b, c});
    // Removing a from position 0 brings c there, and c matches too. A forward scan that stepped on
    // to position 1 without testing 0 again would leave c behind and end with "cb".
    set->RemoveAll([&](VelmirObject* item) { return item == a || item == c; });
    EXPECT_EQ(Letters(set), "b");
    EXPECT_EQ(set->IndexOf(b), 0);
}

TEST_F(UIContainersTest, WritingByPositionReplacesOneItemAndKeepsTheOthers)
{
    VelmirObject* a = Item('a');
    VelmirObject* b = Item('b');
    VelmirObject* c = Item('c');
    VelmirObject* x = Item('x');
    IndexedUniqueList* set = SetOf({a, b, c});
    // The replaced item has to leave the index as well as the list: b must answer -1 while x takes
    // its position 1.
    set->set_Item(1, x);
    EXPECT_EQ(Letters(set), "axc");
    EXPECT_EQ(set->IndexOf(x), 1);
    EXPECT_EQ(set->IndexOf(b), -1);
    EXPECT_EQ(set->IndexOf(a), 0);
    EXPECT_EQ(set->IndexOf(c), 2);
}

TEST_F(UIContainersTest, SortRewritesEveryPosition)
{
    // The items start as c, a, b, so sorting changes each position. A position map left as it was
    // would still put a at 1 instead of 0.
    IndexedUniqueList* set = SetOf({Item('c'), Item('a'), Item('b')});
    set->Sort([](VelmirObject* l, VelmirObject* r)
              { return reinterpret_cast<TestPlainElement*>(l)->m_Id < reinterpret_cast<TestPlainElement*>(r)->m_Id; });
    EXPECT_EQ(Letters(set), "abc");
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(set->IndexOf(set->get_Item(i)), i);
}

TEST_F(UIContainersTest, RefusedOperationsRaiseTheirErrors)
{
    VelmirObject* a = Item('a');
    IndexedUniqueList* set = SetOf({a});
    // An empty expected name means that the call must raise nothing, which is what RaisedClass
    // returns then.
    struct Case
    {
        const char* what;
        std::function<void()> call;
        const char* expected;
    };
    const Case cases[] = {
        {"insert keeps no order", [&] { set->Insert(0, Item('b')); }, "System.NotSupportedException"},
        {"no enumerator", [&] { set->GetEnumerator(); }, "System.NotImplementedException"},
        {"duplicate add is the map's error", [&] { set->Add(a); }, "System.ArgumentException"},
        {"safe add of a present item", [&] { EXPECT_FALSE(set->AddIfAbsent(a)); }, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RaisedClass(c.call), c.expected);
    }
    // The refused calls must leave the set as it was, with neither b inserted nor a second a.
    EXPECT_EQ(Letters(set), "a");
}

TEST_F(UIContainersTest, PoolCountsCreatedIdleAndInUseObjects)
{
    KorvaUI::ObjectPool* pool = KorvaUI::ObjectPool::New(UITestClass(kUITestNamespace, "TestClipper"), nullptr, nullptr);
    VelmirObject* first = pool->Get();
    VelmirObject* second = pool->Get();
    EXPECT_NE(first, second);
    pool->Release(first);
    // Two objects were made and one returned, so created (2) is the sum of idle (1) and in use
    // (1).
    EXPECT_EQ(pool->get_createdCount(), 2);
    EXPECT_EQ(pool->get_idleCount(), 1);
    EXPECT_EQ(pool->get_inUseCount(), 1);
    EXPECT_EQ(pool->Get(), first); // reused from the top
}

TEST_F(UIContainersTest, ReleasingTheObjectOnTopAgainLogsAndIsNotPushedTwice)
{
    KorvaUI::ObjectPool* pool = KorvaUI::ObjectPool::New(UITestClass(kUITestNamespace, "TestClipper"), nullptr, nullptr);
    VelmirObject* item = pool->Get();
    pool->Release(item);
    // The capture starts after the first, valid release, so the message can come only from the
    // second one.
    LogCapture log;
    pool->Release(item);
    EXPECT_TRUE(log.Contains("already released to the pool")) << log.Text();
    // A second push would make the count 2 and let two later Get calls hand out the same object.
    EXPECT_EQ(pool->get_idleCount(), 1);
    pool->Get();
    EXPECT_EQ(pool->get_idleCount(), 0);
}

TEST_F(UIContainersTest, RecycledListsComeBackEmpty)
{
    for (auto kind :
         {KorvaUI::ListKind::Component, KorvaUI::ListKind::Int32, KorvaUI::ListKind::Vector3, KorvaUI::ListKind::UIVertex})
    {
        SCOPED_TRACE(static_cast<int>(kind));
        VelmirList* list = KorvaUI::ListRecycler::Get(kind);
        ASSERT_NE(list, nullptr);
        // The list takes an element by address, so one zeroed buffer serves the kinds although
        // their elements differ in size. It must be at least as large as the largest element.
        const std::vector<unsigned char> zero(128, 0);
        VelmirListAdd(list, zero.data());
        EXPECT_EQ(list->_size, 1);
        KorvaUI::ListRecycler::Release(kind, list);
        VelmirList* again = KorvaUI::ListRecycler::Get(kind);
        // Getting the same list back shows that it was recycled, so its size of 0 must come from
        // clearing and not from a new list.
        EXPECT_EQ(again, list);
        EXPECT_EQ(again->_size, 0);
        // The count is 1 because UITest::SetUp resets the recycler; lists made by earlier tests
        // would otherwise be counted.
        EXPECT_EQ(KorvaUI::ListRecycler::Pool(kind)->get_createdCount(), 1);
    }
}
} // namespace
} // namespace UITests
