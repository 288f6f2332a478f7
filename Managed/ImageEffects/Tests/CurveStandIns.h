// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Recording stand-ins for the animation curve natives (creation, evaluation as straight pieces, the key queries)
// and the Texture2D natives the curve bakes use (creation, SetPixel, Apply), shared by every test of this
// executable that bakes a curve, since a native resolves to the first function registered for it. Main thread.
#pragma once

#include <map>
#include <tuple>
#include <vector>

#include "Managed/KorvaEngine/CoreModule/AnimationCurve.h"

namespace EffectsTests
{
/// The keys of each curve the stand-in creation made, in creation order.
std::vector<std::vector<KorvaEngine::Keyframe>>& CreatedCurves();
/// Every pixel written: (texture, column, row) -> red value, and how often each was written.
std::map<std::tuple<const void*, int, int>, float>& WrittenPixels();
std::map<std::tuple<const void*, int, int>, int>& PixelWrites();
/// A two-dimensional texture the stand-in creation made: its size, graphics format and creation flags.
struct CreatedTexture
{
    const void* texture;
    int width;
    int height;
    int graphicsFormat;
    int flags;
};
std::vector<CreatedTexture>& CreatedTextures();
/// The textures Apply was called on, in order.
std::vector<const void*>& AppliedTextures();
/// Registers the stand-ins and forgets what they recorded.
void RegisterCurveStandIns();
/// A curve of straight pieces through `points` (time, value).
KorvaEngine::AnimationCurve* StraightCurve(std::initializer_list<std::pair<float, float>> points);
} // namespace EffectsTests
