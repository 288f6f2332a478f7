// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/UI/Canvas/CanvasDrawing.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/Canvas/CanvasBatchRenderer.h"
#include "Runtime/UI/Canvas/CanvasManager.h"

namespace UI
{
// Draws a canvas and its nested canvases straight to the device. DrawOverlay waits for the
// canvas's geometry, walks its batches in order, recurses where a nested canvas has its place, and
// sets the matrices before handing each other batch to DrawCanvasBatch. That sets the clip keyword
// for the draw, then issues every sub-batch once per material pass. For each pass,
// GetCanvasVertexChannels describes where the channels the pass reads lie in the canvas's
// interleaved vertex.
VertexChannelsInfo GetCanvasVertexChannels(int32_t channels, uint32_t canvasMask, uint32_t passChannels)
{
    VertexChannelsInfo info = {};
    struct Layout
    {
        int channel;
        int32_t setting; // 0: always present
        uint8_t format;
        uint8_t dimension;
        uint8_t size;
    };
    // Entries stand in the order the channels occupy the vertex, so moving one shifts every later
    // offset.
    const Layout layout[] = {
        {kShaderChannelVertex, 0, kChannelFormatFloat, 3, 12},
        {kShaderChannelNormal, kCanvasChannelNormal, kChannelFormatFloat, 3, 12},
        {kShaderChannelTangent, kCanvasChannelTangent, kChannelFormatFloat, 4, 16},
        {kShaderChannelColor, 0, kChannelFormatColor, 4, 4},
        {kShaderChannelTexCoord0, 0, kChannelFormatFloat, 2, 8},
        {kShaderChannelTexCoord1, kCanvasChannelTexCoord1, kChannelFormatFloat, 2, 8},
        {kShaderChannelTexCoord2, kCanvasChannelTexCoord2, kChannelFormatFloat, 2, 8},
        {kShaderChannelTexCoord3, kCanvasChannelTexCoord3, kChannelFormatFloat, 2, 8},
    };
    uint8_t offset = 0;
    for (const Layout& entry : layout)
    {
        // A channel switched off in the canvas settings takes no space in the vertex.
        if (entry.setting != 0 && (channels & entry.setting) == 0)
            continue;
        const uint32_t bit = 1u << entry.channel;
        if ((canvasMask & bit) != 0 && (passChannels & bit) != 0)
            info.channels[entry.channel] = {0, offset, entry.format, entry.dimension};
        // The offset advances even when the pass does not read the channel, because its bytes are
        // still there. Without normal and tangent, colour lies at 12 and the first texture
        // coordinate at 16; with the normal on they move to 24 and 28.
        offset = static_cast<uint8_t>(offset + entry.size);
    }
    return info;
}

void DrawCanvasBatch(Canvas& canvas, const CanvasBatch& batch)
{
    Material* material = static_cast<Material*>(InstanceIDToObject(batch.materialID));
    const CanvasBuffers* buffers = canvas.GetGeometryState().buffers;
    // Returns before any keyword is touched, so no early exit leaves the material changed.
    if (material == nullptr || buffers == nullptr || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    // The keyword lives on the material, which other batches may share, so its state is remembered
    // here and put back after the passes.
    const bool keywordOn = material->IsKeywordEnabled(kCanvasClipRectKeyword);
    const bool clips = CanvasBatchUsesClipRect(canvas, batch);
    if (clips && !keywordOn)
        material->EnableKeyword(kCanvasClipRectKeyword);
    else if (keywordOn && !clips)
        material->DisableKeyword(kCanvasClipRectKeyword);
    ShaderGlobalContext* context = GetShaderGlobalContext();
    const CanvasBatchData& data = canvas.GetBatchData();
    const CanvasGeometryState& geometry = canvas.GetGeometryState();
    GfxBuffer* vertexBuffer = buffers->GetVertexBuffer();
    const uint32_t stride = GetCanvasVertexStride(geometry.channels);
    // The pass count is read again after each pass: applying a pass may change the shader.
    for (int pass = 0; context != nullptr && pass < material->GetPassCount(); ++pass)
    {
        const int passChannels = material->SetPass(pass, *context, 0);
        if (passChannels == -1)
            continue;
        // Built per pass, since passes of one material can read different channels.
        const VertexChannelsInfo channels =
            GetCanvasVertexChannels(geometry.channels, data.channelMask, static_cast<uint32_t>(passChannels));
        VertexDeclaration* declaration = device.GetVertexDeclarationFromCache(channels, 0);
        for (int i = 0; i < batch.subBatchCount; ++i)
        {
            const CanvasSubBatch& subBatch = data.subBatches[batch.firstSubBatch + i];
            // Applied after SetPass, so the sub-batch's texture and clip values are in place for
            // the draw that follows.
            if (subBatch.sheet != nullptr)
                device.ApplyShaderProperties(*subBatch.sheet);
            device.DrawBuffersFromIndexBuffer(buffers->GetIndexBuffer(), &vertexBuffer, &stride, 1, &subBatch.range, 1,
                                              declaration);
        }
    }
    if (clips && !keywordOn)
        material->DisableKeyword(kCanvasClipRectKeyword);
    else if (keywordOn && !clips)
        material->EnableKeyword(kCanvasClipRectKeyword);
}

void DrawOverlay(Canvas& canvas)
{
    // Must come first: until the geometry is finished, jobs may still be writing the batches read
    // below.
    FinishCanvasGeometry(canvas.GetGeometryState());
    const dynamic_array<Canvas*>& children = canvas.GetChildCanvases();
    size_t nextChild = 0;
    const dynamic_array<CanvasBatch>& batches = canvas.GetBatchData().batches;
    // A canvas with nothing of its own has no placeholders either, so its children are drawn
    // directly, in list order.
    if (batches.empty())
    {
        for (Canvas* child : children)
            DrawOverlay(*child);
        return;
    }
    for (size_t b = 0; b < batches.size(); ++b)
    {
        const CanvasBatch batch = batches[b];
        // Placeholders and children are matched by order alone. Batches own, nested, own, nested
        // with children A and B draw as own, A, own, B.
        if (batch.isNestedCanvas && nextChild < children.size())
        {
            DrawOverlay(*children[nextChild++]);
            continue;
        }
        if (batch.isNestedCanvas || !IsGfxDevice())
            continue;
        // Orthographic over the target display, times the root's placement; computed anew at every draw.
        const CanvasManager* manager = GetCanvasManagerPtr();
        const Vector2f size = manager != nullptr ? manager->GetCanvasDisplaySize(canvas.GetTargetDisplay()) : Vector2f(0, 0);
        Matrix4x4f projection;
        // Maps one unit to one display pixel with the origin in a corner: on an 800 by 600
        // display, (400, 300) lands in the centre.
        projection.SetOrtho(0.0f, size.x, 0.0f, size.y, -1000.0f, 1000.0f);
        const Transform* root = canvas.GetRootCanvas()->GetTransformPtr();
        if (root != nullptr)
            projection.MultiplyBy(root->GetLocalToWorldMatrix());
        GfxDevice& device = GetGfxDevice();
        // Set again for each batch because a nested canvas drawn in between leaves its own
        // matrices on the device. The root's placement is already in the projection, so view and
        // world stay identity.
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(Matrix4x4f::identity);
        device.SetWorldMatrix(Matrix4x4f::identity);
        DrawCanvasBatch(canvas, batch);
    }
}
} // namespace UI
