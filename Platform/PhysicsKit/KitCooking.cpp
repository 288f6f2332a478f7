// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Cooking of convex hulls and triangle meshes into the kit's byte format (layout in KitCooking.h), and
// loading them back through the physics object. Loading checks every count and index against the data.
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <tuple>

#include <LinearMath/btConvexHullComputer.h>

#include "Platform/PhysicsKit/KitInternal.h"

namespace physkit
{
namespace
{
constexpr uint32_t kCookedMagic = 0x4D43564B; // "KVCM" read as little-endian bytes
constexpr uint32_t kCookedVersion = 2;        // 2: the remap word holds the input triangle count
constexpr uint32_t kKindConvex = 1;
constexpr uint32_t kKindTriangles = 2;
// Bounds the counts of a header before anything is allocated from them. At 12 bytes per vertex or
// triangle, neither array can exceed 192 MiB.
constexpr uint32_t kMaxCookedElements = 1u << 24;

// Passes from the cooking or reading step to writeMesh or the make functions. Triangles take three
// indices each. The remap table is either empty or holds one entry per kept triangle.
struct CookedMesh
{
    std::vector<Vec3> vertices;
    std::vector<uint32_t> triangles;
    std::vector<uint32_t> remap;
    uint32_t inputTriangles = 0; // triangles given to the cooker: every remap entry is below it
};

// Packs strided points into a tight array and stops at the first non-finite one, leaving out
// partly filled. The caller must have checked the stride.
bool readPoints(const BoundedData& data, std::vector<Vec3>& out)
{
    out.resize(data.count);
    const uint8_t* bytes = static_cast<const uint8_t*>(data.data);
    for (uint32_t i = 0; i < data.count; ++i)
    {
        // Copying bytes avoids unaligned float reads, since the stride can be any size from 12 up.
        std::memcpy(&out[i], bytes + size_t(i) * data.stride, sizeof(Vec3));
        if (!out[i].isFinite())
            return false;
    }
    return true;
}

// Writes six header words, then vertices, triangles and remap table, in the order readMesh takes
// them and in the machine's byte order. A last header word of 0 tells the reader that no remap
// table follows.
void writeMesh(OutputStream& stream, uint32_t kind, const CookedMesh& mesh)
{
    const uint32_t header[6] = {kCookedMagic,
                                kCookedVersion,
                                kind,
                                static_cast<uint32_t>(mesh.vertices.size()),
                                static_cast<uint32_t>(mesh.triangles.size() / 3),
                                mesh.remap.empty() ? 0u : mesh.inputTriangles};
    stream.write(header, sizeof(header));
    if (!mesh.vertices.empty())
        stream.write(mesh.vertices.data(), static_cast<uint32_t>(mesh.vertices.size() * sizeof(Vec3)));
    if (!mesh.triangles.empty())
        stream.write(mesh.triangles.data(), static_cast<uint32_t>(mesh.triangles.size() * sizeof(uint32_t)));
    if (!mesh.remap.empty())
        stream.write(mesh.remap.data(), static_cast<uint32_t>(mesh.remap.size() * sizeof(uint32_t)));
}

// A short read counts as failure. The cast loses nothing, because the count limit keeps every
// request in readMesh well below 4 GiB.
bool readExactly(InputStream& stream, void* dest, size_t size)
{
    return stream.read(dest, static_cast<uint32_t>(size)) == size;
}

// Checks in stages: identity, counts, length, then contents, so that no size or index is used
// before it has been bounded. On false the mesh may be partly filled and must be dropped.
bool readMesh(InputStream& stream, uint32_t expectedKind, CookedMesh& mesh, const char* caller)
{
    uint32_t header[6];
    if (!readExactly(stream, header, sizeof(header)) || header[0] != kCookedMagic)
    {
        KIT_INVALID("%s: the stream does not hold a cooked mesh", caller);
        return false;
    }
    if (header[1] != kCookedVersion || header[2] != expectedKind)
    {
        KIT_INVALID("%s: cooked mesh of version %u and kind %u, expected version %u and kind %u", caller, header[1], header[2],
                    kCookedVersion, expectedKind);
        return false;
    }
    const uint32_t vertexCount = header[3], triangleCount = header[4], inputTriangles = header[5];
    // Cleaning only drops triangles, so a remapped mesh came from at least as many input triangles.
    if (vertexCount == 0 || triangleCount == 0 || vertexCount > kMaxCookedElements || triangleCount > kMaxCookedElements ||
        inputTriangles > kMaxCookedElements || (inputTriangles != 0 && inputTriangles < triangleCount) ||
        (expectedKind == kKindConvex && inputTriangles != 0))
    {
        KIT_INVALID("%s: implausible counts (%u vertices, %u triangles, %u input triangles)", caller, vertexCount, triangleCount,
                    inputTriangles);
        return false;
    }
    mesh.vertices.resize(vertexCount);
    mesh.triangles.resize(size_t(triangleCount) * 3);
    // The table has one entry per stored triangle, not per input triangle: 10 inputs with 8 kept
    // give 8 entries, each below 10.
    if (inputTriangles != 0)
        mesh.remap.resize(triangleCount);
    mesh.inputTriangles = inputTriangles;
    if (!readExactly(stream, mesh.vertices.data(), mesh.vertices.size() * sizeof(Vec3)) ||
        !readExactly(stream, mesh.triangles.data(), mesh.triangles.size() * sizeof(uint32_t)) ||
        (!mesh.remap.empty() && !readExactly(stream, mesh.remap.data(), mesh.remap.size() * sizeof(uint32_t))))
    {
        KIT_INVALID("%s: the cooked mesh is cut short", caller);
        return false;
    }
    for (const Vec3& v : mesh.vertices)
        if (!v.isFinite())
        {
            KIT_INVALID("%s: the cooked mesh holds a non-finite vertex", caller);
            return false;
        }
    for (uint32_t index : mesh.triangles)
        if (index >= vertexCount)
        {
            KIT_INVALID("%s: the cooked mesh holds vertex index %u of %u", caller, index, vertexCount);
            return false;
        }
    // Face indices of hits come from the remap table; one past the input would name a triangle the mesh lacks.
    for (uint32_t entry : mesh.remap)
        if (entry >= inputTriangles)
        {
            KIT_INVALID("%s: the cooked mesh remaps a triangle to input triangle %u of %u", caller, entry, inputTriangles);
            return false;
        }
    return true;
}

// Computes the hull, splits its faces into triangles, turns them outward and, on request, inflates
// the result. On false, out may already hold data and must not be used.
bool cookConvex(const CookingParams& params, const ConvexMeshDesc& desc, CookedMesh& out)
{
    if (!desc.isValid())
    {
        KIT_INVALID("Cooking: the convex description needs at least 4 points with a stride of at least 12 bytes and a vertex "
                    "limit of 4..256");
        return false;
    }
    std::vector<Vec3> points;
    if (!readPoints(desc.points, points))
    {
        KIT_INVALID("Cooking: the convex points are not finite");
        return false;
    }
    btConvexHullComputer hull;
    // The two zeros switch off shrinking, so the hull passes through the outermost points.
    hull.compute(&points[0].x, sizeof(Vec3), static_cast<int>(points.size()), 0.0f, 0.0f);
    // A tetrahedron, the smallest solid, has four vertices and four faces.
    if (hull.vertices.size() < 4 || hull.faces.size() < 4)
    {
        KIT_INVALID("Cooking: the points span no volume (%d hull vertices)", hull.vertices.size());
        return false;
    }
    // A hull over the limit is refused, not simplified.
    if (uint32_t(hull.vertices.size()) > desc.vertexLimit)
    {
        KIT_INVALID("Cooking: the hull has %d vertices, more than the limit of %u", hull.vertices.size(), desc.vertexLimit);
        return false;
    }
    // The order is kept, so the vertex numbers of the hull edges below index this array directly.
    for (int i = 0; i < hull.vertices.size(); ++i)
        out.vertices.push_back(fromBt(hull.vertices[i]));
    for (int f = 0; f < hull.faces.size(); ++f)
    {
        // Each face entry names just one of its edges; the others are reached by walking round the
        // face from there.
        const btConvexHullComputer::Edge* source = &hull.edges[hull.faces[f]];
        const int v0 = source->getSourceVertex();
        int v1 = source->getTargetVertex();
        // Splits the face into a fan around v0. A face 0, 1, 2, 3 gives (0, 1, 2) and (0, 2, 3);
        // the closing edge 3 to 0 leads back to v0 and ends the walk.
        for (const btConvexHullComputer::Edge* e = source->getNextEdgeOfFace(); e != source; e = e->getNextEdgeOfFace())
        {
            const int v2 = e->getTargetVertex();
            if (v2 == v0)
                break;
            out.triangles.insert(out.triangles.end(), {uint32_t(v0), uint32_t(v1), uint32_t(v2)});
            v1 = v2;
        }
    }
    // Outward winding: the signed volume must be positive.
    double volume = 0.0;
    // The sum is six times the signed volume, hence the division by 6 in the check further down.
    for (size_t t = 0; t < out.triangles.size(); t += 3)
        volume +=
            out.vertices[out.triangles[t]].dot(out.vertices[out.triangles[t + 1]].cross(out.vertices[out.triangles[t + 2]]));
    // Swapping two corners reverses a triangle. One test is enough for the hull because its faces
    // all share one orientation.
    if (volume < 0.0)
        for (size_t t = 0; t < out.triangles.size(); t += 3)
            std::swap(out.triangles[t + 1], out.triangles[t + 2]);
    // The negated form also refuses a NaN volume. A cube with an edge of 0.00005 has a volume of
    // 1.25e-13 and fails.
    if (!(std::fabs(volume) / 6.0 > 1e-12))
    {
        KIT_INVALID("Cooking: the hull has no volume");
        return false;
    }
    // Pushes each vertex away from the average of all vertices by skinWidth: one at distance 2
    // with a skin of 0.1 ends at 2.1. A vertex exactly on the average has no direction and stays
    // put.
    if (desc.flags & ConvexFlag::kInflateConvex)
    {
        Vec3 centre;
        for (const Vec3& v : out.vertices)
            centre = centre + v;
        centre = centre * (1.0f / float(out.vertices.size()));
        for (Vec3& v : out.vertices)
        {
            const Vec3 d = v - centre;
            const float len = d.magnitude();
            if (len > 0.0f)
                v = v + d * (params.skinWidth / len);
        }
    }
    return true;
}

// Validates the input, merges vertices, drops degenerate triangles, then renumbers what is left.
// Only the last steps write to out, so a refused mesh leaves it empty.
bool cookTriangles(const CookingParams& params, const TriangleMeshDesc& desc, CookedMesh& out)
{
    if (!desc.isValid())
    {
        KIT_INVALID("Cooking: the triangle description needs points (stride >= 12) and triangles (stride >= 12)");
        return false;
    }
    std::vector<Vec3> points;
    if (!readPoints(desc.points, points))
    {
        KIT_INVALID("Cooking: the mesh points are not finite");
        return false;
    }
    std::vector<uint32_t> indices(size_t(desc.triangles.count) * 3);
    const uint8_t* bytes = static_cast<const uint8_t*>(desc.triangles.data);
    for (uint32_t t = 0; t < desc.triangles.count; ++t)
    {
        std::memcpy(&indices[size_t(t) * 3], bytes + size_t(t) * desc.triangles.stride, 3 * sizeof(uint32_t));
        // These values index the representative and points arrays below, so the range check has to
        // come first.
        for (int k = 0; k < 3; ++k)
            if (indices[size_t(t) * 3 + size_t(k)] >= desc.points.count)
            {
                KIT_INVALID("Cooking: triangle %u names vertex %u of %u", t, indices[size_t(t) * 3 + size_t(k)],
                            desc.points.count);
                return false;
            }
    }
    // Welding: vertices in the same cell of size meshWeldTolerance (identical positions for 0) merge.
    std::vector<uint32_t> representative(points.size());
    // Each vertex starts out standing for itself, which is the final state when welding is off.
    for (uint32_t i = 0; i < points.size(); ++i)
        representative[i] = i;
    if (params.meshPreprocessParams & MeshPreprocessingFlag::kWeldVertices)
    {
        std::map<std::tuple<long long, long long, long long>, uint32_t> cells;
        // A tolerance of zero or below selects the exact comparison.
        const double cell = params.meshWeldTolerance > 0.0f ? params.meshWeldTolerance : 0.0;
        for (uint32_t i = 0; i < points.size(); ++i)
        {
            const Vec3& p = points[i];
            std::tuple<long long, long long, long long> key;
            // With a tolerance of 0.01, x = 0.012 and x = 0.014 both round to cell 1 and can
            // merge, while 0.016 falls into cell 2.
            if (cell > 0.0)
                key = {std::llround(p.x / cell), std::llround(p.y / cell), std::llround(p.z / cell)};
            else
                key = {std::bit_cast<int32_t>(p.x), std::bit_cast<int32_t>(p.y), std::bit_cast<int32_t>(p.z)};
            // emplace keeps an existing entry, so the lowest index in a cell represents it and its
            // position is used unchanged, with no averaging.
            representative[i] = cells.emplace(key, i).first->second;
        }
    }
    // With cleaning disabled each input triangle is kept, degenerate or not, and the remap table
    // becomes 0, 1, 2 and so on.
    const bool clean = (params.meshPreprocessParams & MeshPreprocessingFlag::kDisableCleanMesh) == 0;
    std::vector<uint32_t> triangles, remap;
    for (uint32_t t = 0; t < desc.triangles.count; ++t)
    {
        uint32_t a = representative[indices[size_t(t) * 3]], b = representative[indices[size_t(t) * 3 + 1]],
                 c = representative[indices[size_t(t) * 3 + 2]];
        if (clean)
        {
            // Welding can merge two corners of a thin triangle, so the test compares the
            // representatives, not the input indices.
            if (a == b || b == c || a == c)
                continue;
            // The squared length of the cross product is four times the squared area; it is zero
            // when the corners lie on one line.
            if ((points[b] - points[a]).cross(points[c] - points[a]).dot((points[b] - points[a]).cross(points[c] - points[a])) <=
                0.0f)
                continue;
        }
        // Exchanging two corners reverses the winding and with it the face normal.
        if (desc.flags & MeshFlag::kFlipNormals)
            std::swap(b, c);
        triangles.insert(triangles.end(), {a, b, c});
        // Records where the kept triangle came from. If triangle 1 of 0, 1, 2 is dropped, the
        // table reads 0, 2.
        remap.push_back(t);
    }
    if (triangles.empty())
    {
        KIT_INVALID("Cooking: no triangle is left after cleaning");
        return false;
    }
    // Keep only referenced vertices (always: welded-away vertices are never referenced).
    std::vector<uint32_t> newIndex(points.size(), 0xFFFFFFFF);
    for (uint32_t& index : triangles)
    {
        // A vertex gets the next free number at its first use. A first triangle (7, 3, 9) becomes
        // (0, 1, 2), and later uses of vertex 7 become 0.
        if (newIndex[index] == 0xFFFFFFFF)
        {
            newIndex[index] = static_cast<uint32_t>(out.vertices.size());
            out.vertices.push_back(points[index]);
        }
        index = newIndex[index];
    }
    out.triangles = std::move(triangles);
    // The input count is set together with the table. Without a table both stay empty or 0, which
    // writeMesh and readMesh take as no remapping.
    if (!params.suppressTriangleMeshRemapTable)
    {
        out.remap = std::move(remap);
        out.inputTriangles = desc.triangles.count;
    }
    return true;
}
} // namespace

// 12 bytes is the size of one point of three floats and of one triangle of three 32-bit indices.
// The values themselves are checked in cookTriangles.
bool TriangleMeshDesc::isValid() const
{
    return points.data && points.count > 0 && points.stride >= 12 && triangles.data && triangles.count > 0 &&
           triangles.stride >= 12;
}

// Refuses a caller built against another kit version with null. The parameters are copied, so
// later changes need setParams. The result is freed with Cooking::release.
Cooking* createCooking(uint32_t version, Foundation&, const CookingParams& params)
{
    if (version != kKitVersion)
    {
        KIT_INVALID("createCooking: version 0x%08x does not match the kit's 0x%08x", version, kKitVersion);
        return nullptr;
    }
    Cooking* cooking = KitAccess::make<Cooking>();
    cooking->m_Data = kitNew<CookingData>();
    cooking->m_Data->params = params;
    return cooking;
}

void Cooking::setParams(const CookingParams& params)
{
    m_Data->params = params;
}
const CookingParams& Cooking::getParams() const
{
    return m_Data->params;
}

void Cooking::release()
{
    // The data goes first, because its pointer is a member of the object destroyed next.
    kitDelete(m_Data);
    KitAccess::destroy(this);
}

// Writing starts only after cooking has succeeded, so a refused description leaves the stream
// untouched.
bool Cooking::cookConvexMesh(const ConvexMeshDesc& desc, OutputStream& stream) const
{
    CookedMesh mesh;
    if (!cookConvex(m_Data->params, desc, mesh))
        return false;
    writeMesh(stream, kKindConvex, mesh);
    return true;
}

bool Cooking::cookTriangleMesh(const TriangleMeshDesc& desc, OutputStream& stream) const
{
    CookedMesh mesh;
    if (!cookTriangles(m_Data->params, desc, mesh))
        return false;
    writeMesh(stream, kKindTriangles, mesh);
    return true;
}

// Cooks straight into a mesh without the byte format, ending in the same makeTriangleMesh call as
// Physics::createTriangleMesh. The arrays are moved, so the local mesh is spent afterwards.
TriangleMesh* Cooking::createTriangleMesh(const TriangleMeshDesc& desc, PhysicsInsertionCallback& insertion) const
{
    CookedMesh mesh;
    if (!cookTriangles(m_Data->params, desc, mesh))
        return nullptr;
    return makeTriangleMesh(*KitAccess::data(&insertion.getPhysics()), std::move(mesh.vertices), std::move(mesh.triangles),
                            std::move(mesh.remap));
}

// The same short cut for hulls; cookConvex fills no remap table, so there is none to hand over.
ConvexMesh* Cooking::createConvexMesh(const ConvexMeshDesc& desc, PhysicsInsertionCallback& insertion) const
{
    CookedMesh mesh;
    if (!cookConvex(m_Data->params, desc, mesh))
        return nullptr;
    return makeConvexMesh(*KitAccess::data(&insertion.getPhysics()), std::move(mesh.vertices), std::move(mesh.triangles));
}

ConvexMesh* Physics::createConvexMesh(InputStream& stream)
{
    CookedMesh mesh;
    if (!readMesh(stream, kKindConvex, mesh, "Physics::createConvexMesh"))
        return nullptr;
    // readMesh accepts any non-zero vertex count, which suits triangle meshes, but a solid needs
    // at least four.
    if (mesh.vertices.size() < 4)
    {
        KIT_INVALID("Physics::createConvexMesh: a hull needs at least 4 vertices");
        return nullptr;
    }
    return makeConvexMesh(*m_Data, std::move(mesh.vertices), std::move(mesh.triangles));
}

// The remap table is passed on empty when the mesh was cooked without one.
TriangleMesh* Physics::createTriangleMesh(InputStream& stream)
{
    CookedMesh mesh;
    if (!readMesh(stream, kKindTriangles, mesh, "Physics::createTriangleMesh"))
        return nullptr;
    return makeTriangleMesh(*m_Data, std::move(mesh.vertices), std::move(mesh.triangles), std::move(mesh.remap));
}
} // namespace physkit
