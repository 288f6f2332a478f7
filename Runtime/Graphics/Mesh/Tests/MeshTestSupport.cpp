// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Mesh/Tests/MeshTestSupport.h"

#include "Runtime/BaseClasses/MessageDescriptor.h"
#include "Runtime/BaseClasses/MessageDispatchTable.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Renderer.h"

namespace
{
// Turns mesh and renderer messages into text entries in a probe's log, and builds the meshes that
// tests work on. The handlers reach the probe through the dispatch table: RegisterMeshTestClasses
// puts InitializeClass into the type record, and class initialization then runs it to register
// them, so registration has to come first. The fill functions write a whole mesh through its
// public setters, vertices before the data that refers to them.
void HandleModify(Component* receiver, int, MessageData&)
{
    auto* probe = static_cast<MeshUserProbe*>(receiver);
    probe->m_Log.push_back("modify");
    // The entry is logged before the probe leaves, so the message that made it leave is still
    // recorded.
    if (probe->m_LeaveOnModify)
        probe->m_Node.RemoveFromList();
}

void HandleBounds(Component* receiver, int, MessageData&)
{
    static_cast<MeshUserProbe*>(receiver)->m_Log.push_back("bounds");
}

void HandleDelete(Component* receiver, int, MessageData& data)
{
    // The message carries the mesh, which can still give its name at this point. The name is
    // copied into the log string, so the entry outlives the mesh.
    Object* mesh = data.GetData<Object*>();
    static_cast<MeshUserProbe*>(receiver)->m_Log.push_back(std::string("delete ") + mesh->GetName());
}
void HandleFilterChanged(Component* receiver, int, MessageData&)
{
    static_cast<MeshUserProbe*>(receiver)->m_Log.push_back("filter changed");
}

void HandleBecameVisible(Component* receiver, int, MessageData&)
{
    static_cast<MeshUserProbe*>(receiver)->m_Log.push_back("became visible");
}

void HandleBecameInvisible(Component* receiver, int, MessageData&)
{
    static_cast<MeshUserProbe*>(receiver)->m_Log.push_back("became invisible");
}
} // namespace

// The handlers cast the receiver without a check, which holds because they are registered for
// MeshUserProbe alone.
void MeshUserProbe::InitializeClass()
{
    MessageDispatchTable& table = GetMessageDispatchTable();
    table.RegisterCallback(TypeOf<MeshUserProbe>(), kOnDidModifyMesh, &HandleModify, nullptr);
    table.RegisterCallback(TypeOf<MeshUserProbe>(), kOnDidModifyMeshBounds, &HandleBounds, nullptr);
    // The delete message is the one whose data is read, so it names Mesh as its data type; the
    // others pass nullptr and ignore their data.
    table.RegisterCallback(TypeOf<MeshUserProbe>(), kOnDidModifyMeshDelete, &HandleDelete, TypeOf<Mesh>());
    table.RegisterCallback(TypeOf<MeshUserProbe>(), kOnMeshFilterChanged, &HandleFilterChanged, nullptr);
    table.RegisterCallback(TypeOf<MeshUserProbe>(), kOnBecameVisible, &HandleBecameVisible, nullptr);
    table.RegisterCallback(TypeOf<MeshUserProbe>(), kOnBecameInvisible, &HandleBecameInvisible, nullptr);
}

void RegisterMeshTestClasses()
{
    TypeRegistrationRecord probe =
        MakeTypeRegistrationRecord<MeshUserProbe, Component>(9201, "MeshUserProbe", "", "Test", kTypeConcrete);
    // Set before the record is registered; without this hook no handler would be in the table and
    // the logs would stay empty.
    probe.initializeClass = &MeshUserProbe::InitializeClass;
    GetTypeRegistry().RegisterType(probe);
    // Needs no hook, since this class handles no messages.
    GetTypeRegistry().RegisterType(
        MakeTypeRegistrationRecord<SkinningTestAnimator, Component>(95, "Animator", "", "Test", kTypeConcrete));
}

// The caller owns the mesh and must pass it to DestroyTestObject.
Mesh* NewTestMesh(const char* name)
{
    Mesh* mesh = KORVA_NEW(Mesh, kMemBaseObject)(kMemBaseObject);
    Object::AllocateAndRegisterInstanceID(mesh);
    mesh->SetName(name);
    return mesh;
}

void DestroyTestObject(Object* object)
{
    DeleteObjectInstance(object);
}

void FillTwoBoneArm(Mesh& mesh)
{
    const Vector3f positions[4] = {Vector3f(2, 0.5f, 0), Vector3f(2, 1.5f, 0), Vector3f(2, 1, 0), Vector3f(3, 2, 0)};
    mesh.SetVertices(positions, 4);
    // Vertices 0, 1 and 2 all lie on the line x = 2, so the triangle takes vertex 3 to have an
    // area. Vertex 2 belongs to no triangle.
    const uint32_t triangle[3] = {0, 1, 3};
    mesh.SetIndicesWithBounds(triangle, 3, 0, kMeshTopologyTriangles, true, 0);
    const BoneWeights4 weights[4] = {{{1, 0, 0, 0}, {0, 0, 0, 0}},
                                     {{1, 0, 0, 0}, {1, 0, 0, 0}},
                                     {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}},
                                     {{1, 0, 0, 0}, {1, 0, 0, 0}}};
    mesh.SetBoneWeights(weights, 4);
    Matrix4x4f poses[2];
    // Each pose moves its bone's rest position to the origin. Vertex 0 at (2, 0.5, 0) becomes (0,
    // 0.5, 0) for bone 0, and vertex 1 at (2, 1.5, 0) becomes the same point for bone 1.
    poses[0].SetTranslate(Vector3f(-2, 0, 0));
    poses[1].SetTranslate(Vector3f(-2, -1, 0));
    mesh.SetBindPoses(poses, 2);
}

void FillUnitCube(Mesh& mesh)
{
    std::vector<Vector3f> positions, normals;
    std::vector<float> uvs;
    std::vector<uint16_t> indices;
    // Per face: its normal axis and sign; four corners around it.
    for (int axis = 0; axis < 3; ++axis)
    {
        for (int sign = -1; sign <= 1; sign += 2)
        {
            // Taken before the corners are added, so it is the index of the face's first vertex:
            // 0, 4, 8 and so on up to 20.
            const uint16_t base = static_cast<uint16_t>(positions.size());
            for (int corner = 0; corner < 4; ++corner)
            {
                float p[3];
                p[axis] = 0.5f * sign;
                // Bit 0 of the corner picks the side along the next axis and bit 1 along the one
                // after, wrapping round. For axis 1, sign 1, corner 1 this gives p[1] = 0.5, p[2]
                // = 0.5, p[0] = -0.5.
                p[(axis + 1) % 3] = (corner & 1) ? 0.5f : -0.5f;
                p[(axis + 2) % 3] = (corner & 2) ? 0.5f : -0.5f;
                positions.push_back(Vector3f(p[0], p[1], p[2]));
                float n[3] = {0, 0, 0};
                n[axis] = static_cast<float>(sign);
                normals.push_back(Vector3f(n[0], n[1], n[2]));
                uvs.push_back((corner & 1) ? 1.0f : 0.0f);
                uvs.push_back((corner & 2) ? 1.0f : 0.0f);
            }
            // Two triangles share the diagonal from corner 0 to corner 3. With base 8 they become
            // 8, 9, 11 and 8, 11, 10.
            const uint16_t quad[6] = {0, 1, 3, 0, 3, 2};
            for (uint16_t q : quad)
                indices.push_back(static_cast<uint16_t>(base + q));
        }
    }
    mesh.SetVertices(positions.data(), static_cast<uint32_t>(positions.size()));
    mesh.SetNormals(normals.data(), static_cast<uint32_t>(normals.size()));
    // The count is in vertices, not floats: 48 floats at 2 per vertex make 24.
    mesh.SetUV(0, uvs.data(), 2, static_cast<uint32_t>(positions.size()));
    mesh.SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), 0, kMeshTopologyTriangles, kMeshIndices16Bit, 0);
    mesh.RecalculateBounds();
}
