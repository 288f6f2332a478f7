// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A render texture whose content a material produces on the GPU: initialised from a material, from a texture
// tinted by a colour or by a clear, then updated once per request or in real time by drawing update zones
// (screen-aligned rectangles, at most 16 per draw call, no vertex buffers) with an update material that may read
// the previous content through a hidden second buffer. The manager initialises and updates every such texture
// once per frame ("PostLateUpdate/UpdateCustomRenderTextures"), requested updates after the textures they read,
// and re-initialises them all after a device restart. Textures are made from code (no stored fields of their
// own). Class ID 9602 is Korva's own. Main thread.
#pragma once

#include <cstdint>
#include <set>

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Textures/RenderTexture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/DynamicArray.h"

class Material;

inline constexpr int kCustomRenderTextureClassID = 9602;
inline constexpr int kCustomRenderTextureZonesPerDraw = 16;

struct CustomRenderTextureUpdateZone
{
    float center[3] = {0.5f, 0.5f, 0.5f};
    float size[3] = {1.0f, 1.0f, 1.0f};
    float rotation = 0.0f;
    int32_t shaderPass = -1; // -1: the texture's shader pass
    bool swap = false;       // swap the buffers before the zone is drawn
};

struct CustomRenderTextureDrawCommand
{
    int32_t shaderPass;
    int32_t zoneCount;
    bool swap;
};

class CustomRenderTexture : public RenderTexture
{
public:
    explicit CustomRenderTexture(MemLabelId label);
    /// Detaches as CleanupBeforeDestroy does when the object is deleted without it.
    ~CustomRenderTexture() override;
    const Type* GetType() const override { return TypeOf<CustomRenderTexture>(); }

    /// Joins the manager's lists (all textures; per-frame initialisation and real-time updates by mode).
    void AwakeAfterLoad(int32_t awakeMode) override;
    /// Leaves the manager's lists and destroys the hidden second buffer.
    void CleanupBeforeDestroy() override;

    /// One frame: time, surfaces, zones, the second buffer, and a refresh plus one update when a material
    /// changed.
    void Tick(float deltaTime);
    void RequestUpdate(int count);
    void RequestInitialization();
    /// The second buffer when double buffered (null while it does not exist), else the texture itself.
    RenderTexture* GetRenderTarget();
    /// Copies the second buffer into the texture (double buffered only).
    void CopyBackBuffer();
    /// Every custom render texture this one reads, directly or through others; never itself.
    std::set<int32_t> CollectTransitiveDependencies() const;
    void RefreshDependencies();
    void BuildUpdateZones();
    void UpdateDoubleBuffer();
    /// The update material's or initialisation material's hash differs from the one stored at the last refresh.
    bool MaterialsChanged();
    void InitializeTexture(int slice);
    void UpdateTexture(int slice);

    // Settings, as scripts set them.
    void SetUpdateMaterial(Material* material);
    void SetInitializationMaterial(Material* material);
    void SetInitializationTexture(Texture* texture);
    void SetUpdateZones(const dynamic_array<CustomRenderTextureUpdateZone>& zones);
    void SetDoubleBuffered(bool doubleBuffered) { m_DoubleBuffered = doubleBuffered; }
    void SetWrapUpdateZones(bool wrap);
    void SetUpdateZoneSpace(int space);
    /// 1 real time; other values update on request. Moves the texture between the manager's lists.
    void SetUpdateMode(int mode);
    /// 1 every frame; other values initialise on request.
    void SetInitializationMode(int mode);

    const dynamic_array<CustomRenderTextureDrawCommand>& GetDrawCommands() const { return m_DrawCommands; }
    const dynamic_array<float>& GetZoneCenters() const { return m_ZoneCenters; }
    const std::set<int32_t>& GetDependencies() const { return m_Dependencies; }
    RenderTexture* GetSecondBuffer() const { return m_SecondBuffer; }
    float GetTimeSinceUpdate() const { return m_TimeSinceUpdate; }

    int32_t m_ShaderPass = 0;
    int32_t m_InitSource = 0; // 1: the initialisation material; otherwise texture and colour
    ColorRGBAf m_InitColor{1.0f, 1.0f, 1.0f, 1.0f};
    int32_t m_InitializationMode = 0;
    int32_t m_UpdateMode = 0;
    float m_UpdatePeriod = 0.0f;
    int32_t m_CubemapFaceMask = 0x3F;

private:
    friend class CustomRenderTextureManager;
    void AddZone(const CustomRenderTextureUpdateZone& zone, int index, const float shift[2]);
    void AddWrappedZoneCopies(const CustomRenderTextureUpdateZone& zone, int index);
    void AddDependency(int32_t instanceID);
    void CollectMaterialDependencies(Material* material);
    void ClearDependencies();
    void DestroySecondBuffer();
    void Detach();
    bool PassesMatch(int a, int b) const;

    PPtr<Material> m_Material;
    PPtr<Material> m_InitMaterial;
    PPtr<Texture> m_InitTexture;
    uint32_t m_MaterialHash = 0;
    uint32_t m_InitMaterialHash = 0;
    float m_TimeSinceUpdate = 0.0f;
    int32_t m_UpdateZoneSpace = 0; // 1: pixels; otherwise 0..1
    dynamic_array<CustomRenderTextureDrawCommand> m_DrawCommands;
    dynamic_array<CustomRenderTextureUpdateZone> m_UpdateZones;
    dynamic_array<float> m_ZoneCenters;           // 4 per zone: x, y, z, 0
    dynamic_array<float> m_ZoneSizesAndRotations; // 4 per zone: x, y, z, rotation
    dynamic_array<float> m_ZonePrimitiveIDs;      // the zone's index
    bool m_ZonesDirty = true;
    bool m_DoubleBuffered = false;
    bool m_WrapUpdateZones = false;
    RenderTexture* m_SecondBuffer = nullptr;
    std::set<int32_t> m_Dependencies;
    std::set<int32_t> m_Dependents;
};

class CustomRenderTextureManager
{
public:
    CustomRenderTextureManager();
    ~CustomRenderTextureManager();
    CustomRenderTextureManager(const CustomRenderTextureManager&) = delete;
    CustomRenderTextureManager& operator=(const CustomRenderTextureManager&) = delete;

    /// The per-frame work; without force at most once per frame count.
    void Update(bool force);
    /// Appends the texture `count` times unless its update mode is 1.
    void QueueUpdate(CustomRenderTexture& texture, int count);
    /// Appends the texture once unless its initialisation mode is 1.
    void QueueInitialization(CustomRenderTexture& texture);
    /// After a device restart: new blit resources, then every texture initialised and updated once.
    void ReinitializeAll();

    void AddTexture(CustomRenderTexture& texture);
    void RemoveTexture(CustomRenderTexture& texture);
    /// Puts the texture in or out of the per-frame lists after a mode change.
    void RefreshModes(CustomRenderTexture& texture);
    /// The texture's dependencies are refreshed at the next update.
    void QueueDependencyRefresh(CustomRenderTexture& texture);

    const dynamic_array<CustomRenderTexture*>& GetTextures() const { return m_Textures; }
    /// The order of the last UpdateTextures pass (tests, diagnostics).
    const dynamic_array<int32_t>& GetLastUpdateOrder() const { return m_LastUpdateOrder; }
    Material* GetBlitMaterial() const { return m_BlitMaterial; }
    const DeviceDepthState* GetDepthState() const { return m_DepthState; }
    int GetBlitResourceCreations() const { return m_BlitResourceCreations; }

private:
    void CreateBlitResources();
    void InitializeTextures(dynamic_array<CustomRenderTexture*>& list);
    void UpdateTextures(dynamic_array<CustomRenderTexture*>& list, bool sort);

    dynamic_array<CustomRenderTexture*> m_Textures;
    dynamic_array<CustomRenderTexture*> m_PendingInitializations;
    dynamic_array<CustomRenderTexture*> m_FrameInitializations;
    dynamic_array<CustomRenderTexture*> m_RealtimeUpdates;
    dynamic_array<CustomRenderTexture*> m_PendingUpdates;
    dynamic_array<CustomRenderTexture*> m_DependencyRefresh[2];
    int m_DependencyRefreshIndex = 0;
    Material* m_BlitMaterial = nullptr;
    const DeviceDepthState* m_DepthState = nullptr;
    bool m_BlitResourcesCreated = false;
    int m_BlitResourceCreations = 0;
    bool m_RealtimeOrderDirty = false;
    int32_t m_LastFrame = -1;
    dynamic_array<int32_t> m_LastUpdateOrder;
};

/// Orders the list so that every texture comes after the textures it reads; textures that read nothing first.
void SortCustomRenderTexturesByDependency(dynamic_array<CustomRenderTexture*>& textures);

/// Whether the current frame renders; the player installs its gate. Without one every frame renders. The
/// player-loop step updates the textures only on rendered frames with a device in a valid state.
using CustomRenderTextureFrameQuery = bool (*)();
void SetCustomRenderTextureFrameQuery(CustomRenderTextureFrameQuery query);
/// Made by the class's start-up with its device-restart callback and player-loop step; removed at clean-up.
CustomRenderTextureManager* GetCustomRenderTextureManager();
void InitializeCustomRenderTextureManager();
void CleanupCustomRenderTextureManager();
/// A render texture made from code: allocated under `label`, registered, reset and awoken with `awakeMode`.
RenderTexture* CreateRenderTextureObject(int32_t awakeMode, MemLabelId label);
/// Registers CustomRenderTexture (9602, derived from RenderTexture) with the manager's start-up and clean-up.
void RegisterCustomRenderTextureClass();
