// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/RendererAnimationBindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GenericPropertyBinding.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GI/IEnlighten.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Modules/ModuleInterfaces.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/FastPropertyName.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace
{
// Lets animation curves drive a renderer's material slots, its shader properties and two of its
// own fields. GenerateBinding turns a curve's attribute path into a 32-bit word, BindValue turns
// that word into the bound curve's bindingData, and the get and set methods decode bindingData on
// each sample. Shader property writes go to the renderer-wide sheet and not to the materials,
// while reads try that sheet first. The three binding objects live in file-level pointers between
// the create and destroy calls, and creation does nothing until a registrar is installed.
constexpr const char kRendererMaterialsPath[] = "m_Materials.Array.data[";
constexpr const char kRendererMaterialPropertyPrefix[] = "material.";
constexpr const char kRendererEmissionColorName[] = "_EmissionColor";
// A renderer with a realtime lightmap has a dynamic lightmap index up to this value.
constexpr uint16_t kRendererLastRealtimeLightmap = 0xFFFD;

// These pointers own the bindings, and the registrar is handed the same addresses. This first one
// also serves as the "already created" mark.
RendererMaterialReferenceBinding* s_RendererMaterialBinding = nullptr;
RendererMaterialPropertyBinding* s_RendererMaterialPropertyBinding = nullptr;
GenericPropertyBinding* s_RendererFieldBinding = nullptr;

// Gives null both for a missing target and for an object of another type, so the material bindings
// can treat the two alike: reads return zero or no material, writes do nothing.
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
    // The field is a bool but the curve delivers a float, so a small band around zero counts as
    // off: 0.0005 is off, 0.01 and -1 are on. A NaN fails both comparisons and therefore switches
    // shadows off.
    const bool on = value < -0.001f || value > 0.001f;
    static_cast<Renderer&>(target).SetRendererFlagBits(1u << kRendererFlagReceiveShadowsShift,
                                                       on ? 1u << kRendererFlagReceiveShadowsShift : 0u);
}

float GetRendererSortingOrder(Object& target)
{
    return static_cast<float>(static_cast<Renderer&>(target).GetSortingOrder());
}

// The sum is made in double because 0.49999997f + 0.5 would round up to 1.0 in float and give
// order 1 instead of 0.
void SetRendererSortingOrder(Object& target, float value)
{
    // value + 0.5 rounded towards minus infinity (a whole negative sum stays itself: -1.5 gives -1).
    // Curves are outside data: a NaN changes nothing, huge values saturate before the 16-bit store.
    const double floored = std::floor(static_cast<double>(value) + 0.5);
    // This exit has to come before the cast below: std::clamp does not filter out a NaN, and
    // converting one to int is undefined.
    if (std::isnan(floored))
        return;
    const int rounded = static_cast<int>(std::clamp(floored, -2147483648.0, 2147483647.0));
    Renderer& renderer = static_cast<Renderer&>(target);
    // Compares after narrowing, with the value that would be stored, so a curve that holds still
    // does not call the setter on every sample.
    if (static_cast<int16_t>(rounded) != renderer.GetSortingOrder())
        renderer.SetSortingOrder(static_cast<int16_t>(rounded));
}
// The values are the top two bits of the attribute word, so they are tied to
// kMaterialPropertyColorBit (1) and kMaterialPropertyFloatBit (2). GenerateBinding sets at most
// one of those bits, so it produces no fourth kind.
enum RendererMaterialPropertyKind
{
    kRendererPropertyVectorComponent = 0,
    kRendererPropertyColorComponent = 1,
    kRendererPropertyFloat = 2,
};

RendererMaterialPropertyKind MaterialPropertyKind(uint32_t word)
{
    return static_cast<RendererMaterialPropertyKind>(word >> 30);
}

// The mask drops the kind bits that are still above the component after the shift: 0x60000025
// shifts to 6, and 6 & 3 is component 2, while its kind reads as 1.
int MaterialPropertyComponent(uint32_t word)
{
    return static_cast<int>((word >> kMaterialPropertyComponentShift) & 3u);
}

// With the top four bits removed the result is never negative. A name that BindValue could not
// find comes out as 0x0FFFFFFF.
int32_t MaterialPropertyName(uint32_t word)
{
    return static_cast<int32_t>(word & kMaterialPropertyNameMask);
}

// The component a suffix letter names (-1 for any other letter), and whether it is a colour letter.
int MaterialPropertySuffixComponent(char letter, bool& isColor)
{
    // A letter's position is its component, so the two strings must stay in step: 'b' and 'z' are
    // both 2. The loop stops at 4 to keep the terminating zero from matching.
    static constexpr char kColorLetters[] = "rgba";
    static constexpr char kVectorLetters[] = "xyzw";
    for (int i = 0; i < 4; ++i)
    {
        if (letter == kColorLetters[i] || letter == kVectorLetters[i])
        {
            isColor = letter == kColorLetters[i];
            return i;
        }
    }
    return -1;
}

// The value a sheet holds for the bound word, when it holds it.
bool ReadMaterialProperty(const ShaderPropertySheet& sheet, uint32_t word, float& value)
{
    // The value is written only when true is returned, so a caller can go on to the next sheet
    // after a miss.
    const int32_t name = MaterialPropertyName(word);
    if (MaterialPropertyKind(word) == kRendererPropertyFloat)
    {
        const int index = sheet.FindPropertyIndex(kShaderPropFloat, name);
        if (index < 0)
            return false;
        value = sheet.GetFloat(index);
        return true;
    }
    // Vector and colour components share this lookup; the colour bit makes a difference only when
    // writing.
    const int index = sheet.FindVectorPropertyIndex(name);
    if (index < 0)
        return false;
    float vector[4];
    sheet.GetVector(index, vector);
    value = vector[MaterialPropertyComponent(word)];
    return true;
}

// The renderer-wide sheet, ready for writing: made when missing, replaced by a copy while another holder (a render
// node of a frame still drawing) shares it.
ShaderPropertySheet& WritableCustomProperties(Renderer& renderer)
{
    ShaderPropertySheet* sheet = renderer.GetCustomProperties();
    // A count of 1 means the renderer is the sole holder, so writing in place cannot change what a
    // render node reads.
    if (sheet != nullptr && sheet->GetRefCount() == 1)
        return *sheet;
    ShaderPropertySheet* own = sheet != nullptr ? KORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader, *sheet)
                                                : KORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
    renderer.SetCustomProperties(own);
    // Gives up the reference from creation, relying on SetCustomProperties having taken its own.
    // The renderer is then the only holder, so the next write reuses this sheet instead of copying
    // again.
    own->Release();
    return *own;
}
} // namespace

float RendererMaterialPropertyBinding::GetFloatValue(const BoundCurve& bound) const
{
    Renderer* renderer = BindingRenderer(bound.targetObject);
    if (renderer == nullptr)
        return 0.0f;
    const uint32_t word = static_cast<uint32_t>(bound.bindingData);
    float value = 0.0f;
    // The renderer-wide sheet comes first because SetFloatValue writes there: an animated value
    // must read back as written even when a material holds another one.
    if (const ShaderPropertySheet* sheet = renderer->GetCustomProperties();
        sheet != nullptr && ReadMaterialProperty(*sheet, word, value))
        return value;
    // Slots are tried in order and the first material with the property wins. An id that leads to
    // no object, or to something other than a material, is passed over.
    for (int i = 0; i < renderer->GetMaterialCount(); ++i)
    {
        Object* object = InstanceIDToObject(renderer->GetMaterialID(i));
        if (object != nullptr && object->Is<Material>() &&
            ReadMaterialProperty(static_cast<Material*>(object)->GetPropertySheet(), word, value))
            return value;
    }
    return 0.0f;
}

void RendererMaterialPropertyBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    Renderer* renderer = BindingRenderer(bound.targetObject);
    if (renderer == nullptr)
        return;
    const uint32_t word = static_cast<uint32_t>(bound.bindingData);
    const int32_t name = MaterialPropertyName(word);
    const int component = MaterialPropertyComponent(word);
    ShaderPropertySheet& sheet = WritableCustomProperties(*renderer);
    static constexpr float kNoVector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    switch (MaterialPropertyKind(word))
    {
    case kRendererPropertyVectorComponent:
        sheet.SetVectorComponent(name, component, kNoVector, 0, value);
        break;
    case kRendererPropertyColorComponent:
        // The suffix letter decides the flag: ".r" and ".x" address the same component, but only
        // the colour letter marks the vector as gamma.
        sheet.SetVectorComponent(name, component, kNoVector, kShaderPropFlagGamma, value);
        break;
    default:
        sheet.SetFloat(name, value);
        break;
    }
    // Has to follow the write so that the hashes cover the new value.
    sheet.ComputeHashes();

    // The realtime GI keeps its own copy of an emissive renderer's colour: hand it the new one once the last
    // colour channel it uses (blue) is written.
    if (component != 2 || renderer->GetRenderData().lightmapIndexDynamic > kRendererLastRealtimeLightmap)
        return;
    // Execution gets here only for component 2, which is 'b' or 'z'; float properties carry
    // component 0 and have already left. The name is resolved on the first such write and the
    // static keeps its index for later ones.
    static FastPropertyName s_EmissionColor;
    if (s_EmissionColor.index == -1)
        s_EmissionColor.index = ResolveFastPropertyNameNow(kRendererEmissionColorName);
    IEnlighten* enlighten = GetEnlightenRuntimeManager();
    const int index = sheet.FindVectorPropertyIndex(s_EmissionColor.index);
    // Both sides are interned ids, so an integer comparison is enough to tell whether the curve
    // drives the emission colour.
    if (name != s_EmissionColor.index || enlighten == nullptr || index < 0)
        return;
    float color[4];
    // Reads the whole vector back, so the colour handed on also has the red and green that earlier
    // curves wrote. A curve on red alone does not get this far.
    sheet.GetVector(index, color);
    enlighten->UpdateRendererEmissiveColor(renderer, ColorRGBAf(color[0], color[1], color[2], color[3]));
}

// GenerateBinding refuses reference curves for shader properties, so this method and GetPPtrValue
// only fill in the interface.
void RendererMaterialPropertyBinding::SetPPtrValue(const BoundCurve&, InstanceID) const {}

InstanceID RendererMaterialPropertyBinding::GetPPtrValue(const BoundCurve&) const
{
    return kInstanceIDNone;
}

bool RendererMaterialPropertyBinding::GenerateBinding(const char* attribute, bool isPPtrCurve, GenericBinding& outBinding) const
{
    const size_t prefixLength = sizeof(kRendererMaterialPropertyPrefix) - 1;
    if (isPPtrCurve || attribute == nullptr || std::strncmp(attribute, kRendererMaterialPropertyPrefix, prefixLength) != 0)
        return false;
    const char* property = attribute + prefixLength;
    // Splits at the first dot: "material._Color.b" gives the name "_Color" and the suffix "b". A
    // name that itself contains a dot is rejected, since more than one character then follows that
    // first dot.
    const char* dot = std::strchr(property, '.');
    uint32_t kindBits = kMaterialPropertyFloatBit;
    if (dot != nullptr)
    {
        bool isColor = false;
        // The order of the tests matters: dot[1] is checked before dot[2] is read, so a path
        // ending in a dot does not read past its terminator. Suffixes of two or more letters, such
        // as ".rg", are refused.
        const int component = dot[1] != '\0' && dot[2] == '\0' ? MaterialPropertySuffixComponent(dot[1], isColor) : -1;
        if (component < 0)
            return false;
        kindBits =
            (static_cast<uint32_t>(component) << kMaterialPropertyComponentShift) | (isColor ? kMaterialPropertyColorBit : 0u);
    }
    const core::string name =
        dot != nullptr ? core::string(property, static_cast<size_t>(dot - property)) : core::string(property);
    // Interned for its side effect; the word stores only a hash, and BindValue needs the name to
    // be known to get from that hash back to an id.
    ResolveFastPropertyNameNow(name.c_str());
    outBinding.attribute = (GetPropertyNameHash(name.c_str()) & kMaterialPropertyNameMask) | kindBits;
    return true;
}

const Type* RendererMaterialPropertyBinding::BindValue(Object&, const GenericBinding& binding, BoundCurve& bound) const
{
    FastPropertyName name;
    FindPropertyNameByHash(&name, binding.attribute & kMaterialPropertyNameMask);
    const uint32_t index =
        name.index >= 0 ? static_cast<uint32_t>(name.index) & kMaterialPropertyNameMask : kMaterialPropertyNameMask;
    // Swaps the hash for the interned id and keeps the top four bits. Attribute 0x6ABCDEF0 with id
    // 0x25 becomes 0x60000025, still the blue colour component.
    bound.bindingData = static_cast<int32_t>((binding.attribute & ~kMaterialPropertyNameMask) | index);
    return TypeOf<NonObjectType::Float>();
}

float RendererMaterialReferenceBinding::GetFloatValue(const BoundCurve&) const
{
    return 0.0f;
}

void RendererMaterialReferenceBinding::SetFloatValue(const BoundCurve&, float) const {}

void RendererMaterialReferenceBinding::SetPPtrValue(const BoundCurve& bound, InstanceID value) const
{
    Renderer* renderer = BindingRenderer(bound.targetObject);
    // BindValue does not compare the slot with the renderer, and the material count can change
    // after binding, so the range is checked on every write. The lower bound matters because a
    // negative index survives the trip through the unsigned attribute: -2 comes back as -2.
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
    // The closing bracket may stand anywhere after the prefix. "m_Materials.Array.data[2]" passes
    // and gives attribute 2.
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
    // Without a registrar the pointers stay null, so a later call can still create the bindings;
    // once they exist, further calls change nothing.
    if (registrar == nullptr || s_RendererMaterialBinding != nullptr)
        return;
    s_RendererMaterialBinding = KORVA_NEW(RendererMaterialReferenceBinding, kMemAnimation)();
    s_RendererMaterialPropertyBinding = KORVA_NEW(RendererMaterialPropertyBinding, kMemAnimation)();
    s_RendererFieldBinding = KORVA_NEW(GenericPropertyBinding, kMemAnimation)();
    s_RendererFieldBinding->RegisterProperty("m_ReceiveShadows", TypeOf<NonObjectType::Bool>(), &GetRendererReceiveShadows,
                                             &SetRendererReceiveShadows, false);
    s_RendererFieldBinding->RegisterProperty("m_SortingOrder", TypeOf<NonObjectType::Int>(), &GetRendererSortingOrder,
                                             &SetRendererSortingOrder, true);
    // Registered last, when the field binding already has its properties. The registrar gets plain
    // pointers, so the objects must live for as long as it may use them.
    registrar->registerBinding(TypeOf<Renderer>(), kRendererMaterialBindingType, s_RendererMaterialBinding);
    registrar->registerBinding(TypeOf<Renderer>(), kRendererMaterialPropertyBindingType, s_RendererMaterialPropertyBinding);
    registrar->registerBinding(TypeOf<Renderer>(), kRendererFieldBindingType, s_RendererFieldBinding);
}

void DestroyRendererAnimationBindings()
{
    KORVA_DELETE(s_RendererMaterialBinding, kMemAnimation);
    KORVA_DELETE(s_RendererMaterialPropertyBinding, kMemAnimation);
    KORVA_DELETE(s_RendererFieldBinding, kMemAnimation);
    // Cleared because creation tests this pointer: left set, it would stop the bindings from being
    // made again.
    s_RendererMaterialBinding = nullptr;
    s_RendererMaterialPropertyBinding = nullptr;
    s_RendererFieldBinding = nullptr;
}

GenericPropertyBinding* GetRendererFieldBinding()
{
    return s_RendererFieldBinding;
}
