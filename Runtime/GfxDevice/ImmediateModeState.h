// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Immediate-mode geometry: vertices given one at a time (GL.Begin / GL.Vertex / GL.End style) are written straight
// into a chunk of the device's DynamicVBO and drawn with the bound pass when the primitive ends or the chunk is full.
// One state per device; only the thread that owns the device touches it.
#pragma once

#include <cstdint>

#include "Runtime/GfxDevice/DynamicVBO.h"

class GfxDevice;

// The 88-byte vertex of one stream:
//   0 position xyz | 12 normal xyz | 24 colour rgba | 40 uv0 xyz | 52 uv1 xyz | 64 uv2 xyz | 76 uv3 xyz
struct ImmediateVertex
{
    float position[3];
    float normal[3];
    float color[4];
    float texCoords[4][3];
};
static_assert(sizeof(ImmediateVertex) == 88);

class ImmediateModeState
{
public:
    static constexpr uint32_t kChunkVertices = 768;
    static constexpr int kStoredTexCoordUnits = 8; // units 4..7 are kept but never reach the vertex

    explicit ImmediateModeState(GfxDevice& device);

    /// Ignored while a primitive is open. Without a chunk from the DynamicVBO the vertices are dropped silently.
    void Begin(int primitive, uint32_t requestedChannels);
    void Vertex(float x, float y, float z);
    void Normal(float x, float y, float z);
    void Color(float r, float g, float b, float a);
    void TexCoordAll(float x, float y, float z);
    /// Units above 7 (and negative ones) change nothing.
    void TexCoord(int unit, float x, float y, float z);
    /// Draws what was written with the bound pass; logs "GL.End requires material.SetPass before!" and draws
    /// nothing when no vertex program is bound.
    void End();
    /// Current attributes back to defaults: position and normal zero, colour white, coordinates zero.
    void ResetAttributes();

    bool IsOpen() const { return m_WritePointer != nullptr; }
    void SetSkipMaterialCheck(bool skip) { m_SkipMaterialCheck = skip ? 1 : 0; }
    const ImmediateVertex& GetCurrent() const { return m_Current; }
    const float* GetStoredTexCoord(int unit) const { return m_ExtraTexCoords[unit]; }

private:
    bool ObtainChunk();
    void DrawChunk();
    void Emit(const ImmediateVertex& vertex);

    GfxDevice& m_Device;
    uint32_t m_RequestedChannels = 0;
    uint8_t* m_WritePointer = nullptr;
    DynamicVBOChunkHandle m_Chunk;
    ImmediateVertex m_Current{};
    float m_ExtraTexCoords[kStoredTexCoordUnits][3] = {};
    ImmediateVertex m_Saved{};
    int32_t m_Primitive = 0;
    uint32_t m_VertexCount = 0;
    int32_t m_SkipMaterialCheck = 0;
};
