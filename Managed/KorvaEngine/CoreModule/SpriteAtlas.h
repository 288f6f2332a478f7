// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The script side of sprite atlases and the sprite values the widgets need:
// - KorvaEngine.U2D.SpriteAtlas, the wrapper of a native atlas (whether it holds a sprite).
// - KorvaEngine.U2D.SpriteAtlasManager, the managed end of late atlas binding. The engine calls `RequestAtlas` with an
//   atlas tag; a listener of `atlasRequested` loads the atlas in any way and hands it to the action it received, which
//   registers it with the engine; the engine then calls `PostRegisteredAtlas`, which raises `onAtlasRegistered`.
// - KorvaEngine.Sprites.SpriteData, static helpers over a sprite's bindings.
// The events are changed lock-free (compare-and-exchange until no other thread changed the slot meanwhile), so any
// thread may add or remove handlers; the request and post methods run on the main thread. The static slots are
// emptied whenever the core module assembly loads.
#pragma once

#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"

struct VelmirDelegate;
struct VelmirImage;
struct VelmirString;

namespace KorvaEngine
{
struct CoreModuleClasses;
struct Sprite;

namespace U2D
{
struct SpriteAtlas : Object
{
    /// Whether the atlas holds packed data for `sprite`; a null sprite raises NullReferenceException in the engine.
    bool CanBindTo(Sprite* sprite);
};
static_assert(sizeof(SpriteAtlas) == sizeof(Object));

struct SpriteAtlasManager
{
    /// The listeners of atlas requests: (tag, the action that registers the atlas it is given).
    static VelmirDelegate* atlasRequested;
    /// The listeners told of each atlas the engine registered.
    static VelmirDelegate* onAtlasRegistered;
    /// The action over `Register` handed to request listeners: made on the first request that has a listener, then
    /// the same object every time.
    static VelmirDelegate* registerAction;

    /// False without a listener (and no action is made); otherwise the listeners get (tag, the register action)
    /// and the answer is true. A listener's exception goes on to the caller.
    static bool RequestAtlas(VelmirString* tag);
    /// Raises `onAtlasRegistered` with `atlas` when it has listeners; their exception goes on to the caller.
    static void PostRegisteredAtlas(SpriteAtlas* atlas);
    /// Registers the atlas with the engine (a null or destroyed atlas does nothing there).
    static void Register(SpriteAtlas* atlas);

    static void add_atlasRequested(VelmirDelegate* value);
    static void remove_atlasRequested(VelmirDelegate* value);
    static void add_onAtlasRegistered(VelmirDelegate* value);
    static void remove_onAtlasRegistered(VelmirDelegate* value);
};
} // namespace U2D

namespace Sprites
{
struct SpriteData
{
    /// The sprite's inner and outer texture coordinates and padding, through its bindings; a null sprite raises
    /// NullReferenceException.
    static Vector4 GetInnerUV(Sprite* sprite);
    static Vector4 GetOuterUV(Sprite* sprite);
    static Vector4 GetPadding(Sprite* sprite);
    /// (border left + right, border bottom + top): the smallest size that shows the whole border.
    static Vector2 GetMinSize(Sprite* sprite);
};
} // namespace Sprites

void RegisterCoreSpriteAtlasClasses(VelmirImage* image, CoreModuleClasses& classes);
} // namespace KorvaEngine
