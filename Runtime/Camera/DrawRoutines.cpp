// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/DrawRoutines.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Draws vertices without vertex buffers, passing the call straight to the device unless it lacks
// quads; then each quad becomes two triangles through a shared index buffer. The 16384 limit
// follows from 16-bit indices: 16384 quads use 65536 vertices, numbered 0 to 65535.
constexpr int kProceduralQuadsWith16BitIndices = 16384;
} // namespace

void DrawProcedural(int topology, int vertexCount, int instanceCount)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (instanceCount >= 2 && caps.hasInstancing == 0)
    {
        KORVA_ERROR("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    if (topology != kPrimitiveQuads || caps.hasNativeQuad != 0)
    {
        device.DrawNullGeometry(topology, vertexCount, instanceCount);
        return;
    }
    if (vertexCount < 4)
        return;
    // Leftover vertices are dropped: 10 vertices make 2 quads, drawn below with 12 indices.
    const int quads = vertexCount / 4;
    if (quads > kProceduralQuadsWith16BitIndices && caps.has32BitIndexBuffer == 0)
    {
        KORVA_ERROR("Too much quads for DrawProcedural (platform does not support 32bits index buffer)");
        return;
    }
    GfxBuffer* indices = device.GetProceduralQuadIndexBuffer(quads);
    // Without the index buffer the draw is given up, since the quads have no other path on this
    // device.
    if (indices == nullptr)
    {
        KORVA_ERROR("Unable to create ProceduralQuad Index Buffer");
        return;
    }
    device.DrawIndexedNullGeometry(kPrimitiveTriangles, indices, quads * 6, instanceCount, 0);
}
