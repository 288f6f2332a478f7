// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Settings/GraphicsSettings.h"

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/PPtrRemapTransfer.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"

namespace
{
// Keeps the project's graphics options in fixed arrays and lists, and routes each kind of
// serialization pass to the one Transfer template in the header, so reading, writing and remapping
// share one field order. A reading pass ends in NotifyLightFlagsChanged, which calls the installed
// function when a light flag differs from its earlier value. The shader defines are stored as a
// list, from which CopyPlatformShaderDefines picks the set in use. Other code reaches the object
// through the manager table.
const Vector3f kDefaultTransparencySortAxis(0.0f, 0.0f, 1.0f);

bool IsValidTier(int tier)
{
    return tier >= 0 && tier < kGraphicsTierCount;
}

// One slot serves the whole process: installing a second function replaces the first, and null
// turns the notification off.
GraphicsSettings::LightFlagsChangedFunction s_LightFlagsChanged = nullptr;
} // namespace

void GraphicsSettings::SetLightFlagsChangedFunction(LightFlagsChangedFunction function)
{
    s_LightFlagsChanged = function;
}

// Transfer saves both flags just before it reads them and calls this after its version fix-up, so
// the values compared here are the final ones. If both flags go from false to true, the function
// runs twice, each time with true.
void GraphicsSettings::NotifyLightFlagsChanged(bool linearBefore, bool temperatureBefore) const
{
    if (s_LightFlagsChanged == nullptr)
        return;
    if (m_LightsUseLinearIntensity != linearBefore)
        s_LightFlagsChanged(m_LightsUseLinearIntensity);
    if (m_LightsUseColorTemperature != temperatureBefore)
        s_LightFlagsChanged(m_LightsUseLinearIntensity);
}

GraphicsSettings::GraphicsSettings(MemLabelId label)
    : GlobalGameManager(label), m_AlwaysIncludedShaders(kMemRenderer), m_PreloadedShaders(kMemRenderer),
      m_TransparencySortMode(0), m_TransparencySortAxis(kDefaultTransparencySortAxis),
      m_ShaderDefinesPerShaderCompiler(kMemDynamicArray), m_LightsUseLinearIntensity(false), m_LightsUseColorTemperature(false)
{
}

GraphicsSettings::~GraphicsSettings() = default;

void GraphicsSettings::PostReset()
{
    GlobalGameManager::PostReset();
    for (BuiltinShaderSettings& settings : m_BuiltinShaderSettings)
        settings.m_Mode = 1;
    m_PreloadedShaders.clear();
    // Assigning a fresh record takes the in-class defaults, so a field added to
    // TierGraphicsSettings with an initializer is reset here as well.
    for (TierGraphicsSettings& tier : m_TierSettings)
        tier = TierGraphicsSettings();
    m_TransparencySortMode = 0;
    m_TransparencySortAxis = kDefaultTransparencySortAxis;
    m_LightsUseLinearIntensity = false;
    m_LightsUseColorTemperature = false;
}

const BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(BuiltinShaderType type) const
{
    // The enum has a fixed int32_t base, so a cast integer can carry any value; 8 would index one
    // past the array. Unlike the setter, this path logs nothing.
    if (type < 0 || type >= kBuiltinShaderTypeCount)
        return m_BuiltinShaderSettings[kDeferredShading];
    return m_BuiltinShaderSettings[type];
}

void GraphicsSettings::SetBuiltinShaderSettings(BuiltinShaderType type, const BuiltinShaderSettings& settings)
{
    KORVA_FAIL_COND(type < 0 || type >= kBuiltinShaderTypeCount, "Built-in shader type %d is out of range",
                    static_cast<int>(type));
    m_BuiltinShaderSettings[type] = settings;
}

const TierGraphicsSettings& GraphicsSettings::GetTierSettings(int tier) const
{
    // The result is a reference, so the failure path needs an object that outlives the call; tier
    // 3 answers with the record of tier 0.
    KORVA_FAIL_COND_V(!IsValidTier(tier), m_TierSettings[0], "Graphics tier %d is out of range", tier);
    return m_TierSettings[tier];
}

void GraphicsSettings::SetTierSettings(int tier, const TierGraphicsSettings& settings)
{
    KORVA_FAIL_COND(!IsValidTier(tier), "Graphics tier %d is out of range", tier);
    m_TierSettings[tier] = settings;
}

bool GraphicsSettings::CopyPlatformShaderDefines(int32_t shaderPlatform)
{
    for (const PlatformShaderDefines& defines : m_ShaderDefinesPerShaderCompiler)
    {
        if (defines.shaderPlatform == shaderPlatform)
        {
            // This is a copy, so replacing the stored list later leaves the chosen set as it is
            // until the next matching call.
            m_CurrentPlatformShaderDefines = defines;
            return true;
        }
    }
    return false;
}

void GraphicsSettings::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void GraphicsSettings::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void GraphicsSettings::TransferVirtual(PPtrRemapTransfer& transfer)
{
    Transfer(transfer);
}

void GraphicsSettings::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

void GraphicsSettings::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

// The table entry is dereferenced without a null test; code that may run before the settings are
// loaded must use GetGraphicsSettingsPtr.
GraphicsSettings& GetGraphicsSettings()
{
    return *static_cast<GraphicsSettings*>(GetManagerFromTable(kManagerGraphicsSettings));
}

GraphicsSettings* GetGraphicsSettingsPtr()
{
    return static_cast<GraphicsSettings*>(GetManagerFromTable(kManagerGraphicsSettings));
}
