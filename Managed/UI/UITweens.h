// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// UI fades: `ColorTween` and `FloatTween` describe one interpolation each (start, target, duration, scaled or
// unscaled time, and the event that receives each value); `TweenDriver` runs one of them at a time as a coroutine
// (`TweenCoroutine`) on a host script component, advancing it once per frame. The value events are the engine's
// one-argument events over Color and float (KorvaEvent`1). Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Color.h"
#include "Platform/Velmir/VelmirObject.h"

struct VelmirDelegate;
struct VelmirImage;

namespace KorvaEngine
{
struct ScriptBehaviour;
namespace Events
{
struct KorvaEvent;
}
} // namespace KorvaEngine

namespace KorvaUI
{
enum ColorTweenMode : int32_t
{
    kColorTweenAll = 0,
    kColorTweenRgbOnly = 1,
    kColorTweenAlphaOnly = 2,
};

// "Korva.UI.ColorTween", a value record.
struct ColorTween
{
    KorvaEngine::Events::KorvaEvent* m_Target; // KorvaEvent`1<Color>, or null
    KorvaEngine::Color startColor;
    KorvaEngine::Color targetColor;
    int32_t tweenMode;
    float duration;
    bool ignoreTimeScale;

    /// Clamps the fraction to 0..1, interpolates per channel, keeps the start's RGB (alpha only) or alpha (RGB
    /// only), and invokes the target; nothing without a target. A listener's exception propagates.
    void ApplyFraction(float fraction);
    /// Creates the target on first use, then adds `listener` (EventAction`1<Color>) as a run-time listener.
    void AddValueListener(VelmirDelegate* listener);
    bool HasTarget() const { return m_Target != nullptr; }
    bool UsesUnscaledTime() const { return ignoreTimeScale; }
    float Duration() const { return duration; }
};

// "Korva.UI.FloatTween", a value record.
struct FloatTween
{
    KorvaEngine::Events::KorvaEvent* m_Target; // KorvaEvent`1<float>, or null
    float startValue;
    float targetValue;
    float duration;
    bool ignoreTimeScale;

    void ApplyFraction(float fraction);
    /// `listener` is an EventAction`1<float>.
    void AddValueListener(VelmirDelegate* listener);
    bool HasTarget() const { return m_Target != nullptr; }
    bool UsesUnscaledTime() const { return ignoreTimeScale; }
    float Duration() const { return duration; }
};

// "Korva.UI.TweenCoroutine": one started tween, an enumerator the engine's coroutine runner steps once per frame.
struct TweenCoroutine : VelmirObject
{
    enum State : int32_t
    {
        kStart = 0,
        kRunning = 1,
        kFinished = 2,
    };
    VelmirObject* m_Tween; // the boxed ColorTween or FloatTween (a copy taken at the start)
    float m_Elapsed;
    int32_t m_State;
    bool m_Disposed;

    /// A coroutine over a boxed copy of the record.
    static TweenCoroutine* New(VelmirObject* boxedTween);
    /// One step: false once the record has no target or the duration is reached (after applying fraction 1).
    bool MoveNext();
    VelmirObject* get_Current() { return nullptr; }
    /// Raises NotSupportedException.
    void Reset();
    void Dispose();
};

// "Korva.UI.TweenDriver": runs at most one tween on its container component.
struct TweenDriver : VelmirObject
{
    KorvaEngine::ScriptBehaviour* m_CoroutineContainer;
    TweenCoroutine* m_Tween; // the running coroutine, kept until the next start or stop

    static TweenDriver* New();
    void Init(KorvaEngine::ScriptBehaviour* container);
    /// Without container: a warning, nothing else. Stops the running tween; on an inactive container applies
    /// fraction 1 at once; else starts a coroutine over a copy of the record.
    void StartColorTween(ColorTween tween);
    void StartFloatTween(FloatTween tween);
    void StopTween();

private:
    void StartBoxed(VelmirObject* boxedTween);
};

void RegisterUITweenClasses(VelmirImage* image);
} // namespace KorvaUI
