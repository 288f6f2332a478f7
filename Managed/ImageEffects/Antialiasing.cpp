// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/Antialiasing.h"

#include "Managed/ImageEffects/EffectMarkers.h"
#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Managed/ImageEffects/ImageEffectsAssembly.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaEngine::ImageEffects
{
// Runs an antialiasing image effect in one of seven modes, each with its own shader and material,
// chosen by the mode field. OnRenderImage asks for the resources first, then picks the mode's
// material and draws with that mode's parameters and passes; if preparation fails or the mode has
// no material, the image is copied unchanged. PrepareResources refreshes the materials that
// CurrentModeMaterial chooses from, so it has to come first in a frame. RegisterAntialiasing
// exposes the fields and methods to the runtime by name.
void Antialiasing::Construct()
{
    mode = 1;
    mode4SecondPass = false;
    mode4OffsetScale = 0.2f;
    mode4BlurRadius = 18.0f;
    mode1EdgeThresholdMin = 0.05f;
    mode1EdgeThreshold = 0.2f;
    mode1EdgeSharpness = 4.0f;
    mode6SecondPass = false;
    // Comes last, so whatever the base sets is applied after the defaults above.
    PostProcessEffectBase::Construct();
}

// Obtains the materials of all seven modes and not just the current one, so changing mode between
// frames needs no further step. The return value tells OnRenderImage whether to draw the effect or
// copy the image.
bool Antialiasing::PrepareResources()
{
    VerifySupport();
    mode2Material = ObtainMaterial(mode2Shader, mode2Material);
    mode3Material = ObtainMaterial(mode3Shader, mode3Material);
    mode0Material = ObtainMaterial(mode0Shader, mode0Material);
    mode1Material = ObtainMaterial(mode1Shader, mode1Material);
    mode4Material = ObtainMaterial(mode4Shader, mode4Material);
    mode5Material = ObtainMaterial(mode5Shader, mode5Material);
    mode6Material = ObtainMaterial(mode6Shader, mode6Material);
    // An empty mode 5 reference is the script's null-reference error, raised into the message dispatch.
    if (!Object::op_Implicit(mode5Shader))
        VelmirRaiseNullReferenceException();
    // The mode 5 shader decides for the whole component: when it is unsupported, the effect is
    // marked unsupported and false is returned even if mode selects another shader. Otherwise the
    // inherited flag is the result.
    if (mode5Shader->get_isSupported())
        return supported;
    MarkUnsupported();
    LogAutoDisableWarning();
    return false;
}

// The array index is the mode number, so the entries must stay in that order: mode 4 gives
// mode4Material, while -1 or 7 gives null without reading outside the array. It is built on each
// call and so sees the materials PrepareResources has just stored.
Material* Antialiasing::CurrentModeMaterial()
{
    Material* const byMode[] = {mode0Material, mode1Material, mode2Material, mode3Material,
                                mode4Material, mode5Material, mode6Material};
    return mode >= 0 && mode <= 6 ? byMode[mode] : nullptr;
}

void Antialiasing::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!CallPrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    Material* material = CurrentModeMaterial();
    // Null means a mode outside 0..6 or a mode whose material field is null; the copy still fills
    // the destination.
    if (material == nullptr)
    {
        Graphics::Blit(source, destination);
        return;
    }
    switch (mode)
    {
    case 1:
        // The parameters are passed on at each draw, so a changed field shows in the next image.
        material->SetFloat(ShaderProperties::kEdgeThresholdMin, mode1EdgeThresholdMin);
        material->SetFloat(ShaderProperties::kEdgeThreshold, mode1EdgeThreshold);
        material->SetFloat(ShaderProperties::kEdgeSharpness, mode1EdgeSharpness);
        Graphics::Blit(source, destination, material);
        break;
    case 2:
        // Level 4 holds for this one draw; the source leaves this case at level 0, as it does in
        // modes 4 and 6.
        source->set_anisoLevel(4);
        Graphics::Blit(source, destination, material);
        source->set_anisoLevel(0);
        break;
    case 4:
        source->set_anisoLevel(0);
        material->SetFloat(ShaderProperties::kOffsetScale, mode4OffsetScale);
        material->SetFloat(ShaderProperties::kBlurRadius, mode4BlurRadius);
        // One pass is drawn in either case; the flag selects pass 1 in place of pass 0.
        Graphics::Blit(source, destination, material, mode4SecondPass ? 1 : 0);
        break;
    case 6:
    {
        source->set_anisoLevel(0);
        // The second pass reads what the first wrote, so a target is needed between them: pass 0
        // draws into the temporary, then pass 2 or 1 draws from it into the destination. It has
        // the source's width and height, so the first pass does not rescale.
        RenderTexture* temporary = RenderTexture::GetTemporary(source->get_width(), source->get_height());
        Graphics::Blit(source, temporary, material, 0);
        Graphics::Blit(temporary, destination, material, mode6SecondPass ? 2 : 1);
        RenderTexture::ReleaseTemporary(temporary);
        break;
    }
    default: // modes 0, 3 and 5
        Graphics::Blit(source, destination, material);
        break;
    }
}

namespace
{
// Needs static storage and a name of its own to serve as a template argument of MenuPathMarker.
constexpr char kAntialiasingMenu[] = "Image Effects/Other/Antialiasing";
} // namespace

VelmirClass* RegisterAntialiasing(VelmirImage* image, VelmirClass* base)
{
    const CoreModuleClasses& core = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* shaderType = VelmirClassGetType(core.shader);
    const VelmirType* materialType = VelmirClassGetType(core.material);
    const VelmirType* renderTexture = VelmirClassGetType(core.renderTexture);
    constexpr uint32_t kField = kVelmirFieldAttributePublic;
    constexpr uint32_t kPrivateField = kVelmirFieldAttributePrivate;
    // Used for OnRenderImage, which is registered as private, while the constructor and
    // PrepareResources are registered as public.
    constexpr uint32_t kMessage = kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig;
    // The size includes the inherited fields, so the class passed as base has to be the one
    // registered for the struct's own base.
    VelmirClass* klass = VelmirImageAddClass(image, {.nameSpace = kImageEffectsNamespace,
                                                     .name = "Antialiasing",
                                                     .parent = base,
                                                     .size = sizeof(Antialiasing),
                                                     .flags = kVelmirTypeAttributePublic});
    using A = Antialiasing;
    // Each entry ties a runtime name to the member that stores it. The shader references are
    // public, while the materials, which PrepareResources fills, are private.
    VelmirClassBuilder(klass)
        .Field("mode", intType, &A::mode, kField)
        .Field("mode4SecondPass", boolType, &A::mode4SecondPass, kField)
        .Field("mode4OffsetScale", floatType, &A::mode4OffsetScale, kField)
        .Field("mode4BlurRadius", floatType, &A::mode4BlurRadius, kField)
        .Field("mode1EdgeThresholdMin", floatType, &A::mode1EdgeThresholdMin, kField)
        .Field("mode1EdgeThreshold", floatType, &A::mode1EdgeThreshold, kField)
        .Field("mode1EdgeSharpness", floatType, &A::mode1EdgeSharpness, kField)
        .Field("mode6SecondPass", boolType, &A::mode6SecondPass, kField)
        .Field("mode5Shader", shaderType, &A::mode5Shader, kField)
        .Field("mode5Material", materialType, &A::mode5Material, kPrivateField)
        .Field("mode6Shader", shaderType, &A::mode6Shader, kField)
        .Field("mode6Material", materialType, &A::mode6Material, kPrivateField)
        .Field("mode4Shader", shaderType, &A::mode4Shader, kField)
        .Field("mode4Material", materialType, &A::mode4Material, kPrivateField)
        .Field("mode2Shader", shaderType, &A::mode2Shader, kField)
        .Field("mode2Material", materialType, &A::mode2Material, kPrivateField)
        .Field("mode3Shader", shaderType, &A::mode3Shader, kField)
        .Field("mode3Material", materialType, &A::mode3Material, kPrivateField)
        .Field("mode0Shader", shaderType, &A::mode0Shader, kField)
        .Field("mode0Material", materialType, &A::mode0Material, kPrivateField)
        .Field("mode1Shader", shaderType, &A::mode1Shader, kField)
        .Field("mode1Material", materialType, &A::mode1Material, kPrivateField)
        .Method<&A::Construct>(".ctor", voidType, {},
                               kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig |
                                   kVelmirMethodAttributeSpecialName | kVelmirMethodAttributeRTSpecialName)
        .Method<&A::PrepareResources>("PrepareResources", boolType, {},
                                      kVelmirMethodAttributePublic | kVelmirMethodAttributeHideBySig |
                                          kVelmirMethodAttributeVirtual)
        .Method<&A::OnRenderImage>("OnRenderImage", voidType, {{renderTexture, "source"}, {renderTexture, "destination"}},
                                   kMessage)
        .ClassAttribute(core.requiredComponents, &RequireCameraMarker)
        .ClassAttribute(core.componentMenuPath, &MenuPathMarker<kAntialiasingMenu>);
    return klass;
}
} // namespace KorvaEngine::ImageEffects
