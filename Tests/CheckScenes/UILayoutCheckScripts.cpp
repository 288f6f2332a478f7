// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/UILayoutCheckScripts.h"

#include <cmath>
#include <sstream>
#include <string>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/CoreModule/Screen.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/UI/CanvasScaler.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/Toggle.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Managed/UI/ValueControls.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"

namespace
{
// Defines a script component that logs where the elements of a laid-out canvas end up on screen,
// together with the assembly that carries it. Registration only hands the runtime a loader; when
// the loader runs, it creates the class and keeps it in a static. The component's start reads that
// static to find its two handlers by name and subscribe them to the slider and the toggle. After
// that, one line per frame gives the rectangles, and the handlers add a line whenever a control
// reports a value.
constexpr char kUILayoutCheckNamespace[] = "Korva.UILayoutCheck";

// Filled by the loader before the class can have an instance, so Start can rely on it when it
// looks up the handlers.
VelmirClass* s_LayoutLoggerClass = nullptr;

void LayoutLoggerLog(const std::string& text)
{
    // The fixed prefix lets one search of the log find every line of the check.
    KorvaEngine::DebugLog::Log(reinterpret_cast<VelmirObject*>(VelmirStringNew(("UI layout check: " + text).c_str())));
}

int LayoutLoggerFrame()
{
    // One less than the engine's count, so a count of 1 is logged as frame 0. The rectangle line
    // and both handlers share this number, which lets a reported value be matched with the
    // rectangles of its frame.
    return KorvaEngine::Time::get_frameCount() - 1;
}

// "X0,Y0,X1,Y1" of a rect in screen pixels (an overlay canvas: world units are pixels), rounded.
std::string LayoutLoggerRect(KorvaEngine::RectTransform* rect)
{
    // A reference that is not alive prints as "none", so one absent element does not cost the rest
    // of the line.
    if (!KorvaUI::IsAlive(rect))
        return "none";
    const KorvaEngine::Rect r = rect->get_rect();
    // The rect is local to the transform, so its corners must go through the transform to become
    // pixels: a local x range of -50 to 50 on an unscaled element at x 200 gives 150 and 250. Two
    // opposite corners describe the element only while it is not rotated.
    const KorvaEngine::Vector3 low = rect->TransformPoint(KorvaEngine::Vector3{r.m_XMin, r.m_YMin, 0.0f});
    const KorvaEngine::Vector3 high =
        rect->TransformPoint(KorvaEngine::Vector3{r.m_XMin + r.m_Width, r.m_YMin + r.m_Height, 0.0f});
    std::ostringstream out;
    // lround takes halves away from zero, so 10.5 prints as 11.
    out << std::lround(low.x) << "," << std::lround(low.y) << "," << std::lround(high.x) << "," << std::lround(high.y);
    return out.str();
}

// The runtime sees these members through the loader's field list, so a new member must be added
// there as well. Start uses the scaler, the toggle and the slider directly, so the level has to
// set them; the rectangles may be left unset.
struct LayoutLogger : KorvaEngine::ScriptBehaviour
{
    KorvaUI::CanvasScaler* scaler;
    KorvaEngine::RectTransform* red;
    KorvaEngine::RectTransform* green;
    KorvaEngine::RectTransform* blue;
    KorvaEngine::RectTransform* toggleBack;
    KorvaEngine::RectTransform* check;
    KorvaEngine::RectTransform* fill;
    KorvaEngine::RectTransform* handle;
    KorvaUI::Toggle* toggle;
    KorvaUI::Slider* slider;

    void Start()
    {
        const KorvaEngine::Vector2 screen{static_cast<float>(KorvaEngine::Screen::get_width()),
                                          static_cast<float>(KorvaEngine::Screen::get_height())};
        // Worked out anew from the screen size instead of being read from the canvas, which gives
        // the log an expected value to hold the rectangles against. The blend mode is passed as a
        // constant, so the number applies to a scaler set to that mode.
        const float factor = KorvaUI::CanvasScaler::ScreenRelativeFactor(screen, scaler->referenceResolution,
                                                                         KorvaUI::kMatchLogBlend, scaler->widthHeightBalance);
        std::ostringstream out;
        out << "scale factor " << factor << " for " << screen.x << " x " << screen.y;
        LayoutLoggerLog(out.str());
        const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
        const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
        const auto& e = KorvaEngine::Events::GetEventClasses();
        // The event takes a delegate of the one-argument action closed over its own value type,
        // float here and bool for the toggle. The handler is found by name and argument count, so
        // renaming it means changing the loader's method list too.
        slider->get_onValueChanged()->AddListener(
            VelmirDelegateCreate(VelmirGenericInstanceGet(e.eventAction[1], {floatType}), this,
                                 KorvaUI::FindUiMethod(s_LayoutLoggerClass, "OnSlider", 1)));
        toggle->onValueChanged->AddListener(VelmirDelegateCreate(VelmirGenericInstanceGet(e.eventAction[1], {boolType}), this,
                                                                 KorvaUI::FindUiMethod(s_LayoutLoggerClass, "OnToggle", 1)));
    }

    void LateUpdate()
    {
        LayoutLoggerLog("frame " + std::to_string(LayoutLoggerFrame()) + " red " + LayoutLoggerRect(red) + " green " +
                        LayoutLoggerRect(green) + " blue " + LayoutLoggerRect(blue) + " toggle " + LayoutLoggerRect(toggleBack) +
                        " check " + LayoutLoggerRect(check) + " fill " + LayoutLoggerRect(fill) + " handle " +
                        LayoutLoggerRect(handle));
    }

    void OnSlider(float value)
    {
        std::ostringstream out;
        // The stream's default precision is six significant digits, so a third prints as 0.333333.
        out << "slider value " << value << " on frame " << LayoutLoggerFrame();
        LayoutLoggerLog(out.str());
    }

    void OnToggle(bool on)
    {
        LayoutLoggerLog(std::string("toggle ") + (on ? "on" : "off") + " on frame " + std::to_string(LayoutLoggerFrame()));
    }
};

void LoadUILayoutCheckScripts(VelmirImage* image)
{
    // The field types below come from the UI assembly, so it is opened before its classes are
    // asked for.
    VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaUI::kUIAssembly);
    const KorvaEngine::CoreModuleClasses& c = KorvaEngine::GetCoreModuleClasses();
    const KorvaUI::UILayoutClasses& l = KorvaUI::GetUILayoutClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* rectType = VelmirClassGetType(c.rectTransform);
    using L = LayoutLogger;
    s_LayoutLoggerClass = VelmirImageAddClass(image, {.nameSpace = kUILayoutCheckNamespace,
                                                      .name = "LayoutLogger",
                                                      .parent = c.scriptBehaviour,
                                                      .size = sizeof(LayoutLogger)});
    VelmirClassBuilder(s_LayoutLoggerClass)
        .Field("scaler", VelmirClassGetType(l.canvasScaler), &L::scaler)
        .Field("red", rectType, &L::red)
        .Field("green", rectType, &L::green)
        .Field("blue", rectType, &L::blue)
        .Field("toggleBack", rectType, &L::toggleBack)
        .Field("check", rectType, &L::check)
        .Field("fill", rectType, &L::fill)
        .Field("handle", rectType, &L::handle)
        .Field("toggle", VelmirClassGetType(l.toggle), &L::toggle)
        .Field("slider", VelmirClassGetType(l.slider), &L::slider)
        .Method<&L::Start>("Start", voidType, {})
        .Method<&L::LateUpdate>("LateUpdate", voidType, {})
        .Method<&L::OnSlider>("OnSlider", voidType, {{VelmirCorlibType(kVelmirCorlibSingle), "value"}})
        .Method<&L::OnToggle>("OnToggle", voidType, {{VelmirCorlibType(kVelmirCorlibBoolean), "on"}});
}
} // namespace

void RegisterUILayoutCheckScripts()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // The loader is passed on and not called here, because it needs the running domain, which does
    // not exist yet at this point.
    VelmirRegisterAssembly(kUILayoutCheckAssembly, &LoadUILayoutCheckScripts);
}
