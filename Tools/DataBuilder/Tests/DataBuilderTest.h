// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The fixture of korva_databuilder_tests' builder cases: a fresh bundle folder per test, removed with everything the
// test loaded from it, and the helpers the cases share to read what the builder wrote.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/GameManagerTable.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/GameObjectUtility/GameObjectDestruction.h"
#include "Runtime/ScriptComponents/ScriptBehaviour.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFileWriter.h"
#include "Runtime/Testing/TestRunFolder.h"
#include "Tests/CheckScenes/RealtimeGICheckScene.h"
#include "Tools/DataBuilder/ColourShader.h"
#include "Tools/DataBuilder/DataBuilder.h"
#include "Tools/DataBuilder/EffectShaders.h"
#include "Tools/DataBuilder/GUIClipShaders.h"
#include "Tools/DataBuilder/GUISkinWriter.h"
#include "Tools/DataBuilder/GlobalManagerEntries.h"
#include "Tools/DataBuilder/LightProbeBake.h"
#include "Tools/DataBuilder/LightmapBake.h"
#include "Tools/DataBuilder/SceneDescription.h"
#include "Tools/DataBuilder/UIShaders.h"

namespace fs = std::filesystem;

// The slots the player's start-up loads from "globalgamemanagers", in its order.
inline constexpr int kStartupSlots[] = {kManagerPlayerSettings,   kManagerInput,           kManagerBuildSettings,
                                        kManagerGraphicsSettings, kManagerQualitySettings, kManagerRuntimeInitializeOnLoad};

inline const GlobalManagerEntry* FindEntry(int slot)
{
    for (const GlobalManagerEntry& entry : GetGlobalManagerEntries())
        if (entry.slot == slot)
            return &entry;
    return nullptr;
}

inline std::string ReadWholeFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

inline std::vector<std::string> ListFolder(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The bytes an object's serialized file would hold when it were the only object: equal settings give equal bytes.
inline std::vector<uint8_t> SerializeAlone(Object& object)
{
    SerializedAssetFileWriter writer(kMemSerialization);
    EXPECT_TRUE(writer.AddObject(1, object));
    dynamic_array<uint8_t> bytes(kMemSerialization);
    EXPECT_TRUE(writer.Write(bytes));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A fresh bundle folder per test, removed with everything the test loaded from it.
class DataBuilderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        m_Bundle = fs::path(TestRunFolder()) / (std::string("korva-data-builder-") + info->name());
        fs::remove_all(m_Bundle);
        m_Data = m_Bundle / "Data";
        m_Managers = m_Data / "globalgamemanagers";
        SetSmokeTestScene(false);
        SetSingleLevelScene(-1);
    }
    void TearDown() override
    {
        SetSmokeTestScene(false);
        SetSingleLevelScene(-1);
        // By ID: a manager that takes its slot itself (the scripting manager) is both loaded and in the table.
        std::vector<InstanceID> loaded;
        for (Object* object : m_Loaded)
            loaded.push_back(object->GetInstanceID());
        for (int slot = 0; slot < kManagerSlotCount; ++slot)
            DeleteObjectInstance(GetManagerFromTable(slot));
        for (InstanceID id : loaded)
            DeleteObjectInstance(FindObjectInInstanceIDMap(id));
        GetPersistentManager()->UnloadFile(m_Managers.c_str(), true);
        // The managers name the always-included shaders by the bare path of their assets file, which every bundle of
        // this process shares: IDs handed out for it here would decide how a later test's loads order the script
        // mapper's shaders (its map is keyed by ID). Local ID 1 is the preload list, the shaders follow.
        for (int64_t localID = 1; localID <= GetAlwaysIncludedShaderCount() + 1; ++localID)
            GetPersistentManager()->MakeObjectUnpersistent(
                GetPersistentManager()->PathAndLocalIDToInstanceID(kGlobalManagerAssetsFileName, localID), 0);
        fs::remove_all(m_Bundle);
    }

    // Serializes the scene into the bundle's "level0"; `load` then answers a described object by name.
    ::testing::AssertionResult WriteLevel(const SceneDescription& scene, std::map<std::string, int64_t>& localIDs)
    {
        dynamic_array<uint8_t> bytes(kMemSerialization);
        core::string buildError;
        if (!SerializeScene(scene, bytes, buildError, &localIDs))
            return ::testing::AssertionFailure() << buildError.c_str();
        fs::create_directories(m_Data);
        m_Level = m_Data / "level0";
        if (!WriteFileAtomically(core::string(m_Level.c_str()), bytes.data(), bytes.size()))
            return ::testing::AssertionFailure() << "level0 was not written";
        return ::testing::AssertionSuccess();
    }
    Object* LoadFromLevel(const std::map<std::string, int64_t>& localIDs, const char* name)
    {
        return InstanceIDToObject(GetPersistentManager()->PathAndLocalIDToInstanceID(m_Level.c_str(), localIDs.at(name)));
    }

    Object* LoadWrittenManager(int slot)
    {
        Object* object = InstanceIDToObject(GetPersistentManager()->PathAndLocalIDToInstanceID(m_Managers.c_str(), slot + 1));
        if (object != nullptr)
            m_Loaded.push_back(object);
        return object;
    }

    fs::path m_Bundle;
    fs::path m_Data;
    fs::path m_Managers;
    fs::path m_Level; // the level WriteLevel wrote
    std::vector<Object*> m_Loaded;
};
