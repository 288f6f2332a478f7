// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// MeshFilter: handing its mesh to the renderer's assigner, "OnMeshFilterChanged" to the game object's components,
// taking the mesh away when the game object goes, its binary form and the old field name.
#include "Runtime/Graphics/Mesh/MeshFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/AwakeAfterLoadQueue.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/BaseClasses/Tests/BinaryTransferTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"
#include "Runtime/Serialize/Transfer/Tests/TypeTreeReadTestSupport.h"

namespace
{
// RecordAssignment is a free function with no fixture to write to, so the log lives in a function
// static. It outlasts each test, and SetUp has to empty it.
std::vector<std::pair<InstanceID, int32_t>>& Assignments()
{
    static std::vector<std::pair<InstanceID, int32_t>> s_Assignments;
    return s_Assignments;
}

// Takes the place of the renderer's assigner and notes who was given which mesh, in call order. A
// mesh ID of 0 stands for no mesh.
void RecordAssignment(GameObject& gameObject, int32_t meshInstanceID)
{
    Assignments().push_back({gameObject.GetInstanceID(), meshInstanceID});
}

struct MeshFilterTest : testing::Test
{
    // The recorder goes in before the objects are made, so that an assignment during their
    // creation or awake is logged too.
    void SetUp() override
    {
        Assignments().clear();
        previousAssigner = GetMeshFilterRendererAssigner();
        SetMeshFilterRendererAssigner(&RecordAssignment);
        gameObject = Create<GameObject>();
        gameObject->Reset();
        gameObject->SetName("Holder");
        gameObject->AwakeAfterLoad(kAwakeModeCreatedOrCloned);
        probe = Create<MeshUserProbe>();
        gameObject->AddComponentInternal(probe);
        mesh = NewTestMesh("Shown");
    }
    // The previous assigner comes back first, so what the deletions below assign no longer reaches
    // the log.
    void TearDown() override
    {
        SetMeshFilterRendererAssigner(previousAssigner);
        DeleteObjectInstance(gameObject);
        // IDs are kept instead of pointers because an object may already have gone with another.
        // The game object's own ID is in the list as well, and the lookup skips it here.
        for (auto it = owned.rbegin(); it != owned.rend(); ++it)
            if (Object* object = InstanceIDToObjectThreadSafe(*it, true))
                DeleteObjectInstance(object);
        DestroyTestObject(mesh);
    }
    template <typename T> T* Create()
    {
        T* object = static_cast<T*>(Object::CreateByType(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
        owned.push_back(object->GetInstanceID());
        return object;
    }
    MeshFilterRendererAssigner previousAssigner = nullptr;
    GameObject* gameObject = nullptr;
    MeshUserProbe* probe = nullptr;
    Mesh* mesh = nullptr;
    std::vector<InstanceID> owned;
};

// MeshFilter as an old version stored it: the mesh under "m_LodMesh".
struct StoredMeshFilter
{
    // The transfer names make this the old form; the C++ member names never reach the stored data.
    PPtr<GameObject> gameObject;
    PPtr<Mesh> lodMesh;
    static const char* GetTypeString() { return "MeshFilter"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(lodMesh, "m_LodMesh");
    }
};
} // namespace

// The log grows by one entry per step: 1 after attaching, 2 after the mesh is set, 3 after the
// message, 4 after the game object's end.
TEST_F(MeshFilterTest, TheMeshGoesToTheRendererAndTheComponentsHearOfIt)
{
    MeshFilter* filter = Create<MeshFilter>();
    gameObject->AddComponentInternal(filter);
    ASSERT_EQ(Assignments().size(), 1u) << "awake assigns (no mesh yet)";
    EXPECT_EQ(Assignments()[0].second, 0);
    // Drops what attaching the filter logged, so the exact comparison below sees the effect of
    // SetSharedMesh alone.
    probe->m_Log.clear();

    filter->SetSharedMesh(mesh);
    EXPECT_EQ(filter->GetSharedMesh(), mesh);
    EXPECT_EQ(filter->GetMeshInstanceID(), mesh->GetInstanceID());
    ASSERT_EQ(Assignments().size(), 2u);
    EXPECT_EQ(Assignments()[1], std::make_pair(gameObject->GetInstanceID(), mesh->GetInstanceID()));
    EXPECT_EQ(probe->m_Log, (std::vector<std::string>{"filter changed"}));

    // The message is sent by hand; the probe was already on the game object and merely serves as
    // its payload.
    MessageData added(TypeOf<Component>(), static_cast<Component*>(probe));
    gameObject->SendMessageToComponents(kOnDidAddComponent, added);
    EXPECT_EQ(Assignments().size(), 3u) << "a component added to the game object assigns again";

    filter->OnGameObjectDestroying();
    EXPECT_EQ(Assignments().back().second, 0) << "the renderer loses the mesh";
    EXPECT_EQ(probe->m_Log.back(), "filter changed");

    // Detached, nothing happens.
    MeshFilter* loose = Create<MeshFilter>();
    // This filter was not added to a game object, so there is nobody to assign to and the count
    // stays at 4.
    loose->SetSharedMesh(mesh);
    EXPECT_EQ(Assignments().size(), 4u);
}

TEST_F(MeshFilterTest, TheOldFieldNameFillsTheMesh)
{
    StoredMeshFilter stored;
    stored.lodMesh = mesh;
    StoredObject object(stored);
    MeshFilter* filter = Create<MeshFilter>();
    {
        StoredReader reader(object.Tree().Root(), object.Bytes());
        filter->TransferVirtual(*reader);
    }
    EXPECT_EQ(filter->GetMeshInstanceID(), mesh->GetInstanceID());

    // A round trip in the current form: what the filter writes now must be readable by another
    // filter, not just the old name.
    MeshFilter* copy = Create<MeshFilter>();
    ReadObjectBytes(*copy, WriteObjectBytes(*filter, kNoTransferFlags), kNoTransferFlags);
    EXPECT_EQ(copy->GetMeshInstanceID(), mesh->GetInstanceID());
}
