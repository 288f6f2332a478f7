// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace
{
// Counts live objects so the tests can see every construction matched by a destruction.
struct Counted
{
    // One counter for all instances. The test that reads it sets it to 0 first and expects 0 again
    // once its arrays are gone.
    static inline int s_Live = 0;
    int value;
    Counted(int v = 0) : value(v) { ++s_Live; }
    // Declaring this copy constructor suppresses the implicit move constructor, so moves also land
    // here and are counted. Assignment reuses an object that is already live and leaves the count
    // alone.
    Counted(const Counted& other) : value(other.value) { ++s_Live; }
    Counted& operator=(const Counted&) = default;
    ~Counted() { --s_Live; }
};

// Keeps a pointer to itself, so it must never be moved by copying bytes.
struct SelfReferencing
{
    SelfReferencing* self;
    int value;
    SelfReferencing(int v = 0) : self(this), value(v) {}
    // Takes its own address, not other.self, which would still point at the source object.
    SelfReferencing(const SelfReferencing& other) : self(this), value(other.value) {}
    SelfReferencing& operator=(const SelfReferencing& other)
    {
        // self is left out on purpose: this object has not changed its address.
        value = other.value;
        return *this;
    }
};
// Were the trait true here, growth could copy raw bytes and leave self pointing into the old
// buffer.
static_assert(!kIsTriviallyRelocatable<SelfReferencing>);
static_assert(kIsTriviallyRelocatable<core::string>);

// Copies the elements into a std::vector so that whole contents can be compared in one
// expectation.
std::vector<int> Values(const dynamic_array<int>& array)
{
    return std::vector<int>(array.begin(), array.end());
}
} // namespace

TEST(DynamicArray, PushBackGrowsOneTwoFourEight)
{
    dynamic_array<int> array(kMemTest);
    EXPECT_EQ(array.data(), nullptr);
    std::vector<size_t> capacities;
    for (int i = 0; i < 8; ++i)
    {
        array.push_back(i);
        capacities.push_back(array.capacity());
    }
    // A full array doubles: the third push takes 2 to 4 and the fifth takes 4 to 8.
    EXPECT_EQ(capacities, (std::vector<size_t>{1, 2, 4, 4, 8, 8, 8, 8}));
    EXPECT_EQ(Values(array), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(array.get_memory_label(), MemLabelId(kMemTest));
}

TEST(DynamicArray, InsertDoublesUnlessMoreIsNeeded)
{
    struct InsertCase
    {
        size_t count;
        size_t capacity;
    };
    // The array starts full with 4 elements. Inserting 3 needs 7, which the doubled capacity of 8
    // covers; inserting 10 needs 14, more than 8, so the capacity becomes exactly 14.
    for (const InsertCase& c : {InsertCase{3, 8}, InsertCase{10, 14}})
    {
        SCOPED_TRACE(c.count);
        dynamic_array<int> array({1, 2, 3, 4}, kMemTest);
        ASSERT_EQ(array.capacity(), 4u);
        int* first = array.insert(array.begin() + 1, c.count, 9);
        EXPECT_EQ(array.capacity(), c.capacity);
        // The insert has replaced the buffer, so the returned pointer is compared with a begin()
        // taken afterwards.
        EXPECT_EQ(first, array.begin() + 1);
        std::vector<int> expected{1};
        expected.insert(expected.end(), c.count, 9);
        expected.insert(expected.end(), {2, 3, 4});
        EXPECT_EQ(Values(array), expected);
    }
}

TEST(DynamicArray, ResizeDoublesUnlessExactOrLarge)
{
    struct ResizeCase
    {
        size_t to;
        bool exact;
        size_t capacity;
    };
    // All cases start at capacity 8. Growing to 10 gives 10 when exact and the doubled 16
    // otherwise; 20 is beyond 16 and is taken as it is; 5 fits, so the capacity stays 8.
    const ResizeCase cases[] = {{10, true, 10}, {10, false, 16}, {16, false, 16}, {20, false, 20}, {5, false, 8}};
    for (const ResizeCase& c : cases)
    {
        SCOPED_TRACE(c.to);
        dynamic_array<int> array(kMemTest);
        array.reserve(8);
        array.resize_initialized(c.to, 7, c.exact);
        EXPECT_EQ(array.size(), c.to);
        EXPECT_EQ(array.capacity(), c.capacity);
        EXPECT_EQ(array[c.to - 1], 7);
    }
}

TEST(DynamicArray, ExternalViewIsCopiedOnFirstPushBackAndNeverFreed)
{
    int external[5] = {1, 2, 3, 4, 5};
    {
        dynamic_array<int> view(kMemTest);
        view.assign_external(external, external + 5);
        EXPECT_EQ(view.size(), 5u);
        EXPECT_EQ(view.capacity(), 5u);
        EXPECT_FALSE(view.owns_data());
        EXPECT_EQ(view.data(), external);
        view.push_back(6);
        EXPECT_TRUE(view.owns_data());
        EXPECT_NE(view.data(), external);
        // The copy made for the push doubles the view's capacity of 5.
        EXPECT_EQ(view.capacity(), 10u);
        EXPECT_EQ(Values(view), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    }
    {
        // Destroying an untouched view frees nothing: the stack array would trip the sanitizer.
        dynamic_array<int> view(kMemTest);
        view.assign_external(external, external + 5);
        // Shrinking must not turn the view into an owned copy, so it still points at the external
        // array.
        view.shrink_to_fit();
        EXPECT_EQ(view.data(), external);
    }
    EXPECT_EQ(external[4], 5);
}

TEST(DynamicArray, CopyIsExactAndAssignmentNeverShrinks)
{
    // The source uses a different label from the target below, so the checks can tell whose label
    // was kept.
    dynamic_array<int> source({1, 2, 3}, kMemFile);
    source.reserve(50);
    dynamic_array<int> copy(source);
    // The copy is sized for the 3 elements, not the 50 reserved, and takes over the source's
    // label.
    EXPECT_EQ(copy.capacity(), 3u);
    EXPECT_EQ(copy.get_memory_label(), MemLabelId(kMemFile));

    dynamic_array<int> target(kMemTest);
    target.reserve(20);
    target = source;
    // Assignment reuses the larger buffer and keeps the target's own label.
    EXPECT_EQ(target.capacity(), 20u);
    EXPECT_EQ(target.get_memory_label(), MemLabelId(kMemTest));
    EXPECT_EQ(Values(target), (std::vector<int>{1, 2, 3}));
    const dynamic_array<int>& itself = target;
    // Assigning through a reference avoids the compiler warning that a plain self-assignment can
    // raise.
    target = itself;
    EXPECT_EQ(target.size(), 3u);
}

TEST(DynamicArray, PushBackOfOwnElementSurvivesGrowth)
{
    dynamic_array<core::string> names(kMemTest);
    names.push_back(core::string("the first name, long enough for the heap"));
    // The argument refers into the array's own buffer. Growth comes at sizes 1, 2 and 4, so the
    // string has to be copied or kept alive before the old buffer goes.
    for (int i = 0; i < 5; ++i)
        names.push_back(names[0]);
    ASSERT_EQ(names.size(), 6u);
    for (const core::string& name : names)
        EXPECT_EQ(name, "the first name, long enough for the heap");
    // Six elements plus two fit the capacity of 8, so nothing is reallocated here; the danger is
    // the shift, which moves names[3] while it is still the value to insert.
    names.insert(names.begin(), 2, names[3]);
    EXPECT_EQ(names.size(), 8u);
    EXPECT_EQ(names[1], names[7]);
}

TEST(DynamicArray, ElementLifetimesBalanceThroughEveryOperation)
{
    Counted::s_Live = 0;
    {
        dynamic_array<Counted> array(kMemTest);
        for (int i = 0; i < 10; ++i)
            array.push_back(Counted(i));
        array.insert(array.begin() + 3, 4, Counted(100));
        array.erase(array.begin(), array.begin() + 2);
        array.resize_initialized(20, Counted(5));
        // Shrinking must still destroy the 14 dropped elements, although this call constructs
        // none.
        array.resize_uninitialized(6);
        array.shrink_to_fit();
        dynamic_array<Counted> copy(array);
        copy.pop_back();
        // 10 pushed, 4 inserted and 2 erased make 12; the resizes go to 20 and then 6. The copy
        // holds 5 after its pop, and 6 + 5 = 11.
        EXPECT_EQ(Counted::s_Live, 11);
        // After the insert at 3 and the erase of the first two, the array begins 2, 100, 100.
        EXPECT_EQ(array[1].value, 100);
    }
    EXPECT_EQ(Counted::s_Live, 0);
}

TEST(DynamicArray, TypesThatPointToThemselvesAreMovedOneByOne)
{
    dynamic_array<SelfReferencing> array(kMemTest);
    for (int i = 0; i < 9; ++i)
        array.push_back(SelfReferencing(i));
    array.insert(array.begin() + 2, 3, SelfReferencing(-1));
    array.erase(array.begin() + 5);
    array.shrink_to_fit();
    // The three -1 entries go in before 2, which moves to index 5 and is then erased: 9 + 3 - 1 =
    // 11 elements.
    const int expected[] = {0, 1, -1, -1, -1, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(array.size(), std::size(expected));
    for (size_t i = 0; i < array.size(); ++i)
    {
        // Fails for any element whose bytes were copied to a new place without running its
        // constructor.
        EXPECT_EQ(array[i].self, &array[i]);
        EXPECT_EQ(array[i].value, expected[i]);
    }
}

TEST(DynamicArray, EraseShiftsTheTailDown)
{
    dynamic_array<int> array({0, 1, 2, 3, 4, 5}, kMemTest);
    int* next = array.erase(array.begin() + 1, array.begin() + 3);
    // The returned pointer is the first element after the removed range, now at index 1.
    EXPECT_EQ(*next, 3);
    EXPECT_EQ(Values(array), (std::vector<int>{0, 3, 4, 5}));
    array.erase(array.end() - 1);
    EXPECT_EQ(Values(array), (std::vector<int>{0, 3, 4}));
}

TEST(DynamicArray, ClearDeallocReleasesTheBuffer)
{
    dynamic_array<int> array({1, 2, 3}, kMemTest);
    array.clear();
    // clear keeps the buffer for reuse; only clear_dealloc gives it up, and the array can still
    // grow again afterwards.
    EXPECT_EQ(array.capacity(), 3u);
    array.clear_dealloc();
    EXPECT_EQ(array.capacity(), 0u);
    EXPECT_EQ(array.data(), nullptr);
    array.push_back(4);
    EXPECT_EQ(Values(array), (std::vector<int>{4}));
}

TEST(DynamicArray, MoveTakesTheBuffer)
{
    dynamic_array<int> source({1, 2, 3}, kMemTest);
    const int* buffer = source.data();
    dynamic_array<int> target(std::move(source));
    EXPECT_EQ(target.data(), buffer);
    EXPECT_TRUE(source.empty());
    dynamic_array<int> other({9}, kMemTest);
    other.swap(target);
    // The swap exchanges buffers rather than elements, so the first buffer is now held by other.
    EXPECT_EQ(other.data(), buffer);
    EXPECT_EQ(Values(target), (std::vector<int>{9}));
}

TEST(DynamicArray, GrowthWithoutMemoryLeavesTheArrayAsItWas)
{
    // Sizes no allocator can serve: the memory manager reports them and the array must not write through null.
    dynamic_array<char> bytes(kMemDynamicArray);
    bytes.push_back('a');
    LogCapture log;
    bytes.resize_initialized(SIZE_MAX - 8, 'x');
    EXPECT_EQ(bytes.size(), 1u);
    bytes.resize_uninitialized(SIZE_MAX - 8);
    EXPECT_EQ(bytes.size(), 1u);
    // reserve reports the failure in its return value; for the resizes and the insert it shows in
    // the unchanged size.
    EXPECT_FALSE(bytes.reserve(SIZE_MAX - 8));
    bytes.insert(bytes.begin(), SIZE_MAX - 8, 'y');
    EXPECT_EQ(bytes.size(), 1u);
    EXPECT_EQ(bytes[0], 'a');
    EXPECT_TRUE(log.Contains("Overflow in memory allocator."));

    // Element counts whose byte size overflows must not wrap to a small allocation.
    dynamic_array<uint64_t> wide(kMemDynamicArray);
    // With a 64-bit size_t this asks for 2^62 - 1 elements of 8 bytes, or 2^65 - 8 bytes, which
    // size_t cannot hold.
    wide.resize_initialized(SIZE_MAX / 4, 1);
    EXPECT_TRUE(wide.empty());
}
