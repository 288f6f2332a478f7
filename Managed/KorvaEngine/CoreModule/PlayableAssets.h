// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.Playables: the graph value a playable asset builds in, the output bindings an asset declares, and the
// managed bases of script-defined playable assets and behaviours. The engine instantiates a script asset in a graph
// and asks for its duration through the two static entry points of PlayableAsset, which it finds by name. Main thread.
#pragma once

#include <cstdint>
#include <limits>

#include "Managed/KorvaEngine/CoreModule/Playables.h"
#include "Managed/KorvaEngine/CoreModule/ScriptableObject.h"

struct VelmirArray;
struct VelmirDelegate;

namespace KorvaEngine
{
struct GameObject;
}

namespace KorvaEngine::Playables
{
// KorvaEngine.Playables.PlayableGraph: the engine's graph node and its version.
struct PlayableGraph
{
    void* m_Handle;
    uint32_t m_Version;
};
static_assert(sizeof(PlayableGraph) == 16);

// KorvaEngine.Playables.PlayableBinding: one output an asset declares, with the type of the object it binds to and
// the delegate that creates the output (PlayableBinding.CreateOutputMethod: graph, name -> PlayableOutput).
struct PlayableBinding
{
    VelmirObject* m_SourceBindingType; // System.Type
    VelmirDelegate* m_CreateOutputMethod;

    // Set by the class initialiser: no bindings, and the duration of an asset that does not tell its own.
    static VelmirArray* None; // PlayableBinding[]
    static double DefaultDuration;

    /// The class initialiser: a new empty None array and positive infinity.
    static void InitializeStatics();
};
inline VelmirArray* PlayableBinding::None = nullptr;
inline double PlayableBinding::DefaultDuration = std::numeric_limits<double>::infinity();

// KorvaEngine.Playables.PlayableAsset: a scriptable object that creates a playable in a graph. Scripts override
// CreatePlayable and may override duration and outputs.
struct PlayableAsset : ScriptableObject
{
    /// The scriptable object's constructor.
    void Construct() { ScriptableObject::Construct(); }
    /// Base of the virtual duration: PlayableBinding.DefaultDuration.
    double get_duration() { return PlayableBinding::DefaultDuration; }
    /// Base of the virtual outputs: PlayableBinding.None.
    VelmirObject* get_outputs();

    /// The engine's entry point: the null playable for an asset that compares equal to null (without calling it),
    /// else the asset's CreatePlayable; the result is written at `result`, which must not be zero.
    static void Internal_CreatePlayable(PlayableAsset* asset, PlayableGraph graph, GameObject* owner, void* result);
    /// The engine's entry point: the asset's duration written as a double at `result`, which must not be zero.
    static void Internal_GetPlayableAssetDuration(PlayableAsset* asset, void* result);
};
static_assert(sizeof(PlayableAsset) == sizeof(ScriptableObject));

// KorvaEngine.Playables.PlayableBehaviour: the base of script behaviours of script playables; the director calls
// the callbacks its subclasses define.
struct PlayableBehaviour : VelmirObject
{
    void Construct() {}
    /// A shallow member-wise copy of this behaviour, of its own class.
    VelmirObject* Clone();
};
} // namespace KorvaEngine::Playables
