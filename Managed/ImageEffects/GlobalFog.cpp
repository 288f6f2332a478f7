// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/GlobalFog.h"

#include <algorithm>
#include <cmath>

#include "Managed/ImageEffects/EffectMarkers.h"
#include "Managed/ImageEffects/EffectRegistration.h"
#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/Matrix4x4.h"
#include "Managed/KorvaEngine/CoreModule/Rect.h"
#include "Managed/KorvaEngine/CoreModule/RenderSettings.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"

namespace KorvaEngine::ImageEffects
{
namespace
{
// The scene fog mode that uses the start and end distances.
constexpr int32_t kFogLinearMode = 1;
// sqrt(1 / ln 2) and 1 / ln 2: the exponential fogs' density factors for the shader's exp2.
constexpr float kFogDensityFactorSquared = 1.2011224f;
constexpr float kFogDensityFactor = 1.442695f;

// The zero w marks the corner as a direction; the camera position travels to the shader
// separately.
Vector4 FogDirection(Vector3 corner)
{
    return Vector4(corner.x, corner.y, corner.z, 0.0f);
}
} // namespace

// Sets the defaults a new component starts with, both fogs on, and runs the base constructor last.
// The shader and material fields are not assigned here.
void GlobalFog::Construct()
{
    applyDistanceFog = true;
    excludeFarPlane = true;
    radialDistance = false;
    applyHeightFog = true;
    fogTopY = 1.0f;
    heightFogDensity = 2.0f;
    startOffset = 0.0f;
    PostProcessEffectBase::Construct();
}

// Stores whatever material the helper returns, then lets FinishResourceCheck decide the result, so
// the return value of VerifySupport is not read here.
bool GlobalFog::PrepareResources()
{
    VerifySupport(true);
    fogMaterial = ObtainMaterialOrDisable(fogShader, fogMaterial);
    return FinishResourceCheck();
}

void GlobalFog::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    // The resource check stands first in the condition, so it runs on each call even with both
    // fogs off. The plain copy still fills the destination when no fog is drawn.
    if (!CallPrepareResources() || (!applyDistanceFog && !applyHeightFog))
    {
        Graphics::Blit(source, destination);
        return;
    }
    auto* camera =
        NullCheck(static_cast<Camera*>(GetComponent(VelmirTypeGetObject(VelmirClassGetType(GetCoreModuleClasses().camera)))));
    Transform* transform = camera->get_transform();
    VelmirArray* corners = VelmirArrayNew(GetCoreModuleClasses().vector3, 4);
    // The full viewport rectangle at the far clip distance yields the far plane's four corners for
    // the eye being rendered.
    camera->CalculateFrustumCorners(Rect(0.0f, 0.0f, 1.0f, 1.0f), camera->get_farClipPlane(),
                                    static_cast<Camera::MonoOrStereoscopicEye>(camera->get_stereoActiveEye()), corners);
    // Bottom-left, top-left, top-right, bottom-right in camera space, turned into world orientation.
    auto* corner = static_cast<Vector3*>(VelmirArrayAddressAt(corners, sizeof(Vector3), 0));
    for (int32_t i = 0; i < 4; ++i)
        corner[i] = transform->TransformVector(corner[i]);
    // The rows need bottom-left, bottom-right, top-left, top-right, while the array runs around
    // the rectangle, hence the index order 0, 3, 1, 2. All four rows are overwritten, so nothing
    // of the identity remains.
    Matrix4x4 frustum = Matrix4x4::get_identity();
    frustum.SetRow(0, FogDirection(corner[0]));
    frustum.SetRow(1, FogDirection(corner[3]));
    frustum.SetRow(2, FogDirection(corner[1]));
    frustum.SetRow(3, FogDirection(corner[2]));

    const Vector3 position = transform->get_position();
    // Negative or zero means the camera is at or below the fog's top, which counts as inside. With
    // the default top 1 and density 2, a camera at height 3 sends (1, 2, 0, 1).
    const float aboveTop = position.y - fogTopY;
    Material* material = NullCheck(fogMaterial);
    material->SetMatrix(ShaderProperties::kFrustumCorners, frustum);
    material->SetVector(ShaderProperties::kCameraPosition, Vector4(position.x, position.y, position.z, 0.0f));
    material->SetVector(ShaderProperties::kHeightParameters,
                        Vector4(fogTopY, aboveTop, aboveTop <= 0.0f ? 1.0f : 0.0f, heightFogDensity * 0.5f));
    // The offset can only push fog away: 5 is sent as -5, while a negative startOffset is cut to
    // 0.
    material->SetVector(ShaderProperties::kDistanceParameters,
                        Vector4(std::min(0.0f, -startOffset), excludeFarPlane ? 1.0f : 2.0f, 0.0f, 0.0f));

    const int32_t mode = RenderSettings::get_fogMode();
    const float density = RenderSettings::get_fogDensity();
    const float start = RenderSettings::get_fogStartDistance();
    const float end = RenderSettings::get_fogEndDistance();
    const bool linear = mode == kFogLinearMode;
    // Only the linear mode has a range; the zero used otherwise makes the guarded division below
    // yield zero instead of dividing by it.
    const float range = linear ? end - start : 0.0f;
    // Zero (not -0) for the exponential modes and an empty linear range.
    const float inverseRange = std::fabs(range) > 0.0001f ? 1.0f / range : 0.0f;
    // The first two values scale the density for the squared and the plain exponential fog. The
    // last two are slope and intercept of the linear fog: start 10 and end 60 give -0.02 and 1.2,
    // so the factor is 1 at distance 10 and 0 at distance 60.
    material->SetVector(ShaderProperties::kSceneFogParameters,
                        Vector4(density * kFogDensityFactorSquared, density * kFogDensityFactor,
                                inverseRange != 0.0f ? -inverseRange : 0.0f, end * inverseRange));
    // The mode number goes over as a float because it shares a vector with the radial flag.
    material->SetVector(ShaderProperties::kSceneFogMode,
                        Vector4(static_cast<float>(mode), radialDistance ? 1.0f : 0.0f, 0.0f, 0.0f));
    // Both fogs off has already returned above, so three cases remain: both, distance only, and
    // height only.
    int32_t pass = kFogDistanceAndHeightPass;
    if (!applyHeightFog)
        pass = kFogDistancePass;
    else if (!applyDistanceFog)
        pass = kFogHeightPass;
    Graphics::Blit(source, destination, material, pass);
}

namespace
{
// These texts are named arrays because Menu and Hint take them as template arguments, where a
// string literal is not allowed.
constexpr char kGlobalFogMenu[] = "Image Effects/Rendering/Global Fog";
constexpr char kFogDistanceHint[] = "Apply distance-based fog?";
constexpr char kFogFarPlaneHint[] = "Exclude far plane pixels from distance-based fog? (Skybox or clear color)";
constexpr char kFogRadialHint[] = "Distance fog is based on radial distance from camera when checked";
constexpr char kFogHeightHint[] = "Apply height-based fog?";
constexpr char kFogTopHint[] = "Fog top Y coordinate";
constexpr char kFogStartOffsetHint[] = "Push fog away from the camera by this amount";
// The lower limit keeps the editor's density just above zero; Construct's default of 2 lies inside
// the range.
constexpr FieldRange kFogHeightDensityRange{0.001f, 10.0f};
} // namespace

// Adds the class under `base`, which must therefore exist already, and returns it once its members
// are attached. The core module's classes must be available too, since the field types and markers
// are read from them.
VelmirClass* RegisterGlobalFog(VelmirImage* image, VelmirClass* base)
{
    const CoreModuleClasses& core = GetCoreModuleClasses();
    const EffectTypes t;
    using F = GlobalFog;
    VelmirClass* klass = AddEffectClass(image, "GlobalFog", base, sizeof(F));
    // Order matters in this chain: a Hint, Range or Attribute call applies to the member added
    // just before it. The opaque marker must thus directly follow RenderImage, and a field
    // inserted between another field and its hint would take that hint over.
    EffectClassBuilder<F>(klass)
        .Field("applyDistanceFog", t.boolType, &F::applyDistanceFog)
        .Hint<kFogDistanceHint>()
        .Field("excludeFarPlane", t.boolType, &F::excludeFarPlane)
        .Hint<kFogFarPlaneHint>()
        .Field("radialDistance", t.boolType, &F::radialDistance)
        .Hint<kFogRadialHint>()
        .Field("applyHeightFog", t.boolType, &F::applyHeightFog)
        .Hint<kFogHeightHint>()
        .Field("fogTopY", t.floatType, &F::fogTopY)
        .Hint<kFogTopHint>()
        .Field("heightFogDensity", t.floatType, &F::heightFogDensity)
        .Range<kFogHeightDensityRange>()
        .Field("startOffset", t.floatType, &F::startOffset)
        .Hint<kFogStartOffsetHint>()
        .Field("fogShader", t.shader, &F::fogShader)
        .PrivateField("fogMaterial", t.material, &F::fogMaterial)
        .Constructor()
        .ResourceCheck()
        .RenderImage()
        .Attribute(core.imageEffectOpaque)
        .RunInEditMode()
        .RequireCamera()
        .Menu<kGlobalFogMenu>();
    return klass;
}
} // namespace KorvaEngine::ImageEffects
