// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Test support of korva_meshes: meshes created and destroyed as registered objects, a unit cube, and a component
// that records the mesh messages it receives.
#pragma once

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/ListNode.h"
#include "Runtime/GfxDevice/GfxDeviceNull.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

class Mesh;

/// A registered, empty mesh named `name`.
Mesh* NewTestMesh(const char* name = "TestMesh");
void DestroyTestObject(Object* object);
/// 24 vertices (four per face, with normals and one UV set), 36 triangle indices, bounds recalculated: a cube of
/// side 1 around the origin.
void FillUnitCube(Mesh& mesh);
/// The skinned arm: two bones, the root at (2, 0, 0) and its child one unit above it (bind poses their inverse
/// translations); four vertices: one on each bone, one halfway between them (half each), one beside the child.
/// One triangle.
void FillTwoBoneArm(Mesh& mesh);

// The stand-in for the animation module's Animator (class ID 95, "Animator"): skinned renderers without bone
// transforms find it above them and ask the installed animation interface for its skeleton.
class SkinningTestAnimator : public Component
{
public:
    explicit SkinningTestAnimator(MemLabelId label) : Component(label) {}
    const Type* GetType() const override { return TypeOf<SkinningTestAnimator>(); }
};

/// Registers MeshUserProbe (class ID 9201) and SkinningTestAnimator. Before TypeRegistry::Initialize.
void RegisterMeshTestClasses();

// A component that joins a mesh's user list and writes each mesh message it receives into its log.
class MeshUserProbe : public Component
{
public:
    explicit MeshUserProbe(MemLabelId label) : Component(label), m_Node(this) {}
    const Type* GetType() const override { return TypeOf<MeshUserProbe>(); }
    static void InitializeClass();

    ListNode<Object> m_Node;
    std::vector<std::string> m_Log;
    bool m_LeaveOnModify = false; // leave the user list from inside the handler
};

// The recording device, installed as the process-wide device for one test, noting each draw's index count, stream
// count, first and last stream and instance count.
class DrawNotingDevice : public GfxDeviceRecording
{
public:
    DrawNotingDevice()
    {
        ResetGraphicsCaps();
        SetGfxDevice(this);
        SetRealGfxDevice(this);
    }
    ~DrawNotingDevice() override
    {
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        ResetGraphicsCaps();
    }
    void DrawBuffers(GfxBuffer* indexBuffer, uint32_t indexStride, GfxBuffer* const* vertexBuffers, const uint32_t* strides,
                     int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount,
                     VertexDeclaration* declaration) override
    {
        (void)strides;
        (void)declaration;
        draws.push_back({indexBuffer != nullptr, indexStride, vertexBufferCount, rangeCount == 1 ? ranges[0].indexCount : 0u,
                         vertexBufferCount > 0 ? vertexBuffers[0] : nullptr, rangeCount == 1 ? ranges[0].instanceCount : 0u,
                         vertexBufferCount > 0 ? vertexBuffers[vertexBufferCount - 1] : nullptr});
    }
    struct Draw
    {
        bool indexed;
        uint32_t indexStride;
        int streams;
        uint32_t indexCount;
        GfxBuffer* firstStream;
        uint32_t instanceCount;
        GfxBuffer* lastStream;
    };
    std::vector<Draw> draws;
};
