// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Mesh/BlendshapePropertyBinding.h"

#include <cstring>
#include <string>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace
{
// Connects animation curves to blend-shape weights by turning a channel name into a hash, the hash
// into a channel index, and the index into weight reads and writes. GenerateBinding hashes the
// name, BindValue resolves the hash on the target's mesh and stores the index in the bound curve,
// and the float accessors then use only that index. Two further methods translate between curve
// names and serialized property paths. A single binding object is shared by all curves, and it
// keeps no state of its own.
constexpr const char kBlendshapeCurvePrefix[] = "blendShape.";
constexpr const char kBlendshapeWeightsPath[] = "m_BlendShapeWeights.Array.data[";

BlendshapePropertyBinding* s_BlendshapeBinding = nullptr;

// Gives null for a missing object or one of another type, so callers need only one check before
// using the renderer.
SkinnedMeshRenderer* BlendshapeTarget(Object* object)
{
    return object != nullptr && object->Is<SkinnedMeshRenderer>() ? static_cast<SkinnedMeshRenderer*>(object) : nullptr;
}
} // namespace

float BlendshapePropertyBinding::GetFloatValue(const BoundCurve& bound) const
{
    const SkinnedMeshRenderer* renderer = BlendshapeTarget(bound.targetObject);
    return renderer != nullptr ? renderer->GetBlendShapeWeight(bound.bindingData) : 0.0f;
}

void BlendshapePropertyBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    if (SkinnedMeshRenderer* renderer = BlendshapeTarget(bound.targetObject))
        renderer->SetBlendShapeWeight(bound.bindingData, value);
}

// Weights are plain floats and GenerateBinding refuses object reference curves, so there is
// nothing to store.
void BlendshapePropertyBinding::SetPPtrValue(const BoundCurve&, InstanceID) const {}

InstanceID BlendshapePropertyBinding::GetPPtrValue(const BoundCurve&) const
{
    return 0;
}

bool BlendshapePropertyBinding::GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& outBinding) const
{
    // sizeof counts the terminating zero; without the subtraction the comparison would also demand
    // the string's end and match only the bare prefix.
    const size_t prefixLength = sizeof(kBlendshapeCurvePrefix) - 1;
    if (isPPtrCurve || attribute == nullptr || std::strncmp(attribute, kBlendshapeCurvePrefix, prefixLength) != 0)
        return false;
    const char* name = attribute + prefixLength;
    // Only the part after the prefix is hashed: "blendShape.Smile" stores the CRC of "Smile".
    outBinding.attribute = CRCDone(CRCFeed(CRCBegin(), name, std::strlen(name)));
    return true;
}

const Type* BlendshapePropertyBinding::BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const
{
    const SkinnedMeshRenderer* renderer = BlendshapeTarget(&target);
    const Mesh* mesh = renderer != nullptr ? renderer->GetCachedMesh() : nullptr;
    if (mesh == nullptr)
        return nullptr;
    const int channel = mesh->GetBlendShapeChannelIndex(binding.attribute);
    if (channel < 0)
        return nullptr;
    // The index is resolved once, here; later reads and writes do not look at the name again, so
    // it refers to the channel order of the mesh present at binding.
    bound.bindingData = channel;
    return TypeOf<NonObjectType::Float>();
}

core::string BlendshapePropertyBinding::SerializedPropertyPathToCurveAttribute(Object& target, const char* propertyPath) const
{
    const size_t prefixLength = sizeof(kBlendshapeWeightsPath) - 1;
    if (propertyPath == nullptr || std::strncmp(propertyPath, kBlendshapeWeightsPath, prefixLength) != 0)
        return core::string();
    const int index = StringToInt(propertyPath + prefixLength);
    const SkinnedMeshRenderer* renderer = BlendshapeTarget(&target);
    const Mesh* mesh = renderer != nullptr ? renderer->GetCachedMesh() : nullptr;
    // The index comes from the path text, so it is checked against the mesh before a name is
    // fetched with it.
    if (mesh == nullptr || index < 0 || index >= mesh->GetBlendShapeChannelCount())
        return core::string();
    core::string result(kBlendshapeCurvePrefix);
    result += mesh->GetBlendShapeChannelName(index);
    return result;
}

core::string BlendshapePropertyBinding::CurveAttributeToSerializedPropertyPath(const BoundCurve& bound) const
{
    // Built from the index alone, without the mesh: channel 3 gives
    // "m_BlendShapeWeights.Array.data[3]".
    core::string result(kBlendshapeWeightsPath);
    result += std::to_string(bound.bindingData).c_str();
    result += "]";
    return result;
}

void RegisterBlendshapePropertyBinding()
{
    const AnimationBindingRegistrar* registrar = GetAnimationBindingRegistrar();
    // Without a registrar nothing is created, so a later call can still succeed; once the binding
    // exists, further calls do nothing.
    if (registrar == nullptr || s_BlendshapeBinding != nullptr)
        return;
    s_BlendshapeBinding = KORVA_NEW(BlendshapePropertyBinding, kMemAnimation)();
    registrar->registerBinding(TypeOf<SkinnedMeshRenderer>(), kBlendshapeBindingType, s_BlendshapeBinding);
}

void UnregisterBlendshapePropertyBinding()
{
    KORVA_DELETE(s_BlendshapeBinding, kMemAnimation);
    // Clearing the pointer lets a later registration create a new binding.
    s_BlendshapeBinding = nullptr;
}

BlendshapePropertyBinding* GetBlendshapePropertyBinding()
{
    return s_BlendshapeBinding;
}
