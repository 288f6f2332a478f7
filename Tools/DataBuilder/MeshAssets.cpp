// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tools/DataBuilder/MeshAssets.h"

#include <cmath>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/Loading/PreloadData.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFileWriter.h"

namespace
{
// Generates meshes from formulas and writes them out as serialized asset files. The cube, quad and
// capsule are gathered in a MeshBuilder, which turns their triangles by the vertex normals and
// hands the arrays to a Mesh in one WriteTo. The compression-check sheet fills its own arrays
// instead, as it carries tangents, colours, bone weights and a second uv set that the builder does
// not hold. The two serializers put objects into a SerializedAssetFileWriter under fixed local IDs
// and report failure by the log and a false result. AddUnitCubeLightmapUVs relies on the vertex
// order that BuildUnitCubeMesh produces, so the two must change together.
constexpr float kPi = 3.14159265358979323846f;

// Vertices and triangles under construction; triangles are turned so that they wind clockwise seen from outside
// (their face normal agrees with the vertex normals).
struct MeshBuilder
{
    // The arrays run in step: vertex i owns positions[i], normals[i] and uvs[2i], uvs[2i + 1].
    // WriteTo passes the size of `positions` as the count for the others, so vertices must be
    // added through Add.
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::vector<float> uvs;
    std::vector<uint16_t> indices;

    uint16_t Add(const Vector3f& position, const Vector3f& normal, float u, float v)
    {
        positions.push_back(position);
        normals.push_back(normal);
        uvs.push_back(u);
        uvs.push_back(v);
        // Indices are 16-bit, so a builder can address 65536 vertices at most; one more would wrap
        // around to index 0.
        return static_cast<uint16_t>(positions.size() - 1);
    }

    // The corners may be given in either order: the cross product of two edges is compared with
    // the summed vertex normals, and the last two corners are swapped when they point apart. The
    // three vertices must already have been added.
    void Triangle(uint16_t a, uint16_t b, uint16_t c)
    {
        const Vector3f ab = positions[b] - positions[a];
        const Vector3f ac = positions[c] - positions[a];
        const Vector3f face(ab.y * ac.z - ab.z * ac.y, ab.z * ac.x - ab.x * ac.z, ab.x * ac.y - ab.y * ac.x);
        const Vector3f outward = normals[a] + normals[b] + normals[c];
        const float agreement = face.x * outward.x + face.y * outward.y + face.z * outward.z;
        // The test is for an exact zero, so only corners that coincide or lie exactly in line are
        // dropped; a thin sliver is kept.
        if (face.x == 0 && face.y == 0 && face.z == 0)
            return; // degenerate (at a pole): left out
        indices.push_back(a);
        if (agreement >= 0)
        {
            indices.push_back(b);
            indices.push_back(c);
        }
        else
        {
            indices.push_back(c);
            indices.push_back(b);
        }
    }

    // Replaces what the mesh held. The bounds are computed last because they derive from the
    // vertices set here.
    void WriteTo(Mesh& mesh) const
    {
        mesh.Clear(false);
        const uint32_t count = static_cast<uint32_t>(positions.size());
        mesh.SetVertices(positions.data(), count);
        mesh.SetNormals(normals.data(), count);
        mesh.SetUV(0, uvs.data(), 2, count);
        mesh.SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), 0, kMeshTopologyTriangles, kMeshIndices16Bit, 0);
        mesh.RecalculateBounds();
    }
};

template <class T> T* CreateObject()
{
    // The caller owns the result, must check it for null and releases it with
    // DeleteObjectInstance.
    return static_cast<T*>(Object::CreateByType(TypeOf<T>(), TypeOf<T>(), kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
}
} // namespace

// Corners are not shared between faces, because each face needs its own flat normal and its own
// 0..1 uv square: 6 faces x 4 corners = 24 vertices.
void BuildUnitCubeMesh(Mesh& mesh)
{
    MeshBuilder builder;
    for (int axis = 0; axis < 3; ++axis)
    {
        for (float sign : {-1.0f, 1.0f})
        {
            float n[3] = {0, 0, 0};
            n[axis] = sign;
            const Vector3f normal(n[0], n[1], n[2]);
            uint16_t corners[4];
            for (int corner = 0; corner < 4; ++corner)
            {
                float p[3];
                p[axis] = 0.5f * sign;
                // The two in-plane axes follow `axis` cyclically: on a y face (axis 1) corner bit
                // 0 moves along z and bit 1 along x. Corner 1 of the +y face is therefore at
                // (-0.5, 0.5, 0.5).
                p[(axis + 1) % 3] = (corner & 1) != 0 ? 0.5f : -0.5f;
                p[(axis + 2) % 3] = (corner & 2) != 0 ? 0.5f : -0.5f;
                corners[corner] = builder.Add(Vector3f(p[0], p[1], p[2]), normal, (corner & 1) != 0 ? 1.0f : 0.0f,
                                              (corner & 2) != 0 ? 1.0f : 0.0f);
            }
            // Corners 0, 1, 3 turn towards the positive axis. On a negative face the agreement is
            // 1 x -3 = -3, so Triangle stores 0, 3, 1 instead.
            builder.Triangle(corners[0], corners[1], corners[3]);
            builder.Triangle(corners[0], corners[3], corners[2]);
        }
    }
    builder.WriteTo(mesh);
}

// The vertex count is the only thing checked. The charts land on the right faces only if the
// vertices still lie in the order of BuildUnitCubeMesh, four to a face.
bool AddUnitCubeLightmapUVs(Mesh& mesh, int uvSet)
{
    constexpr uint32_t kCubeVertexCount = 24;
    if (mesh.GetVertexCount() != kCubeVertexCount)
        return false;
    std::vector<float> uvs(kCubeVertexCount * 2);
    for (uint32_t vertex = 0; vertex < kCubeVertexCount; ++vertex)
    {
        // Four vertices per face; corner bit 0 runs along u, bit 1 along v, as the cube's first uv set.
        const uint32_t face = vertex / 4, corner = vertex % 4;
        const float u = (corner & 1) != 0 ? 1.0f : 0.0f;
        const float v = (corner & 2) != 0 ? 1.0f : 0.0f;
        const float span = 1.0f - 2.0f * kCubeLightmapChartInset;
        // Worked for vertex 17: face 4, corner 1, so u = 1 and v = 0. Its cell is column 1, row 1,
        // and the span is 1 - 2/32 = 0.9375, giving u (1 + 0.03125 + 0.9375) / 3 = 0.65625 and,
        // below, v (1 + 0.03125) / 2 = 0.515625.
        uvs[vertex * 2] = (static_cast<float>(face % 3) + kCubeLightmapChartInset + u * span) / 3.0f;
        uvs[vertex * 2 + 1] = (static_cast<float>(face / 3) + kCubeLightmapChartInset + v * span) / 2.0f;
    }
    mesh.SetUV(uvSet, uvs.data(), 2, kCubeVertexCount);
    return true;
}

void BuildUnitQuadMesh(Mesh& mesh)
{
    MeshBuilder builder;
    const Vector3f facing(0, 0, -1); // towards the viewer of a canvas
    const uint16_t a = builder.Add(Vector3f(0, 0, 0), facing, 0, 0);
    const uint16_t b = builder.Add(Vector3f(0, 1, 0), facing, 0, 1);
    const uint16_t c = builder.Add(Vector3f(1, 1, 0), facing, 1, 1);
    const uint16_t d = builder.Add(Vector3f(1, 0, 0), facing, 1, 0);
    // Both triangles already face -z in this order, so the builder keeps it: for a, b, c the edges
    // (0, 1, 0) and (1, 1, 0) cross to (0, 0, -1).
    builder.Triangle(a, b, c);
    builder.Triangle(c, d, a);
    builder.WriteTo(mesh);
}

// Rows of vertices run from the top pole to the bottom one and neighbouring rows are joined into
// strips. `segments` and `rings` are divisors and must be at least 1, and 2 x (rings + 1) x
// (segments + 1) vertices must fit 16-bit indices.
void BuildCapsuleMesh(Mesh& mesh, float radius, float height, int segments, int rings)
{
    MeshBuilder builder;
    // Half the length of the straight part: radius 0.5 and height 2 give 0.5. A height of no more
    // than two radii gives 0; the two equators then coincide and Triangle drops the band between
    // them as degenerate.
    const float halfCylinder = std::max(0.0f, height * 0.5f - radius);
    const int rowLength = segments + 1; // the seam column is doubled so the uv wraps
    int rowCount = 0;
    // Top hemisphere from the pole down to its equator, then the bottom one from its equator to the pole; the band
    // between the two equators is the cylinder.
    for (int hemisphere = 0; hemisphere < 2; ++hemisphere)
    {
        for (int ring = 0; ring <= rings; ++ring)
        {
            // The angle from the +y axis: 0 to 90 degrees in the first hemisphere, 90 to 180 in
            // the second. With 8 rings, ring 4 lies at 45 degrees in the first and at 135 in the
            // second.
            const float phi =
                kPi * 0.5f * (hemisphere == 0 ? static_cast<float>(ring) / rings : 1.0f + static_cast<float>(ring) / rings);
            const float centerY = hemisphere == 0 ? halfCylinder : -halfCylinder;
            for (int segment = 0; segment <= segments; ++segment)
            {
                const float theta = 2.0f * kPi * static_cast<float>(segment) / segments;
                const Vector3f normal(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
                const Vector3f position(normal.x * radius, centerY + normal.y * radius, normal.z * radius);
                const float v = height > 0 ? (position.y + height * 0.5f) / height : 0.0f;
                builder.Add(position, normal, static_cast<float>(segment) / segments, v);
            }
            ++rowCount;
        }
    }
    // With 8 rings there are 18 rows and so 17 strips; strip 8, between rows 8 and 9, joins the
    // equators and forms the cylinder.
    for (int row = 0; row + 1 < rowCount; ++row)
    {
        for (int segment = 0; segment < segments; ++segment)
        {
            const uint16_t a = static_cast<uint16_t>(row * rowLength + segment);
            const uint16_t b = static_cast<uint16_t>(a + 1);
            const uint16_t c = static_cast<uint16_t>(a + rowLength);
            const uint16_t d = static_cast<uint16_t>(c + 1);
            builder.Triangle(a, c, b);
            builder.Triangle(b, c, d);
        }
    }
    builder.WriteTo(mesh);
}

void BuildCompressionCheckMesh(Mesh& mesh)
{
    constexpr int kColumns = 6, kRows = 5, kBones = 4;
    std::vector<Vector3f> positions, normals;
    std::vector<Vector4f> tangents;
    std::vector<float> uv0, uv1;
    std::vector<ColorRGBAf> colours;
    std::vector<BoneWeights4> weights;
    // One to four influences in turn; the bone indices rotate so every bone is used in every slot.
    const float kInfluences[4][4] = {{1, 0, 0, 0}, {0.7f, 0.3f, 0, 0}, {0.5f, 0.3f, 0.2f, 0}, {0.4f, 0.3f, 0.2f, 0.1f}};
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column)
        {
            const float u = static_cast<float>(column) / (kColumns - 1), v = static_cast<float>(row) / (kRows - 1);
            const float x = -1.0f + 2.0f * u, y = 3.0f * v;
            positions.push_back(Vector3f(x, y, 0.2f * std::sin(3.0f * x + y)));
            // Directions around a sphere, half a step off the x axis so z stays away from 0.
            const float theta = 2.0f * kPi * (static_cast<float>(column) + 0.5f) / kColumns;
            const float phi = (v - 0.5f) * kPi * 0.55f;
            const Vector3f normal(std::cos(phi) * std::cos(theta), std::sin(phi), std::cos(phi) * std::sin(theta));
            normals.push_back(normal);
            // The tangent (0.3, -0.4, normal.z) is divided by its own length; 0.25 is 0.3² + 0.4².
            const float length = std::sqrt(0.25f + normal.z * normal.z);
            tangents.push_back(
                Vector4f(0.3f / length, -0.4f / length, normal.z / length, (row + column) % 2 == 0 ? 1.0f : -1.0f));
            uv0.insert(uv0.end(), {u, v});
            uv1.insert(uv1.end(), {3.0f * u, 3.0f * v, 0.5f});
            colours.push_back(ColorRGBAf(u, v, 0.5f, 1.0f));
            const int vertex = row * kColumns + column;
            BoneWeights4 influence = {};
            for (int slot = 0; slot < 4; ++slot)
            {
                influence.weight[slot] = kInfluences[vertex % 4][slot];
                // Vertex 6 takes pattern 2 (0.5, 0.3, 0.2) on bones 2, 3 and 0; its unused fourth
                // slot gets bone 0 with weight 0.
                influence.boneIndex[slot] = influence.weight[slot] > 0 ? (vertex + slot) % kBones : 0;
            }
            weights.push_back(influence);
        }
    std::vector<uint16_t> indices;
    for (int row = 0; row + 1 < kRows; ++row)
        for (int column = 0; column + 1 < kColumns; ++column)
        {
            const uint16_t a = static_cast<uint16_t>(row * kColumns + column);
            const uint16_t b = static_cast<uint16_t>(a + 1), c = static_cast<uint16_t>(a + kColumns),
                           d = static_cast<uint16_t>(c + 1);
            // The winding is fixed here and not turned by the normals, which point around a sphere
            // and say nothing about the sheet's own facing.
            indices.insert(indices.end(), {a, c, d, a, d, b});
        }
    mesh.Clear(false);
    const auto count = static_cast<uint32_t>(positions.size());
    mesh.SetVertices(positions.data(), count);
    mesh.SetNormals(normals.data(), count);
    mesh.SetTangents(tangents.data(), count);
    mesh.SetUV(0, uv0.data(), 2, count);
    mesh.SetUV(1, uv1.data(), 3, count);
    mesh.SetColors(colours.data(), count);
    mesh.SetIndices(indices.data(), static_cast<uint32_t>(indices.size()), 0, kMeshTopologyTriangles, kMeshIndices16Bit, 0);
    mesh.SetBoneWeights(weights.data(), count);
    Matrix4x4f poses[kBones];
    for (int bone = 0; bone < kBones; ++bone)
        poses[bone].SetTranslate(Vector3f(0.0f, -static_cast<float>(bone), 0.0f));
    mesh.SetBindPoses(poses, kBones);
    mesh.RecalculateBounds();
}

bool SerializeMeshAsset(Mesh& mesh, int level, dynamic_array<uint8_t>& out)
{
    // Checked before the cast below, which would turn 256 into 0, and before the mesh is touched:
    // a refused level leaves its compression setting as it was.
    if (level < 0 || level > 3)
    {
        KORVA_ERROR("The mesh '%s' cannot be written at compression level %d (0 to 3)", mesh.GetName(), level);
        return false;
    }
    mesh.SetMeshCompression(static_cast<uint8_t>(level));
    SerializedAssetFileWriter writer(kMemSerialization);
    writer.SetBigEndian(false);
    writer.SetHasTypeTrees(true);
    if (writer.AddObject(kMeshAssetLocalID, mesh) && writer.Write(out))
        return true;
    KORVA_ERROR("The mesh '%s' could not be serialized", mesh.GetName());
    return false;
}

bool SerializeSharedAssetsWithMeshes(dynamic_array<uint8_t>& out)
{
    PreloadData* preload = CreateObject<PreloadData>();
    Mesh* cube = CreateObject<Mesh>();
    Mesh* capsule = CreateObject<Mesh>();
    // Any of the three may be null here; the others must still be released, so there is no early
    // return.
    bool written = preload != nullptr && cube != nullptr && capsule != nullptr;
    if (written)
    {
        cube->SetName("Cube");
        BuildUnitCubeMesh(*cube);
        capsule->SetName("Capsule");
        BuildCapsuleMesh(*capsule, 0.5f, 2.0f, 16, 8);
        SerializedAssetFileWriter writer(kMemSerialization);
        writer.SetBigEndian(false);
        writer.SetHasTypeTrees(true);
        written = writer.AddObject(1, *preload) && writer.AddObject(kSharedAssetsCubeLocalID, *cube) &&
                  writer.AddObject(kSharedAssetsCapsuleLocalID, *capsule) && writer.Write(out);
    }
    // Runs on success and failure alike. The writer, which was given references to these objects,
    // has already gone out of scope with the block above.
    for (Object* object : {static_cast<Object*>(preload), static_cast<Object*>(cube), static_cast<Object*>(capsule)})
        if (object != nullptr)
            DeleteObjectInstance(object);
    if (!written)
        KORVA_ERROR("The shared assets with the built-in meshes could not be serialized");
    return written;
}
