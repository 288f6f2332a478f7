// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/QuadDrawing.h"

#include <cstring>
#include <vector>

#include "Managed/ImageEffects/EffectMarkers.h"
#include "Managed/ImageEffects/EffectMessages.h"
#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/ImageEffects/PostProcessEffectBase.h"
#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/Mesh.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine::ImageEffects
{
namespace
{
// The z handed to the vertices of DrawBorderFrame and DrawQuad, which both draw under LoadOrtho;
// DrawCameraAlignedPlane takes plane.z from its extents instead.
constexpr float kQuadDrawingDepth = 0.1f;

// One textured rectangle of a quads primitive: (0,1), (1,1), (1,0), (0,0) at its four corners from (x0, y0).
void QuadDrawingRectangle(float x0, float y0, float x1, float y1, float z)
{
    // Each texture coordinate must be set before its vertex, because GL attaches the current
    // coordinate to the vertex that follows. The v coordinate is 1 along y0 and 0 along y1, so a
    // caller passing bottom as y0 gets v = 1 at the bottom.
    GL::TexCoord2(0.0f, 1.0f);
    GL::Vertex3(x0, y0, z);
    GL::TexCoord2(1.0f, 1.0f);
    GL::Vertex3(x1, y0, z);
    GL::TexCoord2(1.0f, 0.0f);
    GL::Vertex3(x1, y1, z);
    GL::TexCoord2(0.0f, 0.0f);
    GL::Vertex3(x0, y1, z);
}

// A managed array of `count` elements of `elementClass` holding the bytes of `values`.
template <class T> VelmirArray* QuadDrawingManagedArray(VelmirClass* elementClass, const std::vector<T>& values)
{
    // The bytes are copied unconverted, so T must have exactly the element layout of
    // `elementClass`. Empty input gives a zero-length array and skips the copy, since there is no
    // element 0 to address.
    VelmirArray* array = VelmirArrayNew(elementClass, values.size());
    if (!values.empty())
        std::memcpy(VelmirArrayAddressAt(array, sizeof(T), 0), values.data(), values.size() * sizeof(T));
    return array;
}

// Returns a reference into the array itself, so ReleaseMeshes can clear a slot and GetGridMeshes
// can fill one in place.
Mesh*& QuadDrawingMeshAt(VelmirArray* meshes, uintptr_t index)
{
    return *static_cast<Mesh**>(VelmirArrayAddressAt(meshes, sizeof(Mesh*), index));
}
} // namespace

void QuadDrawingHelper::DrawCameraAlignedPlane(float distance, Texture* source, RenderTexture* destination, Material* material,
                                               Camera* camera)
{
    RenderTexture::SetActive(destination);
    // This check also covers the unchecked uses of `material` in the pass loop.
    NullCheck(material)->SetTexture(ShaderProperties::kMainTexture, source);
    GL::PushMatrix();
    GL::LoadIdentity();
    // With an identity model-view matrix and the camera's own projection, the plane's coordinates
    // are read in view space, so the camera's position and rotation play no part.
    GL::LoadProjectionMatrix(NullCheck(camera)->get_projectionMatrix());
    const PlaneExtents plane = CameraAlignedPlaneExtents(camera->get_fieldOfView(), camera->get_aspect(), distance);
    // SetPass has to come before Begin, and every pass draws the whole rectangle again over the
    // result of the one before. A material with no passes draws nothing.
    for (int32_t pass = 0; pass < material->get_passCount(); ++pass)
    {
        material->SetPass(pass);
        GL::Begin(GL::kQuads);
        QuadDrawingRectangle(plane.left, plane.bottom, plane.right, plane.top, plane.z);
        GL::End();
    }
    GL::PopMatrix();
}

// Assigns no texture, unlike the other two drawing operations, so whatever the passes sample must
// already be set on `material`. Under LoadOrtho the target spans 0 to 1, which is why its pixel
// size is needed: one texel of a 200-wide target is 1/200 = 0.005.
void QuadDrawingHelper::DrawBorderFrame(RenderTexture* destination, Material* material)
{
    RenderTexture::SetActive(destination);
    GL::PushMatrix();
    GL::LoadOrtho();
    for (int32_t pass = 0; pass < NullCheck(material)->get_passCount(); ++pass)
    {
        material->SetPass(pass);
        // The one-texel sizes are read for every pass.
        const std::vector<ScreenRect> frame = BorderFrameRects(NullCheck(destination)->get_width(), destination->get_height());
        GL::Begin(GL::kQuads);
        for (const ScreenRect& rect : frame)
            QuadDrawingRectangle(rect.x0, rect.y0, rect.x1, rect.y1, kQuadDrawingDepth);
        GL::End();
    }
    GL::PopMatrix();
}

void QuadDrawingHelper::DrawQuad(float x1, float x2, float y1, float y2, Texture* source, RenderTexture* destination,
                                 Material* material)
{
    RenderTexture::SetActive(destination);
    // Checked before the matrix is pushed, so a null material raises while the matrix stack is
    // still untouched.
    NullCheck(material)->SetTexture(ShaderProperties::kMainTexture, source);
    GL::PushMatrix();
    GL::LoadOrtho();
    for (int32_t pass = 0; pass < material->get_passCount(); ++pass)
    {
        material->SetPass(pass);
        GL::Begin(GL::kQuads);
        // The argument order changes here: DrawQuad takes both x values and then both y values,
        // while the rectangle takes two corner points. Passing 0, 1, 0, 1 to DrawQuad covers the
        // whole target.
        QuadDrawingRectangle(x1, y1, x2, y2, kQuadDrawingDepth);
        GL::End();
    }
    GL::PopMatrix();
}

void QuadDrawingHelper::LogNotice()
{
    DebugLog::Log(VelmirStringNew(EffectMessages::kQuadDrawingNotice));
}

// An empty array counts as valid because the loop finds nothing missing, so a grid of zero cells
// is served from the cache too. One lost mesh invalidates the whole set, and GetGridMeshes then
// rebuilds all of it.
template <GridCellShape Shape> bool ScreenGridMeshCache<Shape>::AreMeshesValid()
{
    if (gridMeshes == nullptr)
        return false;
    for (uintptr_t i = 0; i < VelmirArrayGetLength(gridMeshes); ++i)
        if (Object::op_Equality(QuadDrawingMeshAt(gridMeshes, i), nullptr))
            return false;
    return true;
}

// Leaves gridCellCount at its old value. That cannot cause a false cache hit, because
// AreMeshesValid answers false for the null array before the count matters.
template <GridCellShape Shape> void ScreenGridMeshCache<Shape>::ReleaseMeshes()
{
    if (gridMeshes != nullptr)
    {
        for (uintptr_t i = 0; i < VelmirArrayGetLength(gridMeshes); ++i)
        {
            Mesh*& mesh = QuadDrawingMeshAt(gridMeshes, i);
            if (Object::op_Implicit(mesh))
                Object::DestroyImmediate(mesh);
            // Clearing the slot matters to a caller still holding the array from an earlier
            // GetGridMeshes: it finds null there, not a destroyed mesh.
            mesh = nullptr;
        }
    }
    gridMeshes = nullptr;
}

template <GridCellShape Shape> VelmirArray* ScreenGridMeshCache<Shape>::GetGridMeshes(int32_t width, int32_t height)
{
    // The product must fit in 32 bits, as it is both the cache key and the bound of the build
    // loop.
    const int32_t cells = width * height;
    if (AreMeshesValid() && gridCellCount == cells)
        return gridMeshes;
    // The meshes of the previous grid would otherwise stay alive with nothing referring to them.
    ReleaseMeshes();
    const int32_t perMesh = CellsPerGridMesh(Shape);
    gridCellCount = cells;
    gridMeshes = VelmirArrayNew(GetCoreModuleClasses().mesh, static_cast<uintptr_t>(GridMeshCount(Shape, width, height)));
    // Mesh i starts at cell i * perMesh, and the last one takes the remainder. A 1000 x 30 quad
    // grid has 30000 cells at 10833 per mesh, so the meshes start at 0, 10833 and 21666 and the
    // last holds 8334 cells.
    for (int32_t i = 0; i * perMesh < cells; ++i)
        QuadDrawingMeshAt(gridMeshes, static_cast<uintptr_t>(i)) =
            BuildGridMesh(GridMeshCellCount(Shape, cells, i), i * perMesh, width, height);
    return gridMeshes;
}

template <GridCellShape Shape>
Mesh* ScreenGridMeshCache<Shape>::BuildGridMesh(int32_t count, int32_t cellOffset, int32_t width, int32_t height)
{
    Mesh* mesh = Mesh::New();
    mesh->set_hideFlags(kEffectOwnedHideFlags);
    const GridMeshData data = BuildGridMeshData(Shape, count, cellOffset, width, height);
    const CoreModuleClasses& core = GetCoreModuleClasses();
    // Positions go in before the triangles, whose indices refer to them.
    mesh->set_vertices(QuadDrawingManagedArray(core.vector3, data.positions));
    mesh->set_triangles(QuadDrawingManagedArray(VelmirGetCorlibClass(kVelmirCorlibInt32), data.indices));
    // The first channel carries the vertex's corner within its cell, the second the grid cell it
    // belongs to.
    mesh->set_uv(QuadDrawingManagedArray(core.vector2, data.corners));
    mesh->set_uv2(QuadDrawingManagedArray(core.vector2, data.cells));
    return mesh;
}

// The member templates are defined in this source file, so other files can link only against the
// shapes instantiated here. A new cell shape needs its own line.
template struct ScreenGridMeshCache<GridCellShape::kQuad>;
template struct ScreenGridMeshCache<GridCellShape::kTriangle>;

VelmirClass* RegisterQuadDrawingHelper(VelmirImage* image)
{
    const CoreModuleClasses& core = GetCoreModuleClasses();
    VelmirClass* klass = VelmirImageAddClass(image, {.nameSpace = kImageEffectsNamespace,
                                                     .name = "QuadDrawingHelper",
                                                     .parent = core.scriptBehaviour,
                                                     .size = sizeof(QuadDrawingHelper),
                                                     .flags = kVelmirTypeAttributePublic});
    // LogNotice is the one method registered; the static drawing operations are not added to the
    // managed class.
    VelmirClassBuilder(klass)
        .Method<&QuadDrawingHelper::LogNotice>("LogNotice", VelmirCorlibType(kVelmirCorlibVoid), {},
                                               kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig)
        .ClassAttribute(core.runInEditMode)
        .ClassAttribute(core.requiredComponents, &RequireCameraMarker);
    return klass;
}
} // namespace KorvaEngine::ImageEffects
