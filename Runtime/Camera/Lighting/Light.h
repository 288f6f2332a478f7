// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The light component (class ID 108): a directional, spot, point or area light on a game object. Its settings live
// in a reference-counted SharedLightData that culling snapshots and drawing jobs read; every write first makes
// the record exclusive (UnshareLightData), so a snapshot is never changed under a reader. While enabled on an
// active game object the light is linked in the light manager's list. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DeclaredPPtr.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"

class Flare;
class GenericPropertyBinding;
class RenderingCommandBuffer;

inline constexpr int kLightClassID = 108;
inline constexpr char kFlareReferenceTypeName[] = "PPtr<Flare>";

class Light : public Behaviour
{
public:
    static constexpr int kSerializeVersion = 8;

    /// A record with the reset settings (reference count 1); no flare.
    explicit Light(MemLabelId label);
    ~Light() override;
    const Type* GetType() const override { return TypeOf<Light>(); }

    /// Detaches the command buffers and drops the reference to the shared record (render-thread holders keep it
    /// alive).
    void CleanupBeforeDestroy() override;
    /// Registers or unregisters by the enabled state, stores the owner ID, copies the transform's matrices when
    /// registered (awake mode bit 0 clear), refreshes the derived values and notifies the listeners.
    void AwakeAfterLoad(int32_t awakeMode) override;
    /// Clamps every setting to its range (non-finite values to their reset values) and drops unsuitable cookies.
    void CheckConsistency() override;
    /// The defaults of a new light; the cookie, the flare and the baking output are kept.
    void Reset() override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    /// Version 8. Type-tree reads of older data: version 2 derives the cookie size from the spot angle, version 6
    /// converts "m_ActuallyLightmapped", version 5 doubles the intensity (and gamma-encodes it in the linear
    /// colour space), version 7 resets the colour temperature.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// Copies the transform's matrices and joins the light manager (unless already linked).
    void RegisterWithManagers() override;
    /// Leaves the light manager.
    void UnregisterFromManagers() override;

    // Settings. Every setter replaces non-finite input by the reset value before its own rule.
    const LightSettings& GetSettings() const { return m_Data->settings; }
    int32_t GetLightType() const { return m_Data->settings.m_Type; }
    /// The type is not a script setting here; the data builder and tests set it, followed by the check.
    void SetLightType(int32_t type);
    void SetColor(const ColorRGBAf& color);
    /// Negative becomes 0.
    void SetIntensity(float intensity);
    /// Values not above 0 become 0.
    void SetRange(float range);
    /// Runs the consistency check, so the angle ends in [1, 179].
    void SetSpotAngle(float angle);
    void SetCookieSize(float size);
    void SetDrawHalo(bool drawHalo);
    void SetShadowType(int32_t type);
    void SetShadowStrength(float strength);
    void SetShadowBias(float bias);
    void SetShadowNormalBias(float bias);
    void SetShadowNearPlane(float nearPlane);
    void SetRenderMode(int32_t mode);
    void SetCullingMask(uint32_t mask);
    void SetCookie(Texture* cookie);
    void SetBakingOutput(const LightBakingOutput& output);
    /// The animated colour-temperature property: stores 1 or 0 in the colour temperature and notifies.
    void SetColorTemperatureFlag(bool on);
    InstanceID GetFlareID() const { return m_Flare.GetInstanceID(); }
    /// Stores the flare asset (null for none) and brings the flare entry in line.
    void SetFlare(Flare* flare);

    /// Command buffers the light's rendering runs at `event` (LightRenderEvent): around its shadow map (0, 1), the
    /// screen-space mask (2, 3) and each shadow pass (4, 5, only the passes `mask` names, ShadowPassMask bits; -1
    /// every pass). An event outside 0..5 logs an error and attaches nothing. The buffer gains a reference.
    void AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, int32_t mask = -1);
    /// Detaches every attachment of `buffer` to `event`.
    void RemoveCommandBuffer(int32_t event, RenderingCommandBuffer* buffer);
    void RemoveCommandBuffers(int32_t event);
    void RemoveAllCommandBuffers();
    int GetCommandBufferCount() const;

    /// The shared record; callers that keep it past this frame take a reference (AddRef).
    const SharedLightData& GetSharedLightData() const { return *m_Data; }
    /// Copy-on-write: when another holder references the record, the light continues on its own copy.
    void UnshareLightData();
    /// Cookie flag and binding, final colour, spot terms, vertex-light record and area range.
    void RefreshDerivedState();
    /// Keeps the halo record in step with m_DrawHalo, the enabled state, colour, range and the scene's halo
    /// strength; removes it otherwise.
    void UpdateHalo();
    int32_t GetHaloHandle() const { return m_HaloHandle; }
    /// Keeps the flare manager's entry in step with m_Flare, the enabled state, type, colour, layer and the
    /// scene's flare strength and fade speed; removes it otherwise.
    void UpdateFlare();
    int32_t GetFlareHandle() const { return m_FlareHandle; }
    /// Recomputes the final colour with the given linear-intensity setting (graphics settings changes).
    void RecomputeFinalColor(bool linearIntensity);
    /// Brings the record's matrices up to date when the transform moved since the manager last looked.
    void EnsureTransformDataCurrent();
    /// Calls OnLightChanged on every light-manager listener.
    void NotifyLightChanged();
    /// Copies the transform's local-to-world and rigid world-to-local matrices into the record.
    void CopyTransformMatrices();

    /// intensity x (0.3 r + 0.59 g + 0.11 b) of the authored colour.
    float GetBrightness() const;

    LightListNode& GetListNode() { return m_ListNode; }

    /// The animatable properties (colour channels, cookie size, halo, intensity, range, shadow values, spot angle,
    /// colour temperature), handed to the animation system under binding kind 25 when it is present. Class
    /// start-up and clean-up; main thread.
    static void CreateAnimationBinding();
    static void DestroyAnimationBinding();
    /// Null while none was created.
    static GenericPropertyBinding* GetAnimationBinding();

private:
    void SettingChanged(bool refresh);

    LightListNode m_ListNode;
    int32_t m_HaloHandle = 0;   // the halo manager's record, 0 = none
    int32_t m_FlareHandle = -1; // the flare manager's entry, -1 = none
    SharedLightData* m_Data;    // +1 ref; null only after CleanupBeforeDestroy
    DeclaredPPtr<Flare, kFlareReferenceTypeName> m_Flare;
};

/// Registers Light (108). Main thread, before the type registry's numbering.
void RegisterLightClass();
