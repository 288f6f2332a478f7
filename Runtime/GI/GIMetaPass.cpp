// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/GI/GIMetaPass.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"

int FindMetaPass(const Material* material)
{
    const Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    const Glimstack::RuntimeShader* runtime = shader != nullptr ? shader->GetGlimstackShaderConst() : nullptr;
    if (runtime == nullptr)
        return -1;
    const Glimstack::SubShader& subShader = runtime->GetActiveSubShader();
    for (int pass = subShader.GetPassCount() - 1; pass >= 0; --pass)
        if (subShader.GetPass(pass)->m_LightMode == kShaderLightModeMeta)
            return pass;
    return -1;
}

void CollectMetaDrawList(const Renderer& renderer, dynamic_array<MetaDrawItem>& out)
{
    const RendererRenderData& data = renderer.GetRenderData();
    const int count = renderer.GetMaterialCount();
    for (int slot = 0; slot < count; ++slot)
    {
        const int index = data.subMeshCount != 0 && data.subMeshCount <= slot ? data.subMeshCount - 1 : slot;
        MetaDrawItem item;
        item.material = static_cast<Material*>(renderer.GetMaterial(slot));
        item.subMesh = data.firstSubMesh + index;
        out.push_back(item);
    }
}

bool ShouldDrawMetaEmission(uint32_t requestFlags, uint32_t lightmapFlags)
{
    return ((requestFlags & kGIMetaRealtimeEmission) != 0 && (lightmapFlags & 5u) == 1u) ||
           ((requestFlags & kGIMetaBakedEmission) != 0 && (lightmapFlags & 6u) == 2u);
}

Renderer* FindMeshRendererByInstanceID(InstanceID id)
{
    // The mesh renderer's class lives above this library: its type is found by name.
    static const Type* const s_MeshRendererType = GetTypeRegistry().FindTypeByName("MeshRenderer");
    Object* object = FindObjectInInstanceIDMap(id);
    return object != nullptr && s_MeshRendererType != nullptr && object->GetType() == s_MeshRendererType
               ? static_cast<Renderer*>(object)
               : nullptr;
}

Light* FindLightByInstanceID(InstanceID id)
{
    Object* object = FindObjectInInstanceIDMap(id);
    return object != nullptr && object->GetType() == TypeOf<Light>() ? static_cast<Light*>(object) : nullptr;
}
