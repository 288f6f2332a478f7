// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/RendererAnimationBindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GenericPropertyBinding.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace
{
constexpr const char kRendererMaterialsPath[] = "m_Materials.Array.data[";

RendererMaterialReferenceBinding* s_RendererMaterialBinding = nullptr;
GenericPropertyBinding* s_RendererFieldBinding = nullptr;

Renderer* BindingRenderer(Object* object)
{
    return object != nullptr && object->Is<Renderer>() ? static_cast<Renderer*>(object) : nullptr;
}

float GetRendererReceiveShadows(Object& target)
{
    return static_cast<Renderer&>(target).GetReceiveShadows() ? 1.0f : 0.0f;
}

void SetRendererReceiveShadows(Object& target, float value)
{
    const bool on = value < -0.001f || value > 0.001f;
    static_cast<Renderer&>(target).SetRendererFlagBits(1u << kRendererFlagReceiveShadowsShift,
                                                       on ? 1u << kRendererFlagReceiveShadowsShift : 0u);
}

float GetRendererSortingOrder(Object& target)
{
    return static_cast<float>(static_cast<Renderer&>(target).GetSortingOrder());
}

void SetRendererSortingOrder(Object& target, float value)
{
    // value + 0.5 rounded towards minus infinity (a whole negative sum stays itself: -1.5 gives -1).
    // Curves are outside data: a NaN changes nothing, huge values saturate before the 16-bit store.
    const double floored = std::floor(static_cast<double>(value) + 0.5);
    if (std::isnan(floored))
        return;
    const int rounded = static_cast<int>(std::clamp(floored, -2147483648.0, 2147483647.0));
    Renderer& renderer = static_cast<Renderer&>(target);
    if (static_cast<int16_t>(rounded) != renderer.GetSortingOrder())
        renderer.SetSortingOrder(static_cast<int16_t>(rounded));
}
} // namespace

float RendererMaterialReferenceBinding::GetFloatValue(const BoundCurve&) const
{
    return 0.0f;
}

void RendererMaterialReferenceBinding::SetFloatValue(const BoundCurve&, float) const {}

void RendererMaterialReferenceBinding::SetPPtrValue(const BoundCurve& bound, InstanceID value) const
{
    Renderer* renderer = BindingRenderer(bound.targetObject);
    if (renderer != nullptr && bound.bindingData >= 0 && bound.bindingData < renderer->GetMaterialCount())
        renderer->SetMaterialReference(bound.bindingData, value);
}

InstanceID RendererMaterialReferenceBinding::GetPPtrValue(const BoundCurve& bound) const
{
    const Renderer* renderer = BindingRenderer(bound.targetObject);
    if (renderer == nullptr || bound.bindingData < 0 || bound.bindingData >= renderer->GetMaterialCount())
        return 0;
    return renderer->GetMaterialID(bound.bindingData);
}

bool RendererMaterialReferenceBinding::GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& outBinding) const
{
    const size_t prefixLength = sizeof(kRendererMaterialsPath) - 1;
    if (!isPPtrCurve || attribute == nullptr || std::strncmp(attribute, kRendererMaterialsPath, prefixLength) != 0 ||
        std::strchr(attribute + prefixLength, ']') == nullptr)
        return false;
    const int index = StringToInt(attribute + prefixLength);
    if (index == -1)
        return false;
    outBinding.attribute = static_cast<uint32_t>(index);
    return true;
}

const Type* RendererMaterialReferenceBinding::BindValue(Object&, const GenericBinding& binding, BoundCurve& bound) const
{
    bound.bindingData = static_cast<int32_t>(binding.attribute);
    return TypeOf<Material>();
}

void CreateRendererAnimationBindings()
{
    const AnimationBindingRegistrar* registrar = GetAnimationBindingRegistrar();
    if (registrar == nullptr || s_RendererMaterialBinding != nullptr)
        return;
    s_RendererMaterialBinding = KORVA_NEW(RendererMaterialReferenceBinding, kMemAnimation)();
    s_RendererFieldBinding = KORVA_NEW(GenericPropertyBinding, kMemAnimation)();
    s_RendererFieldBinding->RegisterProperty("m_ReceiveShadows", TypeOf<NonObjectType::Bool>(), &GetRendererReceiveShadows,
                                             &SetRendererReceiveShadows, false);
    s_RendererFieldBinding->RegisterProperty("m_SortingOrder", TypeOf<NonObjectType::Int>(), &GetRendererSortingOrder,
                                             &SetRendererSortingOrder, true);
    registrar->registerBinding(TypeOf<Renderer>(), kRendererMaterialBindingType, s_RendererMaterialBinding);
    registrar->registerBinding(TypeOf<Renderer>(), kRendererFieldBindingType, s_RendererFieldBinding);
}

void DestroyRendererAnimationBindings()
{
    KORVA_DELETE(s_RendererMaterialBinding, kMemAnimation);
    KORVA_DELETE(s_RendererFieldBinding, kMemAnimation);
    s_RendererMaterialBinding = nullptr;
    s_RendererFieldBinding = nullptr;
}

GenericPropertyBinding* GetRendererFieldBinding()
{
    return s_RendererFieldBinding;
}
