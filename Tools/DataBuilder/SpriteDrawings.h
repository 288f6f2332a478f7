// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The game's pictures drawn by code: the icons on its buttons, the goal star, the menu's level pictures and its
// splash. A scene's "asset Sprite NAME" with a "drawing SHAPE SEED R G B A" line (SceneDescription.h) becomes a
// sprite over a texture of its own, drawn here: every shape is a small set of figures tested at 4 x 4 points per
// texel, so edges are smooth and every build writes the same texels. Nothing of it is checked in. Main thread; the
// runtime must be started.
#pragma once

#include <string>

class Sprite;
class Texture2D;

// One "drawing" line.
struct SceneDrawingDescription
{
    std::string shape; // empty: no drawing
    int seed = 0;      // 0 to 255: varies the shape (see IsSpriteDrawingShape)
    float colour[4] = {1, 1, 1, 1};
};

/// Whether `shape` is one the builder draws, on a transparent ground unless said otherwise:
///   star       a five-pointed star
///   arrow      an arrow pointing right (even seed) or left (odd seed)
///   mirror     two triangles facing each other across a line; the right one hollow for an odd seed
///   figure     a jumper's figure with a round head, turned by the seed's fifth of a turn, legs tucked for odd seeds
///   none       a ring crossed by a slash
///   speaker    a speaker with two sound waves (even seed) or a cross (odd seed)
///   landscape  an opaque level picture, 64 x 32: sky, ground in the colour at a height and bars over it, both
///              chosen by the seed
///   splash     an opaque splash picture, 48 x 86 (the phone screen's shape): a dusk sky, a bar and a jumper in the
///              colour flipping under it, turned by the seed
/// The others are 32 x 32.
bool IsSpriteDrawingShape(const std::string& shape);

/// Draws `drawing` into `texture` (RGBA32, one level), named after `sprite` + " Texture", and makes `sprite` show
/// all of it: its rectangle the whole texture, pivot in the middle, 100 pixels per unit, a two-triangle mesh. False,
/// with the reason, for a shape IsSpriteDrawingShape refuses or a texture that cannot be made.
bool BuildDrawnSprite(Sprite& sprite, Texture2D& texture, const SceneDrawingDescription& drawing, std::string& reason);
