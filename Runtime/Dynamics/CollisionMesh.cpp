// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Dynamics/CollisionMesh.h"

#include <cstring>
#include <mutex>

#include "Platform/PhysicsKit/KitCooking.h"
#include "Platform/PhysicsKit/KitFoundation.h"
#include "Platform/PhysicsKit/KitGeometry.h"
#include "Platform/PhysicsKit/KitPhysics.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Dynamics/PhysicsKitGlue.h"
#include "Runtime/Dynamics/PhysicsKitSetup.h"
#include "Runtime/Geometry/VertexWelding.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectQueries.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace
{
// Only the triangle path of CookPhysicsMesh tests this bit, while any nonzero `transformFlags`
// moves the points: 4 transforms and flips, 1 transforms without flipping.
constexpr uint32_t kFlipNormalsTransformBit = 4;
constexpr uint32_t kConvexVertexLimit = 256;

// Cooking shares the kit's one cooking object, whose parameters each call changes and restores.
std::mutex s_CookingLock;

// `first` + separator + `second`, the separator only when both are non-empty.
core::string JoinWithSeparator(const core::string& first, const char* separator, const core::string& second)
{
    if (first.empty())
        return second;
    if (second.empty())
        return first;
    return first + separator + second;
}

// The two Format results always hold their fixed words, so only an empty owner path can drop a
// separator; the text then opens at `Mesh asset path`, without a leading comma.
core::string DescribeMeshForMessage(const CollisionMeshSource& mesh)
{
    const core::string owner = GetSceneHierarchyPathMessage(InstanceIDToObject(mesh.GetOwnerInstanceID()));
    core::string text = JoinWithSeparator(owner, ", ", Format("Mesh asset path \"%s\"", mesh.GetAssetPath().c_str()));
    return JoinWithSeparator(text, " ", Format("Mesh name \"%s\"", mesh.GetMeshName().c_str()));
}

// Saves the cooking object's parameters and puts them back when the call ends.
class CookingParamsScope
{
public:
    // Create this only with s_CookingLock held: the destructor writes the saved copy back, so a
    // change made by another thread in between would be lost.
    explicit CookingParamsScope(physkit::Cooking& cooking) : m_Cooking(cooking), m_Saved(cooking.getParams()) {}
    ~CookingParamsScope() { m_Cooking.setParams(m_Saved); }
    physkit::CookingParams Current() const { return m_Cooking.getParams(); }

private:
    physkit::Cooking& m_Cooking;
    physkit::CookingParams m_Saved;
};

// Scratch arrays for one cook, in temporary memory. The kit descriptors built below take pointers
// into `positions` and `indices`, so the input must outlive them and must not be resized in
// between.
struct CookingInput
{
    dynamic_array<Vector3f> positions{kMemTempAlloc};
    dynamic_array<uint32_t> indices{MemLabelId(kMemTempAlloc)};
    dynamic_array<int32_t> remap{MemLabelId(kMemTempAlloc)};
};

bool Extract(const CollisionMeshSource& mesh, bool convex, uint32_t cookingFlags, CookingInput& input)
{
    // Convex hulls are always cooked from welded points.
    const uint32_t options = !convex && (cookingFlags & kCookingNoVertexWelding) != 0 ? kExtractWithoutWelding : 0u;
    return ExtractMeshForCooking(mesh, input.positions, input.indices, input.remap, options);
}

// Hands over points alone: kComputeConvex has the kit work out the hull itself, so the triangle
// indices are not used.
physkit::ConvexMeshDesc ConvexDesc(const CookingInput& input, uint32_t cookingFlags)
{
    physkit::ConvexMeshDesc desc;
    desc.points = {input.positions.data(), static_cast<uint32_t>(input.positions.size()), sizeof(Vector3f)};
    desc.flags = physkit::ConvexFlag::kComputeConvex |
                 ((cookingFlags & kCookingInflateConvex) != 0 ? physkit::ConvexFlag::kInflateConvex : 0u);
    desc.vertexLimit = kConvexVertexLimit;
    return desc;
}

physkit::TriangleMeshDesc TriangleDesc(const CookingInput& input, bool flipNormals)
{
    physkit::TriangleMeshDesc desc;
    desc.points = {input.positions.data(), static_cast<uint32_t>(input.positions.size()), sizeof(Vector3f)};
    // The count is in triangles and the stride in bytes per triangle: 36 indices give 12
    // triangles, each 3 * 4 = 12 bytes apart.
    desc.triangles = {input.indices.data(), static_cast<uint32_t>(input.indices.size() / 3), 3 * sizeof(uint32_t)};
    desc.flags = flipNormals ? physkit::MeshFlag::kFlipNormals : 0u;
    return desc;
}

void LogConvexFailure(const CollisionMeshSource& mesh)
{
    KORVA_ERROR_OBJECT(mesh.GetInstanceID(),
                       "Failed to create Convex Mesh from source mesh \"%s\". Source mesh is likely have too many smooth surface "
                       "regions. Please reduce the surface smoothness of the source mesh. Alternatively turn on Inflate Mesh and "
                       "increase the Skin Width sufficiently for this mesh.",
                       mesh.GetMeshName().c_str());
}
} // namespace

// Cooks on first use and keeps the convex and the triangle mesh separately, so asking for one kind
// does not cook the other. The result carries just the requested kind.
PhysicsMesh CollisionMeshData::CookForCollider(const CollisionMeshSource& mesh, bool convex)
{
    PhysicsMesh result;
    IPhysics* physics = GetPhysicsModule();
    if (physics == nullptr)
        return result;
    if (m_Stale)
    {
        Release();
        Init();
    }
    // A failed cook leaves the cached pointer null, so the next request tries again.
    if (convex && m_ConvexMesh == nullptr)
        m_ConvexMesh = physics->CookMesh(mesh, true, kCookMeshOptions, Matrix4x4f::identity, 0, 0.0f).convexMesh;
    if (!convex && m_TriangleMesh == nullptr)
        m_TriangleMesh = physics->CookMesh(mesh, false, kCookMeshOptions, Matrix4x4f::identity, 0, 0.0f).triangleMesh;
    result.convexMesh = convex ? m_ConvexMesh : nullptr;
    result.triangleMesh = convex ? nullptr : m_TriangleMesh;
    return result;
}

bool ExtractMeshForCooking(const CollisionMeshSource& mesh, dynamic_array<Vector3f>& outPositions,
                           dynamic_array<uint32_t>& outIndices, dynamic_array<int32_t>& outRemap, uint32_t options)
{
    const uint32_t count = mesh.GetVertexCount();
    if (count == 0)
        return false;
    // Tested after the vertex count, so an empty mesh stays silent even when it is also
    // unreadable. Both early returns come before the output arrays are touched.
    if (!mesh.IsReadable())
    {
        KORVA_ERROR_OBJECT(mesh.GetInstanceID(), "%s %s",
                           "CollisionMeshData couldn't be created because the mesh has been marked as non-accessible.",
                           DescribeMeshForMessage(mesh).c_str());
        return false;
    }
    outPositions.resize_uninitialized(count);
    mesh.GetVertexPositions(outPositions.data());
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    mesh.GetTriangles(triangles);
    outIndices.assign(triangles.data(), triangles.data() + triangles.size());
    if ((options & kExtractWithoutWelding) == 0)
    {
        // With 8 vertices the valid indices are 0 to 7, so a single 8 is enough to skip welding
        // for the whole mesh. The result is still true, with positions and indices as read and an
        // empty remap.
        for (uint32_t index : outIndices)
            if (index >= count)
            {
                // Welding needs every index in range; such a mesh goes to the kit unwelded, which refuses it.
                outRemap.clear();
                return true;
            }
        WeldVertices(outPositions, outIndices, outRemap);
    }
    return true;
}

PhysicsMesh CookPhysicsMesh(const CollisionMeshSource& mesh, bool convex, uint32_t cookingFlags, const Matrix4x4f& transform,
                            uint32_t transformFlags, float skinWidth)
{
    PhysicsMesh result;
    PhysicsKitObjects& kit = GetPhysicsKit();
    if (kit.cooking == nullptr || kit.physics == nullptr)
        return result;
    std::lock_guard<std::mutex> lock(s_CookingLock);
    // Declared after the lock and so destroyed before it: the saved parameters are back in place
    // while other threads are still kept out, on the early returns too.
    CookingParamsScope scope(*kit.cooking);
    physkit::CookingParams params = scope.Current();
    params.skinWidth = skinWidth;
    // Both branches write the bit because `params` starts from the cooking object's current
    // values, where it may be either way. It is a disable bit, so asking for cleaning clears it.
    if ((cookingFlags & kCookingCleanMesh) != 0)
        params.meshPreprocessParams &= ~physkit::MeshPreprocessingFlag::kDisableCleanMesh;
    else
        params.meshPreprocessParams |= physkit::MeshPreprocessingFlag::kDisableCleanMesh;
    if ((cookingFlags & kCookingKeepDefaultHint) == 0)
        params.meshCookingHint = 1;
    kit.cooking->setParams(params);

    CookingInput input;
    if (!Extract(mesh, convex, cookingFlags, input))
        return result;
    // Runs in place and after any welding, so vertices are merged by their untransformed
    // positions.
    if (transformFlags != 0)
        transform.TransformPoints3x4(input.positions.data(), sizeof(Vector3f), input.positions.data(), sizeof(Vector3f),
                                     static_cast<int>(input.positions.size()));
    if (convex)
    {
        // Convex cooking writes bytes, which a second stream then reads back to create the mesh.
        // The triangle path below gets its finished object from the cooker directly.
        MemoryStream stream(kMemTempAlloc);
        if (!kit.cooking->cookConvexMesh(ConvexDesc(input, cookingFlags), stream))
        {
            LogConvexFailure(mesh);
            return result;
        }
        MemoryStream reader(stream.GetData(), stream.GetWrittenSize());
        result.convexMesh = kit.physics->createConvexMesh(reader);
        return result;
    }
    result.triangleMesh =
        kit.cooking->createTriangleMesh(TriangleDesc(input, (transformFlags & kFlipNormalsTransformBit) != 0), *kit.physics);
    return result;
}

// The counterpart of CookPhysicsMesh that yields bytes instead of a kit object. It takes no skin
// width or transform, so the skin width stays as the cooking object has it and triangles are not
// flipped.
bool CookPhysicsMeshData(const CollisionMeshSource& mesh, bool convex, uint32_t cookingFlags, dynamic_array<uint8_t>& outBytes)
{
    // Cleared first, so each false return leaves the caller with an empty array.
    outBytes.clear();
    PhysicsKitObjects& kit = GetPhysicsKit();
    if (kit.cooking == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(s_CookingLock);
    CookingParamsScope scope(*kit.cooking);
    physkit::CookingParams params = scope.Current();
    // Any nonzero flag value selects 2 here; no particular bit is tested.
    params.meshCookingHint = cookingFlags != 0 ? 2u : 0u;
    kit.cooking->setParams(params);

    CookingInput input;
    if (!Extract(mesh, convex, cookingFlags, input))
        return false;
    MemoryStream stream(kMemTempAlloc);
    const bool cooked = convex ? kit.cooking->cookConvexMesh(ConvexDesc(input, cookingFlags), stream)
                               : kit.cooking->cookTriangleMesh(TriangleDesc(input, false), stream);
    if (!cooked)
    {
        if (convex)
            LogConvexFailure(mesh);
        return false;
    }
    // Copied out because the stream ends with this call.
    outBytes.assign(stream.GetData(), stream.GetData() + stream.GetWrittenSize());
    return true;
}

// `convex` alone picks the kit call that reads the bytes, so it must match the value they were
// cooked with. No lock is taken, as the shared cooking object is not involved.
PhysicsMesh CreatePhysicsMeshFromCookedData(bool convex, const void* bytes, uint32_t count)
{
    PhysicsMesh result;
    PhysicsKitObjects& kit = GetPhysicsKit();
    if (kit.physics == nullptr)
        return result;
    MemoryStream stream(bytes, count);
    if (convex)
        result.convexMesh = kit.physics->createConvexMesh(stream);
    else
        result.triangleMesh = kit.physics->createTriangleMesh(stream);
    return result;
}

physkit::Cooking* CreateFastCooker(physkit::Foundation* foundation)
{
    if (foundation == nullptr)
    {
        KORVA_WARNING("Could not initialize FastCooker because PxFoundation is null.");
        return nullptr;
    }
    physkit::CookingParams params;
    params.targetPlatform = 3;
    params.skinWidth = 0.025f;
    params.areaTestEpsilon = 0.06f;
    params.suppressTriangleMeshRemapTable = false;
    params.buildTriangleAdjacencies = false;
    params.scale.length = 1.0f;
    params.scale.mass = 1000.0f;
    params.scale.speed = 10.0f;
    // Zero leaves kDisableCleanMesh clear, the same state CookPhysicsMesh sets for
    // kCookingCleanMesh.
    params.meshPreprocessParams = 0;
    params.meshWeldTolerance = 0.0f;
    params.meshCookingHint = 1;
    params.meshSizePerformanceTradeOff = 0.55f;
    return physkit::createCooking(physkit::kKitVersion, *foundation, params);
}

void ReleaseFastCooker(physkit::Cooking*& cooker)
{
    if (cooker != nullptr)
        cooker->release();
    cooker = nullptr;
}
