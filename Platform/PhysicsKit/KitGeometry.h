// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Shape geometries, the meshes and height fields they may refer to, and materials. Geometries are plain
// descriptions; meshes and height fields are shared kit objects released by their owner.
#pragma once

#include <cstdint>

#include "Platform/PhysicsKit/KitTypes.h"

namespace physkit
{
enum class GeometryType : uint32_t
{
    kSphere = 0,
    kCapsule = 1,
    kBox = 2,
    kConvexMesh = 3,
    kTriangleMesh = 4,
    kHeightField = 5,
    kInvalid = 0xFFFFFFFF,
};

/// Convex hull of a set of points, cooked by Cooking and loaded by Physics::createConvexMesh.
class ConvexMesh
{
public:
    uint32_t getNbVertices() const;
    const Vec3* getVertices() const;
    /// The hull's surface as triangles (indices into the vertices), wound outwards.
    uint32_t getNbTriangles() const;
    const uint32_t* getTriangles() const;
    /// Destroys the mesh once no shape uses it any more.
    void release();

private:
    friend struct KitAccess;
    ConvexMesh() = default;
    ~ConvexMesh() = default;

public:
    struct Data; // kit-private

private:
    Data* m_Data = nullptr;
};

/// Triangle mesh for static geometry (and scene queries on any actor).
class TriangleMesh
{
public:
    uint32_t getNbVertices() const;
    const Vec3* getVertices() const;
    uint32_t getNbTriangles() const;
    /// Three 32-bit indices per triangle.
    const uint32_t* getTriangles() const;
    /// Per triangle the index of the input triangle it came from, or null when the table was suppressed
    /// at cooking.
    const uint32_t* getTrianglesRemap() const;
    void release();

private:
    friend struct KitAccess;
    TriangleMesh() = default;
    ~TriangleMesh() = default;

public:
    struct Data; // kit-private

private:
    Data* m_Data = nullptr;
};

/// One height-field sample: a 16-bit height and two material indices (kept, not used by the solver).
struct HeightFieldSample
{
    int16_t height = 0;
    uint8_t materialIndex0 = 0;
    uint8_t materialIndex1 = 0;
};

struct HeightFieldDesc
{
    uint32_t nbRows = 0;                        // samples along local x
    uint32_t nbColumns = 0;                     // samples along local z
    const HeightFieldSample* samples = nullptr; // row major: samples[row * nbColumns + column]
    uint32_t sampleStride = sizeof(HeightFieldSample);
    bool isValid() const
    {
        return nbRows >= 2 && nbColumns >= 2 && samples != nullptr && sampleStride >= sizeof(HeightFieldSample);
    }
};

class HeightField
{
public:
    uint32_t getNbRows() const;
    uint32_t getNbColumns() const;
    float getHeight(uint32_t row, uint32_t column) const;
    void release();

private:
    friend struct KitAccess;
    HeightField() = default;
    ~HeightField() = default;

public:
    struct Data; // kit-private

private:
    Data* m_Data = nullptr;
};

/// Scale of a mesh geometry along the mesh's own axes.
struct MeshScale
{
    Vec3 scale{1.0f, 1.0f, 1.0f};
    bool isValid() const { return scale.isFinite() && scale.x != 0.0f && scale.y != 0.0f && scale.z != 0.0f; }
};

class Geometry
{
public:
    GeometryType getType() const { return m_Type; }

protected:
    explicit Geometry(GeometryType type) : m_Type(type) {}
    GeometryType m_Type;
};

/// A box of the given half extents around the shape's origin.
class BoxGeometry : public Geometry
{
public:
    BoxGeometry() : Geometry(GeometryType::kBox) {}
    BoxGeometry(float hx, float hy, float hz) : Geometry(GeometryType::kBox), halfExtents(hx, hy, hz) {}
    explicit BoxGeometry(const Vec3& h) : Geometry(GeometryType::kBox), halfExtents(h) {}
    bool isValid() const
    {
        return halfExtents.isFinite() && halfExtents.x > 0.0f && halfExtents.y > 0.0f && halfExtents.z > 0.0f;
    }
    Vec3 halfExtents;
};

class SphereGeometry : public Geometry
{
public:
    SphereGeometry() : Geometry(GeometryType::kSphere) {}
    explicit SphereGeometry(float r) : Geometry(GeometryType::kSphere), radius(r) {}
    bool isValid() const { return std::isfinite(radius) && radius > 0.0f; }
    float radius = 0.0f;
};

/// A capsule along the shape's local x axis: a segment of length 2 × halfHeight swept by radius.
class CapsuleGeometry : public Geometry
{
public:
    CapsuleGeometry() : Geometry(GeometryType::kCapsule) {}
    CapsuleGeometry(float r, float hh) : Geometry(GeometryType::kCapsule), radius(r), halfHeight(hh) {}
    bool isValid() const { return std::isfinite(radius) && std::isfinite(halfHeight) && radius > 0.0f && halfHeight >= 0.0f; }
    float radius = 0.0f;
    float halfHeight = 0.0f;
};

class ConvexMeshGeometry : public Geometry
{
public:
    ConvexMeshGeometry() : Geometry(GeometryType::kConvexMesh) {}
    explicit ConvexMeshGeometry(ConvexMesh* mesh, const MeshScale& s = MeshScale())
        : Geometry(GeometryType::kConvexMesh), scale(s), convexMesh(mesh)
    {
    }
    bool isValid() const { return convexMesh != nullptr && scale.isValid(); }
    MeshScale scale;
    ConvexMesh* convexMesh = nullptr;
};

class TriangleMeshGeometry : public Geometry
{
public:
    TriangleMeshGeometry() : Geometry(GeometryType::kTriangleMesh) {}
    explicit TriangleMeshGeometry(TriangleMesh* mesh, const MeshScale& s = MeshScale())
        : Geometry(GeometryType::kTriangleMesh), scale(s), triangleMesh(mesh)
    {
    }
    bool isValid() const { return triangleMesh != nullptr && scale.isValid(); }
    MeshScale scale;
    TriangleMesh* triangleMesh = nullptr;
};

/// Samples at (row × rowScale, height × heightScale, column × columnScale) in shape space.
class HeightFieldGeometry : public Geometry
{
public:
    HeightFieldGeometry() : Geometry(GeometryType::kHeightField) {}
    HeightFieldGeometry(HeightField* hf, float hs, float rs, float cs)
        : Geometry(GeometryType::kHeightField), heightField(hf), heightScale(hs), rowScale(rs), columnScale(cs)
    {
    }
    bool isValid() const
    {
        return heightField != nullptr && std::isfinite(heightScale) && std::isfinite(rowScale) && std::isfinite(columnScale) &&
               heightScale > 0.0f && rowScale > 0.0f && columnScale > 0.0f;
    }
    HeightField* heightField = nullptr;
    float heightScale = 1.0f, rowScale = 1.0f, columnScale = 1.0f;
};

/// Any one geometry by value (what Shape::getGeometry returns). The geometries share their storage: only the member
/// `type` names holds a value (a box while the type is invalid).
struct GeometryHolder
{
    GeometryType type = GeometryType::kInvalid;
    union
    {
        BoxGeometry box;
        SphereGeometry sphere;
        CapsuleGeometry capsule;
        ConvexMeshGeometry convexMesh;
        TriangleMeshGeometry triangleMesh;
        HeightFieldGeometry heightField;
    };

    GeometryHolder() : box() {}
    explicit GeometryHolder(const Geometry& g) : box() { store(g); }
    /// False (and type kInvalid) for an invalid geometry.
    bool store(const Geometry& g);
    const Geometry& any() const;
};

/// True when the geometry's values can be simulated (finite, positive sizes, a mesh present).
bool isGeometryValid(const Geometry& geometry);

/// Surface properties. Friction and restitution of two touching shapes combine by the stronger of the two
/// materials' modes (average < min < multiply < max); both default to the average.
class Material
{
public:
    void setStaticFriction(float value);
    float getStaticFriction() const { return m_StaticFriction; }
    void setDynamicFriction(float value);
    float getDynamicFriction() const { return m_DynamicFriction; }
    void setRestitution(float value);
    float getRestitution() const { return m_Restitution; }
    void setFrictionCombineMode(CombineMode mode);
    CombineMode getFrictionCombineMode() const { return m_FrictionCombine; }
    void setRestitutionCombineMode(CombineMode mode);
    CombineMode getRestitutionCombineMode() const { return m_RestitutionCombine; }
    void* userData = nullptr;
    /// Removes the material from the physics object's list; the memory goes when no shape uses it.
    void release();

private:
    friend struct KitAccess;
    Material() = default;
    ~Material() = default;
    float m_StaticFriction = 0.0f, m_DynamicFriction = 0.0f, m_Restitution = 0.0f;
    CombineMode m_FrictionCombine = CombineMode::kAverage, m_RestitutionCombine = CombineMode::kAverage;
    uint32_t m_References = 1; // the physics object's list + each shape that uses it
    class Physics* m_Physics = nullptr;
};
} // namespace physkit
