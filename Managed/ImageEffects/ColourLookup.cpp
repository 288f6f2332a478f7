// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/ColourLookup.h"

#include <cmath>
#include <string>

#include "Managed/ImageEffects/EffectMarkers.h"
#include "Managed/ImageEffects/EffectMessages.h"
#include "Managed/ImageEffects/EffectRegistration.h"
#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/Color.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/Mathf.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/SceneRendering.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine::ImageEffects
{
namespace
{
// Recolours the image through a cubic lookup volume and builds that volume on the CPU, either as
// an identity or from a strip image. SetIdentity and Convert both fill a colour array in which red
// runs fastest, then green, then blue, and hand it to LookupNewVolume, which swaps the old volume
// for a new one. OnRenderImage checks the resources first, falls back to the identity when no live
// volume exists, and then draws with the material. The material lives until OnDisable and the
// volume until OnDestroy, so a converted volume survives switching the effect off and on.
constexpr int32_t kLookupIdentitySize = 16;
constexpr int32_t kLookupTextureFormat = 5; // ARGB32
constexpr int32_t kLookupClampWrap = 1;
constexpr int32_t kLookupLinearColourSpace = 1;

// The log calls take a plain object, so the new runtime string is passed under its object type.
VelmirObject* LookupText(const std::string& text)
{
    return reinterpret_cast<VelmirObject*>(VelmirStringNew(text.c_str()));
}

// Gives a raw pointer to the first element, with no bounds checks after that. Callers must keep
// their indices below the array's length.
Color* LookupColours(VelmirArray* colours)
{
    return static_cast<Color*>(VelmirArrayAddressAt(colours, sizeof(Color), 0));
}
} // namespace

void ColorCorrectionLookup::Construct()
{
    sourceStripName = VelmirStringNew("");
    PostProcessEffectBase::Construct();
}

bool ColorCorrectionLookup::PrepareResources()
{
    VerifySupport(false);
    material = ObtainMaterialOrDisable(shader, material);
    // A device without volume textures only gets the warning here; the result stays whatever
    // `supported` says. That is why OnRenderImage asks for volume texture support again before it
    // draws.
    if (!supported || !SystemInfo::get_supports3DTextures())
        LogAutoDisableWarning();
    return supported;
}

void ColorCorrectionLookup::OnDisable()
{
    DestroyImmediateIfAlive(material);
    // The cleared pointer makes the next PrepareResources start without a material and obtain a
    // new one from the shader.
    material = nullptr;
}

void ColorCorrectionLookup::OnDestroy()
{
    DestroyImmediateIfAlive(lookupVolume);
    lookupVolume = nullptr;
}

namespace
{
// Replaces `volume` (destroyed when alive) by a new size^3 volume holding `colours`.
Texture3D* LookupNewVolume(Texture3D* volume, int32_t size, VelmirArray* colours)
{
    // The old volume is gone from here on, so the caller has to store the returned pointer over
    // its own. `colours` must hold size * size * size entries. Apply comes last because it has to
    // pick up the pixels just set.
    DestroyImmediateIfAlive(volume);
    auto* created = static_cast<Texture3D*>(VelmirObjectNew(GetCoreModuleClasses().texture3D));
    created->Construct(size, size, size, kLookupTextureFormat, false);
    created->SetPixels(colours);
    created->Apply();
    return created;
}
} // namespace

void ColorCorrectionLookup::SetIdentity()
{
    const int32_t size = kLookupIdentitySize;
    // Dividing by size - 1 makes the last entry exactly full intensity: with 16 entries the step
    // is 1/15, so index 0 gives 0 and index 15 gives 1. For r = 1, g = 2, b = 3 the slot is 1 + 32
    // + 768 = 801 and the colour is about (0.067, 0.133, 0.2).
    const float step = 1.0f / static_cast<float>(size - 1);
    VelmirArray* colours = VelmirArrayNew(GetCoreModuleClasses().color, static_cast<uintptr_t>(size * size * size));
    Color* out = LookupColours(colours);
    for (int32_t r = 0; r < size; ++r)
        for (int32_t g = 0; g < size; ++g)
            for (int32_t b = 0; b < size; ++b)
                out[r + g * size + b * size * size] =
                    Color(static_cast<float>(r) * step, static_cast<float>(g) * step, static_cast<float>(b) * step, 1.0f);
    lookupVolume = LookupNewVolume(lookupVolume, size, colours);
    sourceStripName = VelmirStringNew("");
}

bool ColorCorrectionLookup::ValidDimensions(Texture2D* strip)
{
    if (!Object::op_Implicit(strip))
        return false;
    // The conversion reads N slices of N columns: a strip wider than N * N (300 x 17 has floor(sqrt(300)) = 17)
    // would come out as a scrambled volume, so it is refused with the warning like any other wrong size.
    const int32_t width = strip->get_width();
    const int32_t height = strip->get_height();
    // A 256 x 16 strip passes, as the root of 256 is 16 and 16 * 16 is 256. A 256 x 32 strip fails
    // the first test and the 300 x 17 one the second, since 17 * 17 is 289.
    return height == Mathf::FloorToInt(std::sqrt(static_cast<float>(width))) && width == height * height;
}

void ColorCorrectionLookup::Convert(Texture2D* strip, VelmirString* path)
{
    if (!Object::op_Implicit(strip))
    {
        DebugLog::LogError(LookupText(EffectMessages::kMissingLookupStrip));
        return;
    }
    const int32_t size = strip->get_height();
    if (!ValidDimensions(strip))
    {
        DebugLog::LogWarning(LookupText(EffectMessages::kLookupStripPrefix + VelmirStringToUTF8(strip->get_name()) +
                                        EffectMessages::kLookupStripSuffix));
        sourceStripName = VelmirStringNew("");
        return;
    }
    // The pixels are read and reordered before the old volume is touched, so a read that raises an
    // exception leaves the current volume in use. Both arrays have N * N * N entries, because the
    // check above fixed the width at N * N.
    VelmirArray* input = strip->GetPixels();
    VelmirArray* output = VelmirArrayNew(GetCoreModuleClasses().color, VelmirArrayGetLength(input));
    const Color* in = LookupColours(input);
    Color* out = LookupColours(output);
    // Blue picks the slice (a block of N columns), red the column in it and green the row counted from the top.
    for (int32_t r = 0; r < size; ++r)
        for (int32_t g = 0; g < size; ++g)
            for (int32_t b = 0; b < size; ++b)
                out[r + g * size + b * size * size] = in[r + b * size + (size - 1 - g) * size * size];
    lookupVolume = LookupNewVolume(lookupVolume, size, output);
    sourceStripName = path;
}

void ColorCorrectionLookup::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!CallPrepareResources() || !SystemInfo::get_supports3DTextures())
    {
        Graphics::Blit(source, destination);
        return;
    }
    // Covers both a volume that was never set and one destroyed elsewhere, so the width read below
    // always has a live object.
    if (!Object::op_Implicit(lookupVolume))
        SetIdentity();
    const int32_t size = lookupVolume->get_width();
    // Set at every draw because LookupNewVolume does not set it on the volumes it creates.
    lookupVolume->set_wrapMode(kLookupClampWrap);
    // Scale and offset map colours onto texel centres. For N = 16 they are 0.9375 and 0.03125, so
    // colour 0 lands on 0.03125, the centre of the first texel, and colour 1 on 0.96875, the
    // centre of the last.
    material->SetFloat(ShaderProperties::kLookupScale, static_cast<float>(size - 1) / static_cast<float>(size));
    material->SetFloat(ShaderProperties::kLookupOffset, 1.0f / (2.0f * static_cast<float>(size)));
    material->SetTexture(ShaderProperties::kLookupTexture, lookupVolume);
    // Pass 1 serves the linear colour space and pass 0 any other.
    Graphics::Blit(source, destination, material, QualitySettings::get_activeColorSpace() == kLookupLinearColourSpace ? 1 : 0);
}

namespace
{
constexpr char kColourLookupMenu[] = "Image Effects/Color Adjustments/Color Correction (3D Lookup Texture)";
} // namespace

VelmirClass* RegisterColourLookup(VelmirImage* image, VelmirClass* base)
{
    const CoreModuleClasses& core = GetCoreModuleClasses();
    const EffectTypes t;
    using L = ColorCorrectionLookup;
    VelmirClass* klass = AddEffectClass(image, "ColorCorrectionLookup", base, sizeof(L));
    // The material is registered as private, while the volume and strip name are public fields
    // like the shader. ValidDimensions needs the static flag because it takes no instance.
    VelmirClassBuilder(klass)
        .Field("shader", t.shader, &L::shader, kEffectField)
        .Field("material", t.material, &L::material, kEffectPrivateField)
        .Field("lookupVolume", VelmirClassGetType(core.texture3D), &L::lookupVolume, kEffectField)
        .Field("sourceStripName", t.stringType, &L::sourceStripName, kEffectField)
        .Method<&L::Construct>(".ctor", t.voidType, {}, kEffectCtor)
        .Method<&L::PrepareResources>("PrepareResources", t.boolType, {}, kEffectOverride)
        .Method<&L::OnDisable>("OnDisable", t.voidType, {}, kEffectMessage)
        .Method<&L::OnDestroy>("OnDestroy", t.voidType, {}, kEffectMessage)
        .Method<&L::SetIdentity>("SetIdentity", t.voidType, {}, kEffectMethod)
        .Method<&L::ValidDimensions>("ValidDimensions", t.boolType, {{t.texture2D, "strip"}},
                                     kEffectMethod | kVelmirMethodAttributeStatic)
        .Method<&L::Convert>("Convert", t.voidType, {{t.texture2D, "strip"}, {t.stringType, "path"}}, kEffectMethod)
        .Method<&L::OnRenderImage>("OnRenderImage", t.voidType, {{t.renderTexture, "source"}, {t.renderTexture, "destination"}},
                                   kEffectMessage)
        .ClassAttribute(core.componentMenuPath, &MenuPathMarker<kColourLookupMenu>);
    return klass;
}
} // namespace KorvaEngine::ImageEffects
