// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/BaseRenderer.h"

#include <iterator>

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Utilities/EngineCallbacks.h"

namespace
{
// Stores the state shared by the renderers derived from this base and packs part of it into 32-bit
// words. The type and the default flags share one word and the sorting group's ID and order share
// another, so each setter masks its own bits and leaves its neighbours alone. The type stored by
// the constructor later picks the callback array to invoke.
const char* const kRendererTypeNames[] = {
    "Unknown",          "MeshRenderer",        "SkinnedMeshRenderer",  "SpriteRenderer",         "TilemapRenderer",
    "ParticleRenderer", "TrailRenderer",       "LineRenderer",         "ParticleSystemRenderer", "BillboardRenderer",
    "SpriteMask",       "SpriteShapeRenderer", "IntermediateRenderer",
};
// A name left out, or a size that differs from kRendererTypeCount, stops the build, because both
// lookups below rely on the table size.
static_assert(std::size(kRendererTypeNames) == kRendererTypeTableSize);
static_assert(kRendererTypeTableSize == kRendererTypeCount);
} // namespace

const char* GetRendererTypeName(uint32_t type)
{
    return type < kRendererTypeTableSize ? kRendererTypeNames[type] : kRendererTypeNames[0];
}

BaseRenderer::BaseRenderer(RendererType type)
    : m_WorldMatrix(Matrix4x4f::identity), m_PreviousWorldMatrix(Matrix4x4f::identity), m_WorldBounds(AABB::zero),
      m_LocalBounds(AABB::zero)
{
    // The type fills the low six bits: kRendererMesh (1) gives 0x40541.
    m_RenderData.rendererFlags = kBaseRendererDefaultFlags | (static_cast<uint32_t>(type) & kRendererFlagTypeMask);
}

BaseRenderer::~BaseRenderer()
{
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release();
}

void BaseRenderer::InvokeTypeCallbacksForCurrentCamera()
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr || manager->GetCurrentCamera() == nullptr)
        return;
    // The camera culling data the type callbacks receive comes with culling; the callbacks take no arguments yet.
    EngineCallbacks::Get().rendererTypeEvent[GetRendererType() % kRendererTypeTableSize].Invoke();
}

void BaseRenderer::SetSortingGroupID(uint32_t id)
{
    // The ID is cut to 20 bits and the order is kept: ID 5 with order 3 gives 0x5003.
    m_RenderData.sortingGroup = (m_RenderData.sortingGroup & 0xFFFu) | ((id & kSortingGroupNone) << 12);
}

void BaseRenderer::SetSortingGroupOrder(uint32_t order)
{
    // Orders wrap at 4096, so 4097 is stored as 1 and cannot spill into the ID.
    m_RenderData.sortingGroup = (m_RenderData.sortingGroup & ~0xFFFu) | (order & 0xFFFu);
}

uint64_t BaseRenderer::GetSortingData() const
{
    return static_cast<uint64_t>(m_RenderData.sortingKey) | (static_cast<uint64_t>(m_RenderData.sortingGroup) << 32);
}

void BaseRenderer::SetSortingData(uint64_t data)
{
    m_RenderData.sortingKey = static_cast<uint32_t>(data);
    m_RenderData.sortingGroup = static_cast<uint32_t>(data >> 32);
}

void BaseRenderer::SetTransformInfo(const Matrix4x4f& world, const Matrix4x4f& previous, int32_t transformType,
                                    const AABB& localBounds, const AABB& worldBounds)
{
    m_WorldMatrix = world;
    m_PreviousWorldMatrix = previous;
    m_TransformType = transformType;
    m_LocalBounds = localBounds;
    m_WorldBounds = worldBounds;
}

void BaseRenderer::SetCustomProperties(ShaderPropertySheet* sheet)
{
    // The new reference comes first, so passing the sheet already held cannot drop its last
    // reference.
    if (sheet != nullptr)
        sheet->AddRef();
    if (m_CustomProperties != nullptr)
        m_CustomProperties->Release();
    m_CustomProperties = sheet;
}
