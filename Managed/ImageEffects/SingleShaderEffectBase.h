// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// SingleShaderEffectBase: the base of image effects that need exactly one shader and one material and keep no
// capability bookkeeping (the colour and displacement effects, the ramp colour correction). The material is built
// lazily from `effectShader`, owned by the component and destroyed on every disable. Failed checks disable the
// component silently. Main thread, inside the engine's messages.
#pragma once

#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"

struct VelmirImage;

namespace KorvaEngine
{
struct Material;
struct Shader;
} // namespace KorvaEngine

namespace KorvaEngine::ImageEffects
{
struct SingleShaderEffectBase : ScriptBehaviour
{
    // Field order is the scene data's order; derived effects' fields follow.
    Shader* effectShader;
    Material* effectMaterial;

    /// Run when the component starts: disables it when the device has no image effects or `effectShader` is
    /// missing or unsupported; otherwise changes nothing.
    void CheckOnStart();
    /// The effect's material, built from `effectShader` (hide flags 61) when it is missing or was destroyed.
    Material* GetEffectMaterial();
    /// Run on every disable: destroys a live material immediately. The dead reference stays; the next
    /// GetEffectMaterial replaces it.
    void ReleaseEffectMaterial();
};

/// Registers SingleShaderEffectBase in `image`; the class is returned for the derived effects' registration.
VelmirClass* RegisterSingleShaderEffectBase(VelmirImage* image);
} // namespace KorvaEngine::ImageEffects
