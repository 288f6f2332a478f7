// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The stored records the graphics harnesses read (and the seed writer writes): a shader's fields after its name and
// a mesh's fields with the influences of a skin, in the order the shader and mesh classes transfer them.
#pragma once

#include <cstdint>

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderBlob.h"
#include "Runtime/Utilities/DynamicArray.h"

// The shader's stored fields in the order the shader class reads them (its name and references left out).
struct ShaderFuzzRecord
{
    SerializedShader parsedForm;
    ShaderBlobContainer container;

    static const char* GetTypeString() { return "ShaderFuzzRecord"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(parsedForm, "m_ParsedForm");
        transfer.Transfer(container.platforms, "platforms");
        transfer.Transfer(container.offsets, "offsets");
        transfer.Transfer(container.compressedLengths, "compressedLengths");
        transfer.Transfer(container.decompressedLengths, "decompressedLengths");
        transfer.Transfer(container.compressedBlob, "compressedBlob");
    }
};

// The mesh's stored fields in the order the mesh reads them (its name and collision data left out), then the
// influences of the skin.
struct MeshFuzzRecord
{
    dynamic_array<SubMesh> subMeshes{kMemTempAlloc};
    BlendShapeData shapes;
    dynamic_array<Matrix4x4f> bindPoses{kMemTempAlloc};
    dynamic_array<uint32_t> boneNameHashes{MemLabelId(kMemTempAlloc)};
    uint32_t rootBoneNameHash = 0;
    uint8_t compression = 0;
    bool readable = false, keepVertices = false, keepIndices = false;
    int32_t indexFormat = 0;
    dynamic_array<uint8_t> indexBuffer{MemLabelId(kMemTempAlloc)};
    VertexData vertexData;
    CompressedMesh compressed;
    AABB bounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    dynamic_array<uint8_t> influences{MemLabelId(kMemTempAlloc)};

    static const char* GetTypeString() { return "MeshFuzzRecord"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(subMeshes, "m_SubMeshes");
        transfer.Align();
        transfer.Transfer(shapes, "m_Shapes");
        transfer.Transfer(bindPoses, "m_BindPose");
        transfer.Align();
        transfer.Transfer(boneNameHashes, "m_BoneNameHashes");
        transfer.Align();
        transfer.Transfer(rootBoneNameHash, "m_RootBoneNameHash");
        transfer.Transfer(compression, "m_MeshCompression");
        transfer.Transfer(readable, "m_IsReadable");
        transfer.Transfer(keepVertices, "m_KeepVertices");
        transfer.Transfer(keepIndices, "m_KeepIndices");
        transfer.Align();
        transfer.Transfer(indexFormat, "m_IndexFormat");
        transfer.Transfer(indexBuffer, "m_IndexBuffer");
        transfer.Align();
        transfer.Transfer(vertexData, "m_VertexData");
        transfer.Align();
        transfer.Transfer(compressed, "m_CompressedMesh");
        transfer.Transfer(bounds, "m_LocalAABB");
        transfer.Transfer(influences, "m_Skin");
    }
};
