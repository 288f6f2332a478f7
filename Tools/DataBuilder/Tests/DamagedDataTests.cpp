// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Damaged data, deterministically: truncations and a fixed set of flipped bytes of a valid "globalgamemanagers" (as
// korva-build-data writes it), an archive and a JSON document. Each damaged copy must
// load or fail with an error. The CTest entry runs this executable with an allocation cap and a time limit, so a
// read that crashes, hangs or asks for more memory than the cap fails the test (see Tools/CMakeLists.txt).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/File/FileAccessor.h"
#include "Runtime/File/FileEntryInfo.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/File/MemoryFileSystem.h"
#include "Runtime/Misc/GameObjectUtility/CloneObject.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerRuntime.h"
#include "Runtime/Misc/PlayerLifecycle/PlayerStartup.h"
#include "Runtime/Serialize/Json/JsonReadTransfer.h"
#include "Runtime/Serialize/Json/JsonWriteTransfer.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFile.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestRunFolder.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/ArchiveFileSystem.h"
#include "Runtime/VirtualFileSystem/ArchiveFileSystem/Tests/ArchiveTestWriter.h"
#include "Tools/DataBuilder/DataBuilder.h"

namespace
{
namespace fs = std::filesystem;

// The engine as the player's start-up leaves it on a bundle without global managers, with the memory file
// system mounted: the damaged copies are read from memory.
class EngineEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        RuntimeInitialize();
        s_Bundle = fs::path(TestRunFolder()) / "korva-damaged-data-bundle";
        fs::remove_all(s_Bundle);
        fs::create_directories(s_Bundle / "Data");
        LogCapture log;
        PlayerInitEngineNoGraphics((s_Bundle / "Data").c_str(), s_Bundle.c_str());
        GetFileSystem()->Mount(GetFileSystem()->GetMemoryFileSystem());
    }
    void TearDown() override
    {
        GetFileSystem()->Unmount(GetFileSystem()->GetMemoryFileSystem());
        // What this environment allocated goes before the shutdown tears the memory manager down: frees after it
        // are dropped.
        fs::remove_all(s_Bundle);
        s_Bundle = fs::path();
        PlayerCleanup(true);
        RuntimeCleanup();
    }
    static inline fs::path s_Bundle;
};
testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new EngineEnvironment);

void PutMemoryFile(const char* path, const std::string& bytes)
{
    FileAccessor file;
    uint64_t written = 0;
    ASSERT_TRUE(file.OpenPath(path, kFileModeWrite, 0) && file.Write(bytes.size(), bytes.data(), written) && file.Close());
}

/// The damaged copies of `valid`, made one at a time (holding every prefix of a 50 KiB file at once would take
/// over a gigabyte): its prefixes, then the fixed flips: `flipCount` positions drawn with a fixed seed, each XORed
/// with one of 0xFF, 0x80 and 0x01, and every byte of the first `headerBytes` XORed with 0xFF. The prefixes are
/// every length below kEveryPrefixBelow (the header and the first types), then every kPrefixStride-th length: a
/// type-tree node, an object-table row and nearly every object is longer than the stride, so a cut still falls
/// inside each of them, and a cut anywhere inside one record is the same case for the reader.
class DamagedCopies
{
public:
    DamagedCopies(const std::string& valid, size_t flipCount, size_t headerBytes)
        : m_Valid(valid), m_HeaderBytes(std::min(headerBytes, valid.size()))
    {
        for (size_t length = 0; length < valid.size(); length += length < kEveryPrefixBelow ? 1 : kPrefixStride)
            m_PrefixLengths.push_back(length);
        std::mt19937 random(20261217u);
        for (size_t i = 0; i < flipCount; ++i)
            m_FlipPositions.push_back(random() % valid.size());
    }

    size_t Count() const { return m_PrefixLengths.size() + m_FlipPositions.size() + m_HeaderBytes; }

    std::string Make(size_t index) const
    {
        if (index < m_PrefixLengths.size())
            return m_Valid.substr(0, m_PrefixLengths[index]);
        index -= m_PrefixLengths.size();
        std::string copy = m_Valid;
        if (index < m_FlipPositions.size())
        {
            const uint8_t masks[] = {0xFF, 0x80, 0x01};
            copy[m_FlipPositions[index]] ^= static_cast<char>(masks[index % 3]);
        }
        else
            copy[index - m_FlipPositions.size()] ^= static_cast<char>(0xFF);
        return copy;
    }

private:
    static constexpr size_t kEveryPrefixBelow = 4096;
    static constexpr size_t kPrefixStride = 7;

    const std::string& m_Valid;
    size_t m_HeaderBytes;
    std::vector<size_t> m_PrefixLengths;
    std::vector<size_t> m_FlipPositions;
};

std::string ReadWholeFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Stored layouts of the binary forms (the built files keep the running layout): a game object starts with its
// component count, each component a reference of 12 bytes (file ID, path ID); a transform has its game object
// reference, rotation, position and scale before the child count, then the children and the father.
constexpr uint32_t kTransformChildCountOffset = 12 + 16 + 12 + 12;
constexpr uint32_t kReferenceBytes = 12;

uint32_t LoadWord(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, sizeof(value));
    return value;
}

void StoreWord(std::string& bytes, size_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, sizeof(value));
}

void StorePathID(std::string& bytes, size_t at, int64_t value)
{
    std::memcpy(bytes.data() + at, &value, sizeof(value));
}

// One damaged copy of a scene or prefab file, and the line its load must log.
struct SceneDamage
{
    std::string what;
    std::string bytes;
    std::string expected;
};

// Damage aimed at the hierarchy, found from the file's object table: component counts and child counts set to
// -2147483648, 2147483647 and one more than stored (which shifts every later field), and father links that make
// a transform its own father or the child of its child. At most `perKind` objects of each class.
std::vector<SceneDamage> HierarchyDamage(const std::string& valid, const char* path, size_t perKind)
{
    std::vector<SceneDamage> cases;
    SerializedAssetFile* file = GetPersistentManager()->GetSerializedFileByPath(path, 0);
    if (file == nullptr)
        return cases;
    size_t gameObjects = 0;
    size_t transforms = 0;
    for (const SerializedObjectEntry& entry : file->GetObjects())
    {
        const Type* type = file->GetTypes()[entry.m_TypeIndex].m_Type;
        const size_t start = entry.m_ByteStart;
        const std::string id = std::to_string(entry.m_LocalID);
        if (type == TypeOf<GameObject>() && gameObjects < perKind)
        {
            const uint32_t count = LoadWord(valid, start);
            if (uint64_t(count) * kReferenceBytes + 4 > entry.m_ByteSize)
                continue;
            ++gameObjects;
            for (uint32_t damaged : {0x80000000u, 0x7FFFFFFFu})
            {
                SceneDamage damage{"component count of " + id, valid, "(object " + id + ", field 'm_Component')"};
                StoreWord(damage.bytes, start, damaged);
                cases.push_back(damage);
            }
            SceneDamage shifted{"component count + 1 of " + id, valid, ""};
            StoreWord(shifted.bytes, start, count + 1);
            cases.push_back(shifted);
        }
        else if (type == TypeOf<Transform>() && transforms < perKind)
        {
            const size_t countAt = start + kTransformChildCountOffset;
            const uint32_t count = LoadWord(valid, countAt);
            const size_t fatherAt = countAt + 4 + size_t(count) * kReferenceBytes;
            if (fatherAt + kReferenceBytes != start + entry.m_ByteSize)
                continue;
            ++transforms;
            for (uint32_t damaged : {0x80000000u, 0xFFFFFFFFu})
            {
                SceneDamage damage{"child count of " + id, valid, "(object " + id + ", field 'm_Children')"};
                StoreWord(damage.bytes, countAt, damaged);
                cases.push_back(damage);
            }
            SceneDamage shifted{"child count + 3 of " + id, valid, ""};
            StoreWord(shifted.bytes, countAt, count + 3);
            cases.push_back(shifted);
            // The father link (its path ID after the file ID) pointing at the transform itself, or at its first
            // child, which names this transform as its father: a loop either way.
            SceneDamage self{"father of " + id + " is itself", valid, "is its own ancestor"};
            StorePathID(self.bytes, fatherAt + 4, entry.m_LocalID);
            cases.push_back(self);
            if (count > 0)
            {
                int64_t child = 0;
                std::memcpy(&child, valid.data() + countAt + 4 + 4, sizeof(child));
                SceneDamage loop{"father of " + id + " is its child", valid, "is its own ancestor"};
                StorePathID(loop.bytes, fatherAt + 4, child);
                cases.push_back(loop);
            }
        }
    }
    return cases;
}

// Loads every object of `path`, runs what a frame of the object model asks of the hierarchy (active states,
// roots, counts, an instance of every root), then destroys it all and closes the file.
void LoadUseAndUnloadScene(const char* path)
{
    GetPersistentManager()->LoadFileCompletely(path);
    dynamic_array<int64_t> localIDs(kMemTempAlloc);
    GetPersistentManager()->ListFileObjects(path, localIDs);
    std::vector<InstanceID> ids;
    for (int64_t localID : localIDs)
        ids.push_back(GetPersistentManager()->PathAndLocalIDToInstanceID(path, localID));

    std::vector<InstanceID> roots;
    for (InstanceID id : ids)
    {
        Object* object = FindObjectInInstanceIDMap(id);
        if (object == nullptr)
            continue;
        if (object->Is<GameObject>())
            static_cast<GameObject*>(object)->IsActiveInHierarchy();
        else if (object->Is<Transform>())
        {
            Transform* transform = static_cast<Transform*>(object);
            transform->GetRoot();
            transform->CountTransforms();
            transform->GetDepth();
            if (transform->GetParent() == nullptr && transform->GetGameObjectPtr() != nullptr)
                roots.push_back(transform->GetGameObjectPtr()->GetInstanceID());
        }
    }
    for (InstanceID id : roots)
        if (Object* root = FindObjectInInstanceIDMap(id))
            if (Object* copy = CloneObject(*root))
                DestroyObjectWithRules(copy, true);
    for (InstanceID id : roots)
        DestroyObjectWithRules(FindObjectInInstanceIDMap(id), true);
    for (InstanceID id : ids)
        if (Object* object = FindObjectInInstanceIDMap(id))
            if (!object->Is<Component>() || static_cast<Component*>(object)->GetGameObjectPtr() == nullptr)
                DestroyObjectWithRules(object, true);
    GetPersistentManager()->UnloadFile(path, true);
}

// A small JSON document in the form the JSON writer makes.
struct JsonSample
{
    int32_t m_Count = 0;
    float m_Scale = 0;
    core::string m_Name;
    std::vector<core::string> m_Tags;
    dynamic_array<int32_t> m_Values = dynamic_array<int32_t>(kMemDynamicArray);
    std::map<core::string, int32_t> m_Table;

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Count, "m_Count");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Tags, "m_Tags");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Table, "m_Table");
    }
};
} // namespace

TEST(DamagedData, GlobalGameManagersLoadOrFailWithAnError)
{
    const fs::path bundle = fs::path(TestRunFolder()) / "korva-damaged-data-built";
    fs::remove_all(bundle);
    ASSERT_TRUE(BuildPlayerData(bundle.c_str()));
    const std::string valid = ReadWholeFile(bundle / "Data" / "globalgamemanagers");
    fs::remove_all(bundle);
    ASSERT_GT(valid.size(), 1000u);

    const char* path = "mem:/damaged/globalgamemanagers";
    size_t loaded = 0;
    const DamagedCopies damaged(valid, 600, 64);
    for (size_t i = 0; i < damaged.Count(); ++i)
    {
        const std::string copy = damaged.Make(i);
        SCOPED_TRACE(copy.size());
        PutMemoryFile(path, copy);
        LogCapture log;
        const core::string error = LoadGlobalGameManagers(path);
        BuildSettings::TakeIncompatibleDataReport();
        if (error.empty())
            ++loaded;
        else
            ASSERT_EQ(std::string(error.c_str()).rfind("Failed to load ", 0), 0u) << error.c_str();
        for (int slot = 0; slot < kManagerSlotCount; ++slot)
        {
            DeleteObjectInstance(GetManagerFromTable(slot));
            SetManagerInTable(slot, nullptr);
        }
        GetPersistentManager()->UnloadFile(path, true);
    }
    // The intact file is among none of the copies, but flips in unread bytes leave loadable files.
    EXPECT_GT(loaded, 0u);
}

TEST(DamagedData, ArchivesMountOrFailAndEveryListedEntryReads)
{
    using namespace ArchiveTest;
    const std::vector<Block> blocks = {
        {MakePayload(300, 1), 0x00}, {MakePayload(400, 2), 0x01}, {MakePayload(350, 3), 0x02}, {MakePayload(500, 4), 0x41}};
    const std::vector<Node> nodes = {
        {0, 250, 4, "globalgamemanagers"}, {250, 700, 4, "level0"}, {0, 0, 1, "data"}, {950, 600, 0, "data/shared.resource"}};
    const std::string valid = FSArchive(blocks, nodes);
    const char* path = "mem:/damaged/data.korva3d";
    size_t mounted = 0;
    const DamagedCopies damaged(valid, 600, 64);
    for (size_t i = 0; i < damaged.Count(); ++i)
    {
        const std::string copy = damaged.Make(i);
        SCOPED_TRACE(copy.size());
        PutMemoryFile(path, copy);
        LogCapture log;
        ArchiveFileSystem archive(kMemFile, "mem:/damaged/mounted");
        if (!archive.Mount(path, nullptr))
            continue;
        ++mounted;
        ASSERT_TRUE(GetFileSystem()->Mount(&archive));
        FileEntryInfoArray list;
        GetFileSystem()->Enumerate("mem:/damaged/mounted", list, true, 0);
        for (size_t i = 0; i < list.size(); ++i)
        {
            FileAccessor file;
            if (list[i].isDirectory || !file.OpenPath(list[i].path, kFileModeRead, 0))
                continue;
            std::vector<char> bytes(static_cast<size_t>(std::min<uint64_t>(file.Size(), 1 << 20)));
            uint64_t read = 0;
            file.Read(bytes.size(), bytes.data(), read);
            file.Close();
        }
        GetFileSystem()->Unmount(&archive);
    }
    EXPECT_GT(mounted, 0u);
}

TEST(DamagedData, JsonDocumentsReadOrLeaveTheFields)
{
    JsonSample sample;
    sample.m_Count = 3;
    sample.m_Scale = 0.5f;
    sample.m_Name = "sample";
    sample.m_Tags = {core::string("a"), core::string("b")};
    sample.m_Values = {1, 2, 3};
    sample.m_Table = {{core::string("x"), 1}};
    JsonWriteTransfer writer(kNoTransferFlags);
    sample.Transfer(writer);
    core::string text;
    writer.OutputToString(text, 0);
    const std::string valid(text.c_str(), text.size());
    const DamagedCopies damaged(valid, 600, 16);
    for (size_t i = 0; i < damaged.Count(); ++i)
    {
        const std::string copy = damaged.Make(i);
        SCOPED_TRACE(copy);
        LogCapture log;
        JsonSample read;
        JsonReadTransfer reader(copy.c_str(), kNoTransferFlags, kMemDefault);
        read.Transfer(reader);
    }
}

TEST(DamagedData, ScenesAndPrefabsLoadRepairedOrRefusedAndNeverCrash)
{
    const fs::path bundle = fs::path(TestRunFolder()) / "korva-damaged-data-scenes";
    fs::remove_all(bundle);
    ASSERT_TRUE(BuildPlayerData(bundle.c_str()));
    for (const char* name : {"level0", "resources.assets"})
    {
        SCOPED_TRACE(name);
        const std::string valid = ReadWholeFile(bundle / "Data" / name);
        ASSERT_GT(valid.size(), 1000u);
        const std::string path = std::string("mem:/damaged/") + name;
        PutMemoryFile(path.c_str(), valid);
        std::vector<SceneDamage> cases = HierarchyDamage(valid, path.c_str(), 6);
        GetPersistentManager()->UnloadFile(path.c_str(), true);
        ASSERT_GT(cases.size(), 12u);

        // The intact file loads without an error.
        {
            LogCapture log;
            LoadUseAndUnloadScene(path.c_str());
            EXPECT_FALSE(log.Contains("corrupted")) << log.Text();
        }
        for (const SceneDamage& damage : cases)
        {
            SCOPED_TRACE(damage.what);
            PutMemoryFile(path.c_str(), damage.bytes);
            LogCapture log;
            LoadUseAndUnloadScene(path.c_str());
            if (!damage.expected.empty())
                EXPECT_TRUE(log.Contains(damage.expected.c_str())) << log.Text();
        }
        // A mix of flips, truncations and huge counts anywhere in the file.
        std::mt19937 random(43u);
        for (int i = 0; i < 60; ++i)
        {
            std::string copy = valid;
            if (i % 3 == 0)
                copy.resize(random() % copy.size());
            else if (i % 3 == 1)
                copy[random() % copy.size()] ^= static_cast<char>(1 + random() % 255);
            else
                StoreWord(copy, (random() % (copy.size() / 4)) * 4, i % 2 == 0 ? 0x80000000u : 0x7FFFFFFFu);
            SCOPED_TRACE(i);
            PutMemoryFile(path.c_str(), copy);
            LogCapture log;
            LoadUseAndUnloadScene(path.c_str());
        }
        // An empty file is named (under a path of its own: a path names each failure of its file once).
        const std::string empty = path + "-empty";
        PutMemoryFile(empty.c_str(), std::string());
        LogCapture log;
        LoadUseAndUnloadScene(empty.c_str());
        EXPECT_TRUE(
            log.Contains(("The file '" + empty + "' could not be read: it is empty, truncated or not a serialized file").c_str()))
            << log.Text();
    }
    fs::remove_all(bundle);
}
