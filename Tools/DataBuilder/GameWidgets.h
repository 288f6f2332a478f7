// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The game's buttons and labels as scene description text. Every button of the menu and of a level (HUD, results,
// game-over and tutorial panels) is one row of one table: its rectangle on the 750 x 1334 screen, in pixels from the
// lower left corner with its parent at rest (parents are full-screen), and the operation its click calls. The taps
// files of the game's runs quote these rectangles. Main thread, before building.
#pragma once

#include <string>
#include <vector>

enum class GameScreen
{
    kMenu,
    kLevel,
};

struct GameButton
{
    GameScreen screen;
    std::string name;
    std::string parent;
    float x, y, width, height; // screen pixels from the lower left
    const char* target;        // the object whose component the click calls
    const char* targetClass;   // that component's class
    const char* method;
    std::string argument; // empty for none, else "TYPE VALUE" ("int 1", "bool 0", "string up")
    bool active = true;
};

/// Every button of the game, the menu's first.
const std::vector<GameButton>& GetGameButtons();

/// What a button shows on its half-transparent white image: a sprite asset of its scene that the image draws in
/// place of the plain rectangle, or a caption, a dark text in the built-in font centred on the button and drawn as
/// the button's first child. Buttons captioned by a label of the menu's label table show neither.
struct GameButtonFace
{
    std::string sprite;  // the sprite asset; empty: none
    std::string caption; // the caption's text; empty: none
};

/// The face of the button named `name`; both parts empty for a button without one.
GameButtonFace GetGameButtonFace(const std::string& name);

/// The scene lines of `button`: a rect transform placed by its rectangle, a canvas renderer, a half-transparent
/// white image showing its face's sprite, a button whose click calls its operation, and its face's caption.
std::string GameButtonText(const GameButton& button);

/// The scene lines of every button of `screen` whose parent is `parent`.
std::string GameButtonsText(GameScreen screen, const std::string& parent);

/// The scene lines of a label: a rect transform at (`x`, `y`) of `width` x `height` screen pixels from the lower
/// left, a canvas renderer and a white text in the built-in font of `size` points showing `content`; it takes no
/// raycasts, so a tap on it reaches what lies below.
std::string GameLabelText(const std::string& name, const std::string& parent, float x, float y, float width, float height,
                          int size, const std::string& content, bool active = true);

/// The scene lines of a label as GameLabelText writes it, its text in `colour` (r, g, b, a) and centred in its
/// rectangle.
std::string GameCentredLabelText(const std::string& name, const std::string& parent, float x, float y, float width, float height,
                                 int size, const std::string& content, const float* colour);

/// The scene lines of an image of `colour` (r, g, b, a) at (`x`, `y`) of `width` x `height` screen pixels from the
/// lower left of its parent; it takes raycasts when `raycasts`; unless `sprite` is empty it draws that sprite asset of
/// the scene, tinted by the colour.
std::string GameImageText(const std::string& name, const std::string& parent, float x, float y, float width, float height,
                          const float* colour, bool raycasts = true, bool active = true, const std::string& sprite = "");

/// The canvas renderer's line that culls its mesh while every vertex of it is transparent: for full-screen images
/// drawn transparent (a tap target, an overlay a fade raises), which would otherwise cost a full-screen pass that
/// changes no pixel.
inline constexpr char kCullTransparentMeshLine[] = "property m_CullTransparentMesh 1\n";

/// The scene lines of a panel that fills its parent: a stretched rect transform, and unless `colour` is null an
/// image of that colour (r, g, b, a) that takes raycasts.
std::string GamePanelText(const std::string& name, const std::string& parent, const float* colour, bool active = true);

/// A label of the menu: its rectangle (screen pixels from the lower left, parents at rest), its font size and the
/// text it starts with, which is what the menu's script shows there for a fresh player (the script sets it again
/// when its page shows). A caption lies on the button named by `captions` and on nothing else; any other label
/// overlaps no button and no other label.
struct GameLabel
{
    std::string name;
    std::string parent;
    float x, y, width, height;
    int size;
    std::string text;
    std::string captions; // the button it lies on, or empty
};

/// Every label of the menu scene.
const std::vector<GameLabel>& GetMenuLabels();
