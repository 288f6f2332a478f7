// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The world of the scene load tests: the object model, the content managers and the scene loading registered as
// the engine registers them, the player's scene housekeeping installed, and a fixture that writes level files of
// game objects with transforms into a temporary folder and loads them through the preload manager.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/InstanceID.h"

class AsyncOperation;
class GameObject;
class Object;
class KorvaScene;
class PathNamePersistentManager;

// One game object of a test level: its name and the index of its parent among the level's objects (-1: a root).
// Object i is stored under local ID 2i + 1, its transform under 2i + 2.
struct LevelObject
{
    const char* name;
    int parent;
};

/// The build indices that "OnLevelWasLoaded" reached the transforms with, one entry per receiving transform.
std::vector<int>& LevelWasLoadedMessages();

class SceneLoadTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// The absolute path of `name` inside the temporary folder.
    core::string PathOf(const std::string& name) const;
    /// Writes a level file of game objects with transforms.
    void WriteLevel(const std::string& name, const std::vector<LevelObject>& objects) const;
    /// Writes the objects into the serialized file `name` under the given local IDs (references between them
    /// become references within the file), then destroys them.
    void WriteObjects(const std::string& name, const std::vector<std::pair<int64_t, Object*>>& objects) const;
    /// Writes `text` as the whole file.
    void WriteRawFile(const std::string& name, const std::string& text) const;
    /// Queues the load of the level file `name` as build scene `buildIndex`, with the shared-assets file
    /// `sharedAssets` of the temporary folder (none when empty).
    AsyncOperation* StartLoad(const std::string& name, int buildIndex, int loadMode, const std::string& sharedAssets = "");
    /// Runs the preload manager's frame step until the operation completes (bounded); true when it did.
    static bool PumpUntilDone(AsyncOperation* operation);
    /// Loads and completes; the loaded scene (null when the load did not complete).
    KorvaScene* Load(const std::string& name, int buildIndex, int loadMode, const std::string& sharedAssets = "");
    /// The root game object of `scene` named `name`, or null.
    static GameObject* FindRoot(KorvaScene* scene, const char* name);

    std::string m_Root;
    PathNamePersistentManager* m_Manager = nullptr;
};
