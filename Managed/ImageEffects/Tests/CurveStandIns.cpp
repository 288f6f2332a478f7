// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/ImageEffects/Tests/CurveStandIns.h"

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirInternalCall.h"

namespace EffectsTests
{
namespace
{
using KorvaEngine::AnimationCurve;
using KorvaEngine::Keyframe;

// Replaces the engine's native curve and texture functions with plain C++ ones that store what
// they are given in static containers. A curve's native pointer is not an address but a number
// that leads to its recorded keys, which evaluation and the key queries look up. Texture calls are
// logged by object, so a test can see what a bake created, wrote and applied. Registration also
// empties the containers, so curves made before it must not be queried after it.
const std::vector<Keyframe>& CurveStandInKeys(const AnimationCurve* curve)
{
    // Undoes the offset of one that creation adds. The reference points into the outer vector, so
    // it does not outlive the creation of another curve.
    return CreatedCurves()[reinterpret_cast<uintptr_t>(curve->m_CurvePtr) - 1];
}

void* CurveStandInCreate(VelmirArray* keys)
{
    // The keys are copied, so later changes to the managed array do not alter the curve. A null
    // array gives a curve without keys.
    std::vector<Keyframe> copy;
    for (uintptr_t i = 0; keys != nullptr && i < VelmirArrayGetLength(keys); ++i)
        copy.push_back(*static_cast<Keyframe*>(VelmirArrayAddressAt(keys, sizeof(Keyframe), i)));
    CreatedCurves().push_back(copy);
    // The size after the push is the index plus one: the first curve gets 1, so a valid handle is
    // not null.
    return reinterpret_cast<void*>(CreatedCurves().size());
}

// Interpolates linearly between neighbouring keys and holds the end values outside them; tangents
// are ignored. With keys (0, 0) and (1, 2), time 0.25 gives 0 + 2 * 0.25 / 1 = 0.5.
float CurveStandInEvaluate(const AnimationCurve* self, float time)
{
    const std::vector<Keyframe>& keys = CurveStandInKeys(self);
    if (keys.empty())
        return 0.0f;
    if (time <= keys.front().time)
        return keys.front().value;
    // Reaching key i means that time lies beyond key i - 1, so the divisor is positive even when
    // two keys share a time. Such a pair acts as a step: the earlier value holds at that time, and
    // the later one starts the next piece.
    for (size_t i = 1; i < keys.size(); ++i)
        if (time <= keys[i].time)
            return keys[i - 1].value +
                   (keys[i].value - keys[i - 1].value) * (time - keys[i - 1].time) / (keys[i].time - keys[i - 1].time);
    return keys.back().value;
}

VelmirArray* CurveStandInGetKeys(const AnimationCurve* self)
{
    const std::vector<Keyframe>& keys = CurveStandInKeys(self);
    // Each call builds a new array, so a caller that edits it leaves the recorded keys alone.
    VelmirArray* array = VelmirArrayNew(KorvaEngine::GetCoreModuleClasses().keyframe, keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        *static_cast<Keyframe*>(VelmirArrayAddressAt(array, sizeof(Keyframe), i)) = keys[i];
    return array;
}

int32_t CurveStandInLength(const AnimationCurve* self)
{
    return static_cast<int32_t>(CurveStandInKeys(self).size());
}

// The lookup is checked: an index past the end, or a negative one, which becomes huge as size_t,
// throws std::out_of_range.
void CurveStandInGetKey(const AnimationCurve* self, int32_t index, Keyframe* out)
{
    *out = CurveStandInKeys(self).at(static_cast<size_t>(index));
}

// Keeps the recorded keys. Erasing an entry would shift the later ones and make their handles
// point at the wrong curve.
void CurveStandInDestroy(void*) {}

bool CurveStandInCreateTexture(KorvaEngine::Object* self, int32_t width, int32_t height, int32_t format, int32_t flags, void*)
{
    // Gives the texture a non-null native pointer. All textures share this address, so the records
    // tell them apart by the managed object.
    static int native = 0;
    self->m_CachedPtr = &native;
    CreatedTextures().push_back({self, width, height, format, flags});
    return true;
}

void CurveStandInSetPixel(const void* self, int32_t, int32_t x, int32_t y, const KorvaEngine::Color* colour)
{
    // Stores the red channel alone, and a repeated write replaces the value. The counter beside it
    // reveals pixels that were written more than once.
    WrittenPixels()[{self, x, y}] = colour->r;
    ++PixelWrites()[{self, x, y}];
}

void CurveStandInApply(const void* self, bool, bool)
{
    AppliedTextures().push_back(self);
}
} // namespace

std::vector<std::vector<Keyframe>>& CreatedCurves()
{
    // A static local is built on first use, so the accessors work whatever order the test files
    // are initialised in.
    static std::vector<std::vector<Keyframe>> s_Curves;
    return s_Curves;
}

std::map<std::tuple<const void*, int, int>, float>& WrittenPixels()
{
    static std::map<std::tuple<const void*, int, int>, float> s_Pixels;
    return s_Pixels;
}

std::map<std::tuple<const void*, int, int>, int>& PixelWrites()
{
    static std::map<std::tuple<const void*, int, int>, int> s_Writes;
    return s_Writes;
}

std::vector<CreatedTexture>& CreatedTextures()
{
    static std::vector<CreatedTexture> s_Created;
    return s_Created;
}

std::vector<const void*>& AppliedTextures()
{
    static std::vector<const void*> s_Applied;
    return s_Applied;
}

void RegisterCurveStandIns()
{
    VelmirAddInternalCall("KorvaEngine.AnimationCurve::Internal_Create", reinterpret_cast<const void*>(&CurveStandInCreate));
    VelmirAddInternalCall("KorvaEngine.AnimationCurve::Internal_Destroy", reinterpret_cast<const void*>(&CurveStandInDestroy));
    VelmirAddInternalCall("KorvaEngine.AnimationCurve::Evaluate", reinterpret_cast<const void*>(&CurveStandInEvaluate));
    VelmirAddInternalCall("KorvaEngine.AnimationCurve::GetKeys", reinterpret_cast<const void*>(&CurveStandInGetKeys));
    VelmirAddInternalCall("KorvaEngine.AnimationCurve::get_length", reinterpret_cast<const void*>(&CurveStandInLength));
    VelmirAddInternalCall("KorvaEngine.AnimationCurve::GetKey_Injected", reinterpret_cast<const void*>(&CurveStandInGetKey));
    VelmirAddInternalCall("KorvaEngine.Texture2D::Internal_CreateImpl",
                          reinterpret_cast<const void*>(&CurveStandInCreateTexture));
    VelmirAddInternalCall("KorvaEngine.Texture2D::SetPixelImpl_Injected", reinterpret_cast<const void*>(&CurveStandInSetPixel));
    VelmirAddInternalCall("KorvaEngine.Texture2D::ApplyImpl", reinterpret_cast<const void*>(&CurveStandInApply));
    // The containers live as long as the process, so without this a test would see the records of
    // the one before.
    CreatedCurves().clear();
    WrittenPixels().clear();
    PixelWrites().clear();
    AppliedTextures().clear();
    CreatedTextures().clear();
}

// Points should come in rising time, since evaluation scans them from the front and nothing here
// sorts them.
KorvaEngine::AnimationCurve* StraightCurve(std::initializer_list<std::pair<float, float>> points)
{
    VelmirArray* keys = VelmirArrayNew(KorvaEngine::GetCoreModuleClasses().keyframe, points.size());
    uintptr_t i = 0;
    for (const auto& [time, value] : points)
        static_cast<Keyframe*>(VelmirArrayAddressAt(keys, sizeof(Keyframe), i++))->Construct(time, value);
    return AnimationCurve::New(keys);
}
} // namespace EffectsTests
