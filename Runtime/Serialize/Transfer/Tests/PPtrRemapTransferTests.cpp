// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "Runtime/Testing/LogCapture.h"

namespace
{
// The smallest reference: an instance ID that only the remapping kind visits.
struct TestReference
{
    // The ID is the whole state of the reference; 0 is the value before one is assigned.
    InstanceID id = 0;
    static const char* GetTypeString() { return "PPtr<Object>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Decided at compile time, so transfer kinds that do not remap need no RemapReference for
        // this type to compile with them.
        if constexpr (TransferFunction::IsRemapping())
            transfer.RemapReference(id);
    }
    // Needed for use as a std::map key. It orders by ID, so remapping a key can change the place
    // of its entry.
    bool operator<(const TestReference& other) const { return id < other.id; }
};

// Has one reference with a flag of its own and one without, which tells flags combined with the
// enclosing field's apart from flags merely inherited. The plain count must come through remapping
// unchanged.
struct InnerRecord
{
    int32_t count = 7;
    TestReference marked;
    TestReference plain;
    static const char* GetTypeString() { return "InnerRecord"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(count, "count");
        transfer.Transfer(marked, "marked", kHiddenMetaFlag);
        transfer.Transfer(plain, "plain");
    }
};

// Mixes references with a string, numbers and an alignment call, so a test can see that the
// transfer passes over plain data and still reaches the reference at the end. The order of the
// calls in Transfer is the order in which the functor sees the IDs.
struct OuterRecord
{
    TestReference first;
    InnerRecord inner;
    core::string name;
    std::vector<TestReference> children;
    std::vector<int32_t> numbers;
    TestReference last;
    static const char* GetTypeString() { return "OuterRecord"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(inner, "inner", kStrongReferenceMetaFlag);
        transfer.Transfer(name, "name");
        transfer.Align();
        // Both flags belong to the array as a whole; its elements are expected to report them
        // without naming flags themselves.
        transfer.Transfer(children, "children", kStrongReferenceMetaFlag | kHiddenMetaFlag);
        transfer.Transfer(numbers, "numbers");
        transfer.Transfer(last, "last", kAlignBytesMetaFlag);
    }
};

// Records every call and answers the ID plus 1000.
class RecordingFunctor : public GenerateIDFunctor
{
public:
    struct Call
    {
        InstanceID id;
        TransferMetaFlags metaFlags;
    };
    // The offset of 1000 keeps answers apart from the IDs in the record, so a stored answer is
    // easy to tell from an untouched field. The flags are recorded as they stand at the moment of
    // the call.
    InstanceID GenerateInstanceID(InstanceID id, TransferMetaFlags metaFlags) override
    {
        calls.push_back({id, metaFlags});
        return id + 1000;
    }
    std::vector<Call> calls;
};

// Numbers the references 1 to 6 in the order in which Transfer names them, so the recorded IDs
// show the visiting order directly.
OuterRecord MakeOuterRecord()
{
    OuterRecord record;
    record.first.id = 1;
    record.inner.marked.id = 2;
    record.inner.plain.id = 3;
    record.name = "no references here";
    record.children = {TestReference{4}, TestReference{5}};
    record.numbers = {10, 11, 12};
    record.last.id = 6;
    return record;
}
} // namespace

TEST(PPtrRemapTransfer, VisitsReferencesInOrderWithTheMetaFlagsOfEnclosingFields)
{
    OuterRecord record = MakeOuterRecord();
    RecordingFunctor functor;
    PPtrRemapTransfer transfer(kNoTransferFlags, false);
    // The functor is handed over by address and must outlive its use by the transfer. It is set
    // before the first Transfer call, since references need it for their answers.
    transfer.SetGenerateIDFunctor(&functor);
    transfer.Transfer(record, "Base");

    const RecordingFunctor::Call expected[] = {
        {1, 0},
        {2, kStrongReferenceMetaFlag | kHiddenMetaFlag}, // own 0x1 ORed into the enclosing 0x40
        {3, kStrongReferenceMetaFlag},                   // inherits 0x40 with no flags of its own
        {4, kStrongReferenceMetaFlag | kHiddenMetaFlag}, // array flags pushed once, elements carry none
        {5, kStrongReferenceMetaFlag | kHiddenMetaFlag},
        {6, kAlignBytesMetaFlag},
    };
    // Stops the test on a different count, because the loop below indexes the calls by the
    // expected size.
    ASSERT_EQ(functor.calls.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(functor.calls[i].id, expected[i].id);
        EXPECT_EQ(functor.calls[i].metaFlags, expected[i].metaFlags);
    }
    // The flags pushed for nested fields have been popped again, so the transfer ends with the
    // flags it began with.
    EXPECT_EQ(transfer.GetCurrentMetaFlags(), kNoMetaFlags);
}

TEST(PPtrRemapTransfer, StoresTheAnswersOnlyWhenWritingBack)
{
    struct Case
    {
        bool writeBack;
        InstanceID expectedFirst;
        InstanceID expectedChild;
    };
    // With write-back, first goes from 1 to 1001 and the second child from 5 to 1005; without it
    // both keep their IDs.
    const Case cases[] = {{true, 1001, 1005}, {false, 1, 5}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.writeBack);
        OuterRecord record = MakeOuterRecord();
        RecordingFunctor functor;
        PPtrRemapTransfer transfer(kDuplicateRemapFlags, c.writeBack);
        transfer.SetGenerateIDFunctor(&functor);
        EXPECT_EQ(transfer.IsWritingBack(), c.writeBack);
        EXPECT_EQ(transfer.GetFlags(), kDuplicateRemapFlags);
        transfer.Transfer(record, "Base");
        // The functor is asked for the six references in both modes; the mode decides only whether
        // its answers are stored.
        EXPECT_EQ(functor.calls.size(), 6u);
        EXPECT_EQ(record.first.id, c.expectedFirst);
        EXPECT_EQ(record.children[1].id, c.expectedChild);
        // Plain values are never touched.
        EXPECT_EQ(record.inner.count, 7);
        EXPECT_EQ(record.numbers[2], 12);
        EXPECT_EQ(record.name, "no references here");
    }
}

TEST(PPtrRemapTransfer, PushOrsIntoTheCurrentFlagsAndPopRestoresThem)
{
    PPtrRemapTransfer transfer(kNoTransferFlags, false);
    EXPECT_EQ(transfer.GetCurrentMetaFlags(), kNoMetaFlags);
    transfer.PushMetaFlag(kStrongReferenceMetaFlag);
    transfer.PushMetaFlag(kHiddenMetaFlag);
    EXPECT_EQ(transfer.GetCurrentMetaFlags(), kStrongReferenceMetaFlag | kHiddenMetaFlag);
    // A push of no flags still adds a level. Without it, the two pops below would remove both real
    // flags instead of the empty level and kHiddenMetaFlag.
    transfer.PushMetaFlag(kNoMetaFlags);
    EXPECT_EQ(transfer.GetCurrentMetaFlags(), kStrongReferenceMetaFlag | kHiddenMetaFlag);
    transfer.PopMetaFlag();
    transfer.PopMetaFlag();
    EXPECT_EQ(transfer.GetCurrentMetaFlags(), kStrongReferenceMetaFlag);
    transfer.PopMetaFlag();
    EXPECT_EQ(transfer.GetCurrentMetaFlags(), kNoMetaFlags);
}

TEST(PPtrRemapTransfer, MapKeysAndValuesAreVisitedInMapOrderAndRemappedKeysReordered)
{
    // Keys 1 and 2 swap places under the answer "3 - id"; 5 and 9 stay.
    class SwapFunctor : public GenerateIDFunctor
    {
    public:
        InstanceID GenerateInstanceID(InstanceID id, TransferMetaFlags) override
        {
            seen.push_back(id);
            // Answers 2 for 1 and 1 for 2; other IDs come back unchanged.
            return id == 1 || id == 2 ? 3 - id : id;
        }
        std::vector<InstanceID> seen;
    };
    // The new key of the first entry equals the old key of the second. Storing it while the second
    // entry still held its old key would collide, although the finished set of keys has no
    // duplicate.
    std::map<TestReference, TestReference> map = {{TestReference{1}, TestReference{5}}, {TestReference{2}, TestReference{9}}};
    SwapFunctor functor;
    PPtrRemapTransfer transfer(kNoTransferFlags, true);
    transfer.SetGenerateIDFunctor(&functor);
    transfer.Transfer(map, "m_Map");

    // An entry's key is visited first and then its value, entry by entry in the order of the old
    // keys.
    EXPECT_EQ(functor.seen, (std::vector<InstanceID>{1, 5, 2, 9}));
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.begin()->first.id, 1);
    // The values travel with their keys: 1 with 5 became 2 with 5, and 2 with 9 became 1 with 9,
    // so the map now starts with 9.
    EXPECT_EQ(map.begin()->second.id, 9);
    EXPECT_EQ(std::next(map.begin())->first.id, 2);
    EXPECT_EQ(std::next(map.begin())->second.id, 5);
}

TEST(PPtrRemapTransfer, MapKeyRemappedOntoAnotherKeyKeepsTheEntryInPlaceAndReportsTheDrop)
{
    class MergeFunctor : public GenerateIDFunctor
    {
    public:
        InstanceID GenerateInstanceID(InstanceID id, TransferMetaFlags) override { return id == 2 ? 1 : id; }
    };
    // The values are plain numbers, so only the keys reach the functor. Key 2 becomes 1, which the
    // first entry holds and keeps.
    std::map<TestReference, int32_t> map = {{TestReference{1}, 10}, {TestReference{2}, 20}};
    MergeFunctor functor;
    PPtrRemapTransfer transfer(kNoTransferFlags, true);
    transfer.SetGenerateIDFunctor(&functor);
    LogCapture log;
    transfer.Transfer(map, "m_Map");

    ASSERT_EQ(map.size(), 1u);
    // The entry that already had the key wins with its value 10, and 20 is dropped. The log
    // message carries the number of dropped entries.
    EXPECT_EQ(map.begin()->second, 10);
    EXPECT_TRUE(log.Contains("Reference remapping gave 1 map entries a key that another entry already holds"));
}
