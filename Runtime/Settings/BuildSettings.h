// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// What the build put into the player: the scenes in build order (a scene's build index is its position), the VR
// devices and graphics APIs chosen for the build, the rendering and input features it uses, the engine version
// that produced the data and the hash tables of its runtime classes and scripts. A global manager in its
// manager-table slot, read from the global managers file at start-up and only read afterwards. Main thread.
#pragma once

#include <cstdint>
#include <utility>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/Hash128.h"

// A class key of the runtime class hashes: stored as the class's persistent ID ("Type*", 4 bytes), -1 for none.
// Readers look the ID up in the type registry; an ID no class has yields the registry's placeholder for it.
template <> struct SerializeTraits<const Type*>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "Type*"; }
    template <class TransferFunction> static void Transfer(const Type*& data, TransferFunction& transfer)
    {
        int32_t id = kUndefinedPersistentTypeID;
        if constexpr (TransferFunction::IsWriting())
            id = data != nullptr ? data->persistentTypeID : kUndefinedPersistentTypeID;
        transfer.TransferBasicData(id);
        if constexpr (TransferFunction::IsReading())
            data = TypeFromSerializedClassID(id);
    }
    /// The registered class of `id`, the placeholder of an unknown ID, or null for -1.
    static const Type* TypeFromSerializedClassID(int32_t id);
};

class BuildSettings : public GlobalGameManager
{
public:
    using ClassHash = std::pair<const Type*, Hash128>;
    using ScriptHash = std::pair<Hash128, Hash128>;

    static constexpr int kSerializeVersion = 2;
    /// Data older than this engine version stops the player.
    static constexpr const char* kMinimumDataVersion = "5.0.0a1";

    /// Empty lists, zero GUID, the flags as a fresh build has them, version "1.6.0".
    explicit BuildSettings(MemLabelId label);
    ~BuildSettings() override;

    const Type* GetType() const override { return TypeOf<BuildSettings>(); }
    /// Rebuilds the level file names: entry i is "level<i>". The mode is not consulted.
    void AwakeAfterLoad(int32_t awakeMode) override;
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(PPtrRemapTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
    void TransferVirtual(TypeTreeReadTransfer& transfer) override;

    /// The serialized fields after the manager bases' part (version 2). Readers check the stored engine version
    /// right after reading it and end the process on data older than kMinimumDataVersion; the class hashes are
    /// sorted after every read.
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    /// A copy of the scene path at `index`; empty when the index is negative or past the last scene. No log.
    core::string GetScenePathByBuildIndex(int index) const;
    /// The build index of the scene `name` designates (a bare scene name, a path, or a path below "Assets/"
    /// without extension, all compared ASCII case-insensitively), or -1. No log.
    int GetBuildIndexForScene(const core::string& name) const;

    int GetSceneCount() const { return static_cast<int>(m_Scenes.size()); }
    const dynamic_array<core::string>& GetScenes() const { return m_Scenes; }
    /// One file name per scene, "level0" first; rebuilt after every load.
    const dynamic_array<core::string>& GetLevelNames() const { return m_LevelNames; }
    const dynamic_array<core::string>& GetPreloadedPlugins() const { return m_PreloadedPlugins; }
    const dynamic_array<core::string>& GetEnabledVRDevices() const { return m_EnabledVRDevices; }
    const dynamic_array<core::string>& GetBuildTags() const { return m_BuildTags; }
    const GUID& GetBuildGUID() const { return m_BuildGUID; }
    bool IsEmbedded() const { return m_IsEmbedded; }
    bool HasShadows() const { return m_HasShadows; }
    bool HasSoftShadows() const { return m_HasSoftShadows; }
    bool HasLocalLightShadows() const { return m_HasLocalLightShadows; }
    bool IsDynamicBatchingEnabled() const { return m_EnableDynamicBatching; }
    bool IsDebugBuild() const { return m_IsDebugBuild; }
    /// Whether any script of the build has mouse messages; without them the loop sends none.
    bool UsesOnMouseEvents() const { return m_UsesOnMouseEvents; }
    void SetUsesOnMouseEvents(bool uses) { m_UsesOnMouseEvents = uses; }
    bool HasClusterRendering() const { return m_HasClusterRendering; }
    const core::string& GetVersion() const { return m_Version; }
    /// The engine version the data is built with; the data-building tool sets it before writing.
    void SetVersion(const core::string& version) { m_Version = version; }
    /// The scene paths in build order; the data-building tool sets them before writing.
    void SetScenes(const dynamic_array<core::string>& scenes) { m_Scenes = scenes; }
    /// Sorted by class record address, then by hash.
    const dynamic_array<ClassHash>& GetRuntimeClassHashes() const { return m_RuntimeClassHashes; }
    /// In stored order.
    const dynamic_array<ScriptHash>& GetScriptHashes() const { return m_ScriptHashes; }
    /// GfxDeviceRenderer codes in order of preference: 8 OpenGL ES 2, 11 OpenGL ES 3, 16 Metal.
    const dynamic_array<int32_t>& GetGraphicsAPIs() const { return m_GraphicsAPIs; }
    /// The renderer kinds the build targets, in the order the shell tries them (8 OpenGL ES 2, 11 OpenGL ES 3, 16 Metal).
    void SetGraphicsAPIs(const dynamic_array<int32_t>& apis) { m_GraphicsAPIs = apis; }

    /// Ends the process with exit code 1 when build settings older than kMinimumDataVersion were read since the
    /// last call (the read logged "Incompatible build settings."). Called by the main thread after the global
    /// managers are loaded: a read on a loading thread only reports, so the process never ends from there.
    static void ExitIfIncompatibleDataWasRead();
    /// Whether such a read happened since the last call or ExitIfIncompatibleDataWasRead; clears the report.
    static bool TakeIncompatibleDataReport();

private:
    /// Logs "Incompatible build settings." and reports it to the main thread when m_Version is older than
    /// kMinimumDataVersion; false then, and the read stops.
    bool CheckDataVersion() const;
    void SortRuntimeClassHashes();

    dynamic_array<core::string> m_Scenes;
    dynamic_array<core::string> m_PreloadedPlugins;
    dynamic_array<core::string> m_EnabledVRDevices;
    dynamic_array<core::string> m_BuildTags;
    GUID m_BuildGUID;
    bool m_IsEmbedded;
    bool m_HasShadows;
    bool m_HasSoftShadows;
    bool m_HasLocalLightShadows;
    bool m_EnableDynamicBatching;
    bool m_IsDebugBuild;
    bool m_UsesOnMouseEvents;
    bool m_HasClusterRendering;
    core::string m_Version;
    dynamic_array<ClassHash> m_RuntimeClassHashes;
    dynamic_array<ScriptHash> m_ScriptHashes;
    dynamic_array<int32_t> m_GraphicsAPIs;
    dynamic_array<core::string> m_LevelNames; // not serialized
};

/// The build settings of the manager table; present once start-up has loaded the global managers. Main thread.
BuildSettings& GetBuildSettings();
/// The build settings of the manager table, or null before they are loaded. Main thread.
BuildSettings* GetBuildSettingsPtr();

/// True when `path` lies in the folder `prefix` (one trailing "/" of each ignored; ASCII case-insensitive, a "/"
/// in the path matching any prefix character); an empty prefix matches every path.
bool PathStartsWithFolder(const core::string& path, const core::string& prefix);
/// The path without its extension, and without its first component when it lies below "Assets/".
core::string SceneNameFromPath(const core::string& path);

template <class TransferFunction> void BuildSettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(kSerializeVersion);
    transfer.Transfer(m_Scenes, "scenes");
    transfer.Transfer(m_PreloadedPlugins, "preloadedPlugins");
    transfer.Transfer(m_EnabledVRDevices, "enabledVRDevices");
    transfer.Transfer(m_BuildTags, "buildTags");
    transfer.Transfer(m_BuildGUID, "buildGUID");
    transfer.Transfer(m_IsEmbedded, "isEmbedded");
    transfer.Transfer(m_HasShadows, "hasShadows");
    transfer.Transfer(m_HasSoftShadows, "hasSoftShadows");
    transfer.Transfer(m_HasLocalLightShadows, "hasLocalLightShadows");
    transfer.Transfer(m_EnableDynamicBatching, "enableDynamicBatching");
    transfer.Transfer(m_IsDebugBuild, "isDebugBuild");
    transfer.Transfer(m_UsesOnMouseEvents, "usesOnMouseEvents");
    transfer.Transfer(m_HasClusterRendering, "hasClusterRendering");
    transfer.Align();
    transfer.Transfer(m_Version, "m_Version");
    if constexpr (TransferFunction::IsReading())
    {
        if (!CheckDataVersion())
            return; // nothing else is read
    }
    // Both hash tables are vectors of pairs stored as maps.
    transfer.TransferWithTypeString(m_RuntimeClassHashes, "runtimeClassHashes", "map");
    transfer.TransferWithTypeString(m_ScriptHashes, "scriptHashes", "map");
    transfer.Transfer(m_GraphicsAPIs, "m_GraphicsAPIs");
    if constexpr (TransferFunction::IsReading())
        SortRuntimeClassHashes();
}
