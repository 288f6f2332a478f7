// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/UITweens.h"

#include <algorithm>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaUI
{
namespace
{
using KorvaEngine::Color;
using KorvaEngine::Events::KorvaEvent;

// Runs colour and float tweens as engine coroutines. The driver boxes a tween record, stops the
// routine it started before and hands a new coroutine object to its container; each step of that
// object adds frame time and invokes the record's event with the interpolated value. Class
// registration has to run first, since the objects, boxes and events are created from the classes
// it stores. A driver needs its container before a start, and a record needs a listener before it
// is started, because the routine works on a boxed copy.
float TweenClamp01(float value)
{
    return std::clamp(value, 0.0f, 1.0f);
}

// The tween operations of a boxed record, whichever of the two it is.
struct TweenBoxView
{
    // The constructor sets one of these two and leaves the other null, so the methods below decide
    // by testing `color` alone.
    ColorTween* color = nullptr;
    FloatTween* number = nullptr;

    explicit TweenBoxView(VelmirObject* boxed)
    {
        // Any class other than ColorTween is taken for a FloatTween without a further check, so
        // only boxes of these two records may be passed in.
        if (VelmirObjectGetClass(boxed) == GetUIClasses().colorTween)
            color = static_cast<ColorTween*>(VelmirObjectUnbox(boxed));
        else
            number = static_cast<FloatTween*>(VelmirObjectUnbox(boxed));
    }
    bool HasTarget() const { return color != nullptr ? color->HasTarget() : number->HasTarget(); }
    float Duration() const { return color != nullptr ? color->Duration() : number->Duration(); }
    bool UsesUnscaledTime() const { return color != nullptr ? color->UsesUnscaledTime() : number->UsesUnscaledTime(); }
    void ApplyFraction(float fraction) const
    {
        if (color != nullptr)
            color->ApplyFraction(fraction);
        else
            number->ApplyFraction(fraction);
    }
};
} // namespace

// Interpolates each channel from start to target and passes the colour to the listeners; without
// an event it does nothing. The fraction is clamped first, so 1.5 gives exactly the end point: a
// channel going from 0.2 to 0.6 yields 0.4 at 0.5 and stays at 0.6 from 1 on.
void ColorTween::ApplyFraction(float fraction)
{
    if (m_Target == nullptr)
        return;
    const float t = TweenClamp01(fraction);
    Color c(startColor.r + (targetColor.r - startColor.r) * t, startColor.g + (targetColor.g - startColor.g) * t,
            startColor.b + (targetColor.b - startColor.b) * t, startColor.a + (targetColor.a - startColor.a) * t);
    // All four channels were interpolated above; the restricted modes put the start value back
    // into the channels they must not change. An alpha-only tween thus sends the start RGB with a
    // moving alpha, not the target's current colour.
    if (tweenMode == kColorTweenAlphaOnly)
    {
        c.r = startColor.r;
        c.g = startColor.g;
        c.b = startColor.b;
    }
    else if (tweenMode == kColorTweenRgbOnly)
        c.a = startColor.a;
    // A value argument is passed by its address, so the local has to stay alive until Invoke
    // returns.
    void* slots[] = {&c};
    m_Target->Invoke(slots);
}

// The event is created with the first listener, so a record nobody listens to keeps a null
// m_Target, and its ApplyFraction returns early. Later listeners join the same event.
void ColorTween::AddValueListener(VelmirDelegate* listener)
{
    if (m_Target == nullptr)
        m_Target = KorvaEvent::New(GetUIClasses().colorTweenEvent);
    m_Target->AddListener(listener);
}

// Follows the colour version with a single number: from 10 to 20, a fraction of 0.25 sends 12.5,
// and fractions outside 0..1 send the nearer end value.
void FloatTween::ApplyFraction(float fraction)
{
    if (m_Target == nullptr)
        return;
    float value = startValue + (targetValue - startValue) * TweenClamp01(fraction);
    void* slots[] = {&value};
    m_Target->Invoke(slots);
}

void FloatTween::AddValueListener(VelmirDelegate* listener)
{
    if (m_Target == nullptr)
        m_Target = KorvaEvent::New(GetUIClasses().floatTweenEvent);
    m_Target->AddListener(listener);
}

// Keeps the reference to the box and does not copy the record again. No value is sent until the
// first MoveNext.
TweenCoroutine* TweenCoroutine::New(VelmirObject* boxedTween)
{
    auto* routine = static_cast<TweenCoroutine*>(VelmirObjectNew(GetUIClasses().tweenCoroutine));
    routine->m_Tween = boxedTween;
    routine->m_Elapsed = 0.0f;
    routine->m_State = kStart;
    routine->m_Disposed = false;
    return routine;
}

// Advances the tween by one frame and returns whether another step is wanted. With a duration of
// 1.0 and frames of 0.4, the steps send 0.4, 0.8 and then 1.0 (1.2 clamped), each returning true;
// the fourth finds the time used up, sends 1.0 once more and returns false.
bool TweenCoroutine::MoveNext()
{
    if (m_State == kFinished || m_Tween == nullptr)
        return false;
    const TweenBoxView tween(m_Tween);
    if (m_State == kStart)
    {
        // A record without a target ends at its first step, without sending a value or waiting out
        // its duration.
        if (!tween.HasTarget())
        {
            m_State = kFinished;
            return false;
        }
        m_Elapsed = 0.0f;
        m_State = kRunning;
    }
    // Tested before any time is added, so a zero or negative duration sends the end value at the
    // first step and never reaches the division below.
    if (m_Elapsed >= tween.Duration())
    {
        // The state changes before the listeners run, so a listener that raises, or one that steps
        // this routine again, finds it already finished.
        m_State = kFinished;
        tween.ApplyFraction(1.0f);
        return false;
    }
    // The choice of clock is read from the record at each step; unscaled time ignores the engine's
    // time scale, so such a tween also advances while the scale is 0.
    m_Elapsed += tween.UsesUnscaledTime() ? KorvaEngine::Time::get_unscaledDeltaTime() : KorvaEngine::Time::get_deltaTime();
    tween.ApplyFraction(TweenClamp01(m_Elapsed / tween.Duration()));
    return true;
}

void TweenCoroutine::Reset()
{
    VelmirBaseRaise(VelmirGetBaseClasses().notSupportedException, "A running tween cannot be reset.");
}

// Ends the routine where it stands: the next MoveNext returns false, and the end value is not
// sent.
void TweenCoroutine::Dispose()
{
    m_Disposed = true;
    m_State = kFinished;
}

TweenDriver* TweenDriver::New()
{
    auto* driver = static_cast<TweenDriver*>(VelmirObjectNew(GetUIClasses().tweenDriver));
    driver->m_CoroutineContainer = nullptr;
    driver->m_Tween = nullptr;
    return driver;
}

// Only stores the container; it neither starts nor stops a tween. The container's game object
// later decides whether a tween runs over time or jumps to its end.
void TweenDriver::Init(KorvaEngine::ScriptBehaviour* container)
{
    m_CoroutineContainer = container;
}

// The record arrives by value and boxing copies it again, so later changes to the caller's fields
// do not reach the running tween. The event is a reference and stays shared with the caller's
// record.
void TweenDriver::StartColorTween(ColorTween tween)
{
    StartBoxed(VelmirValueBox(GetUIClasses().colorTween, &tween));
}

void TweenDriver::StartFloatTween(FloatTween tween)
{
    StartBoxed(VelmirValueBox(GetUIClasses().floatTween, &tween));
}

// Replaces whatever tween this driver started before. Without a live container it only logs a
// warning and leaves the earlier tween's reference untouched.
void TweenDriver::StartBoxed(VelmirObject* boxedTween)
{
    if (!IsAlive(m_CoroutineContainer))
    {
        LogUiWarning("The tween's coroutine container is not configured; call Init with a component first.");
        return;
    }
    // Stopping comes before the activity test so that an earlier routine cannot overwrite the end
    // value sent for an inactive object.
    StopTween();
    // On an inactive object no coroutine is started: the listeners get the end value at once,
    // within this call, and m_Tween stays null.
    if (!NullCheck(m_CoroutineContainer->get_gameObject())->get_activeInHierarchy())
    {
        TweenBoxView(boxedTween).ApplyFraction(1.0f);
        return;
    }
    // Stored before the coroutine starts, so a StopTween made while StartCoroutine is still
    // running finds the new routine.
    m_Tween = TweenCoroutine::New(boxedTween);
    m_CoroutineContainer->StartCoroutine(static_cast<VelmirObject*>(m_Tween));
}

// Leaves the last sent value in place and does not jump to the end. A routine that finishes by
// itself does not clear m_Tween, so the one stopped here may already have ended.
void TweenDriver::StopTween()
{
    if (m_Tween == nullptr)
        return;
    m_CoroutineContainer->StopCoroutine(static_cast<VelmirObject*>(m_Tween));
    m_Tween = nullptr;
}

// Registers the tween classes in dependency order: event instances first, then the mode enum, the
// two records that use them, the coroutine and finally the driver. Each step stores its class in
// the shared UIClasses table, from which later steps and the code above read it.
void RegisterUITweenClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    UIClasses& u = GetUIClassesForLoading();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const Events::EventClasses& e = Events::GetEventClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const VelmirType* colorType = VelmirClassGetType(c.color);

    // The colour event's generic instances have a value-type argument: they exist only when registered ahead.
    VelmirGenericInstanceRegister(e.eventAction[1], {colorType});
    VelmirGenericInstanceRegister(e.actionCall[1], {colorType});
    u.colorTweenEvent = VelmirGenericInstanceRegister(e.korvaEvent[1], {colorType});
    // The float event and action instances are only looked up here, while the colour ones are
    // registered above.
    u.floatTweenEvent = VelmirGenericInstanceGet(e.korvaEvent[1], {floatType});
    const VelmirType* colorEventType = VelmirClassGetType(u.colorTweenEvent);
    const VelmirType* floatEventType = VelmirClassGetType(u.floatTweenEvent);
    const VelmirType* colorActionType = VelmirClassGetType(VelmirGenericInstanceGet(e.eventAction[1], {colorType}));
    const VelmirType* floatActionType = VelmirClassGetType(VelmirGenericInstanceGet(e.eventAction[1], {floatType}));

    // Has to exist before ColorTween is described, since its tweenMode field takes its type from
    // this class.
    u.colorTweenMode =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "ColorTweenMode", .kind = kVelmirClassKindEnum});
    VelmirEnumAddMember(u.colorTweenMode, "All", kColorTweenAll);
    VelmirEnumAddMember(u.colorTweenMode, "RgbOnly", kColorTweenRgbOnly);
    VelmirEnumAddMember(u.colorTweenMode, "AlphaOnly", kColorTweenAlphaOnly);

    // Size and field offsets come from the native struct, so a managed box has the layout that the
    // unboxing casts above expect. A field added to the struct needs its own entry here to be
    // known to the runtime.
    u.colorTween = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "ColorTween", .kind = kVelmirClassKindValueType, .size = sizeof(ColorTween)});
    VelmirClassBuilder(u.colorTween)
        .Field("m_Target", colorEventType, offsetof(ColorTween, m_Target), kVelmirFieldAttributePrivate)
        .Field("startColor", colorType, offsetof(ColorTween, startColor))
        .Field("targetColor", colorType, offsetof(ColorTween, targetColor))
        .Field("tweenMode", VelmirClassGetType(u.colorTweenMode), offsetof(ColorTween, tweenMode))
        .Field("duration", floatType, offsetof(ColorTween, duration))
        .Field("ignoreTimeScale", boolType, offsetof(ColorTween, ignoreTimeScale))
        .Method<&ColorTween::ApplyFraction>("ApplyFraction", voidType, {{floatType, "floatPercentage"}})
        .Method<&ColorTween::AddValueListener>("AddValueListener", voidType, {{colorActionType, "callback"}})
        .Method<&ColorTween::HasTarget>("HasTarget", boolType, {})
        .Method<&ColorTween::UsesUnscaledTime>("UsesUnscaledTime", boolType, {})
        .Method<&ColorTween::Duration>("Duration", floatType, {});

    u.floatTween = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "FloatTween", .kind = kVelmirClassKindValueType, .size = sizeof(FloatTween)});
    VelmirClassBuilder(u.floatTween)
        .Field("m_Target", floatEventType, offsetof(FloatTween, m_Target), kVelmirFieldAttributePrivate)
        .Field("startValue", floatType, offsetof(FloatTween, startValue))
        .Field("targetValue", floatType, offsetof(FloatTween, targetValue))
        .Field("duration", floatType, offsetof(FloatTween, duration))
        .Field("ignoreTimeScale", boolType, offsetof(FloatTween, ignoreTimeScale))
        .Method<&FloatTween::ApplyFraction>("ApplyFraction", voidType, {{floatType, "floatPercentage"}})
        .Method<&FloatTween::AddValueListener>("AddValueListener", voidType, {{floatActionType, "callback"}})
        .Method<&FloatTween::HasTarget>("HasTarget", boolType, {})
        .Method<&FloatTween::UsesUnscaledTime>("UsesUnscaledTime", boolType, {})
        .Method<&FloatTween::Duration>("Duration", floatType, {});

    const VelmirBaseClasses& base = VelmirGetBaseClasses();
    u.tweenCoroutine =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "TweenCoroutine", .size = sizeof(TweenCoroutine)});
    using R = TweenCoroutine;
    // The interface methods are registered as virtual so that calls through IEnumerator and
    // IDisposable reach them.
    VelmirClassBuilder(u.tweenCoroutine)
        .Field("m_Tween", objectType, &R::m_Tween, kVelmirFieldAttributePrivate)
        .Field("m_Elapsed", floatType, &R::m_Elapsed, kVelmirFieldAttributePrivate)
        .Field("m_State", intType, &R::m_State, kVelmirFieldAttributePrivate)
        .Field("m_Disposed", boolType, &R::m_Disposed, kVelmirFieldAttributePrivate)
        .Method<&R::MoveNext>("MoveNext", boolType, {}, kCoreMethod | kVelmirMethodAttributeVirtual)
        .Method<&R::get_Current>("get_Current", objectType, {}, kCoreSpecialMethod | kVelmirMethodAttributeVirtual)
        .Method<&R::Reset>("Reset", voidType, {}, kCoreMethod | kVelmirMethodAttributeVirtual)
        .Method<&R::Dispose>("Dispose", voidType, {}, kCoreMethod | kVelmirMethodAttributeVirtual)
        .Property("Current", "get_Current", nullptr)
        .Implements(base.iEnumerator)
        .Implements(base.iDisposable);

    // Comes last because its field and method signatures use the coroutine class and both record
    // classes.
    u.tweenDriver = VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "TweenDriver", .size = sizeof(TweenDriver)});
    using D = TweenDriver;
    // Both start methods carry the managed name StartTween and take one parameter, so only the
    // parameter type tells them apart; a lookup by name and parameter count cannot choose between
    // them.
    VelmirClassBuilder(u.tweenDriver)
        .Field("m_CoroutineContainer", VelmirClassGetType(c.scriptBehaviour), &D::m_CoroutineContainer,
               kVelmirFieldAttributePrivate)
        .Field("m_Tween", VelmirClassGetType(u.tweenCoroutine), &D::m_Tween, kVelmirFieldAttributePrivate)
        .Method<&D::Init>("Init", voidType, {{VelmirClassGetType(c.scriptBehaviour), "coroutineContainer"}})
        .Method<&D::StartColorTween>("StartTween", voidType, {{VelmirClassGetType(u.colorTween), "info"}})
        .Method<&D::StartFloatTween>("StartTween", voidType, {{VelmirClassGetType(u.floatTween), "info"}})
        .Method<&D::StopTween>("StopTween", voidType, {});
}
} // namespace KorvaUI
