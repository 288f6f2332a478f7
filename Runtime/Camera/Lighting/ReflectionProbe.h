// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The reflection probe component (class ID 215): supplies renderers near it with a cube map of their surroundings.
// Baked probes show an asset texture, custom ones the texture the author assigns, realtime ones a cube the
// ReflectionProbes manager renders into a texture the probe owns. While enabled the probe is registered with the
// manager, which keeps its table record, culls and blends it and runs the refreshes it requests. Main thread.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

class RenderTexture;
class Texture;
struct ProbeRenderContext;

inline constexpr int kReflectionProbeClassID = 215;

enum ReflectionProbeMode : int32_t
{
    kReflectionProbeBaked = 0,
    kReflectionProbeRealtime = 1,
    kReflectionProbeCustom = 2,
};

enum ReflectionProbeRefreshMode : int32_t
{
    kReflectionProbeRefreshOnAwake = 0,
    kReflectionProbeRefreshEveryFrame = 1,
    kReflectionProbeRefreshViaScripting = 2,
};

/// The serialized settings, in stored order, with the values Reset gives them.
struct ReflectionProbeSettings
{
    int32_t m_Type = 0; // 0 cube; any other value a card (never entered into the probe table)
    int32_t m_Mode = kReflectionProbeBaked;
    int32_t m_RefreshMode = kReflectionProbeRefreshOnAwake;
    int32_t m_TimeSlicingMode = 0; // 0 all faces, then two filter frames; 1 one face per frame; 2 all at once
    int32_t m_Resolution = 128;    // cube face size (made within 16..2048)
    int32_t m_UpdateFrequency = 0;
    Vector3f m_BoxSize = Vector3f(10, 10, 10);
    Vector3f m_BoxOffset = Vector3f(0, 0, 0);
    float m_NearClip = 0.3f;
    float m_FarClip = 1000.0f;
    float m_ShadowDistance = 100.0f;
    uint32_t m_ClearFlags = 1;
    ColorRGBAf m_BackGroundColor = ColorRGBAf(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f);
    uint32_t m_CullingMask = 0xFFFFFFFFu;
    float m_IntensityMultiplier = 1.0f;
    float m_BlendDistance = 1.0f;
    bool m_HDR = true;
    bool m_BoxProjection = false;
    bool m_RenderDynamicObjects = false;
    bool m_UseOcclusionCulling = true;
    int16_t m_Importance = 1;
    PPtr<Texture> m_CustomBakedTexture;
    PPtr<Texture> m_BakedTexture;
};

class ReflectionProbe : public Behaviour
{
public:
    static constexpr int kSerializeVersion = 2;
    static constexpr int kMinResolution = 16;
    static constexpr int kMaxResolution = 2048;

    explicit ReflectionProbe(MemLabelId label);
    ~ReflectionProbe() override;
    const Type* GetType() const override { return TypeOf<ReflectionProbe>(); }

    /// Registers (through the behaviour part) and marks dirty; a realtime probe schedules a complete refresh
    /// (outside play mode always, in play mode when it refreshes on awake). A realtime HDR probe on a device
    /// without HDR render textures logs a warning and turns HDR off.
    void AwakeAfterLoad(int32_t awakeMode) override;
    /// Repairs: resolution below 2 becomes 2, update frequency and shadow distance at least 0, near at least 0.01,
    /// far at least near + 0.00001, intensity, blend distance and importance at least 0; non-finite numbers
    /// (box size and offset included) take their reset values first.
    void CheckConsistency() override;
    void Reset() override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;
    /// Version 2; type-tree reads of version 1 sRGB-encode the intensity multiplier.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// Joins the manager, marks dirty and, for a realtime probe refreshing every frame, schedules a refresh.
    void RegisterWithManagers() override;
    /// Leaves the manager and releases the realtime texture.
    void UnregisterFromManagers() override;

    const ReflectionProbeSettings& GetSettings() const { return m_Settings; }
    /// Replaces the settings and repairs them (CheckConsistency).
    void SetSettings(const ReflectionProbeSettings& settings);

    /// The texture the probe provides now: custom mode its custom texture; realtime the live target texture,
    /// else the finished realtime texture, else the baked one; baked the baked one. Unknown modes log
    /// "Unknown probe mode: %d" and give 0.
    InstanceID GetTexture() const;
    Vector3f GetBoxCenter() const;
    Vector3f GetBoxHalfExtents() const;
    /// HDR requested and the device's default HDR render texture format is a floating-point one.
    bool UsesHDR() const;

    /// Asks for a realtime refresh: time slicing mode 2 one complete item, 1 six single-face captures then the
    /// two filter stages, otherwise one capture of all faces then the two stages. A pending refresh is kept
    /// unless `force`. Returns the render ID (the frame count of the last accepted request). An unregistered
    /// probe logs a warning and changes nothing.
    int32_t RequestRefresh(int32_t timeSlicingMode, RenderTexture* target, bool force);
    /// Destroys the realtime texture and drops the capture context; a registered probe's record follows.
    void ReleaseRealtimeTexture();
    /// A new render texture for captures at the probe's resolution (16..2048, with a warning outside), cube for a
    /// cube probe, HDR or default format, created on the device. The caller owns it.
    RenderTexture* CreateCaptureTexture(bool mipMaps) const;
    /// The end of a refresh: the capture copied into the live target texture or the probe's own realtime texture.
    void FinishRefresh(ProbeRenderContext& context);

    // Run-time state the manager reads and writes.
    bool IsRefreshPending() const { return m_RefreshPending; }
    void SetRefreshPending(bool pending) { m_RefreshPending = pending; }
    int32_t GetLastRefreshFrame() const { return m_LastRefreshFrame; }
    int32_t GetRenderID() const { return m_RenderID; }
    int64_t GetTableIndex() const { return m_TableIndex; }
    void SetTableIndex(int64_t index) { m_TableIndex = index; }
    bool IsDirty() const { return m_Dirty; }
    void ClearDirty() { m_Dirty = false; }
    ProbeRenderContext* GetRenderContext() const { return m_RenderContext; }
    void SetRenderContext(ProbeRenderContext* context) { m_RenderContext = context; }
    RenderTexture* GetRealtimeTexture() const { return m_RealtimeTexture; }
    /// The live target texture of the last request, or null.
    RenderTexture* GetLiveTargetTexture() const;

private:
    void ScheduleCompleteRefresh();
    /// Gives the capture context of the running refresh back to the manager's pool and forgets it.
    void DropRenderContext();

    ReflectionProbeSettings m_Settings;
    bool m_RefreshPending = false;
    int32_t m_LastRefreshFrame = -9999;
    int32_t m_RenderID = -1;
    int64_t m_TableIndex = -1;
    bool m_Dirty = true;
    RenderTexture* m_RealtimeTexture = nullptr; // owned
    ProbeRenderContext* m_RenderContext = nullptr;
    PPtr<RenderTexture> m_TargetTexture;
    bool m_RealtimeTextureValid = false;
};

/// The sRGB encoding version-1 data's intensity multiplier is upgraded with.
float UpgradeReflectionProbeIntensity(float intensity);

/// Whether the device renders into render textures with mip maps (captures then filter their rough reflections).
bool SupportsMipmappedRenderTextures();

/// Registers ReflectionProbe (215). Main thread, before the type registry's numbering.
void RegisterReflectionProbeClass();
