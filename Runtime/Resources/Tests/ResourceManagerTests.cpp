// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Resources/Tests/ResourcesTestWorld.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFileWriter.h"
#include "Runtime/Settings/Tests/StoredSettingsReader.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
using PathEntry = std::pair<const char*, InstanceID>;
using DependencyEntry = std::pair<InstanceID, std::vector<InstanceID>>;

// The binary form of a resource manager (references as instance IDs).
std::vector<uint8_t> ResourceManagerBytes(const std::vector<PathEntry>& container,
                                          const std::vector<DependencyEntry>& dependencies)
{
    // Writes an entry count and then a path and a reference per entry, followed by the dependency
    // records in the same counted manner. Nothing is sorted here, so a test controls the stored
    // order through the order of its arguments.
    ExpectedBytes bytes;
    bytes.Int(static_cast<int32_t>(container.size()));
    for (const auto& [path, id] : container)
        bytes.String(path).Reference(id);
    bytes.Int(static_cast<int32_t>(dependencies.size()));
    for (const auto& [object, needs] : dependencies)
    {
        // The count is written even when an object needs nothing: {8, {}} becomes the reference 8
        // followed by a zero.
        bytes.Reference(object).Int(static_cast<int32_t>(needs.size()));
        for (InstanceID id : needs)
            bytes.Reference(id);
    }
    return bytes.Get();
}

// Flattens a half-open iterator range into IDs, in container order. A path that is not found gives
// an empty vector, so tests can compare hits and misses in the same way.
std::vector<InstanceID> RangeIDs(const ResourceManager::PathRange& range)
{
    std::vector<InstanceID> ids;
    for (auto entry = range.first; entry != range.second; ++entry)
        ids.push_back(entry->second.GetInstanceID());
    return ids;
}

// A resource manager created through its factory, as loading creates it.
class ResourceManagerTest : public ResourcesFileTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, so that the file system and the persistent manager exist
        // before the object under test is created.
        ResourcesFileTest::SetUp();
        m_Resources = static_cast<ResourceManager*>(Object::CreateByType(TypeOf<ResourceManager>(), TypeOf<ResourceManager>(),
                                                                         kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(m_Resources, nullptr);
    }
    void TearDown() override
    {
        // Deleted here because the base fixture destroys leftover test assets but knows nothing of
        // this object, and before the base tears down the persistent manager.
        DeleteObjectInstance(m_Resources);
        ResourcesFileTest::TearDown();
    }

    // Expects the read to consume exactly the given bytes. Tests with damaged data call
    // ReadObjectBytes themselves, since this check does not suit them.
    void Load(const std::vector<uint8_t>& bytes)
    {
        EXPECT_EQ(ReadObjectBytes(*m_Resources, bytes, kNoTransferFlags), bytes.size());
    }

    ResourceManager* m_Resources = nullptr;
};
} // namespace

TEST_F(ResourceManagerTest, PathRangeLowerCasesTheRequestAndKeepsTheStoredOrder)
{
    // Two objects under one path, stored with the larger instance ID first.
    Load(ResourceManagerBytes(
        {{"a", 50}, {"textures/logo", 40}, {"textures/logo", 30}, {"textures/logo2", 20}, {"Upper/Key", 10}}, {}));
    struct Case
    {
        const char* path;
        std::vector<InstanceID> expected;
    };
    // A request has to match a whole key: "textures" is merely a prefix and "textures/logo/" is
    // one character too long, so both give an empty range. "Textures/LOGO" is lowered to
    // "textures/logo" and gives 40 before 30, the stored order rather than the ID order.
    const Case cases[] = {
        {"textures/logo", {40, 30}},
        {"Textures/LOGO", {40, 30}},
        {"TEXTURES/LOGO2", {20}},
        {"textures", {}},
        {"textures/logo/", {}},
        {"Upper/Key", {}}, // a stored key with upper-case letters is never found
        {"upper/key", {}},
        {"textures\\logo", {}}, // separators are the caller's business
        {"", {}},
        {"A", {50}},
    };
    for (const Case& c : cases)
    {
        // Adds the requested path to a failure message, as all cases share one expectation.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(RangeIDs(m_Resources->GetPathRange(c.path)), c.expected);
    }
}

TEST_F(ResourceManagerTest, EmptyContainerFindsNothing)
{
    // Two zero counts are the smallest complete form: no container entries and no dependency
    // records.
    Load(ResourceManagerBytes({}, {}));
    EXPECT_TRUE(m_Resources->GetContainer().empty());
    EXPECT_TRUE(RangeIDs(m_Resources->GetPathRange("anything")).empty());
}

// The order under test is what makes entries with equal paths neighbours, so that a lookup can
// return them as one range.
TEST(ResourcePathLess, ComparesUnsignedBytesThenLength)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool expected;
    };
    // The byte 0xC3 is 195 when unsigned and sorts after 'z' (122); as a signed char it would be
    // -61 and sort before it. "B" (66) precedes "a" (97) because no case folding takes place, and
    // "ab" precedes "abc" because a shorter string comes first when the common part is equal.
    // Equal strings must give false, as a strict ordering requires.
    const Case cases[] = {
        {"a", "b", true},         {"b", "a", false}, {"ab", "abc", true}, {"abc", "ab", false},
        {"", "a", true},          {"a", "", false},  {"a", "a", false},   {"z", "\xC3\xA9", true}, // bytes above 127 sort last
        {"\xC3\xA9", "z", false}, {"B", "a", true}, // stored case is compared as is
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.a) + " < " + c.b);
        EXPECT_EQ(ResourcePathLess()(core::string(c.a), core::string(c.b)), c.expected);
    }
}

TEST_F(ResourceManagerTest, BinaryFormIsByteExactAndDependenciesAreSortedAfterReading)
{
    // The dependency objects already ascend (4, 8, 12), so sorting changes nothing and the written
    // bytes must equal the input. The two "abc" entries have descending IDs, which would expose a
    // reordering of equal keys.
    const std::vector<uint8_t> sorted =
        ResourceManagerBytes({{"abc", 12}, {"abc", 8}, {"sprites/hero", 4}}, {{4, {8, 12}}, {8, {}}, {12, {4}}});
    Load(sorted);
    EXPECT_EQ(WriteObjectBytes(*m_Resources, kNoTransferFlags), sorted);

    // Stored out of order: read back sorted by object instance ID, each element with its own dependencies.
    Load(ResourceManagerBytes({{"x", 2}}, {{12, {4}}, {4, {8, 12}}, {8, {}}}));
    // The stored objects 12, 4, 8 must come out as 4, 8, 12. Checking the lists beside the objects
    // shows that whole records moved: 4 still needs two objects and 8 still needs none.
    const auto& dependencies = m_Resources->GetDependentAssets();
    ASSERT_EQ(dependencies.size(), 3u);
    EXPECT_EQ(dependencies[0].m_Object.GetInstanceID(), 4);
    ASSERT_EQ(dependencies[0].m_Dependencies.size(), 2u);
    EXPECT_EQ(dependencies[0].m_Dependencies[1].GetInstanceID(), 12);
    EXPECT_EQ(dependencies[1].m_Object.GetInstanceID(), 8);
    EXPECT_TRUE(dependencies[1].m_Dependencies.empty());
    EXPECT_EQ(dependencies[2].m_Object.GetInstanceID(), 12);
    // The sorted order is also what gets written, so these bytes differ from the ones just read.
    EXPECT_EQ(WriteObjectBytes(*m_Resources, kNoTransferFlags),
              ResourceManagerBytes({{"x", 2}}, {{4, {8, 12}}, {8, {}}, {12, {4}}}));
    // A new read replaces what an earlier read left.
    EXPECT_EQ(RangeIDs(m_Resources->GetPathRange("abc")), std::vector<InstanceID>{});
}

TEST_F(ResourceManagerTest, TypeTreeReadTakesEqualKeysInStoredOrderAndSortsDependencies)
{
    Load(ResourceManagerBytes({{"b", 9}, {"a", 7}, {"a", 3}}, {{5, {1}}}));
    // A second manager receives the data, while the fixture's manager supplies the stored layout
    // and stays available for comparison.
    ResourceManager* target = static_cast<ResourceManager*>(Object::CreateByType(
        TypeOf<ResourceManager>(), TypeOf<ResourceManager>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(target, nullptr);
    ReadFromStoredLayout(*m_Resources, *target);
    // 7 comes before 3 because the entries were stored that way; ordering equal keys by ID would
    // swap them.
    EXPECT_EQ(RangeIDs(target->GetPathRange("a")), (std::vector<InstanceID>{7, 3}));
    EXPECT_EQ(RangeIDs(target->GetPathRange("b")), std::vector<InstanceID>{9});
    // Comparing the written bytes covers the container and the dependencies at once: both ways of
    // reading must leave the same content in the same order.
    EXPECT_EQ(WriteObjectBytes(*target, kNoTransferFlags), WriteObjectBytes(*m_Resources, kNoTransferFlags));
    // The fixture deletes just its own manager, so this one is released by the test.
    DeleteObjectInstance(target);
}

TEST_F(ResourceManagerTest, NegativeElementCountIsReportedAndReadsAsEmpty)
{
    ExpectedBytes bytes;
    // The container count is -3, and the zero after it is the dependency count.
    bytes.Int(-3).Int(0);
    // The capture has to exist before the read, because the message is logged during it.
    LogCapture log;
    ReadObjectBytes(*m_Resources, bytes.Get(), kNoTransferFlags);
    EXPECT_TRUE(log.Contains("Negative element count -3")) << log.Text();
    EXPECT_TRUE(m_Resources->GetContainer().empty());
}

TEST_F(ResourceManagerTest, TruncatedDataStopsTheReadAndIsReported)
{
    // Two container entries announced, the data ends inside the first: the first path's length (13) is refused
    // against the 4 bytes left, and nothing after it is read.
    std::vector<uint8_t> bytes = ResourceManagerBytes({{"textures/logo", 40}, {"b", 30}}, {});
    // Twelve bytes hold the entry count (4), the length of the first path (4) and the first 4 of
    // its 13 characters. The length therefore sits at position 4, and 12 - 8 = 4 bytes remain
    // after it.
    bytes.resize(12);
    LogCapture log;
    ReadObjectBytes(*m_Resources, bytes, kNoTransferFlags);
    EXPECT_TRUE(log.Contains("Element count 13 at position 4 of 'none' exceeds the 4 bytes left (field 'm_Container')"))
        << log.Text();
    EXPECT_TRUE(m_Resources->GetDependentAssets().empty());
}

TEST_F(ResourceManagerTest, RemappingVisitsContainerReferencesThenEachDependencyElement)
{
    Load(ResourceManagerBytes({{"a", 12}, {"a", 8}, {"b", 4}}, {{4, {8, 12}}, {8, {}}, {12, {4}}}));
    RecordingRemapFunctor functor;
    // 12 is left out of the map on purpose: it is visited like the others but keeps its value.
    functor.remap = {{8, 80}, {4, 40}};
    RemapObject(*m_Resources, functor, kNoTransferFlags, true);
    std::vector<InstanceID> seen;
    for (const auto& [id, metaFlags] : functor.seen)
        seen.push_back(id);
    // The functor sees the IDs as they were before replacement. The container gives 12, 8, 4; the
    // records then give 4 with 8 and 12, 8 alone, and 12 with 4, which makes nine visits. Repeated
    // IDs are visited again because each reference is a field of its own.
    EXPECT_EQ(seen, (std::vector<InstanceID>{12, 8, 4, 4, 8, 12, 8, 12, 4}));
    // Written back in place: equal keys keep their order.
    EXPECT_EQ(RangeIDs(m_Resources->GetPathRange("a")), (std::vector<InstanceID>{12, 80}));
    // The object of a record and its dependencies are both rewritten: 4 became 40 and its first
    // dependency 8 became 80.
    EXPECT_EQ(m_Resources->GetDependentAssets()[0].m_Object.GetInstanceID(), 40);
    EXPECT_EQ(m_Resources->GetDependentAssets()[0].m_Dependencies[0].GetInstanceID(), 80);
}

TEST_F(ResourceManagerTest, TypeTreeNamesTheContainerAndDependencyRecords)
{
    const std::vector<std::string> lines = DescribeTypeTree(*m_Resources, kNoTransferFlags);
    std::vector<std::string> fields;
    for (const std::string& line : lines)
    {
        // "<depth> <name> <type>" of each node.
        const size_t typeEnd = line.find(' ', line.find(' ', line.find(' ') + 1) + 1);
        fields.push_back(line.substr(0, typeEnd));
    }
    // The leading number is the nesting depth. A container holds an Array with a size and a data
    // node, and a string does the same with chars. An object reference consists of a file ID and a
    // path ID.
    const std::vector<std::string> expected = {
        "0 Base ResourceManager",
        "1 m_Container map",
        "2 Array Array",
        "3 size int",
        "3 data pair",
        "4 first string",
        "5 Array Array",
        "6 size int",
        "6 data char",
        "4 second PPtr<Object>",
        "5 m_FileID int",
        "5 m_PathID SInt64",
        "1 m_DependentAssets vector",
        "2 Array Array",
        "3 size int",
        "3 data ResourceManager_Dependency",
        "4 m_Object PPtr<Object>",
        "5 m_FileID int",
        "5 m_PathID SInt64",
        "4 m_Dependencies vector",
        "5 Array Array",
        "6 size int",
        "6 data PPtr<Object>",
        "7 m_FileID int",
        "7 m_PathID SInt64",
    };
    EXPECT_EQ(fields, expected);
}

TEST_F(ResourceManagerTest, PreloadLoadsScriptAssetsFirstThenEverythingAlongCycles)
{
    WriteAssetFile("assets", {{1, TypeOf<TestTexture2D>(), 1},
                              {2, TypeOf<TestScriptAsset>(), 2},
                              {3, TypeOf<TestMaterial>(), 3},
                              {4, TypeOf<TestScriptAsset>(), 4},
                              {5, TypeOf<TestFont>(), 5},
                              {6, TypeOf<TestTexture2D>(), 6}});
    // The IDs come from path and local ID without loading anything, so the preload below starts
    // with none of these objects in memory.
    const InstanceID root = IDOf("assets", 1);
    const InstanceID script1 = IDOf("assets", 2);
    const InstanceID material = IDOf("assets", 3);
    const InstanceID script2 = IDOf("assets", 4);
    const InstanceID font = IDOf("assets", 5);
    // This object has a record of its own, but no record reachable from root names it, so it must
    // stay unloaded.
    const InstanceID unrelated = IDOf("assets", 6);
    // root -> material -> font -> root (a cycle); the scripts hang off root and material.
    Load(ResourceManagerBytes({{"hero", root}},
                              {{root, {material, script1}}, {material, {font, script2}}, {font, {root}}, {unrelated, {}}}));

    // Pass one goes from root through material and font, meets root again and turns back, loads
    // script2 below material and then script1. Pass two loads material, then font below it, then
    // root as the dependency of font.
    m_Resources->PreloadDependencies(root);
    // Pass one loads only the scripts (depth first), pass two everything it meets, the root included as the
    // font's dependency; each object once per pass.
    EXPECT_EQ(ResourceTestAsset::AwakeOrder(), (std::vector<InstanceID>{script2, script1, material, font, root}));
    EXPECT_EQ(FindObjectInInstanceIDMap(unrelated), nullptr);

    // A second preload finds everything in memory and loads nothing more.
    m_Resources->PreloadDependencies(root);
    // The list is not cleared between the calls, so a size that is still 5 means that no asset was
    // awakened again.
    EXPECT_EQ(ResourceTestAsset::AwakeOrder().size(), 5u);
}

TEST_F(ResourceManagerTest, PreloadOfAnObjectWithoutRecordOrWithMissingDependenciesLoadsWhatItCan)
{
    WriteAssetFile("assets", {{1, TypeOf<TestTexture2D>(), 1}, {2, TypeOf<TestMaterial>(), 2}});
    const InstanceID root = IDOf("assets", 1);
    const InstanceID material = IDOf("assets", 2);
    const InstanceID missingFile = IDOf("missing", 7);
    const InstanceID missingObject = IDOf("assets", 99);
    // The two references that cannot be resolved come before the good one, so loading material
    // shows that a failed load does not end the walk.
    Load(ResourceManagerBytes({{"hero", root}}, {{root, {missingFile, missingObject, material}}}));

    m_Resources->PreloadDependencies(material); // no record: nothing to do
    EXPECT_TRUE(ResourceTestAsset::AwakeOrder().empty());

    m_Resources->PreloadDependencies(root);
    // The root itself is absent from the list: unlike in the cycle test, nothing depends on it,
    // and a preload does not load the object it is asked about.
    EXPECT_EQ(ResourceTestAsset::AwakeOrder(), std::vector<InstanceID>{material});
}

TEST_F(ResourceManagerTest, ManagerIsReachedThroughItsTableSlotAndSkipsDependencyTracking)
{
    EXPECT_EQ(GetManagerTable().types[kManagerResource], TypeOf<ResourceManager>());
    EXPECT_EQ(TypeOf<ResourceManager>()->persistentTypeID, 147);
    EXPECT_TRUE(m_Resources->SkipsDependencyTracking());
    // The fixture creates the manager without entering it in the table, so the slot is empty until
    // the next line fills it.
    EXPECT_EQ(GetResourceManagerPtr(), nullptr);
    SetManagerInTable(kManagerResource, m_Resources);
    EXPECT_EQ(&GetResourceManager(), m_Resources);
    // Emptied before the fixture deletes the manager, since the table outlives the test and would
    // otherwise keep a pointer to a destroyed object.
    SetManagerInTable(kManagerResource, nullptr);
}

TEST_F(ResourceManagerTest, ManagerReadFromAFileResolvesItsReferencesInThatFile)
{
    // A global managers file: an image, its sprite and a script, then the resource manager (slot 12, local ID 13)
    // naming them by local ID in the same file.
    ExpectedBytes data;
    // Each reference is written as a file ID and a local ID here, not as an instance ID; file ID 0
    // means the file that contains the reference.
    data.Int(2).String("ui/logo").Int(0).Int64(1).String("ui/logo").Int(0).Int64(2);
    // One dependency record: object 2, the sprite, needs one object, the script 3.
    data.Int(1).Int(0).Int64(2).Int(1).Int(0).Int64(3);
    {
        SerializedAssetFileWriter writer(kMemTempAlloc);
        const Type* const assetTypes[] = {TypeOf<TestTexture2D>(), TypeOf<TestSprite>(), TypeOf<TestScriptAsset>()};
        for (int64_t localID = 1; localID <= 3; ++localID)
        {
            const Type* type = assetTypes[localID - 1];
            Object* asset = Object::CreateByType(type, type, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault);
            const bool added = writer.AddObject(localID, *asset);
            // Deleted before the assertion, so that a failed add does not leave the object behind.
            DeleteObjectInstance(asset);
            ASSERT_TRUE(added);
        }
        // The manager's bytes are handed over ready-made, and the fixture's manager merely
        // provides the type entry they are stored under.
        ASSERT_TRUE(writer.AddObjectData(kManagerResource + 1, writer.FindOrAddTypeOfObject(*m_Resources), data.Get().data(),
                                         static_cast<uint32_t>(data.Get().size())));
        ASSERT_TRUE(writer.WriteToFile(PathOf("managers")));
    }

    Object* loaded = InstanceIDToObject(IDOf("managers", kManagerResource + 1));
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(loaded->Is<ResourceManager>());
    ResourceManager& resources = *static_cast<ResourceManager*>(loaded);
    // Local IDs 1 and 2 must have become the instance IDs that the persistent manager assigns to
    // them in this file.
    EXPECT_EQ(RangeIDs(resources.GetPathRange("UI/Logo")), (std::vector<InstanceID>{IDOf("managers", 1), IDOf("managers", 2)}));
    resources.PreloadDependencies(IDOf("managers", 2));
    // Only the script is awakened; the sprite is the object asked about and the image is named by
    // no dependency record.
    EXPECT_EQ(ResourceTestAsset::AwakeOrder(), std::vector<InstanceID>{IDOf("managers", 3)});
    // This manager came from the file and is neither the fixture's object nor a test asset, so no
    // teardown step would delete it.
    DeleteObjectInstance(loaded);
}

// A build whose resource file went missing loads only nulls by path: the file is named once, with what it loses.
TEST_F(ResourceManagerTest, AMissingResourceFileIsReportedOnceWithItsEntries)
{
    WriteAssetFile("present", {{1, TypeOf<TestTexture2D>(), 0}});
    // An ID can be made for a file that does not exist, which lets two entries point into "absent"
    // while "present" is really written.
    Load(ResourceManagerBytes({{"kept", IDOf("present", 1)}, {"lost/a", IDOf("absent", 1)}, {"lost/b", IDOf("absent", 2)}}, {}));
    LogCapture log;
    m_Resources->ReportMissingFiles();
    // The whole log is compared, so one line per entry or a mention of the intact file would fail
    // the test. The count 2 stands for "lost/a" and "lost/b".
    EXPECT_EQ(log.Text(), "The resource file '" + std::string(PathOf("absent").c_str()) +
                              "' is missing: 2 resources stored in it cannot be loaded\n");
}
