// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/BaseClasses/TagManager.h"

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/Serialize/Transfer/Tests/RecordingTransfer.h"
#include "Runtime/Serialize/Transfer/Tests/StoredFieldsReadTransfer.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Exercises the tag, layer and sorting layer tables of TagManager. Each test starts with a newly
// created manager that already holds the built-in names, then fills it through Load, through
// single registrations or through a transfer, and reads the result back by number and by name. The
// transfer tests cover the field layout, two stored versions and the exact bytes. Tags, layers and
// sorting layers are numbered independently, and user tags start at 20000.
class TagManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Manager = static_cast<TagManager*>(
            Object::CreateByType(TypeOf<TagManager>(), TypeOf<TagManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    }
    void TearDown() override { DeleteObjectInstance(m_Manager); }

    // Loads the manager as a file would: user tags, 32 layer names, sorting layers.
    void Load(std::initializer_list<const char*> tags, std::initializer_list<std::pair<uint32_t, const char*>> layers,
              std::initializer_list<SortingLayerEntry> sortingLayers)
    {
        // A tag's position in the list decides its number, so empty strings have to be passed on
        // as they are and not skipped.
        dynamic_array<core::string> tagArray(kMemTempAlloc);
        for (const char* tag : tags)
            tagArray.push_back(core::string(tag));
        // Layers not mentioned stay empty strings, and the full array is handed over. The layer
        // number in a pair is used as an index directly, so it must be below kLayerCount.
        core::string layerNames[TagManager::kLayerCount];
        for (const auto& [layer, name] : layers)
            layerNames[layer] = name;
        dynamic_array<SortingLayerEntry> sorting(kMemTempAlloc);
        for (const SortingLayerEntry& entry : sortingLayers)
            sorting.push_back(entry);
        m_Manager->ApplySerializedState(&tagArray, layerNames, TagManager::kLayerCount, sorting);
    }

    // Deleted in TearDown. A test that deletes the manager itself must set this to null.
    TagManager* m_Manager = nullptr;
};
} // namespace

TEST_F(TagManagerTest, ResetRegistersTheBuiltInTagsAndLayers)
{
    // The position in the array is the tag number. Number 4 has no name, and the empty entry keeps
    // MainCamera at 5.
    const char* tags[] = {"Untagged", "Respawn", "Finish", "EditorOnly", "", "MainCamera", "Player", "GameController"};
    for (uint32_t tag = 0; tag < 8; ++tag)
        EXPECT_STREQ(m_Manager->TagToString(tag).c_str(), tags[tag]) << tag;
    const char* layers[] = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "", "", ""};
    for (uint32_t layer = 0; layer < 9; ++layer)
        EXPECT_STREQ(m_Manager->LayerToString(layer).c_str(), layers[layer]) << layer;
    // Both lookups give 5 for different names, as tags and layers do not share numbers.
    EXPECT_EQ(m_Manager->StringToTag(core::string("MainCamera")), 5);
    EXPECT_EQ(m_Manager->StringToLayer(core::string("UI")), 5);
    ASSERT_EQ(m_Manager->GetSortingLayers().size(), 1u);
    EXPECT_STREQ(m_Manager->GetSortingLayers()[0].name.c_str(), "Default");
    EXPECT_EQ(m_Manager->GetSortingLayers()[0].uniqueID, 0u);
}

TEST_F(TagManagerTest, LoadedUserTagsAreNumberedFrom20000)
{
    // The empty second entry uses up 20001, so "B" gets 20002 and not 20001.
    Load({"A", "", "B"}, {}, {{core::string("Default"), 0}});
    EXPECT_STREQ(m_Manager->TagToString(20000).c_str(), "A");
    EXPECT_STREQ(m_Manager->TagToString(20001).c_str(), "");
    EXPECT_STREQ(m_Manager->TagToString(20002).c_str(), "B");
    EXPECT_EQ(m_Manager->StringToTag(core::string("B")), 20002);
    // One past the end of the list: an unknown tag number gives an empty name.
    EXPECT_STREQ(m_Manager->TagToString(20003).c_str(), "");
    EXPECT_STREQ(m_Manager->TagToString(5).c_str(), "MainCamera");
}

TEST_F(TagManagerTest, BuiltInLayersKeepTheirNamesWhateverTheFileHolds)
{
    // Layers 2 and 3 lie in the built-in range, 8 and 31 in the user range. Layer 3 has no
    // built-in name, yet the stored "Three" is still not taken.
    Load({}, {{2, "Renamed"}, {3, "Three"}, {8, "Ground"}, {31, "Last"}}, {{core::string("Default"), 0}});
    EXPECT_STREQ(m_Manager->LayerToString(2).c_str(), "Ignore Raycast");
    EXPECT_STREQ(m_Manager->LayerToString(3).c_str(), "");
    EXPECT_STREQ(m_Manager->LayerToString(8).c_str(), "Ground");
    EXPECT_STREQ(m_Manager->LayerToString(31).c_str(), "Last");
    EXPECT_EQ(m_Manager->StringToLayer(core::string("Ground")), 8);
    // The refused name is not registered under another number either; -1 means that no layer has
    // it.
    EXPECT_EQ(m_Manager->StringToLayer(core::string("Renamed")), -1);
}

TEST_F(TagManagerTest, LayerOutOfRangeIsReportedAndEmpty)
{
    LogCapture log;
    // 32 is the first number past the last layer, 31.
    EXPECT_TRUE(m_Manager->LayerToString(32).empty());
    EXPECT_TRUE(log.Contains("Layer index out of bounds"));
}

TEST_F(TagManagerTest, SortingLayerValuesCountFromDefault)
{
    // A sorting layer's value is its index minus the index of "Default". With "Default" at index
    // 1, "Back" gets 0 - 1 = -1 and "Front" gets 2 - 1 = 1.
    Load({}, {}, {{core::string("Back"), 7}, {core::string("Default"), 0}, {core::string("Front"), 9}});
    EXPECT_EQ(m_Manager->GetDefaultSortingLayerIndex(), 1);
    struct Case
    {
        int id;
        int value;
    };
    // The unknown ID 12345 gives the value 0, the same as "Default", so the value alone cannot
    // tell them apart; IsSortingLayerUniqueIDValid does.
    for (const Case& c : {Case{7, -1}, Case{0, 0}, Case{9, 1}, Case{12345, 0}})
    {
        EXPECT_EQ(m_Manager->GetSortingLayerValueFromUniqueID(c.id), c.value) << c.id;
        EXPECT_EQ(m_Manager->IsSortingLayerUniqueIDValid(c.id), c.id != 12345) << c.id;
    }
    EXPECT_EQ(m_Manager->GetSortingLayerUniqueIDFromValue(-1), 7u);
    EXPECT_EQ(m_Manager->GetSortingLayerUniqueIDFromValue(1), 9u);
    // Value 5 would be index 6 and value -2 index -1. Both lie outside the three entries and fall
    // back to ID 0, the default layer.
    EXPECT_EQ(m_Manager->GetSortingLayerUniqueIDFromValue(5), 0u);
    EXPECT_EQ(m_Manager->GetSortingLayerUniqueIDFromValue(-2), 0u);
}

TEST_F(TagManagerTest, MissingDefaultSortingLayerIsInsertedFirst)
{
    Load({}, {}, {{core::string("Back"), 7}, {core::string("Front"), 9}});
    const dynamic_array<SortingLayerEntry>& layers = m_Manager->GetSortingLayers();
    // The two loaded entries move up by one behind the inserted "Default", which makes the value
    // of "Front" 2 - 0 = 2.
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_STREQ(layers[0].name.c_str(), "Default");
    EXPECT_EQ(layers[0].uniqueID, 0u);
    EXPECT_EQ(layers[1].uniqueID, 7u);
    EXPECT_EQ(m_Manager->GetDefaultSortingLayerIndex(), 0);
    EXPECT_EQ(m_Manager->GetSortingLayerValueFromUniqueID(9), 2);
}

TEST_F(TagManagerTest, DuplicateRegistrationsAreLoggedAndTheFirstWins)
{
    LogCapture log;
    // "Player" is already built-in tag 6. The lookup by name keeps giving 6, while 20000 still
    // carries the name, so that the number of a stored tag does not lose its text.
    Load({"Player"}, {}, {{core::string("Default"), 0}});
    EXPECT_TRUE(log.Contains("Default GameObject Tag: Player already registered"));
    EXPECT_EQ(m_Manager->StringToTag(core::string("Player")), 6);
    EXPECT_STREQ(m_Manager->TagToString(20000).c_str(), "Player");

    // Cleared so that the next check cannot be met by a message from the step before.
    log.Clear();
    // Here the number is taken, not the name: 1 stays "Respawn" and the new name is dropped.
    m_Manager->RegisterDefaultTag(1, core::string("Other"));
    EXPECT_TRUE(log.Contains("Default GameObject Tag for name: Other already registered"));
    EXPECT_STREQ(m_Manager->TagToString(1).c_str(), "Respawn");

    log.Clear();
    // The two kinds of clash again for layers. Number 9 is free but "Water" belongs to layer 4, so
    // 9 takes the name and the clash is logged. Number 0 is taken, so "Floor" is dropped.
    m_Manager->RegisterDefaultLayer(9, core::string("Water"));
    EXPECT_TRUE(log.Contains("Default GameObject BitMask: Water already registered"));
    m_Manager->RegisterDefaultLayer(0, core::string("Floor"));
    EXPECT_TRUE(log.Contains("Default GameObject BitMask for name: Floor already registered"));
    EXPECT_STREQ(m_Manager->LayerToString(0).c_str(), "Default");
    EXPECT_STREQ(m_Manager->LayerToString(9).c_str(), "Water");
}

TEST_F(TagManagerTest, WritingListsTheUserTagsInNumberOrder)
{
    Load({"A", "", "C"}, {}, {{core::string("Default"), 0}});
    dynamic_array<core::string> all(kMemTempAlloc);
    // Without flags the list comes back entry for entry, the empty one included.
    m_Manager->CollectUserTags(0, all);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_STREQ(all[0].c_str(), "A");
    EXPECT_STREQ(all[1].c_str(), "");
    EXPECT_STREQ(all[2].c_str(), "C");

    // Leaving empty tags out must not renumber the tags after them: only trailing empty entries go.
    Load({"A", "", "C", "", ""}, {}, {{core::string("Default"), 0}});
    dynamic_array<core::string> named(kMemTempAlloc);
    m_Manager->CollectUserTags(TagManager::kOmitEmptyTags, named);
    // Five entries shrink to three: the two empty ones after "C" go, while the one before it stays
    // so that "C" reads back as 20002.
    ASSERT_EQ(named.size(), 3u);
    EXPECT_STREQ(named[1].c_str(), "");
    EXPECT_STREQ(named[2].c_str(), "C");
}

TEST_F(TagManagerTest, UnnamedNumbersBetweenUserTagsAreWrittenAsEmptyEntries)
{
    m_Manager->RegisterDefaultTag(20000, core::string("A"));
    m_Manager->RegisterDefaultTag(20003, core::string("D"));
    dynamic_array<core::string> tags(kMemTempAlloc);
    m_Manager->CollectUserTags(TagManager::kOmitEmptyTags, tags);
    // The list has to reach from 20000 to 20003, which makes four entries. Numbers 20001 and 20002
    // were never registered and are filled with empty strings, even with kOmitEmptyTags, because
    // "D" would otherwise read back as 20001.
    ASSERT_EQ(tags.size(), 4u);
    EXPECT_STREQ(tags[0].c_str(), "A");
    EXPECT_STREQ(tags[1].c_str(), "");
    EXPECT_STREQ(tags[2].c_str(), "");
    EXPECT_STREQ(tags[3].c_str(), "D");
}

TEST_F(TagManagerTest, TagNumbersThatCannotBeStoredAreRefused)
{
    // 30001 is the first number past the limit. The others lie around and beyond the 16-bit range:
    // cut to 16 bits, 65536 would become 0 and 70000 would become 4464, and both would then pass a
    // limit check.
    for (uint32_t number : {30001u, 65535u, 65536u, 70000u})
    {
        LogCapture log;
        m_Manager->RegisterDefaultTag(number, core::string("Far"));
        EXPECT_TRUE(log.Contains("above the last tag number 30000")) << number;
        EXPECT_EQ(m_Manager->TagToString(number), "") << number;
        // A refused tag must leave nothing behind in either direction, neither a name for the
        // number nor a number for the name.
        EXPECT_EQ(m_Manager->StringToTag(core::string("Far")), -1) << number;
    }
    // The limit itself is still allowed.
    m_Manager->RegisterDefaultTag(30000, core::string("Last"));
    EXPECT_EQ(m_Manager->StringToTag(core::string("Last")), 30000);

    // A stored list longer than the user range keeps what fits and refuses the rest.
    dynamic_array<core::string> tags(kMemTempAlloc);
    // The range 20000 to 30000 holds 10001 numbers and the loop makes 10002 entries, "0" to
    // "10001". Entry i asks for number 20000 + i, so "10000" gets 30000 and "10001" would need
    // 30001.
    for (uint32_t i = 0; i <= TagManager::kLastUserTag - TagManager::kFirstUserTag + 1; ++i)
        tags.push_back(core::string(std::to_string(i).c_str()));
    core::string layers[TagManager::kLayerCount];
    dynamic_array<SortingLayerEntry> sorting(kMemTempAlloc);
    LogCapture log;
    m_Manager->ApplySerializedState(&tags, layers, TagManager::kLayerCount, sorting);
    EXPECT_TRUE(log.Contains("Tag '10001' cannot be registered"));
    // This number was named "Last" above. Applying a stored state replaces earlier user tags
    // instead of adding to them.
    EXPECT_EQ(m_Manager->TagToString(30000), "10000");
    dynamic_array<core::string> written(kMemTempAlloc);
    m_Manager->CollectUserTags(0, written);
    // One entry fewer than was passed in: the refused last one.
    EXPECT_EQ(written.size(), tags.size() - 1);
}

TEST_F(TagManagerTest, ReachedThroughItsManagerSlot)
{
    SetManagerInTable(kManagerTag, m_Manager);
    EXPECT_EQ(&GetTagManager(), m_Manager);
    // Deleting the manager also has to empty its slot in the table, or later users of the slot
    // would get a dangling pointer.
    DeleteObjectInstance(m_Manager);
    // Keeps TearDown from deleting the same object a second time.
    m_Manager = nullptr;
    EXPECT_FALSE(IsManagerInTable(kManagerTag));
}

TEST_F(TagManagerTest, SerializedFormIsTagsLayersAndSortingLayers)
{
    RecordingTransfer transfer;
    TransferObjectAsRoot(*m_Manager, transfer);
    EXPECT_EQ(transfer.fields[0].type, "TagManager");
    EXPECT_EQ(transfer.fields[0].version, 2);
    // The order of the names matters as much as the names, because the binary form holds the
    // values without names.
    EXPECT_EQ(transfer.ChildNames("Base", 0), (std::vector<std::string>{"tags", "layers", "m_SortingLayers"}));
    for (const char* name : {"tags", "layers", "m_SortingLayers"})
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(transfer.Find(name, 1)->type, "vector");
        EXPECT_EQ(transfer.Find(name, 1)->metaFlags, kAnyChildAlignsMetaFlag);
    }
    // Depth 3 is an array element: the root is at 0, the vector at 1 and its Array at 2.
    EXPECT_EQ(transfer.Find("data", 3)->type, "string");
    const std::vector<std::string> entryFields = transfer.ChildNames("m_SortingLayers", 1);
    ASSERT_EQ(entryFields, std::vector<std::string>{"Array"});
    // The loop checks nothing when no entry is recorded, so the flag makes sure at least one was
    // seen.
    bool sawEntry = false;
    for (size_t i = 0; i < transfer.fields.size(); ++i)
    {
        if (transfer.fields[i].type != "SortingLayerEntry")
            continue;
        sawEntry = true;
        EXPECT_EQ(transfer.fields[i].name, "data");
        // Fields are recorded parent first, so the entry's first member directly follows the
        // entry.
        EXPECT_EQ(transfer.fields[i + 1].name, "name");
        EXPECT_EQ(transfer.fields[i + 1].type, "string");
        const RecordingTransfer::Field* id = transfer.Find("uniqueID", transfer.fields[i].depth + 1);
        ASSERT_NE(id, nullptr);
        EXPECT_EQ(id->type, "unsigned int");
    }
    EXPECT_TRUE(sawEntry);
}

TEST_F(TagManagerTest, ReadingVersionOneTakesPerLayerFieldsAndKeepsBuiltInLayers)
{
    StoredFieldsReadTransfer transfer;
    // Version 1 stores each layer in a field named after its number, in place of the one array
    // that version 2 uses.
    transfer.versions["Base"] = 1;
    transfer.strings["Base.tags.Array.data[0]"] = "A";
    transfer.strings["Base.tags.Array.data[1]"] = "B";
    // This stored name is read but must not replace "Ignore Raycast".
    transfer.strings["Base.Builtin Layer 2"] = "Renamed";
    transfer.strings["Base.User Layer 8"] = "Ground";
    transfer.strings["Base.User Layer 31"] = "Last";
    transfer.strings["Base.m_SortingLayers.Array.data[0].name"] = "Back";
    transfer.values["Base.m_SortingLayers.Array.data[0].uniqueID"] = 7;
    TransferObjectAsRoot(*m_Manager, transfer);

    EXPECT_EQ(m_Manager->TagToString(20000), "A");
    EXPECT_EQ(m_Manager->TagToString(20001), "B");
    EXPECT_EQ(m_Manager->LayerToString(2), "Ignore Raycast");
    EXPECT_EQ(m_Manager->LayerToString(8), "Ground");
    EXPECT_EQ(m_Manager->LayerToString(31), "Last");
    // No entry with unique ID 0: "Default" is put first.
    ASSERT_EQ(m_Manager->GetSortingLayers().size(), 2u);
    EXPECT_EQ(m_Manager->GetSortingLayers()[0].name, "Default");
    EXPECT_EQ(m_Manager->GetSortingLayers()[1].uniqueID, 7u);
    EXPECT_EQ(m_Manager->GetDefaultSortingLayerIndex(), 0);
}

TEST_F(TagManagerTest, ReadingVersionTwoWithoutTagsKeepsOnlyBuiltInTags)
{
    // Gives the manager a user tag before reading, so that a tag left over from the earlier state
    // would show at 20000.
    Load({"Old"}, {}, {{core::string("Default"), 0}});
    StoredFieldsReadTransfer transfer;
    transfer.versions["Base"] = 2;
    transfer.strings["Base.layers.Array.data[9]"] = "Water Too";
    // The list is stored but empty, which still has to leave the manager with its "Default" entry.
    transfer.values["Base.m_SortingLayers.Array.size"] = 0;
    TransferObjectAsRoot(*m_Manager, transfer);

    EXPECT_EQ(m_Manager->TagToString(20000), "");
    EXPECT_EQ(m_Manager->TagToString(5), "MainCamera");
    EXPECT_EQ(m_Manager->LayerToString(9), "Water Too");
    // Layer 4 has no stored name here and keeps its built-in one.
    EXPECT_EQ(m_Manager->LayerToString(4), "Water");
    ASSERT_EQ(m_Manager->GetSortingLayers().size(), 1u);
    EXPECT_EQ(m_Manager->GetSortingLayers()[0].uniqueID, 0u);
}

TEST_F(TagManagerTest, BinaryRoundTripKeepsUserTagsLayersAndSortingLayers)
{
    Load({"A", "", "C"}, {{8, "Ground"}}, {{core::string("Back"), 7}, {core::string("Default"), 0}});
    // With flag bit 0 empty user tags are left out only at the end: "C" keeps its number.
    const std::vector<uint8_t> bytes = WriteObjectBytes(*m_Manager, kTransferFileReferences);
    ExpectedBytes expected;
    // Lists are written as a count followed by their elements. The tag list counts 3 because the
    // empty middle entry is written too, and 32 opens the layer list.
    expected.Int(3).String("A").String("").String("C").Int(32);
    // Every layer is written, the built-in and the unnamed ones included, so that position gives
    // the number on reading.
    for (uint32_t layer = 0; layer < TagManager::kLayerCount; ++layer)
        expected.String(m_Manager->LayerToString(layer).c_str());
    expected.Int(2).String("Back").Int(7).String("Default").Int(0);
    EXPECT_EQ(bytes, expected.Get());

    // A second manager shows that the state comes from the bytes alone. The fixture does not own
    // it, so the test deletes it at the end.
    TagManager* copy = static_cast<TagManager*>(
        Object::CreateByType(TypeOf<TagManager>(), TypeOf<TagManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    // The reader must use up exactly what was written; a different count would mean that reading
    // and writing disagree on the layout.
    EXPECT_EQ(ReadObjectBytes(*copy, bytes, kNoTransferFlags), bytes.size());
    EXPECT_EQ(copy->TagToString(20000), "A");
    EXPECT_EQ(copy->TagToString(20002), "C");
    EXPECT_EQ(copy->StringToTag(core::string("C")), 20002);
    EXPECT_EQ(copy->LayerToString(8), "Ground");
    EXPECT_EQ(copy->LayerToString(5), "UI");
    EXPECT_EQ(copy->GetDefaultSortingLayerIndex(), 1);
    // "Back" is at index 0 and "Default" at 1, so its value is 0 - 1 = -1 after the round trip as
    // well.
    EXPECT_EQ(copy->GetSortingLayerValueFromUniqueID(7), -1);
    DeleteObjectInstance(copy);
}
