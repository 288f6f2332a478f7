// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Camera/Lighting/Light.h"

#include <algorithm>
#include <cmath>

#include "Runtime/BaseClasses/AnimationBinding.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GenericPropertyBinding.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/Flares.h"
#include "Runtime/Camera/Halos.h"
#include "Runtime/Camera/Lighting/LightAttenuation.h"
#include "Runtime/Camera/Lighting/RenderSettings.h"
#include "Runtime/Camera/Lighting/StoredLayerMask.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/Texture.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
// Gives null when the light sits on no game object. CopyTransformMatrices and
// EnsureTransformDataCurrent test for that; the halo and flare updates call this after they have
// checked the game object.
Transform* LightTransformOf(const Light& light)
{
    GameObject* object = light.GetGameObjectPtr();
    return object != nullptr ? static_cast<Transform*>(object->FindComponentOfType(TypeOf<Transform>())) : nullptr;
}

// The vertex-light colour as halos and flares draw it: gamma-encoded RGB in the linear colour space.
Vector4f LightGlowColor(const SharedLightData& data)
{
    Vector4f color = data.vertexLight.color;
    if (GetActiveColorSpace() == 1)
    {
        // Alpha stays as stored, since it is not a colour channel and takes no gamma curve.
        color.x = LinearToGammaSpace(color.x);
        color.y = LinearToGammaSpace(color.y);
        color.z = LinearToGammaSpace(color.z);
    }
    return color;
}

constexpr int32_t kLightAnimationBindingType = 25;
// Owned here: CreateAnimationBinding allocates it, DestroyAnimationBinding deletes it and sets it
// back to null, which also marks it as not yet created.
GenericPropertyBinding* s_LightAnimationBinding = nullptr;

// The cast is unchecked, so the target must be a Light. The accessors below meet this because
// their binding is registered for the Light type.
Light& AnimatedLight(Object& target)
{
    return static_cast<Light&>(target);
}

// kChannel must be 0 to 3, for r, g, b and a in that order; it indexes a local array of four.
template <int kChannel> float GetLightColorChannel(Object& target)
{
    const ColorRGBAf& c = AnimatedLight(target).GetSettings().m_Color;
    const float channels[4] = {c.r, c.g, c.b, c.a};
    return channels[kChannel];
}

// Reads the whole colour, replaces one channel and hands the result to SetColor, so an animated
// channel gets the same non-finite check, notification and refresh as a scripted change. A clip
// that drives r, g, b and a therefore goes through SetColor four times.
template <int kChannel> void SetLightColorChannel(Object& target, float value)
{
    ColorRGBAf c = AnimatedLight(target).GetSettings().m_Color;
    // The pointers lead into the local copy. Writing through GetSettings() instead would change a
    // block that others may still share, before SetColor has unshared it.
    float* channels[4] = {&c.r, &c.g, &c.b, &c.a};
    *channels[kChannel] = value;
    AnimatedLight(target).SetColor(c);
}

// Bool properties read 1 or 0 and take true above 0.001 in magnitude.
bool AnimatedBool(float value)
{
    return std::fabs(value) > 0.001f;
}

// Without graphics settings the answer is false.
bool LightsUseLinearIntensity()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return settings != nullptr && settings->GetLightsUseLinearIntensity();
}

// The graphics settings changed how lights weigh their intensity: every live light computes its colour again.
void RecomputeEveryLightsFinalColor(bool linearIntensity)
{
    dynamic_array<Object*> lights(kMemTempAlloc);
    FindAllObjectsOfType(TypeOf<Light>(), lights, false);
    for (Object* light : lights)
        static_cast<Light*>(light)->RecomputeFinalColor(linearIntensity);
}
} // namespace

// The light starts with a data block of its own and holds one reference to it, given back in
// CleanupBeforeDestroy or, if that has not run, in the destructor.
Light::Light(MemLabelId label) : Behaviour(label), m_Data(KORVA_NEW(SharedLightData, label)(label))
{
    // The back pointer leads from the list node to its light.
    m_ListNode.light = this;
}

// m_Data is null here once CleanupBeforeDestroy has run, so the reference is not released twice.
Light::~Light()
{
    if (m_Data != nullptr)
        m_Data->Release();
}

void Light::CleanupBeforeDestroy()
{
    Behaviour::CleanupBeforeDestroy();
    if (m_Data != nullptr)
    {
        // The command buffers go first, while this light's reference still keeps the block alive.
        m_Data->ReleaseCommandBuffers();
        m_Data->Release();
    }
    // From here on the light has no data. UnshareLightData and the setters dereference m_Data
    // without a test, so none of them may be called afterwards.
    m_Data = nullptr;
}

// Command buffers live in the shared block, so adding one counts as a write and needs the unshare
// first.
void Light::AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, int32_t mask)
{
    UnshareLightData();
    m_Data->AddCommandBuffer(event, buffer, mask);
}

void Light::RemoveCommandBuffer(int32_t event, RenderingCommandBuffer* buffer)
{
    UnshareLightData();
    // The list may be null, for a light without command buffers; removing is then a no-op.
    if (m_Data->commandBuffers != nullptr)
        m_Data->commandBuffers->RemoveCommandBuffer(event, buffer);
}

void Light::RemoveCommandBuffers(int32_t event)
{
    UnshareLightData();
    if (m_Data->commandBuffers != nullptr)
        m_Data->commandBuffers->ClearEvent(event);
}

void Light::RemoveAllCommandBuffers()
{
    UnshareLightData();
    m_Data->ReleaseCommandBuffers();
}

// A pure read, so the block may stay shared.
int Light::GetCommandBufferCount() const
{
    return m_Data->CountCommandBuffers();
}

// Copy on write: whatever changes m_Data calls this first. A reference count of 1 means no one
// else sees the block and it is written in place. With a count of 3, the light clones the block
// and drops its reference, and the two other holders keep the old values. Pointers or references
// into m_Data taken before the call may belong to the old block afterwards, so take them after it.
void Light::UnshareLightData()
{
    if (m_Data->GetRefCount() == 1)
        return;
    // The clone reads the old block, so it has to be made before this light gives up its reference
    // to that block.
    SharedLightData* copy = KORVA_NEW(SharedLightData, GetMemoryLabel())(GetMemoryLabel(), *m_Data);
    m_Data->Release();
    m_Data = copy;
}

void Light::Reset()
{
    Behaviour::Reset();
    UnshareLightData();
    m_Data->Reset();
}

// The setters for type, spot angle, cookie size and cookie store the raw value and then rely on
// this to correct it. The second unshare within such a setter costs just a count check.
void Light::CheckConsistency()
{
    Behaviour::CheckConsistency();
    UnshareLightData();
    m_Data->CheckConsistency(GetInstanceID());
}

void Light::AwakeAfterLoad(int32_t awakeMode)
{
    Behaviour::AwakeAfterLoad(awakeMode);
    UnshareLightData();
    m_Data->ownerID = GetInstanceID();
    GameObject* object = GetGameObjectPtr();
    // The matrices are taken here if bit 0 of the mode is clear and the light is enabled on an
    // active object: mode 2 copies them, mode 3 does not. RegisterWithManagers copies them as
    // well. This comes before the refresh, so what is derived next finds the current matrices.
    if ((awakeMode & 1) == 0 && GetEnabled() && object != nullptr && object->IsActiveInHierarchy())
        CopyTransformMatrices();
    RefreshDerivedState();
    NotifyLightChanged();
}

// The order matters: the matrices are current before the manager gets the light, and the light is
// linked before its flare is updated, because UpdateFlare calls EnsureTransformDataCurrent, which
// consults the change bits for linked lights.
void Light::RegisterWithManagers()
{
    UnshareLightData();
    CopyTransformMatrices();
    LightManager* manager = GetLightManager();
    // The link test lets this run again on a registered light without adding it twice.
    if (manager != nullptr && !m_ListNode.IsLinked())
        manager->AddLight(*this);
    UpdateHalo();
    UpdateFlare();
}

// Takes the light out of the manager and drops its halo and flare. The handles return to their
// "none" values, 0 for a halo and -1 for a flare, so a second call finds nothing left to remove.
void Light::UnregisterFromManagers()
{
    LightManager* manager = GetLightManager();
    if (manager != nullptr && m_ListNode.IsLinked())
        manager->RemoveLight(*this);
    if (m_HaloHandle != 0)
    {
        GetHaloManager().DeleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
    }
    if (m_FlareHandle != -1)
    {
        if (FlareManager* flares = GetFlareManagerPtr())
            flares->RemoveFlare(m_FlareHandle);
        // Cleared even when the flare manager is already gone, so no stale handle remains.
        m_FlareHandle = -1;
    }
}

// Brings the halo in line with the present state: deletes it when the light should show none,
// creates it on first need and otherwise updates the existing one. Callers need not know which
// case applies.
void Light::UpdateHalo()
{
    GameObject* object = GetGameObjectPtr();
    if (!m_Data->settings.m_DrawHalo || object == nullptr || !object->IsActiveInHierarchy() || !GetEnabled())
    {
        if (m_HaloHandle != 0)
            GetHaloManager().DeleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
        return;
    }
    const RenderSettings* settings = GetRenderSettingsPtr();
    // Without render settings the strength is 0, which keeps the halo but gives it size 0.
    const float strength = settings != nullptr ? settings->GetHaloStrength() : 0.0f;
    if (m_HaloHandle == 0)
        m_HaloHandle = GetHaloManager().AddHalo(1);
    const Vector4f color = LightGlowColor(*m_Data);
    // The colour is scaled by the gamma-encoded strength, while the size below uses the strength
    // as it is.
    const float scale = LinearToGammaSpace(strength);
    const ColorRGBA32 halo(ColorRGBAf(color.x * scale, color.y * scale, color.z * scale, color.w * scale));
    const LightSettings& s = m_Data->settings;
    // An area light is measured by its longer side. At strength 0.5, a 2 by 3 area light gets a
    // halo of size 1.5 and a point light of range 10 one of size 5.
    const float extent = s.m_Type == kLightArea ? std::max(s.m_AreaSize.x, s.m_AreaSize.y) : s.m_Range;
    // The layer index becomes a one-bit mask: layer 3 gives 8.
    GetHaloManager().UpdateHalo(m_HaloHandle, LightTransformOf(*this), halo, 1u << object->GetLayer(), strength * extent);
}

void Light::UpdateFlare()
{
    FlareManager* flares = GetFlareManagerPtr();
    GameObject* object = GetGameObjectPtr();
    // The reference is resolved through its instance ID at each update. The ID may lead to no
    // object or to one of another type, so both are tested below before the asset is used.
    Object* asset = InstanceIDToObject(m_Flare.GetInstanceID());
    if (flares == nullptr || asset == nullptr || !asset->Is<Flare>() || object == nullptr || !object->IsActiveInHierarchy() ||
        !GetEnabled())
    {
        // This branch is also reached when there is no flare manager, hence the second test; the
        // handle is forgotten either way.
        if (m_FlareHandle != -1 && flares != nullptr)
            flares->RemoveFlare(m_FlareHandle);
        m_FlareHandle = -1;
        return;
    }
    // Comes before the colour is read, because it can update the light's data and put a new block
    // in m_Data.
    EnsureTransformDataCurrent();
    if (m_FlareHandle == -1)
        m_FlareHandle = flares->AddFlare(1);
    const Vector4f color = LightGlowColor(*m_Data);
    const RenderSettings* settings = GetRenderSettingsPtr();
    // The fallbacks differ from the halo's: without render settings a flare keeps strength 1 and
    // fade speed 3.
    const float strength = settings != nullptr ? settings->GetFlareStrength() : 1.0f;
    const float fadeSpeed = settings != nullptr ? settings->GetFlareFadeSpeed() : 3.0f;
    flares->UpdateFlare(m_FlareHandle, asset->GetInstanceID(), LightTransformOf(*this),
                        m_Data->settings.m_Type == kLightDirectional, ColorRGBAf(color.x, color.y, color.z, color.w),
                        static_cast<int32_t>(1u << object->GetLayer()), kLightFlareIgnoreLayers, strength, fadeSpeed);
}

// Null stores the "none" ID, and UpdateFlare then removes a flare that is showing. The reference
// is a member of the light, not of the shared block, so nothing needs unsharing here.
void Light::SetFlare(Flare* flare)
{
    m_Flare = DeclaredPPtr<Flare, kFlareReferenceTypeName>(flare != nullptr ? flare->GetInstanceID() : kInstanceIDNone);
    UpdateFlare();
}

void Light::CopyTransformMatrices()
{
    Transform* transform = LightTransformOf(*this);
    // Without a transform the light keeps the matrices it had.
    if (transform == nullptr)
        return;
    UnshareLightData();
    m_Data->SetMatrices(transform->GetLocalToWorldMatrix(), transform->GetWorldToLocalMatrixNoScale());
}

// Derives the cookie binding and the precomputed values from the settings before it updates the
// halo and flare, which draw with the block's stored vertex-light colour and not with m_Color.
// Updated earlier, they could show the colour from before the change.
void Light::RefreshDerivedState()
{
    UnshareLightData();
    m_Data->RefreshCookieBinding();
    m_Data->Precompute(LightsUseLinearIntensity(), GetActiveColorSpace());
    UpdateHalo();
    UpdateFlare();
}

// Takes the intensity mode from the caller instead of asking the graphics settings, so the
// settings' change callback can hand over the new value directly.
void Light::RecomputeFinalColor(bool linearIntensity)
{
    UnshareLightData();
    m_Data->Precompute(linearIntensity, GetActiveColorSpace());
}

void Light::EnsureTransformDataCurrent()
{
    LightManager* manager = GetLightManager();
    Transform* transform = LightTransformOf(*this);
    if (manager == nullptr || transform == nullptr)
        return;
    if (m_ListNode.IsLinked())
    {
        const TransformAccess access = transform->GetTransformAccess();
        // Each change system owns one bit per transform node: index 5 is the mask 32. If the bit
        // is clear, the transform has no change pending for lights, and a linked light returns
        // early.
        const uint64_t bit = uint64_t(1) << manager->GetChangeSystem();
        if ((access.hierarchy->changedSystems[access.nodeIndex] & bit) == 0)
            return;
    }
    // Goes through the manager's changed lights as a whole, not this light alone.
    manager->UpdateChangedLightTransforms();
    if (!m_ListNode.IsLinked())
    {
        // An unlinked light is not followed by the change system: its matrices are taken directly.
        CopyTransformMatrices();
        RefreshDerivedState();
    }
}

void Light::NotifyLightChanged()
{
    if (LightManager* manager = GetLightManager())
        manager->NotifyLightChanged(*this);
}

// Callers pass true when the setting feeds derived values, as type, colour, intensity, range, spot
// angle and cookie do. Shadow settings, render mode, culling mask and baking output pass false and
// just notify the manager.
void Light::SettingChanged(bool refresh)
{
    NotifyLightChanged();
    if (refresh)
        RefreshDerivedState();
}

void Light::SetLightType(int32_t type)
{
    UnshareLightData();
    m_Data->settings.m_Type = type;
    CheckConsistency();
    SettingChanged(true);
}

void Light::SetColor(const ColorRGBAf& color)
{
    UnshareLightData();
    m_Data->settings.m_Color = color;
    // Runs before the refresh, so that a NaN or infinite channel does not spread into the derived
    // values.
    m_Data->ReplaceNonFiniteSettings();
    SettingChanged(true);
}

void Light::SetIntensity(float intensity)
{
    UnshareLightData();
    m_Data->settings.m_Intensity = intensity;
    m_Data->ReplaceNonFiniteSettings();
    // The clamp follows the non-finite check because NaN < 0 is false, so a NaN would slip past
    // it. An intensity of -2 is stored as 0.
    if (m_Data->settings.m_Intensity < 0.0f)
        m_Data->settings.m_Intensity = 0.0f;
    SettingChanged(true);
}

void Light::SetRange(float range)
{
    UnshareLightData();
    m_Data->settings.m_Range = range;
    m_Data->ReplaceNonFiniteSettings();
    // Written as a negated comparison so that a NaN would also end up as 0, as would a range of
    // -5.
    if (!(m_Data->settings.m_Range > 0.0f))
        m_Data->settings.m_Range = 0.0f;
    SettingChanged(true);
}

void Light::SetSpotAngle(float angle)
{
    UnshareLightData();
    m_Data->settings.m_SpotAngle = angle;
    CheckConsistency();
    SettingChanged(true);
}

void Light::SetCookieSize(float size)
{
    UnshareLightData();
    m_Data->settings.m_CookieSize = size;
    CheckConsistency();
    SettingChanged(true);
}

void Light::SetDrawHalo(bool drawHalo)
{
    UnshareLightData();
    m_Data->settings.m_DrawHalo = drawHalo;
    SettingChanged(false);
    // The halo is the one thing that depends on this flag, so the full refresh is skipped.
    UpdateHalo();
}

void Light::SetShadowType(int32_t type)
{
    UnshareLightData();
    m_Data->settings.m_Shadows.m_Type = type;
    SettingChanged(false);
}

void Light::SetShadowStrength(float strength)
{
    UnshareLightData();
    m_Data->settings.m_Shadows.m_Strength = strength;
    m_Data->ReplaceNonFiniteSettings();
    SettingChanged(false);
}

void Light::SetShadowBias(float bias)
{
    UnshareLightData();
    m_Data->settings.m_Shadows.m_Bias = bias;
    m_Data->ReplaceNonFiniteSettings();
    SettingChanged(false);
}

void Light::SetShadowNormalBias(float bias)
{
    UnshareLightData();
    m_Data->settings.m_Shadows.m_NormalBias = bias;
    m_Data->ReplaceNonFiniteSettings();
    SettingChanged(false);
}

void Light::SetShadowNearPlane(float nearPlane)
{
    UnshareLightData();
    m_Data->settings.m_Shadows.m_NearPlane = nearPlane;
    m_Data->ReplaceNonFiniteSettings();
    SettingChanged(false);
}

void Light::SetRenderMode(int32_t mode)
{
    UnshareLightData();
    m_Data->settings.m_RenderMode = mode;
    SettingChanged(false);
}

void Light::SetCullingMask(uint32_t mask)
{
    UnshareLightData();
    m_Data->settings.m_CullingMask = mask;
    SettingChanged(false);
}

void Light::SetCookie(Texture* cookie)
{
    UnshareLightData();
    m_Data->settings.m_Cookie = cookie;
    CheckConsistency();
    SettingChanged(true);
}

void Light::SetBakingOutput(const LightBakingOutput& output)
{
    UnshareLightData();
    m_Data->settings.m_BakingOutput = output;
    SettingChanged(false);
}

// A luminance-weighted intensity from the raw settings, without colour space or colour
// temperature. The weights add up to 1, so white at intensity 2 gives 2 and pure green at
// intensity 2 gives 1.18.
float Light::GetBrightness() const
{
    const LightSettings& s = m_Data->settings;
    return s.m_Intensity * (0.3f * s.m_Color.r + 0.59f * s.m_Color.g + 0.11f * s.m_Color.b);
}

// One body serves writing, reading, reference remapping and type trees. The order of the calls is
// the binary layout, so moving, adding or dropping a field changes the format for writer and
// reader alike.
template <class TransferFunction> void Light::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kSerializeVersion);
    // Reading and remapping write into the block, so it must be unshared, and before `s` is bound:
    // a reference taken earlier could point into the old block. Writing leaves the block shared.
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapping())
        UnshareLightData();
    LightSettings& s = m_Data->settings;
    transfer.Transfer(s.m_Type, "m_Type");
    transfer.Transfer(s.m_Color, "m_Color");
    transfer.Transfer(s.m_Intensity, "m_Intensity");
    transfer.Transfer(s.m_Range, "m_Range");
    transfer.Transfer(s.m_SpotAngle, "m_SpotAngle");
    bool cookieSizeStored = true;
    // Version checks exist for type-tree reads alone; the plain binary path expects the current
    // layout.
    if constexpr (TransferFunction::IsReadingTypeTree())
        cookieSizeStored = !transfer.IsVersionAtMost(2);
    if (cookieSizeStored)
        transfer.Transfer(s.m_CookieSize, "m_CookieSize");
    else
        s.m_CookieSize = 2.0f * s.m_SpotAngle;
    transfer.Transfer(s.m_Shadows, "m_Shadows");
    transfer.Transfer(s.m_Cookie, "m_Cookie");
    transfer.Transfer(s.m_DrawHalo, "m_DrawHalo");
    // Pads after the bool; reader and writer must align at the same points or the following fields
    // shift.
    transfer.Align();
    transfer.Transfer(s.m_BakingOutput, "m_BakingOutput");
    if constexpr (TransferFunction::IsReadingTypeTree())
    {
        // Up to version 6 a single flag told whether the light was lightmapped. It is turned into
        // a bake type here, and both light indices are set to -1, overriding what the new-style
        // field gave.
        if (transfer.IsVersionAtMost(6))
        {
            LightBakingOutput& output = s.m_BakingOutput;
            bool lightmapped = output.isBaked;
            transfer.Transfer(lightmapped, "m_ActuallyLightmapped");
            output.probeOcclusionLightIndex = -1;
            output.occlusionMaskChannel = -1;
            if (lightmapped)
            {
                output.lightmapBakeMode.lightmapBakeType = kLightBakeBaked;
                output.isBaked = true;
            }
            else
            {
                output.lightmapBakeMode.lightmapBakeType = kLightBakeRealtime;
                output.lightmapBakeMode.mixedLightingMode = 2;
                output.isBaked = false;
            }
        }
    }
    transfer.Transfer(m_Flare, "m_Flare");
    transfer.Transfer(s.m_RenderMode, "m_RenderMode");
    // The mask is stored through a wrapper that points at the setting, so a read lands directly in
    // m_CullingMask.
    StoredLayerMaskField cullingMask{&s.m_CullingMask};
    transfer.Transfer(cullingMask, "m_CullingMask");
    transfer.Transfer(s.m_Lightmapping, "m_Lightmapping");
    transfer.Transfer(s.m_LightShadowCasterMode, "m_LightShadowCasterMode");
    transfer.Transfer(s.m_AreaSize, "m_AreaSize");
    transfer.Transfer(s.m_BounceIntensity, "m_BounceIntensity");
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapping())
        RefreshLightFalloffReference(*m_Data);
    transfer.Transfer(s.m_ColorTemperature, "m_ColorTemperature");
    transfer.Transfer(s.m_UseColorTemperature, "m_UseColorTemperature");
    transfer.Align();
    // The upgrades add up. Version 5 data gets the baking conversion above, the intensity upgrade
    // and the colour temperature reset; version 6 skips the intensity upgrade; version 7 gets the
    // temperature reset alone.
    if constexpr (TransferFunction::IsReadingTypeTree())
    {
        if (transfer.IsVersionAtMost(5))
            s.m_Intensity = UpgradeLegacyLightIntensity(s.m_Intensity, GetActiveColorSpace());
        if (transfer.IsVersionAtMost(7))
        {
            // Overwrites whatever the transfers above left in these two fields, so older lights
            // load with colour temperature switched off.
            s.m_ColorTemperature = 6570.0f;
            s.m_UseColorTemperature = false;
        }
    }
}

// A template cannot be virtual, so there is one overload for each transfer class, and each
// forwards to the shared Transfer.
void Light::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void Light::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void Light::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

// The two type-tree transfers enter through TransferObjectAsRoot instead of calling Transfer
// directly.
void Light::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void Light::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

// Builds the table that lets animation clips read and write light properties by name. The writers
// go through the setters, so animated values are unshared, corrected and announced like any
// others. Does nothing without a registrar or when the binding already exists.
void Light::CreateAnimationBinding()
{
    const AnimationBindingRegistrar* registrar = GetAnimationBindingRegistrar();
    if (registrar == nullptr || s_LightAnimationBinding != nullptr)
        return;
    s_LightAnimationBinding = KORVA_NEW(GenericPropertyBinding, kMemAnimation)();
    GenericPropertyBinding& binding = *s_LightAnimationBinding;
    const Type* floatType = TypeOf<NonObjectType::Float>();
    const Type* boolType = TypeOf<NonObjectType::Bool>();
    binding.RegisterProperty("m_Color.r", floatType, &GetLightColorChannel<0>, &SetLightColorChannel<0>, false);
    binding.RegisterProperty("m_Color.g", floatType, &GetLightColorChannel<1>, &SetLightColorChannel<1>, false);
    binding.RegisterProperty("m_Color.b", floatType, &GetLightColorChannel<2>, &SetLightColorChannel<2>, false);
    binding.RegisterProperty("m_Color.a", floatType, &GetLightColorChannel<3>, &SetLightColorChannel<3>, false);
    binding.RegisterProperty(
        "m_CookieSize", floatType, [](Object& t) { return AnimatedLight(t).GetSettings().m_CookieSize; },
        [](Object& t, float v) { AnimatedLight(t).SetCookieSize(v); }, false);
    binding.RegisterProperty(
        "m_DrawHalo", boolType, [](Object& t) { return AnimatedLight(t).GetSettings().m_DrawHalo ? 1.0f : 0.0f; },
        [](Object& t, float v) { AnimatedLight(t).SetDrawHalo(AnimatedBool(v)); }, false);
    binding.RegisterProperty(
        "m_Intensity", floatType, [](Object& t) { return AnimatedLight(t).GetSettings().m_Intensity; },
        [](Object& t, float v) { AnimatedLight(t).SetIntensity(v); }, false);
    // Area lights answer the range their intensity and size give.
    binding.RegisterProperty(
        "m_Range", floatType,
        [](Object& t)
        {
            // The two cases differ for reading alone; a write goes to m_Range for area lights too.
            const SharedLightData& data = AnimatedLight(t).GetSharedLightData();
            return data.settings.m_Type == kLightArea ? data.areaRange : data.settings.m_Range;
        },
        [](Object& t, float v) { AnimatedLight(t).SetRange(v); }, false);
    binding.RegisterProperty(
        "m_Shadows.m_Strength", floatType, [](Object& t) { return AnimatedLight(t).GetSettings().m_Shadows.m_Strength; },
        [](Object& t, float v) { AnimatedLight(t).SetShadowStrength(v); }, false);
    binding.RegisterProperty(
        "m_Shadows.m_Bias", floatType, [](Object& t) { return AnimatedLight(t).GetSettings().m_Shadows.m_Bias; },
        [](Object& t, float v) { AnimatedLight(t).SetShadowBias(v); }, false);
    binding.RegisterProperty(
        "m_Shadows.m_NormalBias", floatType, [](Object& t) { return AnimatedLight(t).GetSettings().m_Shadows.m_NormalBias; },
        [](Object& t, float v) { AnimatedLight(t).SetShadowNormalBias(v); }, false);
    binding.RegisterProperty(
        "m_Shadows.m_NearPlane", floatType, [](Object& t) { return AnimatedLight(t).GetSettings().m_Shadows.m_NearPlane; },
        [](Object& t, float v) { AnimatedLight(t).SetShadowNearPlane(v); }, false);
    binding.RegisterProperty(
        "m_SpotAngle", floatType, [](Object& t) { return AnimatedLight(t).GetSettings().m_SpotAngle; },
        [](Object& t, float v) { AnimatedLight(t).SetSpotAngle(v); }, false);
    // Registered with the bool kind: reads 1 while a colour temperature is stored, writes 1 or 0 into it.
    binding.RegisterProperty(
        "m_ColorTemperature", boolType,
        [](Object& t) { return AnimatedLight(t).GetSettings().m_ColorTemperature != 0.0f ? 1.0f : 0.0f; },
        [](Object& t, float v) { AnimatedLight(t).SetColorTemperatureFlag(AnimatedBool(v)); }, false);
    // Registered once the table is complete. The registrar gets the pointer, but the binding stays
    // owned by this file and lives until DestroyAnimationBinding.
    registrar->registerBinding(TypeOf<Light>(), kLightAnimationBindingType, s_LightAnimationBinding);
}

void Light::DestroyAnimationBinding()
{
    KORVA_DELETE(s_LightAnimationBinding, kMemAnimation);
    // Null again, so that CreateAnimationBinding can build a new binding later.
    s_LightAnimationBinding = nullptr;
}

// Null before CreateAnimationBinding has succeeded and after DestroyAnimationBinding.
GenericPropertyBinding* Light::GetAnimationBinding()
{
    return s_LightAnimationBinding;
}

void Light::SetColorTemperatureFlag(bool on)
{
    UnshareLightData();
    m_Data->settings.m_ColorTemperature = on ? 1.0f : 0.0f;
    NotifyLightChanged();
}

void RegisterLightClass()
{
    TypeRegistrationRecord record =
        MakeTypeRegistrationRecord<Light, Behaviour>(kLightClassID, "Light", "", "Core", kTypeConcrete);
    // Ties the static binding's lifetime to the class's own set-up and clean-up.
    record.initializeClass = &Light::CreateAnimationBinding;
    record.cleanupClass = &Light::DestroyAnimationBinding;
    GetTypeRegistry().RegisterType(record);
    RegisterFieldNameConversion("Light", "m_IndirectIntensity", "m_BounceIntensity");
    RegisterFieldNameConversion("Light", "m_Color", "m_ColorFilter");
    // Lets the graphics settings reach the live lights when their intensity mode changes; without
    // this hook the lights would keep colours computed under the old mode.
    GraphicsSettings::SetLightFlagsChangedFunction(&RecomputeEveryLightsFinalColor);
}
