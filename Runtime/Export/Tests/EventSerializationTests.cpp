// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Script events written and read by the script object serializer: the persistent listeners travel with the data
// and become calls again after reading.
#include "Managed/KorvaEngine/CoreModule/Events.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/Component.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Export/Tests/EngineApiTestWorld.h"
#include "Runtime/Serialize/Scripting/ScriptingCommandList.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/Transfer/MemoryCacherReadBlocks.h"

namespace EngineApiTests
{
namespace
{
using namespace KorvaEngine::Events;

// Sends a script event through the binary serializer and back, then fires the copy to show that
// its persistent listener still works. Write turns an event into one flat byte vector, and Read
// lays such bytes out in blocks again and fills an existing event from them. Both go through
// TransferScriptingObject with the event's own class, so the two sides agree on the layout.
class EventSerializationTest : public EngineApiTest
{
protected:
    static std::vector<uint8_t> Write(KorvaEvent* event)
    {
        BlockMemoryCacheWriter memory(kMemSerialization);
        BinaryWriteTransfer transfer(kNoTransferFlags);
        transfer.GetStream().Init(memory);
        TransferScriptingObject(transfer, event, VelmirObjectGetClass(event), nullptr);
        // Has to come before GetLength, so that whatever the stream still buffers is part of the
        // measured length.
        transfer.GetStream().Finish();
        std::vector<uint8_t> bytes(memory.GetLength());
        // The writer stores its data in separate blocks; this reader copies across their borders
        // into the flat vector.
        MemoryCacherReadBlocks reader(memory.GetBlocks(), static_cast<int32_t>(memory.GetLength()), memory.GetBlockSize());
        reader.ReadDirect(bytes.data(), 0, bytes.size());
        return bytes;
    }
    static void Read(KorvaEvent* event, const std::vector<uint8_t>& bytes)
    {
        constexpr uint64_t kBlock = 256;
        // Rounds up to whole blocks and adds a spare: 300 bytes give 555 / 256 = 2, plus 1, so 3
        // blocks or 768 bytes. Empty input still gets one block.
        const size_t blockCount = (bytes.size() + kBlock - 1) / kBlock + 1;
        std::vector<uint8_t> storage(blockCount * kBlock, 0);
        std::memcpy(storage.data(), bytes.data(), bytes.size());
        std::vector<const uint8_t*> blocks;
        for (size_t i = 0; i < blockCount; ++i)
            blocks.push_back(storage.data() + i * kBlock);
        // Receives the true byte count, not the padded size, so the zeros after the data do not
        // count as input. The blocks point into storage, which must outlive the transfer.
        MemoryCacherReadBlocks provider(blocks.data(), static_cast<int32_t>(bytes.size()), kBlock);
        BinaryReadTransfer transfer(kNoTransferFlags);
        transfer.GetStream().Init(provider, 0, bytes.size());
        TransferScriptingObject(transfer, event, VelmirObjectGetClass(event), nullptr);
    }
};
} // namespace

TEST_F(EventSerializationTest, PersistentListenersTravelWithTheDataAndTheTypeNameIsSetAgain)
{
    auto* gameObject = Wrap<KorvaEngine::GameObject>(MakeGameObject("Clicker"));
    KorvaEngine::Object* mover = gameObject->AddComponent(ScriptType("Mover"));
    ASSERT_NE(mover, nullptr);

    KorvaEvent* written = KorvaEvent::New(GetEventClasses().korvaEvent[0]);
    auto* listener = static_cast<PersistentListener*>(VelmirObjectNew(GetEventClasses().persistentListener));
    listener->Construct();
    listener->m_Instance = mover;
    listener->m_MethodName = VelmirStringNew("Ping");
    // Ping takes no parameters, so the listener's mode has to say the same.
    listener->m_Mode = kListenerNoArgument;
    // The list takes the address of the element; for a reference type that is the address of the
    // pointer.
    VelmirListAdd(written->m_PersistentGroup->m_Entries, &listener);
    // A wrong name on purpose: it is written to the data, so the check after reading shows that it
    // was replaced.
    written->m_EventTypeName = VelmirStringNew("a name from older data");
    const std::vector<uint8_t> bytes = Write(written);

    KorvaEvent* read = KorvaEvent::New(GetEventClasses().korvaEvent[0]);
    // At this point the event has no listeners. If the calls built here survived the read, the
    // Invoke at the end would not reach Ping.
    read->Invoke(nullptr); // calls built before the read are dropped by it
    Read(read, bytes);
    ASSERT_EQ(read->m_PersistentGroup->m_Entries->_size, 1);
    // Set again from the event's own type after reading.
    EXPECT_EQ(VelmirStringToUTF8(read->m_EventTypeName).rfind("KorvaEngine.Events.KorvaEvent, KorvaEngine.CoreModule", 0), 0u)
        << VelmirStringToUTF8(read->m_EventTypeName);
    // The counter is shared by the whole process and may hold counts from earlier tests.
    MoverPings() = 0;
    read->Invoke(nullptr);
    // Exactly one ping: the listener found the live Mover again through the data, and was called
    // once.
    EXPECT_EQ(MoverPings(), 1);
}
} // namespace EngineApiTests
