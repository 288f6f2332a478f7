// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Cooking: turns points and triangles into convex and triangle meshes, written to a stream in the kit's own
// byte format (loaded back by Physics::createConvexMesh / createTriangleMesh) or created directly.
//
// Cooked byte layout (little endian):
//   u32 magic "KVCM" | u32 format version (2) | u32 kind (1 convex, 2 triangles)
//   u32 vertex count V | u32 triangle count T | u32 input triangle count I (triangles with a remap table, else 0)
//   V × 3 floats | T × 3 u32 indices | (I != 0) T × u32 input-triangle indices, each below I
#pragma once

#include <cstdint>

#include "Platform/PhysicsKit/KitTypes.h"

namespace physkit
{
class Physics;
class Foundation;
class ConvexMesh;
class TriangleMesh;
class OutputStream;
struct CookingData;

/// Points at caller memory: count elements, stride bytes apart.
struct BoundedData
{
    const void* data = nullptr;
    uint32_t count = 0;
    uint32_t stride = 0;
};

namespace ConvexFlag
{
enum : uint32_t
{
    kComputeConvex = 1, // the points are any cloud; the hull is computed
    kInflateConvex = 2, // the hull is pushed out by the skin width
};
}

struct ConvexMeshDesc
{
    BoundedData points; // Vec3 positions
    uint32_t flags = ConvexFlag::kComputeConvex;
    uint32_t vertexLimit = 256; // the hull may have at most this many vertices (4..256)
    bool isValid() const
    {
        return points.data && points.count >= 4 && points.stride >= 12 && vertexLimit >= 4 && vertexLimit <= 256;
    }
};

namespace MeshFlag
{
enum : uint32_t
{
    kFlipNormals = 1,
};
}

struct TriangleMeshDesc
{
    BoundedData points;    // Vec3 positions
    BoundedData triangles; // three u32 indices per element
    uint32_t flags = 0;
    bool isValid() const;
};

namespace MeshPreprocessingFlag
{
enum : uint32_t
{
    kWeldVertices = 1,     // merge vertices closer than meshWeldTolerance
    kDisableCleanMesh = 2, // keep degenerate triangles and unused vertices
};
}

struct CookingParams
{
    float skinWidth = 0.025f;      // convex inflation distance
    float areaTestEpsilon = 0.06f; // triangles of smaller area are removed by cleaning
    uint32_t meshPreprocessParams = 0;
    float meshWeldTolerance = 0.0f;
    bool suppressTriangleMeshRemapTable = false;
    bool buildTriangleAdjacencies = false;
    uint32_t targetPlatform = 0;               // kept for the host
    uint32_t meshCookingHint = 0;              // kept for the host
    float meshSizePerformanceTradeOff = 0.55f; // kept for the host
    ToleranceScale scale;
};

/// Insertion of directly created meshes (createTriangleMesh) into the physics object.
class PhysicsInsertionCallback
{
public:
    virtual ~PhysicsInsertionCallback() = default;
    virtual Physics& getPhysics() = 0;
};

class Cooking
{
public:
    void setParams(const CookingParams& params);
    const CookingParams& getParams() const;
    /// False (error) for invalid input, fewer than four non-coplanar points, or a hull over the limit.
    bool cookConvexMesh(const ConvexMeshDesc& desc, OutputStream& stream) const;
    bool cookTriangleMesh(const TriangleMeshDesc& desc, OutputStream& stream) const;
    /// Cleans and builds the mesh in memory; null (error) on invalid input or when nothing is left.
    TriangleMesh* createTriangleMesh(const TriangleMeshDesc& desc, PhysicsInsertionCallback& insertion) const;
    ConvexMesh* createConvexMesh(const ConvexMeshDesc& desc, PhysicsInsertionCallback& insertion) const;
    void release();

private:
    friend Cooking* createCooking(uint32_t, Foundation&, const CookingParams&);
    friend struct KitAccess;
    Cooking() = default;
    ~Cooking() = default;
    CookingData* m_Data = nullptr;
};

/// Null (error) on a version mismatch.
Cooking* createCooking(uint32_t version, Foundation& foundation, const CookingParams& params);
} // namespace physkit
