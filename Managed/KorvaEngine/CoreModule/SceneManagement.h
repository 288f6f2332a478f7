// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.SceneManagement.Scene, LoadSceneMode and SceneManager, and KorvaEngine.Resources: how script code
// changes levels and loads assets by path. Loads by build index always go through the asynchronous binding and
// must complete in the next frame, never inside the call. The engine calls the three Internal_ scene methods by
// name; each fires its event when somebody listens. Main thread.
#pragma once

#include <cstdint>

struct VelmirDelegate;
struct VelmirString;
struct VelmirObject;

namespace KorvaEngine
{
struct Object;

// KorvaEngine.SceneManagement.LoadSceneMode.
enum class LoadSceneMode : int32_t
{
    Single = 0,
    Additive = 1,
};

// KorvaEngine.SceneManagement.Scene: one scene handle.
struct Scene
{
    int32_t m_Handle;

    int32_t get_handle() const { return m_Handle; }
    int32_t GetHashCode() const { return m_Handle; }
    /// True only for a boxed Scene with the same handle.
    bool Equals(VelmirObject* other) const;
};
static_assert(sizeof(Scene) == 4);

struct SceneManager
{
    // The scene events, of the event system's action types: loaded (EventAction`2 of scene and mode), unloaded
    // (EventAction`1 of scene), active scene changed (EventAction`2 of previous and next); null while nobody
    // listens.
    static inline VelmirDelegate* sceneLoaded = nullptr;
    static inline VelmirDelegate* sceneUnloaded = nullptr;
    static inline VelmirDelegate* activeSceneChanged = nullptr;

    /// Loads the build scene; additive exactly when `mode` is Additive.
    static void LoadScene(int32_t sceneBuildIndex, LoadSceneMode mode);
    static void LoadScene(int32_t sceneBuildIndex);
    static void Internal_SceneLoaded(Scene scene, LoadSceneMode mode);
    static void Internal_SceneUnloaded(Scene scene);
    static void Internal_ActiveSceneChanged(Scene previousActiveScene, Scene newActiveScene);
};

struct Resources
{
    /// The first resource at `path` of any engine object type.
    static Object* Load(VelmirString* path);
    static Object* Load(VelmirString* path, VelmirObject* systemTypeInstance);
    static Object* GetBuiltinResource(VelmirObject* type, VelmirString* path);
    /// The AsyncOperation of the unload.
    static VelmirObject* UnloadUnusedAssets();
};
} // namespace KorvaEngine
