// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/ColourCurves.h"

#include <cmath>

#include "Managed/ImageEffects/EffectMarkers.h"
#include "Managed/ImageEffects/EffectRegistration.h"
#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Managed/KorvaEngine/CoreModule/AnimationCurve.h"
#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/Mathf.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"

namespace KorvaEngine::ImageEffects
{
namespace
{
// Corrects an image's colours through lookup textures baked from editable curves. UpdateTextures
// samples the curves into three small textures, and OnRenderImage binds them to the simple or the
// depth material, then adds a second pass if selective replacement is on. The texturesNeedUpdate
// flag links the two: Construct and Start set it, and the next image bakes and clears it, so a
// changed curve shows only after another bake. PrepareResources has to run before either touches a
// texture or material, and both call for it themselves.
constexpr int32_t kCurvesTextureWidth = 256;
constexpr int32_t kCurvesTextureFormat = 5; // ARGB32
constexpr int32_t kCurvesClampWrap = 1;
constexpr int32_t kCurvesDepthBit = 1;
// The bake's step: 1/255 as a float, accumulated, which visits exactly 256 values from 0 to 1.
constexpr float kCurvesBakeStep = 1.0f / 255.0f;

// Goes from (0, 0) to (1, 1). Each call builds its own curve, so editing one channel leaves the
// others alone.
AnimationCurve* CurvesIdentity()
{
    VelmirArray* keys = VelmirArrayNew(GetCoreModuleClasses().keyframe, 2);
    auto* key = static_cast<Keyframe*>(VelmirArrayAddressAt(keys, sizeof(Keyframe), 0));
    key[0].Construct(0.0f, 0.0f);
    key[1].Construct(1.0f, 1.0f);
    return AnimationCurve::New(keys);
}

// A curve can overshoot between its keys; 1.2 is stored as 1 and -0.1 as 0.
float CurvesValueAt(AnimationCurve* curve, float x)
{
    return Mathf::Clamp(curve->Evaluate(x), 0.0f, 1.0f);
}

// The value fills red, green and blue alike, so a lookup may read it from whichever of them it
// likes.
Color CurvesGrey(float value)
{
    return Color(value, value, value, 1.0f);
}
} // namespace

void ColorCorrectionCurves::Construct()
{
    redChannel = CurvesIdentity();
    greenChannel = CurvesIdentity();
    blueChannel = CurvesIdentity();
    useDepthCorrection = false;
    depthCurve = CurvesIdentity();
    depthRedChannel = CurvesIdentity();
    depthGreenChannel = CurvesIdentity();
    depthBlueChannel = CurvesIdentity();
    saturation = 1.0f;
    selective = false;
    selectiveSourceColour = Color(1.0f, 1.0f, 1.0f, 1.0f);
    selectiveTargetColour = Color(1.0f, 1.0f, 1.0f, 1.0f);
    mode = 0;
    bakeOnStart = true;
    // Set so that the first image bakes the textures even when it comes before Start.
    texturesNeedUpdate = true;
    PostProcessEffectBase::Construct();
}

// Returns the given texture if it is alive and makes one otherwise, so the caller must store the
// result. The height counts only when a texture is made.
Texture2D* ColorCorrectionCurves::LookupTexture(Texture2D* texture, int32_t height)
{
    if (!Object::op_Implicit(texture))
        texture = Texture2D::New(kCurvesTextureWidth, height, kCurvesTextureFormat, false, true);
    texture->set_hideFlags(kEffectOwnedHideFlags);
    // Clamping keeps a lookup at the top end from mixing with column 0.
    texture->set_wrapMode(kCurvesClampWrap);
    return texture;
}

bool ColorCorrectionCurves::PrepareResources()
{
    VerifySupport(mode == 1);
    // All three materials are fetched whatever the current settings, so useDepthCorrection and
    // selective can change between images.
    simpleMaterial = ObtainMaterialOrDisable(simpleShader, simpleMaterial);
    depthMaterial = ObtainMaterialOrDisable(depthShader, depthMaterial);
    selectiveMaterial = ObtainMaterialOrDisable(selectiveShader, selectiveMaterial);
    // Rows 0 to 2 take red, green and blue; UpdateTextures writes nothing to row 3.
    channelTexture = LookupTexture(channelTexture, 4);
    depthChannelTexture = LookupTexture(depthChannelTexture, 4);
    depthCurveTexture = LookupTexture(depthCurveTexture, 1);
    return FinishResourceCheck();
}

void ColorCorrectionCurves::Start()
{
    CallPrepareResources();
    texturesNeedUpdate = true;
}

void ColorCorrectionCurves::UpdateTextures()
{
    // Also makes the textures if the call comes before Start or the first image.
    CallPrepareResources();
    // A missing main curve leaves the textures as they are without an error. OnRenderImage clears
    // its flag all the same, so the bake is tried again only once the flag is set or this method
    // is called.
    if (redChannel == nullptr || greenChannel == nullptr || blueChannel == nullptr)
        return;
    // The depth curves are used without a test: a missing one is the script's null-reference error, raised before
    // anything is written so that all three textures stay as they were.
    for (AnimationCurve* curve : {depthCurve, depthRedChannel, depthGreenChannel, depthBlueChannel})
        NullCheck(curve);
    for (float x = 0.0f; x <= 1.0f; x += kCurvesBakeStep)
    {
        // x runs from 0 to 1, so the column runs from 0 to at most 255 and stays within the width
        // of 256.
        const int32_t column = static_cast<int32_t>(std::floor(x * 255.0f));
        channelTexture->SetPixel(column, 0, CurvesGrey(CurvesValueAt(redChannel, x)));
        channelTexture->SetPixel(column, 1, CurvesGrey(CurvesValueAt(greenChannel, x)));
        channelTexture->SetPixel(column, 2, CurvesGrey(CurvesValueAt(blueChannel, x)));
        depthCurveTexture->SetPixel(column, 0, CurvesGrey(CurvesValueAt(depthCurve, x)));
        depthChannelTexture->SetPixel(column, 0, CurvesGrey(CurvesValueAt(depthRedChannel, x)));
        depthChannelTexture->SetPixel(column, 1, CurvesGrey(CurvesValueAt(depthGreenChannel, x)));
        depthChannelTexture->SetPixel(column, 2, CurvesGrey(CurvesValueAt(depthBlueChannel, x)));
    }
    // SetPixel changes the texture's copy in memory; Apply sends the finished rows to the graphics
    // device once per texture.
    channelTexture->Apply();
    depthChannelTexture->Apply();
    depthCurveTexture->Apply();
}

void ColorCorrectionCurves::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!CallPrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    if (texturesNeedUpdate)
    {
        UpdateTextures();
        // Cleared only after the bake returns: if a missing depth curve raises its error, the flag
        // stays set and the next image tries again.
        texturesNeedUpdate = false;
    }
    if (useDepthCorrection)
    {
        auto* camera = static_cast<Camera*>(GetComponent(VelmirTypeGetObject(VelmirClassGetType(GetCoreModuleClasses().camera))));
        // The depth material needs the camera's depth texture. The bit is added to the mode in
        // use, so other requests stay in force.
        NullCheck(camera)->set_depthTextureMode(camera->get_depthTextureMode() | kCurvesDepthBit);
    }
    // The selective pass reads the corrected image, so that goes to a temporary one first;
    // otherwise the correction writes the destination directly.
    RenderTexture* target = selective ? RenderTexture::GetTemporary(source->get_width(), source->get_height()) : destination;
    Material* working = nullptr;
    if (useDepthCorrection)
    {
        working = NullCheck(depthMaterial);
        working->SetTexture(ShaderProperties::kCurveTexture, channelTexture);
        working->SetTexture(ShaderProperties::kDepthCurveTexture, depthCurveTexture);
        working->SetTexture(ShaderProperties::kDepthChannelTexture, depthChannelTexture);
    }
    else
    {
        working = NullCheck(simpleMaterial);
        working->SetTexture(ShaderProperties::kCurveTexture, channelTexture);
    }
    working->SetFloat(ShaderProperties::kSaturation, saturation);
    Graphics::Blit(source, target, working);
    if (selective)
    {
        Material* replace = NullCheck(selectiveMaterial);
        replace->SetColor(Shader::PropertyToID(ShaderProperties::kSelectiveSource), selectiveSourceColour);
        replace->SetColor(Shader::PropertyToID(ShaderProperties::kSelectiveTarget), selectiveTargetColour);
        Graphics::Blit(target, destination, replace);
        // Only the temporary image is released; without selective, target is the destination,
        // which belongs to the caller.
        RenderTexture::ReleaseTemporary(target);
    }
}

namespace
{
constexpr char kColourCurvesMenu[] = "Image Effects/Color Adjustments/Color Correction (Curves, Saturation)";
} // namespace

VelmirClass* RegisterColourCurves(VelmirImage* image, VelmirClass* base)
{
    const CoreModuleClasses& core = GetCoreModuleClasses();
    const EffectTypes t;
    const VelmirType* curve = VelmirClassGetType(core.animationCurve);
    using C = ColorCorrectionCurves;
    VelmirClass* klass = AddEffectClass(image, "ColorCorrectionCurves", base, sizeof(C));
    // The private entries are the materials, the baked textures and the flag, state that the
    // effect rebuilds by itself; the public ones are settings.
    VelmirClassBuilder(klass)
        .Field("redChannel", curve, &C::redChannel, kEffectField)
        .Field("greenChannel", curve, &C::greenChannel, kEffectField)
        .Field("blueChannel", curve, &C::blueChannel, kEffectField)
        .Field("useDepthCorrection", t.boolType, &C::useDepthCorrection, kEffectField)
        .Field("depthCurve", curve, &C::depthCurve, kEffectField)
        .Field("depthRedChannel", curve, &C::depthRedChannel, kEffectField)
        .Field("depthGreenChannel", curve, &C::depthGreenChannel, kEffectField)
        .Field("depthBlueChannel", curve, &C::depthBlueChannel, kEffectField)
        .Field("simpleMaterial", t.material, &C::simpleMaterial, kEffectPrivateField)
        .Field("depthMaterial", t.material, &C::depthMaterial, kEffectPrivateField)
        .Field("selectiveMaterial", t.material, &C::selectiveMaterial, kEffectPrivateField)
        .Field("channelTexture", t.texture2D, &C::channelTexture, kEffectPrivateField)
        .Field("depthChannelTexture", t.texture2D, &C::depthChannelTexture, kEffectPrivateField)
        .Field("depthCurveTexture", t.texture2D, &C::depthCurveTexture, kEffectPrivateField)
        .Field("saturation", t.floatType, &C::saturation, kEffectField)
        .Field("selective", t.boolType, &C::selective, kEffectField)
        .Field("selectiveSourceColour", t.colour, &C::selectiveSourceColour, kEffectField)
        .Field("selectiveTargetColour", t.colour, &C::selectiveTargetColour, kEffectField)
        .Field("mode", t.intType, &C::mode, kEffectField)
        .Field("bakeOnStart", t.boolType, &C::bakeOnStart, kEffectField)
        .Field("depthShader", t.shader, &C::depthShader, kEffectField)
        .Field("simpleShader", t.shader, &C::simpleShader, kEffectField)
        .Field("selectiveShader", t.shader, &C::selectiveShader, kEffectField)
        .Field("texturesNeedUpdate", t.boolType, &C::texturesNeedUpdate, kEffectPrivateField)
        .Method<&C::Construct>(".ctor", t.voidType, {}, kEffectCtor)
        .Method<&C::PrepareResources>("PrepareResources", t.boolType, {}, kEffectOverride)
        .Method<&C::Start>("Start", t.voidType, {}, kEffectMessage)
        .Method<&C::UpdateTextures>("UpdateTextures", t.voidType, {}, kEffectMethod)
        .Method<&C::OnRenderImage>("OnRenderImage", t.voidType, {{t.renderTexture, "source"}, {t.renderTexture, "destination"}},
                                   kEffectMessage)
        .ClassAttribute(core.componentMenuPath, &MenuPathMarker<kColourCurvesMenu>);
    return klass;
}
} // namespace KorvaEngine::ImageEffects
