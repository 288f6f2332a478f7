// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The engine's splash logo as built-in resources: the mark of SplashMark.h in a texture without mip levels and a
// sprite showing all of it, written into the built-in resources file under the local IDs the built-in resource
// table gives "KorvaSplash-cube.png". Main thread; the runtime must be started.
#pragma once

class Sprite;
class Texture2D;

/// Draws the mark into `texture` (RGBA32, one level, bilinear, clamped) and makes `sprite` show all of it. False
/// when the texture cannot be made.
bool BuildSplashLogo(Sprite& sprite, Texture2D& texture);
