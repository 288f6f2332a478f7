// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Tests/CheckScenes/UIFrameCheckScripts.h"

#include <string>
#include <utility>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Managed/KorvaEngine/CoreModule/Input.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Managed/KorvaEngine/IMGUIModule/GUIEvents.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Managed/UI/Text.h"
#include "Managed/UI/UIAssembly.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Input/GUIEventData.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Modules/PlayerLoopCallbacks.h"
#include "Runtime/UI/Canvas/Canvas.h"

namespace
{
constexpr char kUIFrameCheckNamespace[] = "Korva.UIFrameCheck";

// The batch records of a canvas's last build (nested canvases' places included); -1 for a destroyed canvas. The
// check reads the native canvas directly: no script member tells the batch count. Between frames the canvas's
// geometry jobs are finished, so its batch data is stable here.
int CanvasFillerBatchCount(KorvaEngine::Canvas* canvas)
{
    auto* native = canvas != nullptr ? static_cast<UI::Canvas*>(canvas->GetCachedPtr()) : nullptr;
    return native != nullptr ? static_cast<int>(native->GetBatchData().batches.size()) : -1;
}

struct CanvasFiller : KorvaEngine::ScriptBehaviour
{
    KorvaEngine::CanvasRenderer* red;
    KorvaEngine::CanvasRenderer* green;
    KorvaEngine::CanvasRenderer* blue;
    KorvaEngine::Canvas* canvas;
    KorvaEngine::Canvas* nestedCanvas;
    KorvaEngine::Mesh* quad;
    KorvaEngine::Material* material;

    void Fill(KorvaEngine::CanvasRenderer* renderer, KorvaEngine::Color color, KorvaEngine::Material* drawnWith)
    {
        renderer->SetMesh(quad);
        renderer->SetMaterialAndTexture(drawnWith, nullptr);
        renderer->SetColor(color);
    }

    void Start()
    {
        Fill(red, KorvaEngine::Color(1, 0, 0, 1), material);
        Fill(green, KorvaEngine::Color(0, 1, 0, 1), material);
        // Blue draws with the canvas's default material, made on the global data's "UI/Default".
        Fill(blue, KorvaEngine::Color(0, 0, 1, 1), KorvaEngine::Canvas::GetDefaultCanvasMaterial());
    }

    void Update()
    {
        // The player's frame number counted from 0, as the tap script counts.
        const int frame = KorvaEngine::Time::get_frameCount() - 1;
        if (frame > 0)
            Log("frame " + std::to_string(frame - 1) + " drew depths red " + std::to_string(red->get_absoluteDepth()) +
                " green " + std::to_string(green->get_absoluteDepth()) + " blue " + std::to_string(blue->get_absoluteDepth()) +
                ", batches canvas " + std::to_string(CanvasFillerBatchCount(canvas)) + " nested " +
                std::to_string(CanvasFillerBatchCount(nestedCanvas)));
        if (KorvaEngine::Input::get_touchCount() > 0 && KorvaEngine::Input::GetTouch(0).get_phase() == 0)
        {
            nestedCanvas->set_overrideSorting(!nestedCanvas->get_overrideSorting());
            nestedCanvas->set_sortingOrder(-1);
            Log("tap on frame " + std::to_string(frame) + ": nested canvas overrides sorting " +
                (nestedCanvas->get_overrideSorting() ? "on" : "off") + ", order " +
                std::to_string(nestedCanvas->get_sortingOrder()));
        }
    }

    static void Log(const std::string& text)
    {
        KorvaEngine::DebugLog::Log(reinterpret_cast<VelmirObject*>(VelmirStringNew(("UI frame check: " + text).c_str())));
    }
};

// The text check's script: counts the taps into the label's string (the label has its font from the scene). Each
// frame it logs the string and how many glyphs the font's texture holds, so a run shows each glyph packed once.
struct TextTicker : KorvaEngine::ScriptBehaviour
{
    KorvaUI::Text* label;
    int32_t taps;

    void Update()
    {
        const int frame = KorvaEngine::Time::get_frameCount() - 1;
        if (KorvaEngine::Input::get_touchCount() > 0 && KorvaEngine::Input::GetTouch(0).get_phase() == 0)
        {
            ++taps;
            label->set_Content(VelmirStringNew(("Korva " + std::to_string(taps)).c_str()));
        }
        KorvaEngine::Font* font = label->get_FontAsset();
        auto* native = font != nullptr ? static_cast<TextRendering::Font*>(font->GetCachedPtr()) : nullptr;
        const std::string line = "UI text check: frame " + std::to_string(frame) + " shows '" +
                                 VelmirStringToUTF8(label->get_Content()) + "', " +
                                 std::to_string(native != nullptr ? native->GetGlyphLookup().size() : 0) + " glyphs packed";
        KorvaEngine::DebugLog::Log(reinterpret_cast<VelmirObject*>(VelmirStringNew(line.c_str())));
    }
};

// The GUI's queued-events step while the world check's counter waits to send its key event.
PlayerLoopStepFunction s_GUICounterQueuedEventsStep = nullptr;

// Queues a key-down event of the key "a" ahead of the GUI's queued events, once: the step's own function is put
// back before it runs.
void GUICounterQueueKeyThenSend()
{
    GUIEventData key(0);
    key.type = kGUIEventKeyDown;
    key.keyCode = 'a';
    key.character = 'a';
    GetGUIEventManager().Push(key);
    PlayerLoopCallbacks::Get().stepFunctions[kPreUpdateIMGUISendQueuedEvents] = s_GUICounterQueuedEventsStep;
    if (s_GUICounterQueuedEventsStep != nullptr)
        s_GUICounterQueuedEventsStep();
}

// The world check's script: counts its OnGUI runs by the current event's type and logs, on every update, how
// many it had since the last update (the previous frame's layout and repaint passes of display 0, and the events
// queued for this frame's pre-update: the mouse events of a touch (a mouse-down also logs its position), an event
// outside the GUI's clip counted as ignored, and the key event the script sends once in the first pre-update after
// its start), so a run shows the GUI is driven from the frame and the scripts see the events. Each run draws a box
// of the default skin labelled "GUI".
struct GUICounter : KorvaEngine::ScriptBehaviour
{
    int32_t calls;
    int32_t layouts;
    int32_t repaints;
    int32_t mouseDowns;
    int32_t mouseUps;
    int32_t ignored;
    int32_t keyDowns;

    void Start()
    {
        PlayerLoopStepFunction& step = PlayerLoopCallbacks::Get().stepFunctions[kPreUpdateIMGUISendQueuedEvents];
        if (step == &GUICounterQueueKeyThenSend)
            return;
        s_GUICounterQueuedEventsStep = step;
        step = &GUICounterQueueKeyThenSend;
    }

    void OnDestroy()
    {
        PlayerLoopStepFunction& step = PlayerLoopCallbacks::Get().stepFunctions[kPreUpdateIMGUISendQueuedEvents];
        if (step == &GUICounterQueueKeyThenSend)
            step = s_GUICounterQueuedEventsStep;
    }

    void OnGUI()
    {
        ++calls;
        KorvaEngine::Event* current = KorvaEngine::Event::get_current();
        const int32_t type = current != nullptr ? current->get_type() : -1;
        layouts += type == KorvaEngine::kGUIEventKindLayout ? 1 : 0;
        repaints += type == KorvaEngine::kGUIEventKindRepaint ? 1 : 0;
        if (type == KorvaEngine::kGUIEventKindMouseDown)
        {
            ++mouseDowns;
            const KorvaEngine::Vector2 at = current->get_mousePosition();
            const std::string line = "UI world check: mouse down at GUI point (" + std::to_string(static_cast<int>(at.x)) + ", " +
                                     std::to_string(static_cast<int>(at.y)) + ")";
            KorvaEngine::DebugLog::Log(reinterpret_cast<VelmirObject*>(VelmirStringNew(line.c_str())));
        }
        mouseUps += type == KorvaEngine::kGUIEventKindMouseUp ? 1 : 0;
        ignored += type == KorvaEngine::kGUIEventKindIgnore ? 1 : 0;
        keyDowns += type == KorvaEngine::kGUIEventKindKeyDown ? 1 : 0;
        // The built-in skin's box with its text, drawn on the repaint.
        KorvaEngine::GUI::Box(KorvaEngine::Rect{10.0f, 10.0f, 200.0f, 60.0f}, VelmirStringNew("GUI"));
    }

    void Update()
    {
        const int frame = KorvaEngine::Time::get_frameCount() - 1;
        const std::string line = "UI world check: frame " + std::to_string(frame) + " after " + std::to_string(calls) +
                                 " OnGUI runs: " + std::to_string(layouts) + " layout, " + std::to_string(repaints) +
                                 " repaint, " + std::to_string(mouseDowns) + " mouse down, " + std::to_string(mouseUps) +
                                 " mouse up, " + std::to_string(ignored) + " ignored, " + std::to_string(keyDowns) + " key down";
        KorvaEngine::DebugLog::Log(reinterpret_cast<VelmirObject*>(VelmirStringNew(line.c_str())));
        calls = 0;
        layouts = 0;
        repaints = 0;
        mouseDowns = 0;
        mouseUps = 0;
        ignored = 0;
        keyDowns = 0;
    }
};

void LoadUIFrameCheckScripts(VelmirImage* image)
{
    VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaEngine::kUIModuleAssembly);
    VelmirDomainAssemblyOpen(VelmirDomainGet(), KorvaUI::kUIAssembly);
    const KorvaEngine::CoreModuleClasses& c = KorvaEngine::GetCoreModuleClasses();
    const KorvaEngine::UIModuleClasses& u = KorvaEngine::GetUIModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* rendererType = VelmirClassGetType(u.canvasRenderer);
    const VelmirType* canvasType = VelmirClassGetType(u.canvas);
    VelmirClassBuilder(VelmirImageAddClass(image, {.nameSpace = kUIFrameCheckNamespace,
                                                   .name = "CanvasFiller",
                                                   .parent = c.scriptBehaviour,
                                                   .size = sizeof(CanvasFiller)}))
        .Field("red", rendererType, &CanvasFiller::red)
        .Field("green", rendererType, &CanvasFiller::green)
        .Field("blue", rendererType, &CanvasFiller::blue)
        .Field("canvas", canvasType, &CanvasFiller::canvas)
        .Field("nestedCanvas", canvasType, &CanvasFiller::nestedCanvas)
        .Field("quad", VelmirClassGetType(c.mesh), &CanvasFiller::quad)
        .Field("material", VelmirClassGetType(c.material), &CanvasFiller::material)
        .Method<&CanvasFiller::Start>("Start", voidType, {})
        .Method<&CanvasFiller::Update>("Update", voidType, {});
    VelmirClassBuilder(
        VelmirImageAddClass(
            image,
            {.nameSpace = kUIFrameCheckNamespace, .name = "TextTicker", .parent = c.scriptBehaviour, .size = sizeof(TextTicker)}))
        .Field("label", VelmirClassGetType(KorvaUI::GetUIClasses().text), &TextTicker::label)
        .Field("taps", VelmirCorlibType(kVelmirCorlibInt32), &TextTicker::taps,
               kVelmirFieldAttributePrivate | kVelmirFieldAttributeNotSerialized)
        .Method<&TextTicker::Update>("Update", voidType, {});
    VelmirClassBuilder counter(VelmirImageAddClass(
        image,
        {.nameSpace = kUIFrameCheckNamespace, .name = "GUICounter", .parent = c.scriptBehaviour, .size = sizeof(GUICounter)}));
    const std::pair<const char*, int32_t GUICounter::*> counts[] = {
        {"calls", &GUICounter::calls},           {"layouts", &GUICounter::layouts},   {"repaints", &GUICounter::repaints},
        {"mouseDowns", &GUICounter::mouseDowns}, {"mouseUps", &GUICounter::mouseUps}, {"ignored", &GUICounter::ignored},
        {"keyDowns", &GUICounter::keyDowns}};
    for (const auto& [name, member] : counts)
        counter.Field(name, VelmirCorlibType(kVelmirCorlibInt32), member,
                      kVelmirFieldAttributePrivate | kVelmirFieldAttributeNotSerialized);
    counter.Method<&GUICounter::Start>("Start", voidType, {})
        .Method<&GUICounter::OnDestroy>("OnDestroy", voidType, {})
        .Method<&GUICounter::OnGUI>("OnGUI", voidType, {})
        .Method<&GUICounter::Update>("Update", voidType, {});
}
} // namespace

void RegisterUIFrameCheckScripts()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    VelmirRegisterAssembly(kUIFrameCheckAssembly, &LoadUIFrameCheckScripts);
}
