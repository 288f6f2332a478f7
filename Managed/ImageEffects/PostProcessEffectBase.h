// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// PostProcessEffectBase: the base of most camera image effects. It detects what the device can do, acquires
// materials for shaders (strict form: disables the effect when something is missing; lenient form: merely answers
// none), owns every material it creates (hide flags 52, destroyed with the component) and offers the
// disable-with-message path. The frame protocol of the derived effects: OnRenderImage runs PrepareResources first and
// copies source to destination when it fails. Failures are logged through DebugLog and leave the component disabled;
// a null reference the effect cannot work without raises NullReferenceException into the engine's message dispatch.
// Main thread, inside the camera's rendering.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"

struct VelmirImage;
struct VelmirList;

namespace KorvaEngine
{
struct Material;
struct RenderTexture;
struct Shader;
} // namespace KorvaEngine

namespace KorvaEngine::ImageEffects
{
// The hide flags of every material and mesh the effects create for themselves (bits 2, 4 and 5).
inline constexpr HideFlags kEffectOwnedHideFlags = static_cast<HideFlags>(52);
/// Destroys `object` at once when it is alive; a missing or already destroyed one is left alone.
void DestroyImmediateIfAlive(Object* object);

// RenderTextureFormat values the capability checks ask for.
inline constexpr int32_t kDepthRenderTextureFormat = 1;
inline constexpr int32_t kFloatRenderTextureFormat = 2;

struct PostProcessEffectBase : ScriptBehaviour
{
    // Field order is the scene data's order; derived effects' fields follow.
    bool hdrTexturesAvailable;
    bool computeCapable;
    bool supported;
    VelmirList* ownedMaterials; // List<Material>

    /// The base constructor: hdrTexturesAvailable and supported true, an empty owned list.
    void Construct();

    bool VerifySupport(bool requiresDepth);
    bool VerifySupport() { return VerifySupport(false); }
    bool VerifySupport(bool requiresDepth, bool requiresHdr);
    /// The base body of the virtual resource check: warns that the effect has none and answers `supported`.
    bool PrepareResources();
    /// The resource check of this object's class (the virtual call of PrepareResources).
    bool CallPrepareResources();
    Material* ObtainMaterialOrDisable(Shader* shader, Material* cached);
    Material* ObtainMaterial(Shader* shader, Material* cached);
    void LogAutoDisableWarning();
    /// The whole resource check of an effect with one shader: support (with depth when asked), the strict
    /// material into `material`, then FinishResourceCheck.
    bool PrepareSingleMaterial(Shader* shader, Material*& material, bool requiresDepth = false)
    {
        VerifySupport(requiresDepth);
        material = ObtainMaterialOrDisable(shader, material);
        return FinishResourceCheck();
    }
    /// The end of every resource check: the auto-disable warning when `supported` is false; answers `supported`.
    bool FinishResourceCheck()
    {
        if (!supported)
            LogAutoDisableWarning();
        return supported;
    }
    void MarkUnsupported();
    /// Logs the shader's support; disables the effect when it is unsupported; always false.
    bool ReportShaderSupport(Shader* shader);
    bool IsComputeCapable() { return computeCapable; }
    /// Deferred-destroys every owned material, first to last, emptying the list.
    void DestroyOwnedMaterials();
    /// The one-texel frame of QuadDrawingHelper::DrawBorderFrame.
    static void DrawBorderFrame(RenderTexture* destination, Material* material);

    void Start();
    void OnEnable();
    void OnDestroy();

private:
    Material* CreateOwnedMaterial(Shader* shader);
};

/// Registers PostProcessEffectBase in `image`; the class is returned for the derived effects' registration.
VelmirClass* RegisterPostProcessEffectBase(VelmirImage* image);
} // namespace KorvaEngine::ImageEffects
