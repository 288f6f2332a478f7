// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/CameraMotionBlur.h"

#include <algorithm>
#include <string>

#include "Managed/ImageEffects/EffectMarkers.h"
#include "Managed/ImageEffects/EffectRegistration.h"
#include "Managed/ImageEffects/EffectShaderProperties.h"
#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/Camera.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Mathf.h"
#include "Managed/KorvaEngine/CoreModule/Rendering.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaEngine::ImageEffects
{
namespace
{
// Blurs the camera's image from the difference between this frame's view and the one kept from the
// frame before. OnRenderImage drives the work: it acquires the materials, sizes the temporary
// velocity and tile images, calls CalculateViewProjection for the current matrices, hands current
// and previous ones to the material, and ends in the passes that the filter type selects. Remember
// turns the current values into the previous ones, so it depends on CalculateViewProjection and,
// once per frame, comes after the old values were read. Start seeds this history; OnDisable drops
// the materials and the hidden camera object, which are made again on demand.
constexpr int32_t kMotionFilterCamera = 0;
constexpr int32_t kMotionFilterReconstruction = 2;
constexpr int32_t kMotionFilterComputeLevel = 3;
constexpr int32_t kMotionFilterReconstructionOther = 4;
constexpr int32_t kMotionHalfFloatFormat = 2;
constexpr int32_t kMotionSingleChannelHalfFormat = 13;
constexpr int32_t kMotionNearestFilter = 0;
constexpr int32_t kMotionLinearFilter = 1;
constexpr int32_t kMotionClampWrap = 1;
constexpr int32_t kMotionClearNothing = 4;
// Floor for maxVelocity. Since the tile counts are divided by its integer part, a value under 1
// would otherwise truncate to a zero divisor.
constexpr float kMotionMinimumVelocity = 2.0f;
constexpr float kMotionMinimumSoftDepth = 0.00025f;
constexpr char kMotionAuxiliaryPrefix[] = "Motion Blur Layers of ";
constexpr char kMotionAuxiliarySuffix[] = " (hidden)";

// Gives a reference into the array's own storage, so assigning to the result changes the stored
// matrix. The array must not be null; eye is 0 for left and 1 for right.
Matrix4x4& MotionEyeMatrix(VelmirArray* matrices, int32_t eye)
{
    return *static_cast<Matrix4x4*>(VelmirArrayAddressAt(matrices, sizeof(Matrix4x4), static_cast<uintptr_t>(eye)));
}

VelmirArray* MotionNewEyeMatrices()
{
    return VelmirArrayNew(GetCoreModuleClasses().matrix4x4, 2);
}
} // namespace

void CameraMotionBlur::Construct()
{
    filterType = kMotionFilterReconstruction;
    previewScale = Vector3(1.0f, 1.0f, 1.0f);
    rotationScale = 1.0f;
    maxVelocity = 8.0f;
    minVelocity = 0.1f;
    velocityScale = 0.375f;
    softDepthDistance = 0.005f;
    velocityDownsample = 1;
    jitter = 0.05f;
    showVelocityScale = 1.0f;
    previousForward = Vector3(0.0f, 0.0f, 1.0f);
    previousUp = Vector3(0.0f, 1.0f, 0.0f);
    PostProcessEffectBase::Construct();
}

Camera* CameraMotionBlur::FindCamera()
{
    if (!Object::op_Implicit(motionCamera))
        motionCamera = static_cast<Camera*>(GetComponent(VelmirTypeGetObject(VelmirClassGetType(GetCoreModuleClasses().camera))));
    return motionCamera;
}

bool CameraMotionBlur::PrepareResources()
{
    VerifySupport(true, true);
    material = ObtainMaterialOrDisable(shader, material);
    // The compute-level material is requested just for filter type 3 on capable hardware. If it
    // stays null, OnRenderImage notices and falls back to the reconstruction passes of the main
    // material.
    if (computeCapable && filterType == kMotionFilterComputeLevel)
        computeLevelMaterial = ObtainMaterialOrDisable(computeLevelShader, computeLevelMaterial);
    return FinishResourceCheck();
}

void CameraMotionBlur::Start()
{
    CallPrepareResources();
    FindCamera();
    wasActive = NullCheck(get_gameObject())->get_activeInHierarchy();
    currentStereoViewProjections = MotionNewEyeMatrices();
    previousStereoViewProjections = MotionNewEyeMatrices();
    CalculateViewProjection();
    Remember();
    // Cleared so that the first image drawn by an active object calls Remember again. Its previous
    // matrices then equal the current ones, and whatever the camera did between Start and that
    // image gives no blur.
    wasActive = false;
}

void CameraMotionBlur::OnEnable()
{
    Camera* camera = FindCamera();
    // The bit is added to the camera's present mode, so depth modes other effects asked for stay
    // set.
    camera->set_depthTextureMode(camera->get_depthTextureMode() | 1);
}

void CameraMotionBlur::OnDisable()
{
    DestroyImmediateIfAlive(material);
    material = nullptr;
    DestroyImmediateIfAlive(computeLevelMaterial);
    computeLevelMaterial = nullptr;
    DestroyImmediateIfAlive(auxiliaryCameraObject);
    auxiliaryCameraObject = nullptr;
}

void CameraMotionBlur::CalculateViewProjection()
{
    Camera* camera = FindCamera();
    // Projection times view: a world position passes through the view matrix first and then the
    // projection. The eye matrices use the same order, which keeps them comparable.
    currentViewProjection = GL::GetGPUProjectionMatrix(camera->get_projectionMatrix(), true) * camera->get_worldToCameraMatrix();
    if (!camera->get_stereoEnabled())
        return;
    // A frame drawn before Start (the component added while the camera renders) has no eye matrices yet; they start
    // as Start makes them, and the first frame's remember step fills the previous ones.
    if (currentStereoViewProjections == nullptr)
        currentStereoViewProjections = MotionNewEyeMatrices();
    if (previousStereoViewProjections == nullptr)
        previousStereoViewProjections = MotionNewEyeMatrices();
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        const auto stereoEye = static_cast<Camera::StereoscopicEye>(eye);
        MotionEyeMatrix(currentStereoViewProjections, eye) =
            GL::GetGPUProjectionMatrix(camera->GetStereoProjectionMatrix(stereoEye), true) *
            camera->GetStereoViewMatrix(stereoEye);
    }
}

// Copies rather than computes the matrices, so CalculateViewProjection must have run for the same
// frame; the axes and position are read live from the transform.
void CameraMotionBlur::Remember()
{
    previousViewProjection = currentViewProjection;
    Transform* transform = get_transform();
    previousForward = transform->get_forward();
    previousUp = transform->get_up();
    previousPosition = transform->get_position();
    if (currentStereoViewProjections == nullptr || previousStereoViewProjections == nullptr)
        return;
    for (int32_t eye = 0; eye < 2; ++eye)
        MotionEyeMatrix(previousStereoViewProjections, eye) = MotionEyeMatrix(currentStereoViewProjections, eye);
}

// Holds for x of at least 0 and d of at least 1; a zero d divides by zero. For 540 and 8, 540 / 8
// gives 67 with remainder 4, so the result is 68, while 960 and 8 divide evenly and stay at 120.
int32_t CameraMotionBlur::DivRoundUp(int32_t x, int32_t d)
{
    // (x + d - 1) / d without the sum, which would overflow for a divisor near the largest integer.
    return x / d + (x % d != 0 ? 1 : 0);
}

Camera* CameraMotionBlur::GetAuxiliaryCamera()
{
    Camera* camera = FindCamera();
    const VelmirType* cameraType = VelmirClassGetType(GetCoreModuleClasses().camera);
    if (!Object::op_Implicit(auxiliaryCameraObject))
    {
        const std::string name =
            std::string(kMotionAuxiliaryPrefix) + VelmirStringToUTF8(camera->get_name()) + kMotionAuxiliarySuffix;
        VelmirString* text = VelmirStringNew(name.c_str());
        // A helper left over under this name is taken up again before a new one is made, so losing
        // the reference doesn't add a second object.
        GameObject* found = GameObject::Find(text);
        if (!Object::op_Implicit(found))
        {
            VelmirArray* components = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibType), 1);
            *static_cast<VelmirObject**>(VelmirArrayAddressAt(components, sizeof(VelmirObject*), 0)) =
                VelmirTypeGetObject(cameraType);
            found = static_cast<GameObject*>(VelmirObjectNew(GetCoreModuleClasses().gameObject));
            found->Construct(text, components);
        }
        auxiliaryCameraObject = found;
    }
    auxiliaryCameraObject->set_hideFlags(kEffectOwnedHideFlags);
    Transform* from = get_transform();
    Transform* to = auxiliaryCameraObject->get_transform();
    to->set_position(from->get_position());
    to->set_rotation(from->get_rotation());
    to->set_localScale(from->get_localScale());
    auto* auxiliary = static_cast<Camera*>(auxiliaryCameraObject->GetComponent(VelmirTypeGetObject(cameraType)));
    // CopyFrom comes first because the settings after it must win over the copied ones. The camera
    // is disabled so that it draws only on request, and it clears nothing so that the velocities
    // already in its target survive around the excluded objects.
    auxiliary->CopyFrom(camera);
    auxiliary->set_enabled(false);
    auxiliary->set_depthTextureMode(0);
    auxiliary->set_clearFlags(kMotionClearNothing);
    return auxiliary;
}

// Amounts are scaled by the image width: x collects the change of the up axis and vertical
// movement, y and z share the turn, y also takes sideways movement, and w takes movement along the
// view.
Vector4 CameraMotionBlur::CameraBlurVector(float sourceWidth)
{
    Transform* transform = get_transform();
    const float fieldOfView = FindCamera()->get_fieldOfView();
    const Vector3 up = transform->get_up();
    const Vector3 forward = transform->get_forward();
    const Vector3 moved = previousPosition - transform->get_position();
    const float upness = Vector3::Dot(up, Vector3(0.0f, 1.0f, 0.0f));
    // The turn as a fraction of the field of view, scaled by three quarters of the width. A turn
    // of 6 degrees at a field of view of 60 in an image 1000 wide gives 0.1 * 750 = 75.
    const float turn = Vector3::Angle(forward, previousForward) / fieldOfView * (sourceWidth * 0.75f);
    Vector4 blur(rotationScale * (Vector3::Angle(up, previousUp) / fieldOfView) * (sourceWidth * 0.75f),
                 rotationScale * upness * turn, rotationScale * (1.0f - upness) * turn, 0.0f);
    // Movement counts only if the camera really moved and movementScale is above the epsilon. With
    // scale 1 and width 1000, along is 500, and a step of 0.1 straight ahead gives w = -50.
    if (moved.get_magnitude() > Mathf::Epsilon && movementScale > Mathf::Epsilon)
    {
        const float along = movementScale * (sourceWidth * 0.5f);
        blur.w = along * Vector3::Dot(forward, moved);
        blur.x += along * Vector3::Dot(up, moved);
        blur.y += along * Vector3::Dot(transform->get_right(), moved);
    }
    return blur;
}

void CameraMotionBlur::OnRenderImage(RenderTexture* source, RenderTexture* destination)
{
    if (!CallPrepareResources())
    {
        Graphics::Blit(source, destination);
        return;
    }
    Transform* transform = get_transform();
    // The stored position is pulled three quarters of the way to the present one before
    // CameraBlurVector reads it, so for small steps about a quarter of the movement remains to
    // blur.
    if (filterType == kMotionFilterCamera)
        previousPosition = Vector3::Slerp(previousPosition, transform->get_position(), 0.75f);
    const int32_t format = SystemInfo::SupportsRenderTextureFormat(kMotionSingleChannelHalfFormat)
                               ? kMotionSingleChannelHalfFormat
                               : kMotionHalfFloatFormat;
    // The downsample divides the sizes: below 1 it would divide by zero, so it is kept at 1.
    velocityDownsample = std::max(velocityDownsample, 1);
    // Rounded up so that a source size that doesn't divide evenly still has its last texels
    // covered: 1921 at a downsample of 2 gives 961.
    RenderTexture* velocity = RenderTexture::GetTemporary(DivRoundUp(source->get_width(), velocityDownsample),
                                                          DivRoundUp(source->get_height(), velocityDownsample), 0, format);
    // The limits are written back to the field, so a value of 20 drawn once with filter type 2
    // stays at 10 after a switch to another type.
    maxVelocity = std::max(kMotionMinimumVelocity, maxVelocity);
    // True for filter type 3 without its material. The frame then follows the main shader's
    // reconstruction in both the radius limit and the choice of passes.
    const bool fallback = filterType == kMotionFilterComputeLevel && computeLevelMaterial == nullptr;
    if (filterType == kMotionFilterReconstruction || filterType == kMotionFilterReconstructionOther || fallback)
        maxVelocity = std::min(maxVelocity, kMotionMaximumRadius);
    // A tile wider than the velocity image covers it whole, so larger values give the same tiles; capping there
    // keeps the truncation defined for values beyond the integers (and infinity).
    const int32_t velocityExtent = std::max(velocity->get_width(), velocity->get_height());
    const int32_t tileTexels =
        maxVelocity < static_cast<float>(velocityExtent) ? static_cast<int32_t>(maxVelocity) : velocityExtent;
    const int32_t tileWidth = DivRoundUp(velocity->get_width(), tileTexels);
    const int32_t tileHeight = DivRoundUp(velocity->get_height(), tileTexels);
    // The size a tile really covers can be smaller than tileTexels because the count was rounded
    // up: 961 texels at 8 give 121 tiles, and 961 / 121 is 7. It is at least 1, since there are
    // never more tiles than texels.
    const int32_t tile = velocity->get_width() / tileWidth;
    RenderTexture* tileMax = RenderTexture::GetTemporary(tileWidth, tileHeight, 0, format);
    RenderTexture* neighbourMax = RenderTexture::GetTemporary(tileWidth, tileHeight, 0, format);
    for (RenderTexture* image : {velocity, tileMax, neighbourMax})
        image->set_filterMode(kMotionNearestFilter);
    if (Object::op_Implicit(noiseTexture))
        noiseTexture->set_filterMode(kMotionNearestFilter);
    for (RenderTexture* image : {source, velocity, neighbourMax, tileMax})
        image->set_wrapMode(kMotionClampWrap);

    CalculateViewProjection();
    const bool active = NullCheck(get_gameObject())->get_activeInHierarchy();
    // When the object has just become active, the history is stale or empty. Remembering first
    // makes previous equal to current, so nothing counts as camera motion yet.
    if (active && !wasActive)
        Remember();
    wasActive = active;
    const Matrix4x4 inverse = Matrix4x4::Inverse(currentViewProjection);
    material->SetMatrix(ShaderProperties::kInverseViewProjection, inverse);
    material->SetMatrix(ShaderProperties::kPreviousViewProjection, previousViewProjection);
    // Carries a clip-space position of this frame back to the world and on to its place in the
    // previous frame. With a still camera the product is the identity.
    material->SetMatrix(ShaderProperties::kToPreviousView, previousViewProjection * inverse);
    Camera* camera = FindCamera();
    if (camera->get_stereoEnabled())
    {
        const Matrix4x4 left = Matrix4x4::Inverse(MotionEyeMatrix(currentStereoViewProjections, 0));
        const Matrix4x4 right = Matrix4x4::Inverse(MotionEyeMatrix(currentStereoViewProjections, 1));
        material->SetMatrix(ShaderProperties::kToPreviousViewLeft, MotionEyeMatrix(previousStereoViewProjections, 0) * left);
        material->SetMatrix(ShaderProperties::kToPreviousViewRight, MotionEyeMatrix(previousStereoViewProjections, 1) * right);
    }
    // Both properties get the real tile size instead of maxVelocity, so the shader's limits agree
    // with the tile images.
    material->SetFloat(ShaderProperties::kMaxVelocity, static_cast<float>(tile));
    material->SetFloat(ShaderProperties::kMaxRadiusOrTile, static_cast<float>(tile));
    material->SetFloat(ShaderProperties::kMinVelocity, minVelocity);
    material->SetFloat(ShaderProperties::kVelocityScale, velocityScale);
    material->SetFloat(ShaderProperties::kJitter, jitter);
    material->SetTexture(ShaderProperties::kNoiseTexture, noiseTexture);
    material->SetTexture(ShaderProperties::kVelocityTexture, velocity);
    material->SetTexture(ShaderProperties::kNeighbourMaxTexture, neighbourMax);
    material->SetTexture(ShaderProperties::kTileMaxTexture, tileMax);
    // Preview replaces the camera's history with a made-up previous view: a third of previewScale,
    // inserted between projection and view, so it shifts in view space. The two matrices were
    // already set from the real history and have to be set again.
    if (preview)
    {
        Matrix4x4 offset = Matrix4x4::get_identity();
        offset.SetTRS(previewScale * 0.3333f, Quaternion::get_identity(), Vector3(1.0f, 1.0f, 1.0f));
        previousViewProjection =
            GL::GetGPUProjectionMatrix(camera->get_projectionMatrix(), true) * offset * camera->get_worldToCameraMatrix();
        material->SetMatrix(ShaderProperties::kPreviousViewProjection, previousViewProjection);
        material->SetMatrix(ShaderProperties::kToPreviousView, previousViewProjection * inverse);
    }
    if (filterType != kMotionFilterCamera)
    {
        // Goes before the auxiliary camera, which draws over the velocities this pass writes.
        Graphics::Blit(source, velocity, material, kMotionVelocityPass);
        if (excludedLayers.get_value() != 0)
        {
            // Without replacement rendering resources (the camera or the clear shader) the layers stay blurred.
            Camera* auxiliary = GetAuxiliaryCamera();
            if (Object::op_Implicit(auxiliary) && excludedLayers.get_value() != 0 && Object::op_Implicit(clearShader) &&
                clearShader->get_isSupported())
            {
                auxiliary->set_targetTexture(velocity);
                auxiliary->set_cullingMask(excludedLayers.get_value());
                auxiliary->RenderWithShader(clearShader, VelmirStringNew(""));
            }
        }
    }
    else
    {
        const float fieldOfView = camera->get_fieldOfView();
        // x takes the vertical and y the horizontal part, as in CameraBlurVector, hence the
        // swapped order. A previewScale of (1, 2, 3) at a field of view of 60 is multiplied by 30
        // and gives (60, 30, 0, 90).
        const Vector4 blur = preview ? Vector4(previewScale.y, previewScale.x, 0.0f, previewScale.z) * (0.5f * fieldOfView)
                                     : CameraBlurVector(static_cast<float>(source->get_width()));
        material->SetVector(ShaderProperties::kBlurDirection, blur);
    }
    // Comes after the old values were handed to the material; earlier, current and previous would
    // be equal and the blur would vanish. A second image in the same frame leaves the history
    // alone, and preview skips it because its previous view is made anew each time.
    if (!preview && Time::get_frameCount() != previousFrameCount)
    {
        previousFrameCount = Time::get_frameCount();
        Remember();
    }
    source->set_filterMode(kMotionLinearFilter);

    if (showVelocity)
    {
        material->SetFloat(ShaderProperties::kDisplayVelocityScale, showVelocityScale);
        Graphics::Blit(velocity, destination, material, kMotionShowVelocityPass);
    }
    else if (filterType == kMotionFilterComputeLevel && !fallback)
    {
        computeLevelMaterial->SetFloat(ShaderProperties::kMinVelocity, minVelocity);
        computeLevelMaterial->SetFloat(ShaderProperties::kVelocityScale, velocityScale);
        computeLevelMaterial->SetFloat(ShaderProperties::kJitter, jitter);
        computeLevelMaterial->SetTexture(ShaderProperties::kNoiseTexture, noiseTexture);
        computeLevelMaterial->SetTexture(ShaderProperties::kVelocityTexture, velocity);
        computeLevelMaterial->SetTexture(ShaderProperties::kNeighbourMaxTexture, neighbourMax);
        // A softDepthDistance of 0 reaches the shader as 0.00025; the default of 0.005 passes
        // unchanged.
        computeLevelMaterial->SetFloat(ShaderProperties::kSoftZDistance, std::max(kMotionMinimumSoftDepth, softDepthDistance));
        computeLevelMaterial->SetFloat(ShaderProperties::kMaxRadiusOrTile, static_cast<float>(tile));
        // Each pass reads the image the one before it wrote: velocities to tile maxima, those to
        // neighbour maxima, and only then the blurred image. The order can't change.
        Graphics::Blit(velocity, tileMax, computeLevelMaterial, 0);
        Graphics::Blit(tileMax, neighbourMax, computeLevelMaterial, 1);
        Graphics::Blit(source, destination, computeLevelMaterial, 2);
    }
    else if (filterType == kMotionFilterReconstruction || filterType == kMotionFilterReconstructionOther || fallback)
    {
        material->SetFloat(ShaderProperties::kSoftZDistance, std::max(kMotionMinimumSoftDepth, softDepthDistance));
        Graphics::Blit(velocity, tileMax, material, kMotionTileMaxPass);
        Graphics::Blit(tileMax, neighbourMax, material, kMotionNeighbourMaxPass);
        Graphics::Blit(source, destination, material,
                       filterType == kMotionFilterReconstructionOther ? kMotionReconstructionOtherPass
                                                                      : kMotionReconstructionPass);
    }
    else if (filterType == kMotionFilterCamera)
        Graphics::Blit(source, destination, material, kMotionCameraBlurPass);
    else
        Graphics::Blit(source, destination, material, kMotionVelocityBlurPass);
    // No branch above returns, so the three temporary images are given back on each path that took
    // them.
    RenderTexture::ReleaseTemporary(velocity);
    RenderTexture::ReleaseTemporary(tileMax);
    RenderTexture::ReleaseTemporary(neighbourMax);
}

namespace
{
constexpr char kCameraMotionBlurMenu[] = "Image Effects/Camera/Camera Motion Blur";
} // namespace

VelmirClass* RegisterCameraMotionBlur(VelmirImage* image, VelmirClass* base)
{
    const CoreModuleClasses& core = GetCoreModuleClasses();
    const EffectTypes t;
    using M = CameraMotionBlur;
    const VelmirType* matrix = VelmirClassGetType(core.matrix4x4);
    // The type of a one-dimensional array of matrices, which is what MotionNewEyeMatrices creates.
    const VelmirType* matrices = VelmirClassGetType(VelmirArrayClassGet(core.matrix4x4, 1));
    VelmirClass* klass = AddEffectClass(image, "CameraMotionBlur", base, sizeof(M));
    EffectClassBuilder<M>(klass)
        .Field("filterType", t.intType, &M::filterType)
        .Field("preview", t.boolType, &M::preview)
        .Field("previewScale", t.vector3, &M::previewScale)
        .Field("movementScale", t.floatType, &M::movementScale)
        .Field("rotationScale", t.floatType, &M::rotationScale)
        .Field("maxVelocity", t.floatType, &M::maxVelocity)
        .Field("minVelocity", t.floatType, &M::minVelocity)
        .Field("velocityScale", t.floatType, &M::velocityScale)
        .Field("softDepthDistance", t.floatType, &M::softDepthDistance)
        .Field("velocityDownsample", t.intType, &M::velocityDownsample)
        .Field("excludedLayers", VelmirClassGetType(core.layerMask), &M::excludedLayers)
        .PrivateField("auxiliaryCameraObject", VelmirClassGetType(core.gameObject), &M::auxiliaryCameraObject)
        .Field("shader", t.shader, &M::shader)
        .Field("computeLevelShader", t.shader, &M::computeLevelShader)
        .Field("clearShader", t.shader, &M::clearShader)
        .PrivateField("material", t.material, &M::material)
        .PrivateField("computeLevelMaterial", t.material, &M::computeLevelMaterial)
        .Field("noiseTexture", t.texture, &M::noiseTexture)
        .Field("jitter", t.floatType, &M::jitter)
        .Field("showVelocity", t.boolType, &M::showVelocity)
        .Field("showVelocityScale", t.floatType, &M::showVelocityScale)
        .PrivateField("currentViewProjection", matrix, &M::currentViewProjection)
        .PrivateField("currentStereoViewProjections", matrices, &M::currentStereoViewProjections)
        .PrivateField("previousViewProjection", matrix, &M::previousViewProjection)
        .PrivateField("previousStereoViewProjections", matrices, &M::previousStereoViewProjections)
        .PrivateField("previousFrameCount", t.intType, &M::previousFrameCount)
        .PrivateField("wasActive", t.boolType, &M::wasActive)
        .PrivateField("previousForward", t.vector3, &M::previousForward)
        .PrivateField("previousUp", t.vector3, &M::previousUp)
        .PrivateField("previousPosition", t.vector3, &M::previousPosition)
        .PrivateField("motionCamera", VelmirClassGetType(core.camera), &M::motionCamera)
        .Constructor()
        .ResourceCheck()
        .Message<&M::Start>("Start")
        .Message<&M::OnEnable>("OnEnable")
        .Message<&M::OnDisable>("OnDisable")
        .RenderImage()
        .RequireCamera()
        .Menu<kCameraMotionBlurMenu>();
    return klass;
}
} // namespace KorvaEngine::ImageEffects
