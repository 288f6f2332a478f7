// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Graphics/Textures/TextureSettings.h"

#include <algorithm>
#include <map>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureFormat.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"

namespace
{
// Turns a texture's stored filter, wrap and anisotropy settings into sampler parameters the device
// can use, and serializes those settings. MakeSamplerParams adjusts local copies, so the stored
// values survive, and Apply passes the result to the device. The anisotropy limits it reads are
// process-wide, so changing them affects a texture only once its settings are applied again. The
// mip limit and the map from IDs to textures are further globals, and none of this state is
// locked.
int gAnisoMode = kAnisoEnabled;
int gUserMinAniso = 1;
int gUserMaxAniso = 16;
} // namespace

// Out-of-range values move to the nearest valid one: filter 7 becomes 2, wrap -1 becomes 0.
// Anisotropy and mip bias are not touched.
void GLTextureSettings::CheckConsistency()
{
    m_FilterMode = std::clamp<int32_t>(m_FilterMode, kTexFilterNearest, kTexFilterTrilinear);
    m_WrapU = std::clamp<int32_t>(m_WrapU, kTexWrapRepeat, kTexWrapMirrorOnce);
    m_WrapV = std::clamp<int32_t>(m_WrapV, kTexWrapRepeat, kTexWrapMirrorOnce);
    m_WrapW = std::clamp<int32_t>(m_WrapW, kTexWrapRepeat, kTexWrapMirrorOnce);
}

void GLTextureSettings::CheckFilterSupport(TextureFormat format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Two separate questions are asked: which format the device will really sample, and then
    // whether that one can be filtered. The answer overwrites m_FilterMode itself, so the earlier
    // choice is lost.
    const GraphicsFormat sampled = caps.FindSupportedFallback(GetGraphicsFormat(format, false), 0);
    if (sampled != kFormatNone && !caps.IsFormatSupported(sampled, 1, 0))
        m_FilterMode = kTexFilterNearest;
}

void GLTextureSettings::CheckRenderTextureFilterSupport(RenderTextureFormat format)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsFormat rendered = caps.FindSupportedFallback(GetRenderTextureGraphicsFormat(format, false), 3);
    if (rendered != kFormatNone && !caps.IsFormatSupported(rendered, 1, 0))
        m_FilterMode = kTexFilterNearest;
}

template <class TransferFunction> void GLTextureSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_FilterMode, "m_FilterMode");
    transfer.Transfer(m_Aniso, "m_Aniso");
    transfer.Transfer(m_MipBias, "m_MipBias");
    // Only type-tree reads can meet the older layout, so the other transfer classes compile
    // without this branch.
    if constexpr (TransferFunction::IsReadingTypeTree())
    {
        if (transfer.IsVersionAtMost(1))
        {
            int32_t wrap = m_WrapU;
            transfer.Transfer(wrap, "m_WrapMode");
            // Version 1 stored a single mode, which is spread over the three axes; the early
            // return then skips the newer per-axis fields.
            m_WrapU = m_WrapV = m_WrapW = wrap;
            return;
        }
    }
    transfer.Transfer(m_WrapU, "m_WrapU");
    transfer.Transfer(m_WrapV, "m_WrapV");
    transfer.Transfer(m_WrapW, "m_WrapW");
}

// The template's body lives in this source file, so a transfer class used elsewhere needs its own
// line here or the program will not link.
template void GLTextureSettings::Transfer<BinaryReadTransfer>(BinaryReadTransfer&);
template void GLTextureSettings::Transfer<BinaryWriteTransfer>(BinaryWriteTransfer&);
template void GLTextureSettings::Transfer<PPtrRemapTransfer>(PPtrRemapTransfer&);
template void GLTextureSettings::Transfer<TypeTreeBuildTransfer>(TypeTreeBuildTransfer&);
template void GLTextureSettings::Transfer<TypeTreeReadTransfer>(TypeTreeReadTransfer&);

GfxTextureSamplerParams GLTextureSettings::MakeSamplerParams(int dimension, bool hasMipMaps, int sRGB, int shadowSamplingMode,
                                                             bool npot) const
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    // Clamped again on copies, so the result is in range even when CheckConsistency has not run.
    int wrap[3] = {std::clamp<int32_t>(m_WrapU, 0, 3), std::clamp<int32_t>(m_WrapV, 0, 3), std::clamp<int32_t>(m_WrapW, 0, 3)};
    // Done before the mirror-once test, so a texture forced to clamp does not trigger that
    // warning.
    if (npot && caps.npotSupport < 2 && dimension == kTexDim2D)
        wrap[0] = wrap[1] = wrap[2] = kTexWrapClamp;
    if (!caps.hasMirrorOnce && std::find(wrap, wrap + 3, kTexWrapMirrorOnce) != wrap + 3)
    {
        KORVA_WARNING("Using mirror once texture wrap mode which is not supported by the platform. Using mirror wrap "
                      "mode instead, check SystemInfo.supportsTextureWrapMirrorOnce before using.\n");
        for (int& mode : wrap)
            if (mode == kTexWrapMirrorOnce)
                mode = kTexWrapMirror;
    }
    int filter = m_FilterMode;
    if (filter == kTexFilterTrilinear && !hasMipMaps)
        filter = kTexFilterBilinear;
    int aniso;
    // Zero opts a texture out even when anisotropy is forced. With limits 9 and 16, a stored 0
    // gives 1, 1 gives 9, 12 stays 12 and 20 gives 16. Point filtering always gives 1.
    if (m_Aniso == 0 || m_FilterMode == kTexFilterNearest)
        aniso = 1;
    else if (m_Aniso < gUserMinAniso)
        aniso = gUserMinAniso;
    else
        aniso = std::min(m_Aniso, gUserMaxAniso);
    GfxTextureSamplerParams params{};
    params.dimension = dimension;
    params.filter = filter;
    params.wrapU = wrap[0];
    params.wrapV = wrap[1];
    params.wrapW = wrap[2];
    params.anisoLevel = aniso;
    params.mipBias = m_MipBias;
    params.hasMipMaps = hasMipMaps;
    params.sRGB = sRGB;
    params.shadowSamplingMode = shadowSamplingMode;
    return params;
}

void GLTextureSettings::Apply(GfxDevice& device, TextureID texture, int dimension, bool hasMipMaps, int sRGB,
                              int shadowSamplingMode, bool npot) const
{
    const GfxTextureSamplerParams p = MakeSamplerParams(dimension, hasMipMaps, sRGB, shadowSamplingMode, npot);
    // hasMipMaps and sRGB are not passed on; the former has already had its effect on the filter.
    device.SetTextureParams(texture, p.dimension, p.filter, p.wrapU, p.wrapV, p.wrapW, p.anisoLevel, p.mipBias,
                            p.shadowSamplingMode);
}

void SetGlobalAnisoLimits(int minAniso, int maxAniso)
{
    if (minAniso <= 0)
        KORVA_ERROR("gUserMinAniso < 1");
    if (maxAniso > 16)
        KORVA_ERROR("gUserMaxAniso > 16");
    gUserMinAniso = minAniso;
    gUserMaxAniso = maxAniso;
}

void GetGlobalAnisoLimits(int& minAniso, int& maxAniso)
{
    minAniso = gUserMinAniso;
    maxAniso = gUserMaxAniso;
}

bool SetAnisotropicFilteringModeLimits(int mode, bool force)
{
    // An unchanged mode leaves the limits alone, including any set directly through
    // SetGlobalAnisoLimits; `force` writes the mode's own limits again.
    if (mode == gAnisoMode && !force)
        return false;
    gAnisoMode = mode;
    // Forced gives 9 to 16, disabled gives 1 to 1, so that a stored 8 is sampled as 1, and any
    // other mode gives 1 to 16.
    if (mode == kAnisoForceEnabled)
        SetGlobalAnisoLimits(kForcedMinAniso, kForcedMaxAniso);
    else if (mode == kAnisoDisabled)
        SetGlobalAnisoLimits(1, 1);
    else
        SetGlobalAnisoLimits(1, kForcedMaxAniso);
    return true;
}

int GetAnisotropicFilteringMode()
{
    return gAnisoMode;
}

namespace
{
int gMasterTextureLimit = 0;

std::map<uint32_t, Texture*>& TextureRegistry()
{
    // Built on first use, so it exists however early a caller arrives. The map does not own its
    // textures: an entry must be removed before its texture is destroyed, or lookups return a
    // dangling pointer.
    static std::map<uint32_t, Texture*> registry;
    return registry;
}
} // namespace

bool StoreMasterTextureLimit(int limit)
{
    if (limit == gMasterTextureLimit)
        return false;
    gMasterTextureLimit = limit;
    return true;
}

int GetMasterTextureLimit()
{
    return gMasterTextureLimit;
}

void RegisterTextureID(TextureID id, Texture* texture)
{
    // An existing entry for the ID is kept: the first texture to upload under an ID owns it.
    if (id.IsValid())
        TextureRegistry().emplace(id.m_ID, texture);
}

void ClearTextureRegistry()
{
    TextureRegistry().clear();
}

void UnregisterTextureID(TextureID id)
{
    // Erases by ID alone, whichever texture the entry names; an unknown ID does nothing.
    TextureRegistry().erase(id.m_ID);
}

Texture* FindTextureByID(TextureID id)
{
    const auto& registry = TextureRegistry();
    const auto found = registry.find(id.m_ID);
    return found == registry.end() ? nullptr : found->second;
}
