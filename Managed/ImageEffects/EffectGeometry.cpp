// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/EffectGeometry.h"

#include <cmath>

#include "Managed/KorvaEngine/CoreModule/Mathf.h"

namespace KorvaEngine::ImageEffects
{
// Turns grid sizes, camera angles and target sizes into plain vertex, index and rectangle data,
// with no state kept between calls. For a grid, the mesh count comes first, then each mesh's share
// of the cells, and that share goes to BuildGridMeshData with the mesh's first cell as offset. The
// offset must advance by CellsPerGridMesh per mesh, or cells repeat or go missing.
int32_t CellsPerGridMesh(GridCellShape shape)
{
    return shape == GridCellShape::kQuad ? kQuadCellsPerMesh : kTriangleCellsPerMesh;
}

int32_t GridMeshCount(GridCellShape shape, int32_t width, int32_t height)
{
    const int32_t cellCount = width * height;
    // The division is done in float because integer division would drop the last, partly filled
    // mesh: 200 x 100 quads give 20000 / 10833 = 1.85, so 2 meshes.
    return Mathf::CeilToInt(static_cast<float>(cellCount) / static_cast<float>(CellsPerGridMesh(shape)));
}

int32_t GridMeshCellCount(GridCellShape shape, int32_t cellCount, int32_t meshIndex)
{
    const int32_t perMesh = CellsPerGridMesh(shape);
    // With 20000 quads, mesh 0 gets 10833, mesh 1 gets 9167, and mesh 2 would get -1666, which the
    // clamp turns into 0.
    return Mathf::Clamp(cellCount - meshIndex * perMesh, 0, perMesh);
}

GridMeshData BuildGridMeshData(GridCellShape shape, int32_t count, int32_t cellOffset, int32_t width, int32_t height)
{
    static constexpr Vector2 kCorners[4] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
    const bool quads = shape == GridCellShape::kQuad;
    const int32_t verticesPerCell = quads ? 4 : 3;

    GridMeshData data;
    const size_t vertexCount = static_cast<size_t>(count) * static_cast<size_t>(verticesPerCell);
    data.positions.reserve(vertexCount);
    data.corners.reserve(vertexCount);
    data.cells.reserve(vertexCount);
    data.indices.reserve(static_cast<size_t>(count) * (quads ? 6u : 3u));
    for (int32_t k = 0; k < count; ++k)
    {
        const int32_t cell = cellOffset + k;
        // In a 4 x 2 grid, cell 5 is column 1, row 1: u = 0.25, v = 0.5, position (-0.5, 0, 1).
        const float u = static_cast<float>(cell % width) / static_cast<float>(width);
        const float v = static_cast<float>(cell / width) / static_cast<float>(height);
        const Vector3 position{2.0f * u - 1.0f, 2.0f * v - 1.0f, 1.0f};
        for (int32_t corner = 0; corner < verticesPerCell; ++corner)
        {
            data.positions.push_back(position);
            data.corners.push_back(kCorners[corner]);
            data.cells.push_back(Vector2{u, v});
        }
        // Indices count from this mesh's own first vertex, so cellOffset must not enter here. A
        // quad's two triangles share the edge between its second and third vertices.
        const int32_t base = k * verticesPerCell;
        if (quads)
            data.indices.insert(data.indices.end(), {base, base + 1, base + 2, base + 1, base + 2, base + 3});
        else
            data.indices.insert(data.indices.end(), {base, base + 1, base + 2});
    }
    return data;
}

PlaneExtents CameraAlignedPlaneExtents(float fieldOfViewDegrees, float aspect, float distance)
{
    const float half = fieldOfViewDegrees * 0.5f * kDegreesToRadians;
    // At 90 degrees the cotangent is 1, so aspect 2 and distance 5 give x from -10 to 10 and y
    // from -5 to 5.
    const float cotangent = std::cos(half) / std::sin(half);
    const float halfWidth = aspect / cotangent * distance;
    const float halfHeight = 1.0f / cotangent * distance;
    return PlaneExtents{-halfWidth, halfWidth, -halfHeight, halfHeight, -distance};
}

std::vector<ScreenRect> BorderFrameRects(int32_t width, int32_t height)
{
    const float w = 1.0f / static_cast<float>(width);
    const float h = 1.0f / static_cast<float>(height);
    // Columns and rows both run the full length, so the corner texels are covered twice.
    return {
        ScreenRect{0.0f, 0.0f, w, 1.0f},
        ScreenRect{1.0f - w, 0.0f, 1.0f, 1.0f},
        ScreenRect{0.0f, 0.0f, 1.0f, h},
        ScreenRect{0.0f, 1.0f - h, 1.0f, 1.0f},
    };
}

RotationDistortionValues ResolveRotationDistortion(float texelHeight, float angleDegrees, float centreY)
{
    if (texelHeight < 0.0f)
    {
        centreY = 1.0f - centreY;
        angleDegrees = -angleDegrees;
    }
    return RotationDistortionValues{angleDegrees, angleDegrees * kDegreesToRadians, centreY};
}
} // namespace KorvaEngine::ImageEffects
