// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Foundation, errors, allocation, byte streams, the physics object with its materials, meshes and height
// fields, tasks and the controller manager.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "Platform/PhysicsKit/KitInternal.h"

namespace physkit
{
namespace
{
// The one foundation of the process. createFoundation sets it last and Foundation::release clears
// it before tearing down. Its state picks the path in reportKitError, kitAllocate and
// kitDeallocate, so a block has to be freed in the same state it was allocated in.
Foundation* s_Foundation = nullptr;
int s_ExtensionCount = 0;

// Without a foundation (errors raised while creating one) the message goes to the callback given there.
ErrorCallback* s_PendingErrors = nullptr;

// Bullet's own aligned allocation asks the system for alignment + 7 bytes more than each block and keeps the
// system pointer in front of it: 16 to 32 bytes more per body, shape and broad-phase proxy. The system allocator
// already aligns every block to 16 bytes, Bullet's usual alignment, so those blocks are asked for as they are.
void* bulletAlignedAllocate(size_t size, int alignment)
{
    // Where max_align_t is 16, a request for 16 goes to malloc and one for 32 goes to
    // posix_memalign, which needs a power of two that is a multiple of the pointer size.
    if (static_cast<size_t>(alignment) <= alignof(std::max_align_t))
        return std::malloc(size);
    void* block = nullptr;
    // posix_memalign reports failure by its return value and may leave the pointer unspecified, so
    // the result is tested instead of the block.
    return posix_memalign(&block, static_cast<size_t>(alignment), size) == 0 ? block : nullptr;
}

void bulletAlignedFree(void* block)
{
    // free accepts blocks from both malloc and posix_memalign, so nothing has to record which path
    // made the block.
    std::free(block);
}

// Installed while the program starts, before any Bullet object exists: a block must be freed by the allocator that
// made it, so the functions never change afterwards.
[[maybe_unused]] const bool s_BulletAllocatorInstalled =
    (btAlignedAllocSetCustomAligned(bulletAlignedAllocate, bulletAlignedFree), true);
} // namespace

// Formats the message and hands it to one callback. The code is tested as bits against the error
// level, so a level of 0 silences the foundation; errors raised before a foundation exists are not
// filtered.
void reportKitError(uint32_t code, const char* file, int line, const char* format, ...)
{
    ErrorCallback* sink = s_PendingErrors;
    if (s_Foundation)
    {
        // An existing foundation takes precedence over the pending callback: when createFoundation
        // is called a second time, its error goes to the callback of the first foundation, through
        // that one's mask.
        Foundation::Data* data = KitAccess::data(s_Foundation);
        if ((data->errorLevel & code) == 0)
            return;
        sink = data->errors;
    }
    if (!sink)
        return;
    // Longer messages are cut to 1023 characters plus the terminator. The buffer lives on the
    // stack, so a callback that wants to keep the text has to copy it.
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    sink->reportError(code, message, file, line);
}

void* kitAllocate(size_t size, const char* typeName, const char* file, int line)
{
    // Without a foundation there is no callback to ask, so the block comes from the aligned
    // operator new. A failure here gives null without a report.
    if (!s_Foundation)
        return ::operator new(size, std::align_val_t(16), std::nothrow);
    void* memory = s_Foundation->getAllocatorCallback().allocate(size, typeName, file, line);
    if (!memory)
        KIT_ERROR(ErrorCode::kOutOfMemory, "allocation of %zu bytes failed", size);
    return memory;
}

void kitDeallocate(void* ptr)
{
    if (!ptr)
        return;
    if (!s_Foundation)
    {
        ::operator delete(ptr, std::align_val_t(16));
        return;
    }
    s_Foundation->getAllocatorCallback().deallocate(ptr);
}

// Appends to the end of the byte vector and reports the full count, since the vector grows as
// needed.
uint32_t ByteOutputStream::write(const void* src, uint32_t count)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(src);
    m_Bytes.insert(m_Bytes.end(), bytes, bytes + count);
    return count;
}

uint32_t ByteInputStream::read(void* dest, uint32_t count)
{
    // A read past the end is shortened, not refused: with size 10, position 8 and count 4, 2 bytes
    // are copied, the position becomes 10 and 2 is returned; the next read returns 0. Callers
    // detect the end by comparing the result with count. The clamp keeps the position within the
    // size, so this subtraction does not wrap.
    const uint32_t left = m_Size - m_Position;
    const uint32_t n = count < left ? count : left;
    // memcpy must not be given null pointers even for zero bytes, so an empty read skips it.
    if (n)
        std::memcpy(dest, m_Data + m_Position, n);
    m_Position += n;
    return n;
}

void Foundation::setErrorLevel(uint32_t mask)
{
    m_Data->errorLevel = mask;
}
uint32_t Foundation::getErrorLevel() const
{
    return m_Data->errorLevel;
}
AllocatorCallback& Foundation::getAllocatorCallback() const
{
    return *m_Data->allocator;
}
ErrorCallback& Foundation::getErrorCallback() const
{
    return *m_Data->errors;
}

void Foundation::release()
{
    // The physics object's data points back at the foundation and its memory comes from this
    // allocator, so it has to go first. On refusal the foundation stays fully usable.
    if (m_Data->physics)
    {
        KIT_BADOP("Foundation::release: release the physics object first");
        return;
    }
    // The allocator pointer is copied out because the Data holding it is destroyed below. Both
    // blocks go straight to the callback: with s_Foundation already null, kitDeallocate would pass
    // them to operator delete, which did not make them.
    AllocatorCallback* allocator = m_Data->allocator;
    s_Foundation = nullptr;
    m_Data->~Data();
    allocator->deallocate(m_Data);
    this->~Foundation();
    allocator->deallocate(this);
}

Foundation* createFoundation(uint32_t version, AllocatorCallback& allocator, ErrorCallback& errorCallback)
{
    s_PendingErrors = &errorCallback;
    // Clears the pending callback on each return path, so later errors cannot reach a callback
    // whose owner may be gone.
    struct Reset
    {
        ~Reset() { s_PendingErrors = nullptr; }
    } reset;
    if (version != kKitVersion)
    {
        KIT_INVALID("createFoundation: version 0x%08x does not match the kit's 0x%08x", version, kKitVersion);
        return nullptr;
    }
    if (s_Foundation)
    {
        KIT_BADOP("createFoundation: a foundation already exists");
        return nullptr;
    }
    // These two blocks are asked from the callback directly, because kitAllocate would use
    // operator new while no foundation exists. Foundation::release returns them the same way.
    void* memory = allocator.allocate(sizeof(Foundation), "Foundation", __FILE__, __LINE__);
    void* dataMemory = allocator.allocate(sizeof(Foundation::Data), "Foundation::Data", __FILE__, __LINE__);
    // If just one allocation failed, the other block is given back, so deallocate can receive a
    // null pointer here.
    if (!memory || !dataMemory)
    {
        allocator.deallocate(memory);
        allocator.deallocate(dataMemory);
        KIT_ERROR(ErrorCode::kOutOfMemory, "createFoundation: out of memory");
        return nullptr;
    }
    Foundation* foundation = new (memory) Foundation();
    foundation->m_Data = new (dataMemory) Foundation::Data();
    foundation->m_Data->allocator = &allocator;
    foundation->m_Data->errors = &errorCallback;
    // Published last, so kitAllocate and reportKitError cannot meet a foundation without its
    // allocator and error callback.
    s_Foundation = foundation;
    return foundation;
}

Foundation* getFoundation()
{
    return s_Foundation;
}

// ---- Geometry holder -------------------------------------------------------------------------------

bool isGeometryValid(const Geometry& g)
{
    // The casts trust the type tag, so a geometry must carry the tag of its real class. Unknown
    // tags and kInvalid count as not valid.
    switch (g.getType())
    {
    case GeometryType::kBox:
        return static_cast<const BoxGeometry&>(g).isValid();
    case GeometryType::kSphere:
        return static_cast<const SphereGeometry&>(g).isValid();
    case GeometryType::kCapsule:
        return static_cast<const CapsuleGeometry&>(g).isValid();
    case GeometryType::kConvexMesh:
        return static_cast<const ConvexMeshGeometry&>(g).isValid();
    case GeometryType::kTriangleMesh:
        return static_cast<const TriangleMeshGeometry&>(g).isValid();
    case GeometryType::kHeightField:
        return static_cast<const HeightFieldGeometry&>(g).isValid();
    default:
        return false;
    }
}

static_assert(std::is_trivially_copyable_v<GeometryHolder> && std::is_trivially_destructible_v<GeometryHolder>,
              "a holder is copied as its bytes, whichever geometry it holds");

// Copies the geometry into the member for its type, or leaves the holder invalid and returns
// false. No reference is taken on a mesh or height field here; retainGeometry does that
// separately.
bool GeometryHolder::store(const Geometry& g)
{
    // Invalid until the copy is complete, so both failing returns leave a holder that
    // retainGeometry and releaseGeometry ignore.
    type = GeometryType::kInvalid;
    if (!isGeometryValid(g))
    {
        new (&box) BoxGeometry(); // what any() answers for an invalid holder
        return false;
    }
    // Placement new starts the new member's lifetime over the old contents. The old geometry needs
    // no destructor call because the holder is trivially destructible, as asserted above.
    switch (g.getType())
    {
    case GeometryType::kBox:
        new (&box) BoxGeometry(static_cast<const BoxGeometry&>(g));
        break;
    case GeometryType::kSphere:
        new (&sphere) SphereGeometry(static_cast<const SphereGeometry&>(g));
        break;
    case GeometryType::kCapsule:
        new (&capsule) CapsuleGeometry(static_cast<const CapsuleGeometry&>(g));
        break;
    case GeometryType::kConvexMesh:
        new (&convexMesh) ConvexMeshGeometry(static_cast<const ConvexMeshGeometry&>(g));
        break;
    case GeometryType::kTriangleMesh:
        new (&triangleMesh) TriangleMeshGeometry(static_cast<const TriangleMeshGeometry&>(g));
        break;
    case GeometryType::kHeightField:
        new (&heightField) HeightFieldGeometry(static_cast<const HeightFieldGeometry&>(g));
        break;
    default:
        return false;
    }
    type = g.getType();
    return true;
}

const Geometry& GeometryHolder::any() const
{
    switch (type)
    {
    case GeometryType::kSphere:
        return sphere;
    case GeometryType::kCapsule:
        return capsule;
    case GeometryType::kConvexMesh:
        return convexMesh;
    case GeometryType::kTriangleMesh:
        return triangleMesh;
    case GeometryType::kHeightField:
        return heightField;
    // Covers a real box as well as an invalid holder, for which store built a default box. Callers
    // that must tell them apart have to look at the type.
    default:
        return box;
    }
}

// ---- Materials -------------------------------------------------------------------------------------

namespace
{
bool validFriction(float v)
{
    // The finite test matters for infinity, which would pass the comparison. There is no upper
    // limit, so a friction of 1.5 is accepted.
    return std::isfinite(v) && v >= 0.0f;
}
bool validRestitution(float v)
{
    return std::isfinite(v) && v >= 0.0f && v <= 1.0f;
}
bool validCombine(CombineMode m)
{
    // The unsigned comparison also rejects negative values cast to the enum: -1 becomes
    // 4294967295, far above kMax.
    return static_cast<uint32_t>(m) <= static_cast<uint32_t>(CombineMode::kMax);
}
} // namespace

// A rejected value leaves the old one in place and does not advance the contact material
// generation. The other setters follow the same pattern.
void Material::setStaticFriction(float value)
{
    if (!validFriction(value))
        return (void)KIT_INVALID("Material::setStaticFriction: %g is not a finite value >= 0", value);
    m_StaticFriction = value;
    // Called after the field is stored, and even when the value is the same as before.
    noteContactMaterialChange();
}

void Material::setDynamicFriction(float value)
{
    if (!validFriction(value))
        return (void)KIT_INVALID("Material::setDynamicFriction: %g is not a finite value >= 0", value);
    m_DynamicFriction = value;
    noteContactMaterialChange();
}

void Material::setRestitution(float value)
{
    if (!validRestitution(value))
        return (void)KIT_INVALID("Material::setRestitution: %g is outside [0, 1]", value);
    m_Restitution = value;
    noteContactMaterialChange();
}

void Material::setFrictionCombineMode(CombineMode mode)
{
    if (!validCombine(mode))
        return (void)KIT_INVALID("Material::setFrictionCombineMode: unknown mode %u", static_cast<uint32_t>(mode));
    m_FrictionCombine = mode;
    noteContactMaterialChange();
}

void Material::setRestitutionCombineMode(CombineMode mode)
{
    if (!validCombine(mode))
        return (void)KIT_INVALID("Material::setRestitutionCombineMode: unknown mode %u", static_cast<uint32_t>(mode));
    m_RestitutionCombine = mode;
    noteContactMaterialChange();
}

namespace
{
// Counts material edits, so code that caches values derived from materials can compare one number
// instead of checking every material. It starts at 1, so a reader whose remembered value is 0 sees
// a change on its first check.
std::atomic<uint32_t> s_ContactMaterialGeneration{1};
}

void noteContactMaterialChange()
{
    // Relaxed order makes the count itself atomic but publishes no other memory: a thread that
    // sees the new number is not thereby guaranteed to see the new friction or restitution.
    s_ContactMaterialGeneration.fetch_add(1, std::memory_order_relaxed);
}

uint32_t getContactMaterialGeneration()
{
    return s_ContactMaterialGeneration.load(std::memory_order_relaxed);
}

void retainMaterial(Material* material)
{
    ++KitAccess::references(material);
}

// Whoever drops the last reference destroys the material, so the caller must not use the pointer
// afterwards.
void releaseMaterialReference(Material* material)
{
    if (--KitAccess::references(material) == 0)
        KitAccess::destroy(material);
}

void Material::release()
{
    // A set m_Physics means the creator's reference is still held; a second release while others
    // keep the material alive does nothing. After the first, the material is gone from
    // getMaterials but lives on until its last reference is dropped.
    if (m_Physics)
    {
        std::vector<Material*>& list = KitAccess::data(m_Physics)->materials;
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (list[i] == this)
            {
                list.erase(list.begin() + static_cast<ptrdiff_t>(i));
                break;
            }
        }
        // Cleared before the reference is dropped, since that call may destroy this object.
        m_Physics = nullptr;
        releaseMaterialReference(this);
    }
}

// ---- Meshes and height fields ----------------------------------------------------------------------

uint32_t ConvexMesh::getNbVertices() const
{
    return static_cast<uint32_t>(m_Data->vertices.size());
}
const Vec3* ConvexMesh::getVertices() const
{
    return m_Data->vertices.data();
}
uint32_t ConvexMesh::getNbTriangles() const
{
    return static_cast<uint32_t>(m_Data->triangles.size() / 3);
}
const uint32_t* ConvexMesh::getTriangles() const
{
    return m_Data->triangles.data();
}
void ConvexMesh::release()
{
    convexMeshRelease(this, true);
}

// Drops one reference. The owner flag marks the creator's own release; releaseGeometry passes
// false. With the creator and one geometry holding the mesh, release lowers the physics count and
// leaves one reference, and the later releaseGeometry frees the mesh.
void convexMeshRelease(ConvexMesh* mesh, bool owner)
{
    ConvexMesh::Data* data = KitAccess::data(mesh);
    if (owner)
    {
        // A null physics pointer means the creator has already released, so a repeated release
        // cannot take a reference that belongs to a geometry. getNbConvexMeshes therefore counts
        // meshes not yet released by their creator, not meshes still in memory.
        if (!data->physics)
            return;
        --data->physics->convexCount;
        data->physics = nullptr;
    }
    if (--data->references == 0)
    {
        kitDelete(data);
        KitAccess::destroy(mesh);
    }
}

uint32_t TriangleMesh::getNbVertices() const
{
    return static_cast<uint32_t>(m_Data->vertices.size());
}
const Vec3* TriangleMesh::getVertices() const
{
    return m_Data->vertices.data();
}
uint32_t TriangleMesh::getNbTriangles() const
{
    return static_cast<uint32_t>(m_Data->triangles.size() / 3);
}
const uint32_t* TriangleMesh::getTriangles() const
{
    return m_Data->triangles.data();
}
const uint32_t* TriangleMesh::getTrianglesRemap() const
{
    // Null tells the caller that no remap table was stored, so triangle numbers cannot be mapped
    // back to the input.
    return m_Data->remap.empty() ? nullptr : m_Data->remap.data();
}
void TriangleMesh::release()
{
    triangleMeshRelease(this, true);
}

void triangleMeshRelease(TriangleMesh* mesh, bool owner)
{
    TriangleMesh::Data* data = KitAccess::data(mesh);
    if (owner)
    {
        if (!data->physics)
            return;
        --data->physics->triangleCount;
        data->physics = nullptr;
    }
    if (--data->references == 0)
    {
        // Torn down in reverse order of construction: the shape refers to the index array, and
        // that refers to the vectors inside data.
        delete data->bvh;
        delete data->array;
        kitDelete(data);
        KitAccess::destroy(mesh);
    }
}

uint32_t HeightField::getNbRows() const
{
    return m_Data->rows;
}
uint32_t HeightField::getNbColumns() const
{
    return m_Data->columns;
}
float HeightField::getHeight(uint32_t row, uint32_t column) const
{
    // Outside the grid the result is 0, which a caller cannot tell from a real height of 0.
    // Inside, samples are stored row by row: with 10 columns, row 2 and column 3 is element 23.
    if (row >= m_Data->rows || column >= m_Data->columns)
        return 0.0f;
    return m_Data->heights[row * m_Data->columns + column];
}
void HeightField::release()
{
    heightFieldRelease(this, true);
}

void heightFieldRelease(HeightField* field, bool owner)
{
    HeightField::Data* data = KitAccess::data(field);
    if (owner)
    {
        if (!data->physics)
            return;
        --data->physics->heightFieldCount;
        data->physics = nullptr;
    }
    if (--data->references == 0)
    {
        kitDelete(data);
        KitAccess::destroy(field);
    }
}

// Boxes, spheres and capsules hold plain values and have no count. Each call needs one
// releaseGeometry for the same mesh or height field.
void retainGeometry(const GeometryHolder& g)
{
    if (g.type == GeometryType::kConvexMesh)
        ++KitAccess::data(g.convexMesh.convexMesh)->references;
    else if (g.type == GeometryType::kTriangleMesh)
        ++KitAccess::data(g.triangleMesh.triangleMesh)->references;
    else if (g.type == GeometryType::kHeightField)
        ++KitAccess::data(g.heightField.heightField)->references;
}

void releaseGeometry(const GeometryHolder& g)
{
    if (g.type == GeometryType::kConvexMesh)
        convexMeshRelease(g.convexMesh.convexMesh, false);
    else if (g.type == GeometryType::kTriangleMesh)
        triangleMeshRelease(g.triangleMesh.triangleMesh, false);
    else if (g.type == GeometryType::kHeightField)
        heightFieldRelease(g.heightField.heightField, false);
}

// Takes over the vectors without checking them, so callers pass finished hull data. The new mesh
// is counted until its creator releases it.
ConvexMesh* makeConvexMesh(PhysicsData& physics, std::vector<Vec3>&& vertices, std::vector<uint32_t>&& triangles)
{
    ConvexMesh* mesh = KitAccess::make<ConvexMesh>();
    ConvexMesh::Data* data = kitNew<ConvexMesh::Data>();
    data->physics = &physics;
    data->vertices = std::move(vertices);
    data->triangles = std::move(triangles);
    KitAccess::setData(mesh, data);
    ++physics.convexCount;
    return mesh;
}

TriangleMesh* makeTriangleMesh(PhysicsData& physics, std::vector<Vec3>&& vertices, std::vector<uint32_t>&& triangles,
                               std::vector<uint32_t>&& remap)
{
    TriangleMesh* mesh = KitAccess::make<TriangleMesh>();
    TriangleMesh::Data* data = kitNew<TriangleMesh::Data>();
    data->physics = &physics;
    data->vertices = std::move(vertices);
    data->triangles = std::move(triangles);
    data->remap = std::move(remap);
    // Bullet keeps these pointers and does not copy the arrays, so this comes after the vectors
    // have moved into data, and they must not be resized while the shape exists. Taking the
    // address of the first vertex requires at least one vertex.
    data->array = new btTriangleIndexVertexArray(static_cast<int>(data->triangles.size() / 3),
                                                 reinterpret_cast<int*>(data->triangles.data()), 3 * sizeof(uint32_t),
                                                 static_cast<int>(data->vertices.size()), &data->vertices[0].x, sizeof(Vec3));
    // The two flags ask for compressed bounds and for the tree to be built now, so the cost falls
    // on creating the mesh.
    data->bvh = new btBvhTriangleMeshShape(data->array, true, true);
    KitAccess::setData(mesh, data);
    ++physics.triangleCount;
    return mesh;
}

// ---- Physics object ----------------------------------------------------------------------------------

Physics* createPhysics(uint32_t version, Foundation& foundation, const ToleranceScale& scale, bool)
{
    if (version != kKitVersion)
    {
        KIT_INVALID("createPhysics: version 0x%08x does not match the kit's 0x%08x", version, kKitVersion);
        return nullptr;
    }
    if (!scale.isValid())
    {
        KIT_INVALID("createPhysics: the tolerance scale must be positive");
        return nullptr;
    }
    Foundation::Data* fd = KitAccess::data(&foundation);
    // The foundation holds one physics object at a time. The pointer set at the end of this
    // function is also what makes Foundation::release refuse.
    if (fd->physics)
    {
        KIT_BADOP("createPhysics: a physics object already exists");
        return nullptr;
    }
    Physics* physics = KitAccess::make<Physics>();
    PhysicsData* data = kitNew<PhysicsData>();
    data->physics = physics;
    data->foundation = &foundation;
    data->scale = scale;
    KitAccess::setData(physics, data);
    fd->physics = physics;
    return physics;
}

void registerHeightFields(Physics&) {}

bool initExtensions(Physics&)
{
    ++s_ExtensionCount;
    return true;
}

void closeExtensions()
{
    // The guard keeps an extra close from taking the count below zero.
    if (s_ExtensionCount > 0)
        --s_ExtensionCount;
}

const ToleranceScale& Physics::getTolerancesScale() const
{
    return m_Data->scale;
}
Foundation& Physics::getFoundation() const
{
    return *m_Data->foundation;
}
uint32_t Physics::getNbScenes() const
{
    return static_cast<uint32_t>(m_Data->scenes.size());
}
uint32_t Physics::getNbShapes() const
{
    return m_Data->shapeCount;
}
uint32_t Physics::getNbMaterials() const
{
    return static_cast<uint32_t>(m_Data->materials.size());
}
uint32_t Physics::getNbConvexMeshes() const
{
    return m_Data->convexCount;
}
uint32_t Physics::getNbTriangleMeshes() const
{
    return m_Data->triangleCount;
}
uint32_t Physics::getNbHeightFields() const
{
    return m_Data->heightFieldCount;
}

// Copies a window of the list in creation order: with 5 materials, a start index of 4 and room for
// 2, it writes and returns 1. A start beyond the end returns 0 and leaves the buffer alone.
// Releasing a material shifts the later ones down, so indices do not stay valid across a release.
uint32_t Physics::getMaterials(Material** buffer, uint32_t bufferSize, uint32_t startIndex) const
{
    uint32_t written = 0;
    for (uint32_t i = startIndex; i < m_Data->materials.size() && written < bufferSize; ++i)
        buffer[written++] = m_Data->materials[i];
    return written;
}

Material* Physics::createMaterial(float staticFriction, float dynamicFriction, float restitution)
{
    // All three values are checked before anything is allocated, so the setters below cannot
    // reject them and no half-set material is made.
    if (!validFriction(staticFriction) || !validFriction(dynamicFriction) || !validRestitution(restitution))
    {
        KIT_INVALID("Physics::createMaterial: friction (%g, %g) must be finite and >= 0, restitution %g in [0, 1]",
                    staticFriction, dynamicFriction, restitution);
        return nullptr;
    }
    Material* material = KitAccess::make<Material>();
    material->setStaticFriction(staticFriction);
    material->setDynamicFriction(dynamicFriction);
    material->setRestitution(restitution);
    KitAccess::setPhysics(material, this);
    m_Data->materials.push_back(material);
    return material;
}

HeightField* Physics::createHeightField(const HeightFieldDesc& desc)
{
    if (!desc.isValid())
    {
        KIT_INVALID("Physics::createHeightField: needs at least 2 × 2 samples");
        return nullptr;
    }
    HeightField* field = KitAccess::make<HeightField>();
    HeightField::Data* data = kitNew<HeightField::Data>();
    data->physics = m_Data;
    data->rows = desc.nbRows;
    data->columns = desc.nbColumns;
    // One factor is widened first, so the product is computed in size_t and not in 32 bits.
    data->heights.resize(size_t(desc.nbRows) * desc.nbColumns);
    data->bulletOrder.resize(data->heights.size());
    // Samples are addressed by bytes because the stride may be larger than a sample; memcpy then
    // reads them whatever their alignment.
    const uint8_t* bytes = static_cast<const uint8_t*>(static_cast<const void*>(desc.samples));
    for (uint32_t r = 0; r < desc.nbRows; ++r)
    {
        for (uint32_t c = 0; c < desc.nbColumns; ++c)
        {
            const size_t index = size_t(r) * desc.nbColumns + c;
            HeightFieldSample sample;
            std::memcpy(&sample, bytes + index * desc.sampleStride, sizeof(sample));
            data->heights[index] = sample.height;
            // The same heights are also kept transposed, with the row running fastest. In a grid
            // of 2 rows and 3 columns, row 1 and column 0 is element 3 of heights and element 0 ×
            // 2 + 1 = 1 here.
            data->bulletOrder[size_t(c) * desc.nbRows + r] = sample.height;
            // The first sample sets both limits, so a field lying wholly above or below zero still
            // gets its true range.
            if (index == 0 || sample.height < data->minHeight)
                data->minHeight = sample.height;
            if (index == 0 || sample.height > data->maxHeight)
                data->maxHeight = sample.height;
        }
    }
    KitAccess::setData(field, data);
    ++m_Data->heightFieldCount;
    return field;
}

void Physics::release()
{
    if (!m_Data->scenes.empty())
    {
        KIT_BADOP("Physics::release: %zu scene(s) still exist", m_Data->scenes.size());
        return;
    }
    if (m_Data->actorCount || m_Data->jointCount)
    {
        // Actors and joints point back at the physics object: releasing it under them would leave them
        // dangling, so it is refused and the objects stay valid.
        KIT_BADOP("Physics::release: %u actor(s) and %u joint(s) still exist", m_Data->actorCount, m_Data->jointCount);
        return;
    }
    // Material::release erases the material from this list, so the loop takes the back until the
    // list is empty instead of iterating. Materials with other references stay alive, detached
    // from the physics object.
    while (!m_Data->materials.empty())
        m_Data->materials.back()->release();
    // The foundation is reached through m_Data, so this happens before the data is deleted.
    // Clearing its pointer allows Foundation::release or another createPhysics.
    Foundation::Data* fd = KitAccess::data(m_Data->foundation);
    fd->physics = nullptr;
    kitDelete(m_Data);
    KitAccess::destroy(this);
}

// ---- Tasks and controllers -----------------------------------------------------------------------------

void LightCpuTask::removeReference()
{
    // fetch_sub returns the count before the subtraction, so 1 means this call dropped the last
    // reference. When several threads finish together, exactly one of them sees it and starts the
    // task.
    if (m_References.fetch_sub(1) != 1)
        return;
    CpuDispatcher* dispatcher = m_TaskManager ? m_TaskManager->getCpuDispatcher() : nullptr;
    if (dispatcher)
    {
        // The dispatcher may run the task on another thread at once, so nothing here touches it
        // after this call.
        dispatcher->submitTask(*this);
    }
    else
    {
        // Without a task manager or dispatcher the task runs on the calling thread, before
        // removeReference returns, and is released once run has finished.
        run();
        release();
    }
}

ControllerManager* createControllerManager(Scene& scene)
{
    void* memory = kitAllocate(sizeof(ControllerManager), "ControllerManager", __FILE__, __LINE__);
    // A failed allocation gives null without running the constructor.
    return memory ? new (memory) ControllerManager(scene) : nullptr;
}

void ControllerManager::release()
{
    // Undoes the placement new by hand: the memory came from kitAllocate, so a plain delete would
    // give it to the wrong allocator.
    this->~ControllerManager();
    kitDeallocate(this);
}
} // namespace physkit
