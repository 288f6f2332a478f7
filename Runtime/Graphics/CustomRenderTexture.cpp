// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/CustomRenderTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Blit.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ShaderPropertyNames.h"
#include "Runtime/GfxDevice/ShaderPropertySheet.h"
#include "Runtime/Graphics/Textures/TextureCopy.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"

namespace
{
// Fills render textures by running their materials, ordered so that a texture is drawn after the
// listed ones it reads. The player loop step calls the manager's Update, which refreshes
// dependencies, ticks each texture, runs initializations and then draws the requested and the
// realtime updates. Textures queue their work through the static manager and skip that when it is
// null. The manager's lists hold raw pointers, so a texture has to leave them through Detach
// before it dies. A double-buffered texture is drawn into a second buffer and read from itself,
// with copies in between.
CustomRenderTextureManager* s_CustomRenderTextureManager = nullptr;
CustomRenderTextureFrameQuery s_FrameQuery = nullptr; // the player's rendering gate

constexpr uint32_t kCustomTextureHideFlags = 61;

// The initializers intern the names when CustomTextureNames builds its one instance on the first
// call, so later draws reuse the ids without a lookup by string.
struct CustomTexturePropertyNames
{
    int32_t centers = InternPropertyName("CustomRenderTextureCenters");
    int32_t sizesAndRotations = InternPropertyName("CustomRenderTextureSizesAndRotations");
    int32_t primitiveIDs = InternPropertyName("CustomRenderTexturePrimitiveIDs");
    int32_t parameters = InternPropertyName("CustomRenderTextureParameters");
    int32_t info = InternPropertyName("_CustomRenderTextureInfo");
    int32_t self2D = InternPropertyName("_SelfTexture2D");
    int32_t self3D = InternPropertyName("_SelfTexture3D");
    int32_t selfCube = InternPropertyName("_SelfTextureCube");
    int32_t color = InternPropertyName("_Color");
    int32_t mainTex = InternPropertyName("_MainTex");
};
const CustomTexturePropertyNames& CustomTextureNames()
{
    static const CustomTexturePropertyNames names;
    return names;
}

// Gives null when the id has no object or belongs to another type. The dependency sets hold ids
// rather than pointers, so each use of an entry passes through this check.
CustomRenderTexture* CustomTextureFromID(int32_t instanceID)
{
    Object* object = InstanceIDToObject(instanceID);
    return object != nullptr && object->Is<CustomRenderTexture>() ? static_cast<CustomRenderTexture*>(object) : nullptr;
}

// Drops every occurrence, which matters for m_PendingUpdates, where one texture can be queued
// several times.
void CustomTextureRemoveFrom(dynamic_array<CustomRenderTexture*>& list, CustomRenderTexture* texture)
{
    list.erase(std::remove(list.begin(), list.end(), texture), list.end());
}

void CustomTextureAddOnce(dynamic_array<CustomRenderTexture*>& list, CustomRenderTexture* texture)
{
    if (std::find(list.begin(), list.end(), texture) == list.end())
        list.push_back(texture);
}

void CustomTextureReinitializeAll()
{
    if (s_CustomRenderTextureManager != nullptr)
        s_CustomRenderTextureManager->ReinitializeAll();
}

void CustomTextureUpdateStep()
{
    // Without a query there is no gate. A step skipped here or below does not reach Update, so the
    // frame is not recorded as done.
    if (s_FrameQuery != nullptr && !s_FrameQuery())
        return;
    if (s_CustomRenderTextureManager != nullptr && IsGfxDevice() && GetGfxDevice().IsValidState())
        s_CustomRenderTextureManager->Update(false);
}

// The material's update arrays with `count` zero entries, as a restarted device needs them.
void CustomTextureResetMaterialArrays(Material& material)
{
    // Sized for the vector arrays at four floats an entry; the float array reads only the first
    // quarter of the same zeros.
    const float zeros[kCustomRenderTextureZonesPerDraw * 4] = {};
    const CustomTexturePropertyNames& names = CustomTextureNames();
    material.SetVectorArray(names.centers, zeros, kCustomRenderTextureZonesPerDraw);
    material.SetVectorArray(names.sizesAndRotations, zeros, kCustomRenderTextureZonesPerDraw);
    material.SetFloatArray(names.primitiveIDs, zeros, kCustomRenderTextureZonesPerDraw);
}
} // namespace

// ---- The texture ----

CustomRenderTexture::CustomRenderTexture(MemLabelId label) : RenderTexture(label) {}

// Detach may already have run in CleanupBeforeDestroy. A second pass finds no list entries, empty
// sets and a null second buffer, so it changes nothing.
CustomRenderTexture::~CustomRenderTexture()
{
    Detach();
}

void CustomRenderTexture::AwakeAfterLoad(int32_t awakeMode)
{
    RenderTexture::AwakeAfterLoad(awakeMode);
    // Waking twice leaves no duplicates: the manager adds to its main list once and rebuilds the
    // mode lists by removing first.
    if (s_CustomRenderTextureManager != nullptr)
        s_CustomRenderTextureManager->AddTexture(*this);
}

void CustomRenderTexture::CleanupBeforeDestroy()
{
    Detach();
    RenderTexture::CleanupBeforeDestroy();
}

// Breaks the links in both directions. ClearDependencies takes this id out of the textures it
// reads, and the loop takes it out of the textures reading it, which would otherwise keep an id
// without an object.
void CustomRenderTexture::Detach()
{
    if (s_CustomRenderTextureManager != nullptr)
        s_CustomRenderTextureManager->RemoveTexture(*this);
    ClearDependencies();
    for (int32_t id : m_Dependents)
        if (CustomRenderTexture* dependent = CustomTextureFromID(id))
            dependent->m_Dependencies.erase(GetInstanceID());
    m_Dependents.clear();
    DestroySecondBuffer();
}

// Requests nothing by itself. Tick compares the material's CRC with the stored hash, so a new
// material with a different CRC is picked up on the next Tick; a null material raises no request.
void CustomRenderTexture::SetUpdateMaterial(Material* material)
{
    m_Material = material;
}

void CustomRenderTexture::SetInitializationMaterial(Material* material)
{
    m_InitMaterial = material;
}

void CustomRenderTexture::SetInitializationTexture(Texture* texture)
{
    m_InitTexture = texture;
}

// Only copies the zones and marks them dirty. The draw data is rebuilt in the next Tick, so
// several zone setters called in one frame cost one rebuild.
void CustomRenderTexture::SetUpdateZones(const dynamic_array<CustomRenderTextureUpdateZone>& zones)
{
    m_UpdateZones = zones;
    m_ZonesDirty = true;
}

void CustomRenderTexture::SetWrapUpdateZones(bool wrap)
{
    m_WrapUpdateZones = wrap;
    m_ZonesDirty = true;
}

void CustomRenderTexture::SetUpdateZoneSpace(int space)
{
    m_UpdateZoneSpace = space;
    m_ZonesDirty = true;
}

// Mode 1 puts the texture in the manager's realtime list, and any other value takes it out, after
// which it is drawn only on request.
void CustomRenderTexture::SetUpdateMode(int mode)
{
    m_UpdateMode = mode;
    if (s_CustomRenderTextureManager != nullptr)
        s_CustomRenderTextureManager->RefreshModes(*this);
}

void CustomRenderTexture::SetInitializationMode(int mode)
{
    m_InitializationMode = mode;
    if (s_CustomRenderTextureManager != nullptr)
        s_CustomRenderTextureManager->RefreshModes(*this);
}

// Brings the texture up to date before the manager draws anything. The zone data and the second
// buffer must both be ready here, because the drawing code uses them without building them.
void CustomRenderTexture::Tick(float deltaTime)
{
    m_TimeSinceUpdate += deltaTime;
    if (!IsCreated())
        Create();
    if (m_ZonesDirty)
        BuildUpdateZones();
    UpdateDoubleBuffer();
    if (MaterialsChanged())
    {
        // Stores the new hashes as well, so one material change triggers one request. Ticks come
        // before the draws in Update, so the request is served in the same frame; a realtime
        // texture ignores it.
        RefreshDependencies();
        RequestUpdate(1);
    }
}

void CustomRenderTexture::RequestUpdate(int count)
{
    if (s_CustomRenderTextureManager != nullptr)
        s_CustomRenderTextureManager->QueueUpdate(*this, count);
}

void CustomRenderTexture::RequestInitialization()
{
    if (s_CustomRenderTextureManager != nullptr)
        s_CustomRenderTextureManager->QueueInitialization(*this);
}

// A pass of -1 stands for the texture's own m_ShaderPass. With that set to 2, the pairs (-1, 2)
// and (0, 0) match, but (-1, 0) does not.
bool CustomRenderTexture::PassesMatch(int a, int b) const
{
    return a == b || ((a == -1 || a == m_ShaderPass) && (b == -1 || b == m_ShaderPass));
}

void CustomRenderTexture::AddZone(const CustomRenderTextureUpdateZone& zone, int index, const float shift[2])
{
    const float centers[4] = {zone.center[0] + shift[0], zone.center[1] + shift[1], zone.center[2], 0.0f};
    const float sizes[4] = {zone.size[0], zone.size[1], zone.size[2], zone.rotation};
    for (int i = 0; i < 4; ++i)
    {
        m_ZoneCenters.push_back(centers[i]);
        m_ZoneSizesAndRotations.push_back(sizes[i]);
    }
    // Wrapped copies carry the index of the zone they came from, so the shader sees the same id
    // for all of them.
    m_ZonePrimitiveIDs.push_back(static_cast<float>(index));
    if (!m_DrawCommands.empty())
    {
        CustomRenderTextureDrawCommand& last = m_DrawCommands.back();
        // A zone joins the last draw while there is room and the pass agrees. One with swap set
        // must open its own draw, because the copy it asks for can only happen between draws.
        if (last.zoneCount < kCustomRenderTextureZonesPerDraw && !zone.swap && PassesMatch(last.shaderPass, zone.shaderPass))
        {
            ++last.zoneCount;
            return;
        }
    }
    // The counts of all commands add up to the number of zones in the three arrays; UpdateTexture
    // relies on that to find where each draw's data begins.
    m_DrawCommands.push_back(CustomRenderTextureDrawCommand{zone.shaderPass, 1, zone.swap});
}

void CustomRenderTexture::AddWrappedZoneCopies(const CustomRenderTextureUpdateZone& zone, int index)
{
    // Space 1 means pixels. Centre and size are brought to the 0 to 1 range here only for the edge
    // tests.
    const bool pixels = m_UpdateZoneSpace == 1;
    const float width = static_cast<float>(GetWidth()), height = static_cast<float>(GetHeight());
    const float cx = pixels ? zone.center[0] / width : zone.center[0];
    const float cy = pixels ? zone.center[1] / height : zone.center[1];
    const float sx = pixels ? zone.size[0] / width : zone.size[0];
    const float sy = pixels ? zone.size[1] / height : zone.size[1];
    // Half the diagonal, the radius of a circle that holds the zone at any rotation. A 0.2 by 0.2
    // zone centred at x 0.9 has r of about 0.141, reaches 1.041 and so gets a copy centred at x
    // -0.1.
    const float r = std::sqrt((sx * 0.5f) * (sx * 0.5f) + (sy * 0.5f) * (sy * 0.5f));
    // AddZone adds the shift to the unconverted centre, so one step must be in the zone's own
    // units: the full width in pixels, or 1.
    const float stepX = pixels ? width : 1.0f, stepY = pixels ? height : 1.0f;
    const bool right = cx + r > 1.0f, left = cx - r<0.0f, top = cy + r> 1.0f, bottom = cy - r < 0.0f;
    // A zone crossing the right and top edges needs three copies: one for each edge and a diagonal
    // one for the opposite corner.
    const struct
    {
        bool when;
        float x, y;
    } copies[] = {{right, -1, 0},           {left, 1, 0},         {top, 0, -1},          {bottom, 0, 1}, {right && top, -1, -1},
                  {right && bottom, -1, 1}, {left && top, 1, -1}, {left && bottom, 1, 1}};
    for (const auto& copy : copies)
    {
        if (!copy.when)
            continue;
        const float shift[2] = {copy.x * stepX, copy.y * stepY};
        AddZone(zone, index, shift);
    }
}

void CustomRenderTexture::BuildUpdateZones()
{
    m_ZoneCenters.clear();
    m_ZoneSizesAndRotations.clear();
    m_ZonePrimitiveIDs.clear();
    m_DrawCommands.clear();
    const float noShift[2] = {0.0f, 0.0f};
    if (!m_UpdateZones.empty())
    {
        for (int i = 0; i < static_cast<int>(m_UpdateZones.size()); ++i)
        {
            AddZone(m_UpdateZones[i], i, noShift);
            if (m_WrapUpdateZones)
                AddWrappedZoneCopies(m_UpdateZones[i], i);
        }
    }
    else
    {
        // With no zones given, one zone stands for the whole texture. Its default values serve
        // unless the space is pixels; there a 256 by 128 texture gets centre (128, 64) and size
        // (256, 128).
        CustomRenderTextureUpdateZone whole;
        if (m_UpdateZoneSpace == 1)
        {
            const float size[3] = {static_cast<float>(GetWidth()), static_cast<float>(GetHeight()),
                                   static_cast<float>(GetRenderTextureDesc().volumeDepth)};
            for (int axis = 0; axis < 3; ++axis)
            {
                whole.center[axis] = size[axis] * 0.5f;
                whole.size[axis] = size[axis];
            }
        }
        AddZone(whole, 0, noShift);
    }
    m_ZonesDirty = false;
}

void CustomRenderTexture::DestroySecondBuffer()
{
    if (m_SecondBuffer == nullptr)
        return;
    m_SecondBuffer->Release();
    DeleteObjectInstance(m_SecondBuffer);
    m_SecondBuffer = nullptr;
}

// Keeps the second buffer in step with the flag and the texture's own descriptor. A buffer that no
// longer matches is destroyed and replaced within the same call, and its contents are not carried
// over.
void CustomRenderTexture::UpdateDoubleBuffer()
{
    if (m_DoubleBuffered && m_SecondBuffer != nullptr)
    {
        const RenderTextureDesc& own = GetRenderTextureDesc();
        const RenderTextureDesc& second = m_SecondBuffer->GetRenderTextureDesc();
        // Only the flags that are copied on creation are compared; a difference in any other flag
        // would otherwise force a rebuild on each Tick.
        const uint32_t kept = kRTFlagMipMap | kRTFlagAutoGenerateMips | kRTFlagSRGB;
        const bool matches = second.width == own.width && second.height == own.height && second.volumeDepth == own.volumeDepth &&
                             m_SecondBuffer->GetResolvedColorFormat() == GetResolvedColorFormat() &&
                             second.dimension == own.dimension && second.depthBufferBits == own.depthBufferBits &&
                             (second.flags & kept) == (own.flags & kept);
        if (!matches)
            DestroySecondBuffer();
    }
    if (!m_DoubleBuffered)
    {
        DestroySecondBuffer();
        return;
    }
    if (m_SecondBuffer != nullptr)
        return;
    m_SecondBuffer = CreateRenderTextureObject(4, kMemBaseObject);
    m_SecondBuffer->SetHideFlags(kCustomTextureHideFlags);
    char name[256];
    // Cut to fit the buffer: names longer than 253 characters lose their end. A texture named
    // Water gets Water_2.
    std::snprintf(name, sizeof(name), "%s_2", GetName());
    m_SecondBuffer->SetName(name);
    const RenderTextureDesc& own = GetRenderTextureDesc();
    // The match test above compares resolved formats, so the resolved one is set here. All
    // properties are in place before Create is called at the end.
    m_SecondBuffer->SetColorFormat(GetResolvedColorFormat());
    m_SecondBuffer->SetWidth(own.width);
    m_SecondBuffer->SetHeight(own.height);
    m_SecondBuffer->SetVolumeDepth(own.volumeDepth);
    m_SecondBuffer->SetSRGBReadWrite((own.flags & kRTFlagSRGB) != 0);
    m_SecondBuffer->SetMipMap((own.flags & kRTFlagMipMap) != 0);
    m_SecondBuffer->SetAutoGenerateMips((own.flags & kRTFlagAutoGenerateMips) != 0);
    m_SecondBuffer->SetDepthFormat(own.depthBufferBits);
    m_SecondBuffer->SetDimension(own.dimension);
    m_SecondBuffer->Create();
}

// With double buffering this is null until UpdateDoubleBuffer has run; the manager ticks its
// textures before it draws to any target.
RenderTexture* CustomRenderTexture::GetRenderTarget()
{
    return m_DoubleBuffered ? m_SecondBuffer : this;
}

// Moves the latest drawn result into the texture itself, where shaders read it. Without double
// buffering the draws already went there and nothing is copied.
void CustomRenderTexture::CopyBackBuffer()
{
    if (m_DoubleBuffered && m_SecondBuffer != nullptr)
        CopyTexture(m_SecondBuffer, this);
}

// The initialization material counts only while m_InitSource is 1, the same condition under which
// RefreshDependencies stores its hash.
bool CustomRenderTexture::MaterialsChanged()
{
    Material* material = m_Material;
    if (material != nullptr && material->ComputeCRC() != m_MaterialHash)
        return true;
    Material* init = m_InitMaterial;
    return m_InitSource == 1 && init != nullptr && init->ComputeCRC() != m_InitMaterialHash;
}

// Records the link on both sides, so either texture can undo it when it goes away. Reading itself
// is not a dependency, and repeated ids collapse in the sets.
void CustomRenderTexture::AddDependency(int32_t instanceID)
{
    if (instanceID == GetInstanceID())
        return;
    CustomRenderTexture* other = CustomTextureFromID(instanceID);
    if (other == nullptr)
        return;
    m_Dependencies.insert(instanceID);
    other->m_Dependents.insert(GetInstanceID());
}

void CustomRenderTexture::ClearDependencies()
{
    for (int32_t id : m_Dependencies)
        if (CustomRenderTexture* other = CustomTextureFromID(id))
            other->m_Dependents.erase(GetInstanceID());
    m_Dependencies.clear();
}

void CustomRenderTexture::CollectMaterialDependencies(Material* material)
{
    if (material == nullptr)
        return;
    material->BuildProperties();
    // The saved properties serve only as a list of names; the texture behind each name is fetched
    // through the material.
    for (const auto& [name, texEnv] : material->GetSavedProperties().m_TexEnvs)
    {
        (void)texEnv;
        if (Texture* texture = material->GetTexture(name); texture != nullptr && texture->Is<CustomRenderTexture>())
            AddDependency(texture->GetInstanceID());
    }
}

// Rebuilds the links from nothing, so textures the materials no longer use drop out. Taking the
// hashes here marks the current materials as seen, and MaterialsChanged stays false until a CRC
// differs.
void CustomRenderTexture::RefreshDependencies()
{
    Material* material = m_Material;
    Material* init = m_InitMaterial;
    m_MaterialHash = material != nullptr ? material->ComputeCRC() : 0;
    m_InitMaterialHash = m_InitSource == 1 && init != nullptr ? init->ComputeCRC() : 0;
    ClearDependencies();
    Texture* initTexture = m_InitTexture;
    if (initTexture != nullptr && initTexture->Is<CustomRenderTexture>())
        AddDependency(initTexture->GetInstanceID());
    CollectMaterialDependencies(material);
    CollectMaterialDependencies(init);
}

std::set<int32_t> CustomRenderTexture::CollectTransitiveDependencies() const
{
    std::set<int32_t> collected;
    dynamic_array<int32_t> pending(kMemTempAlloc);
    for (int32_t id : m_Dependencies)
        pending.push_back(id);
    while (!pending.empty())
    {
        const int32_t id = pending.back();
        pending.pop_back();
        // The failed insert ends the walk on cycles and shared branches, and the own id is left
        // out. Texture 1 reading 2, which reads 3 and 1, gets {2, 3}.
        if (id == GetInstanceID() || !collected.insert(id).second)
            continue;
        if (const CustomRenderTexture* other = CustomTextureFromID(id))
            for (int32_t next : other->m_Dependencies)
                pending.push_back(next);
    }
    return collected;
}

// Fills the target the caller made active from the first source that applies: the initialization
// material if m_InitSource is 1, else the initialization texture through the blit material, else a
// clear to m_InitColor. The clear also covers a blit material that could not be made.
void CustomRenderTexture::InitializeTexture(int slice)
{
    const CustomTexturePropertyNames& names = CustomTextureNames();
    const RenderTextureDesc& desc = GetRenderTextureDesc();
    Material* init = m_InitMaterial;
    Texture* initTexture = m_InitTexture;
    Material* blit = s_CustomRenderTextureManager != nullptr ? s_CustomRenderTextureManager->GetBlitMaterial() : nullptr;
    Material* material = m_InitSource == 1 && init != nullptr ? init : nullptr;
    if (material != nullptr)
    {
        // Holds the pixel-space flag, the slice as a fraction of the depth and the 3D flag; slice
        // 2 of 8 gives 0.25. The division relies on InitializeTextures skipping textures with a
        // depth below 1.
        const float parameters[4] = {m_UpdateZoneSpace == 1 ? 1.0f : 0.0f,
                                     static_cast<float>(slice) / static_cast<float>(desc.volumeDepth),
                                     desc.dimension == kTexDim3D ? 1.0f : 0.0f, 0.0f};
        const float info[4] = {static_cast<float>(desc.width), static_cast<float>(desc.height),
                               static_cast<float>(desc.volumeDepth), static_cast<float>(slice)};
        material->SetVector(names.parameters, parameters);
        material->SetVector(names.info, info);
    }
    else if (initTexture == nullptr || blit == nullptr)
    {
        GetGfxDevice().Clear(kGfxClearColor, m_InitColor, 1.0f, 0);
        return;
    }
    else
    {
        blit->SetColor(names.color, m_InitColor);
        blit->SetTexture(names.mainTex, initTexture);
        material = blit;
    }
    BlitTextureWithMaterial(*GetShaderGlobalContext(), nullptr, this, 0, *material, 0, 0, -1, Vector2f(1.0f, 1.0f),
                            Vector2f(0.0f, 0.0f));
}

// Draws every zone into the target the caller made active, one slice at a time. Without a material
// nothing is drawn and the target keeps its contents.
void CustomRenderTexture::UpdateTexture(int slice)
{
    Material* material = m_Material;
    if (material == nullptr)
        return;
    const CustomTexturePropertyNames& names = CustomTextureNames();
    const RenderTextureDesc& desc = GetRenderTextureDesc();
    GfxDevice& device = GetGfxDevice();
    device.SetViewport(RectInt{0, 0, desc.width, desc.height});
    // At most one of these is set, by dimension, and the others are written as null so the
    // material keeps no texture from an earlier use. Without double buffering all are null, as the
    // texture is then the target being drawn to.
    Texture* self2D = m_DoubleBuffered && desc.dimension == kTexDim2D ? this : nullptr;
    Texture* selfCube = m_DoubleBuffered && desc.dimension == kTexDimCUBE ? this : nullptr;
    Texture* self3D = m_DoubleBuffered && desc.dimension == kTexDim3D ? this : nullptr;
    const float info[4] = {static_cast<float>(desc.width), static_cast<float>(desc.height), static_cast<float>(desc.volumeDepth),
                           static_cast<float>(slice)};
    const float parameters[4] = {m_UpdateZoneSpace == 1 ? 1.0f : 0.0f,
                                 static_cast<float>(slice) / static_cast<float>(desc.volumeDepth),
                                 desc.dimension == kTexDim3D ? 1.0f : 0.0f, 0.0f};
    material->SetVector(names.info, info);
    material->SetVector(names.parameters, parameters);
    material->SetTexture(names.self2D, self2D);
    material->SetTexture(names.self3D, self3D);
    material->SetTexture(names.selfCube, selfCube);
    if (s_CustomRenderTextureManager != nullptr && s_CustomRenderTextureManager->GetDepthState() != nullptr)
        device.SetDepthState(s_CustomRenderTextureManager->GetDepthState());
    int first = 0;
    for (int k = 0; k < static_cast<int>(m_DrawCommands.size()); ++k)
    {
        const CustomRenderTextureDrawCommand& command = m_DrawCommands[k];
        // The copy lets this zone read what the draws before it produced. The first command needs
        // none, because UpdateTextures has already copied the buffer before drawing.
        if (k > 0 && command.swap)
            CopyBackBuffer();
        // The offset counts zones, hence the factor 4 for vectors. After a draw of 3 zones the
        // next starts at float 12 here but at float 3 in the ids.
        material->SetVectorArray(names.centers, m_ZoneCenters.data() + first * 4, command.zoneCount);
        material->SetVectorArray(names.sizesAndRotations, m_ZoneSizesAndRotations.data() + first * 4, command.zoneCount);
        material->SetFloatArray(names.primitiveIDs, m_ZonePrimitiveIDs.data() + first, command.zoneCount);
        // A command pass of -1 falls back to the texture's own pass, the same rule PassesMatch
        // used when grouping the zones.
        material->SetPass(command.shaderPass == -1 ? m_ShaderPass : command.shaderPass, *GetShaderGlobalContext(), 0);
        // Six vertices for each zone, so a command with 3 zones draws 18; the zone placement comes
        // from the arrays set above.
        device.DrawNullGeometry(0, 6 * command.zoneCount, 1);
        first += command.zoneCount;
    }
}

// ---- The manager ----

CustomRenderTextureManager::CustomRenderTextureManager() = default;
CustomRenderTextureManager::~CustomRenderTextureManager() = default;

// The queued refresh makes the next Update work out what the texture reads before it is drawn.
void CustomRenderTextureManager::AddTexture(CustomRenderTexture& texture)
{
    CustomTextureAddOnce(m_Textures, &texture);
    RefreshModes(texture);
    QueueDependencyRefresh(texture);
}

// Every list has to be covered, since they all hold raw pointers and an entry left behind would be
// used after the texture is gone.
void CustomRenderTextureManager::RemoveTexture(CustomRenderTexture& texture)
{
    for (dynamic_array<CustomRenderTexture*>* list :
         {&m_Textures, &m_PendingInitializations, &m_FrameInitializations, &m_RealtimeUpdates, &m_PendingUpdates,
          &m_DependencyRefresh[0], &m_DependencyRefresh[1]})
        CustomTextureRemoveFrom(*list, &texture);
}

void CustomRenderTextureManager::RefreshModes(CustomRenderTexture& texture)
{
    // Taking the texture out first means it ends up in each list at most once, whichever mode
    // changed. Joining the realtime list again puts it at the end, so the order must be worked out
    // anew.
    CustomTextureRemoveFrom(m_FrameInitializations, &texture);
    CustomTextureRemoveFrom(m_RealtimeUpdates, &texture);
    if (texture.m_InitializationMode == 1)
        m_FrameInitializations.push_back(&texture);
    if (texture.m_UpdateMode == 1)
    {
        m_RealtimeUpdates.push_back(&texture);
        m_RealtimeOrderDirty = true;
    }
}

void CustomRenderTextureManager::QueueDependencyRefresh(CustomRenderTexture& texture)
{
    CustomTextureAddOnce(m_DependencyRefresh[m_DependencyRefreshIndex], &texture);
    m_RealtimeOrderDirty = true;
}

// Realtime textures are skipped because their own list already draws them. For others each count
// is a separate entry, so a count of 3 draws three times in one Update, and 0 adds nothing.
void CustomRenderTextureManager::QueueUpdate(CustomRenderTexture& texture, int count)
{
    if (texture.m_UpdateMode == 1)
        return;
    for (int i = 0; i < count; ++i)
        m_PendingUpdates.push_back(&texture);
}

// Mode 1 textures are initialized on each Update already. For the others several requests before
// the next Update collapse into one.
void CustomRenderTextureManager::QueueInitialization(CustomRenderTexture& texture)
{
    if (texture.m_InitializationMode != 1)
        CustomTextureAddOnce(m_PendingInitializations, &texture);
}

// Runs on the first Update and again from ReinitializeAll, replacing both resources. The flag is
// set even if the shader or device is missing, so a failure is not retried on each frame.
void CustomRenderTextureManager::CreateBlitResources()
{
    m_BlitResourcesCreated = true;
    ++m_BlitResourceCreations;
    const ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/BlitCopy") : nullptr;
    m_BlitMaterial = shader != nullptr ? Material::CreateMaterial(*shader, kCustomTextureHideFlags) : nullptr;
    GfxDepthState state;
    // Depth writes are off, so zone draws leave the target's depth values as they are.
    state.depthWrite = 0;
    state.depthFunc = 8;
    m_DepthState = IsGfxDevice() ? GetGfxDevice().CreateDepthState(state) : nullptr;
}

void CustomRenderTextureManager::Update(bool force)
{
    TimeManager* time = GetTimeManagerPtr();
    const int32_t frame = time != nullptr ? time->GetFrameCount() : 0;
    // Further calls within one frame do nothing unless forced. Without a time manager the frame
    // number stays 0.
    if (frame == m_LastFrame && !force)
        return;
    m_LastFrame = frame;
    if (!m_BlitResourcesCreated)
        CreateBlitResources();
    while (!m_DependencyRefresh[m_DependencyRefreshIndex].empty())
    {
        dynamic_array<CustomRenderTexture*>& current = m_DependencyRefresh[m_DependencyRefreshIndex];
        // The switch comes before the loop, so a refresh queued meanwhile lands in the other list
        // instead of growing the one being walked. The outer loop then picks that list up and ends
        // once the active one is empty.
        m_DependencyRefreshIndex ^= 1;
        for (CustomRenderTexture* texture : current)
            texture->RefreshDependencies();
        current.clear();
    }
    const float delta = time != nullptr ? time->GetDeltaTime() : 0.0f;
    for (size_t i = 0; i < m_Textures.size(); ++i)
        m_Textures[i]->Tick(delta);
    // Initialization precedes both update passes, so an update in the same frame starts from the
    // initialized contents.
    InitializeTextures(m_PendingInitializations);
    InitializeTextures(m_FrameInitializations);
    m_LastUpdateOrder.clear();
    // Requests arrive in any order and are sorted on each run; the realtime list persists and is
    // sorted again only when marked dirty.
    UpdateTextures(m_PendingUpdates, true);
    UpdateTextures(m_RealtimeUpdates, m_RealtimeOrderDirty);
    m_PendingUpdates.clear();
    m_PendingInitializations.clear();
    m_RealtimeOrderDirty = false;
}

void CustomRenderTextureManager::InitializeTextures(dynamic_array<CustomRenderTexture*>& list)
{
    RenderTexture* previous = RenderTexture::GetActive(0);
    bool restore = false;
    for (CustomRenderTexture* texture : list)
    {
        const RenderTextureDesc& desc = texture->GetRenderTextureDesc();
        if (desc.volumeDepth < 1)
            continue;
        // One pass for 2D, six for the faces of a cube and one per depth slice for 3D.
        const int slices = desc.dimension == kTexDim2D ? 1 : desc.dimension == kTexDimCUBE ? 6 : desc.volumeDepth;
        for (int slice = 0; slice < slices; ++slice)
        {
            const int face = desc.dimension == kTexDimCUBE ? slice : -1;
            const int depthSlice = desc.dimension == kTexDim3D ? slice : 0;
            RenderTexture::SetActive(texture->GetRenderTarget(), 0, face, depthSlice, 0);
            texture->InitializeTexture(slice);
            if (texture->m_DoubleBuffered)
            {
                // A double-buffered texture is filled on both sides, so the first read and the
                // first copy back both find initialized contents.
                RenderTexture::SetActive(texture, 0, face, depthSlice, 0);
                texture->InitializeTexture(slice);
                restore = true;
            }
        }
    }
    if (restore)
        RenderTexture::SetActive(previous, 0, -1, 0, 0);
}

void CustomRenderTextureManager::UpdateTextures(dynamic_array<CustomRenderTexture*>& list, bool sort)
{
    if (sort)
        SortCustomRenderTexturesByDependency(list);
    RenderTexture* previous = RenderTexture::GetActive(0);
    bool drawn = false;
    for (CustomRenderTexture* texture : list)
    {
        // A realtime texture with a period of 0.5 and 0.3 elapsed is passed over, and its time
        // keeps adding up in Tick. Requested updates ignore the period.
        if (texture->m_UpdateMode == 1 && texture->m_UpdatePeriod > texture->m_TimeSinceUpdate)
            continue;
        texture->m_TimeSinceUpdate = 0.0f;
        // Publishes the previous result, so this update can read it. The new result stays in the
        // second buffer until the next copy.
        texture->CopyBackBuffer();
        m_LastUpdateOrder.push_back(texture->GetInstanceID());
        const RenderTextureDesc& desc = texture->GetRenderTextureDesc();
        int first = 0, last = 0; // the slice range [first, last)
        if (desc.dimension == kTexDimCUBE)
            last = 6;
        else if (desc.dimension == kTexDim3D)
        {
            last = desc.volumeDepth;
            if (!texture->m_UpdateZones.empty())
            {
                // Reversed extremes, so the first zone sets both ends of the range.
                first = INT32_MAX;
                last = INT32_MIN;
                const float scale = texture->m_UpdateZoneSpace == 1 ? 1.0f : static_cast<float>(desc.volumeDepth);
                for (const CustomRenderTextureUpdateZone& zone : texture->m_UpdateZones)
                {
                    // With depth 8, a normalized centre of 0.5 and size of 0.5 give start 2 and
                    // end 6, so slices 2 to 5 are drawn. Several zones share one span, gaps
                    // between them included.
                    const int start = static_cast<int>(zone.center[2] * scale - zone.size[2] * scale / 2.0f);
                    first = std::min(first, start);
                    last = std::max(last, start + static_cast<int>(zone.size[2] * scale));
                }
            }
        }
        else
            last = 1;
        for (int slice = first; slice < last; ++slice)
        {
            // Bit n of the mask enables face n: a mask of 5 draws faces 0 and 2.
            if (desc.dimension == kTexDimCUBE && (texture->m_CubemapFaceMask & (1 << slice)) == 0)
                continue;
            RenderTexture::SetActive(texture->GetRenderTarget(), 0, desc.dimension == kTexDimCUBE ? slice : -1,
                                     desc.dimension == kTexDim3D ? slice : 0, 0);
            texture->UpdateTexture(slice);
            drawn = true;
        }
        texture->IncrementUpdateCount();
    }
    // The active target was changed only if a slice was drawn, so there is nothing to restore
    // otherwise.
    if (drawn)
        RenderTexture::SetActive(previous, 0, -1, 0, 0);
}

// Called after the graphics device is recreated. It only queues the work, which the next Update
// carries out; textures in mode 1 are turned away by the queue calls, as their own lists already
// cover them.
void CustomRenderTextureManager::ReinitializeAll()
{
    CreateBlitResources();
    for (CustomRenderTexture* texture : m_Textures)
    {
        if (Material* material = texture->m_Material)
            CustomTextureResetMaterialArrays(*material);
        QueueInitialization(*texture);
        QueueUpdate(*texture, 1);
    }
}

void SortCustomRenderTexturesByDependency(dynamic_array<CustomRenderTexture*>& textures)
{
    // Placed in rounds: first every texture that reads nothing, then, round by round, every texture whose
    // dependencies in the list are all placed. Textures reading each other (a cycle) keep their list order.
    const size_t count = textures.size();
    // Transitive sets keep indirect links in force. If texture 1 reads 2 and 2 reads 3, but only 1
    // and 3 are in the list, 3 still goes first.
    dynamic_array<std::set<int32_t>> dependencies(kMemTempAlloc);
    dependencies.reserve(count);
    for (CustomRenderTexture* texture : textures)
        dependencies.push_back(texture->CollectTransitiveDependencies());
    dynamic_array<CustomRenderTexture*> sorted(kMemTempAlloc);
    sorted.reserve(count);
    dynamic_array<uint8_t> placed(kMemTempAlloc);
    placed.resize_initialized(count, 0);
    std::set<int32_t> placedIDs;
    auto place = [&](size_t i)
    {
        placed[i] = 1;
        sorted.push_back(textures[i]);
        placedIDs.insert(textures[i]->GetInstanceID());
    };
    for (size_t i = 0; i < count; ++i)
        if (dependencies[i].empty())
            place(i);
    std::set<int32_t> inList;
    for (CustomRenderTexture* texture : textures)
        inList.insert(texture->GetInstanceID());
    while (sorted.size() < count)
    {
        bool progress = false;
        for (size_t i = 0; i < count; ++i)
        {
            if (placed[i] != 0)
                continue;
            // An id that is not in the list holds nothing back, since that texture is not drawn in
            // this pass. For the list 1, 2, 3 with 1 reading 2 and 2 reading 3, the order becomes
            // 3, 2, 1 over two rounds.
            const bool ready =
                std::all_of(dependencies[i].begin(), dependencies[i].end(),
                            [&](int32_t id)
                            { return inList.count(id) == 0 || placedIDs.count(id) != 0 || id == textures[i]->GetInstanceID(); });
            if (ready)
            {
                place(i);
                progress = true;
            }
        }
        if (!progress)
        {
            // What is left reads itself through a cycle or waits on one. Placing it all here also
            // guarantees that the outer loop ends.
            for (size_t i = 0; i < count; ++i)
                if (placed[i] == 0)
                    place(i);
        }
    }
    // Each index was placed exactly once, so the result has the list's length and repeated entries
    // survive.
    std::copy(sorted.begin(), sorted.end(), textures.begin());
}

void SetCustomRenderTextureFrameQuery(CustomRenderTextureFrameQuery query)
{
    s_FrameQuery = query;
}

// Null before the class is initialized and after its cleanup, so callers have to check.
CustomRenderTextureManager* GetCustomRenderTextureManager()
{
    return s_CustomRenderTextureManager;
}

void InitializeCustomRenderTextureManager()
{
    // A repeated call returns here, which keeps the recreate callback registered once.
    if (s_CustomRenderTextureManager != nullptr)
        return;
    s_CustomRenderTextureManager = new CustomRenderTextureManager();
    GetGfxDeviceRecreateCallbacks().Register(&CustomTextureReinitializeAll);
    PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateUpdateCustomRenderTextures] = &CustomTextureUpdateStep;
}

void CleanupCustomRenderTextureManager()
{
    if (s_CustomRenderTextureManager == nullptr)
        return;
    // The loop step and the device callback are unhooked before the manager is deleted. The
    // pointer is then cleared, because textures destroyed later test it in Detach.
    PlayerLoopCallbacks::Get().stepFunctions[kPostLateUpdateUpdateCustomRenderTextures] = nullptr;
    GetGfxDeviceRecreateCallbacks().Unregister(&CustomTextureReinitializeAll);
    delete s_CustomRenderTextureManager;
    s_CustomRenderTextureManager = nullptr;
}

// The object gets its instance id first, then its default state, and is awakened last. The caller
// has to delete it; second buffers go through DestroySecondBuffer.
RenderTexture* CreateRenderTextureObject(int32_t awakeMode, MemLabelId label)
{
    RenderTexture* texture = KORVA_NEW(RenderTexture, label)(label);
    Object::AllocateAndRegisterInstanceID(texture);
    texture->Reset();
    texture->AwakeAfterLoad(awakeMode);
    return texture;
}

void RegisterCustomRenderTextureClass()
{
    TypeRegistrationRecord record = MakeTypeRegistrationRecord<CustomRenderTexture, RenderTexture>(
        kCustomRenderTextureClassID, "CustomRenderTexture", "", "Core", kTypeConcrete);
    // Ties the manager's lifetime to the class: the type record carries the functions that create
    // and delete it.
    record.initializeClass = &InitializeCustomRenderTextureManager;
    record.cleanupClass = &CleanupCustomRenderTextureManager;
    GetTypeRegistry().RegisterType(record);
}
