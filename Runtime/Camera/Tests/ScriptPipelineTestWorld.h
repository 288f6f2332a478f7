// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A scene set up to render through a script pipeline: the scripting runtime with "KorvaEngine.CoreModule.dll" and a
// test assembly open, the engine's core class table found in it, the graphics settings and the script assembly
// manager in the manager table, and a pipeline asset whose pipelines record the cameras each frame hands them and
// draw each through the render context's built-in camera drawing. Main thread; one world at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/Tests/SettingsTestObject.h"

class Camera;
class GameObject;
class Object;
class ScriptAssemblyManager;
struct VelmirObject;

class ScriptPipelineTestWorld
{
public:
    ScriptPipelineTestWorld() = default;
    ~ScriptPipelineTestWorld() { Stop(); }
    ScriptPipelineTestWorld(const ScriptPipelineTestWorld&) = delete;
    ScriptPipelineTestWorld& operator=(const ScriptPipelineTestWorld&) = delete;

    /// Starts the runtime and puts the managers in place; false when an assembly or the core table's pipeline entry
    /// is missing.
    bool Start();
    /// Detaches the wrappers made here, destroys the asset and shuts the runtime down; cameras stay (their owner
    /// destroys them afterwards). Nothing when not started.
    void Stop();

    /// Gives the camera its managed wrapper, as the player's camera list does.
    void WrapCamera(Camera* camera);
    /// Makes the pipeline asset and names it in the graphics settings.
    void MakePipelineAsset();
    /// Pipelines the asset made so far.
    int32_t GetPipelineCreateCount() const;
    /// The cameras each pipeline call was handed, one entry per frame.
    static const std::vector<std::vector<Camera*>>& GetRenderedFrames();

private:
    SettingsTestObject<GraphicsSettings> m_Graphics;
    ScriptAssemblyManager* m_Scripting = nullptr;
    GameObject* m_AssetObject = nullptr;
    VelmirObject* m_Asset = nullptr; // the managed asset (collected with the runtime)
    std::vector<Object*> m_Wrapped;
    bool m_Started = false;
};
