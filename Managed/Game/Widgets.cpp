// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/Game/Widgets.h"

#include <unordered_map>

#include "Managed/KorvaEngine/CoreModule/Object.h"

#include "Managed/Game/GameHelpers.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Sprite.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/UI/CanvasScaler.h"
#include "Managed/UI/Graphic.h"
#include "Managed/UI/Image.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/Selectable.h"
#include "Managed/UI/Text.h"
#include "Managed/UI/UIAssembly.h"
#include "Platform/Velmir/VelmirGC.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaGame::Widgets
{
namespace
{
using KorvaEngine::Color;
using KorvaEngine::Transform;

// The values kept for a widget without the widget library's component. The weak handle names the wrapper the
// entry belongs to: a later object at the same native address has another wrapper and starts afresh.
struct WidgetsKept
{
    uint32_t owner = 0;  // weak handle of the widget's wrapper
    uint32_t sprite = 0; // strong handle of the shown sprite; 0 for none
    // The defaults from here on are what a getter returns before anything was set: opaque white,
    // empty fill, clickable, no text.
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    float fill = 0.0f;
    bool raycastTarget = true;
    bool interactable = true;
    std::string text;
};

// Keyed by the native address of the widget. An address can be used again, so entries are reached
// through WidgetsEntry, which checks the owner.
std::unordered_map<const void*, WidgetsKept>& WidgetsStore()
{
    static std::unordered_map<const void*, WidgetsKept> store;
    return store;
}

// Frees the handles but leaves their numbers in the entry, so the caller must overwrite or remove
// it straight away; a second release would free them twice.
void WidgetsRelease(WidgetsKept& kept)
{
    if (kept.owner != 0)
        VelmirGCHandleFree(kept.owner);
    if (kept.sprite != 0)
        VelmirGCHandleFree(kept.sprite);
}

// Finds or creates the entry of a widget. If a new widget sits at the address of an old one, the
// owner handle no longer yields this wrapper, and a red color kept for the old widget goes back to
// white. The reference holds until the entry is erased; adding other entries does not move it.
WidgetsKept& WidgetsEntry(Transform* widget)
{
    Need(widget);
    WidgetsKept& kept = WidgetsStore()[widget->GetCachedPtr()];
    if (kept.owner == 0 || VelmirGCHandleGetTarget(kept.owner) != widget)
    {
        // The old handles have to go before the entry is overwritten, or their numbers would be
        // lost and the strong one would keep its sprite alive for good.
        WidgetsRelease(kept);
        kept = WidgetsKept{};
        // Weak, so that the store does not keep the wrapper of a widget alive.
        kept.owner = VelmirGCHandleNewWeak(widget);
    }
    return kept;
}

// The widget library's component of `klass` on the widget's object; null when the library or the component is
// not there.
template <class T> T* WidgetsComponent(KorvaEngine::GameObject* gameObject, VelmirClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    auto* component = static_cast<T*>(ComponentOf(gameObject, klass));
    // A wrapper can outlive its native object. The engine's own test turns such a component into
    // null here, so callers need only a pointer check.
    return KorvaEngine::Object::op_Implicit(component) ? component : nullptr;
}

template <class T> T* WidgetsComponent(Transform* widget, VelmirClass* klass)
{
    // The class is tested first, so without the library the widget is not asked for its object at
    // all.
    return klass != nullptr ? WidgetsComponent<T>(Need(widget)->get_gameObject(), klass) : nullptr;
}

KorvaUI::UiGraphic* WidgetsGraphic(Transform* widget)
{
    return WidgetsComponent<KorvaUI::UiGraphic>(widget, KorvaUI::GetUIClasses().uiGraphic);
}

KorvaUI::Image* WidgetsImage(Transform* widget)
{
    return WidgetsComponent<KorvaUI::Image>(widget, KorvaUI::GetUIClasses().imageClass);
}

KorvaUI::Selectable* WidgetsSelectable(Transform* widget)
{
    return WidgetsComponent<KorvaUI::Selectable>(widget, KorvaUI::GetUIClasses().selectable);
}

KorvaUI::Text* WidgetsText(Transform* widget)
{
    return WidgetsComponent<KorvaUI::Text>(widget, KorvaUI::GetUIClasses().text);
}
} // namespace

// Like the other getters here, it prefers the live component and falls back to the kept entry,
// which the first read creates with its defaults.
Color GetColor(Transform* widget)
{
    if (KorvaUI::UiGraphic* graphic = WidgetsGraphic(widget))
        return graphic->get_TintColor();
    return WidgetsEntry(widget).color;
}

// Writes to one place only, chosen the same way as in GetColor. A kept color is not carried over
// if the widget gains a graphic later.
void SetColor(Transform* widget, Color color)
{
    if (KorvaUI::UiGraphic* graphic = WidgetsGraphic(widget))
        graphic->set_TintColor(color);
    else
        WidgetsEntry(widget).color = color;
}

// Reads the color first so that red, green and blue survive the change of alpha.
void SetAlpha(Transform* widget, float alpha)
{
    Color color = GetColor(widget);
    color.a = alpha;
    SetColor(widget, color);
}

float GetFill(Transform* image)
{
    if (KorvaUI::Image* widget = WidgetsImage(image))
        return widget->get_FillFraction();
    return WidgetsEntry(image).fill;
}

// Without an image the value is held to 0 to 1 before it is kept: 1.5 is stored as 1 and -0.2 as
// 0.
void SetFill(Transform* image, float fill)
{
    if (KorvaUI::Image* widget = WidgetsImage(image))
        widget->set_FillFraction(fill);
    else
        WidgetsEntry(image).fill = fill < 0.0f ? 0.0f : fill > 1.0f ? 1.0f : fill; // as the image clamps it
}

KorvaEngine::Sprite* GetSprite(Transform* image)
{
    if (KorvaUI::Image* widget = WidgetsImage(image))
        return widget->get_SourceSprite();
    const uint32_t sprite = WidgetsEntry(image).sprite;
    return sprite != 0 ? reinterpret_cast<KorvaEngine::Sprite*>(VelmirGCHandleGetTarget(sprite)) : nullptr;
}

void SetSprite(Transform* image, KorvaEngine::Sprite* sprite)
{
    if (KorvaUI::Image* widget = WidgetsImage(image))
    {
        widget->set_SourceSprite(sprite);
        return;
    }
    WidgetsKept& kept = WidgetsEntry(image);
    // The entry owns one strong handle at most, so the previous one is freed before its number is
    // replaced. A null sprite leaves 0, which GetSprite reads as none.
    if (kept.sprite != 0)
        VelmirGCHandleFree(kept.sprite);
    kept.sprite = sprite != nullptr ? VelmirGCHandleNew(sprite) : 0;
}

bool GetRaycastTarget(Transform* widget)
{
    if (KorvaUI::UiGraphic* graphic = WidgetsGraphic(widget))
        return graphic->get_ReceivesRaycasts();
    return WidgetsEntry(widget).raycastTarget;
}

void SetRaycastTarget(Transform* widget, bool value)
{
    if (KorvaUI::UiGraphic* graphic = WidgetsGraphic(widget))
        graphic->set_ReceivesRaycasts(value);
    else
        WidgetsEntry(widget).raycastTarget = value;
}

bool GetInteractable(Transform* widget)
{
    if (KorvaUI::Selectable* selectable = WidgetsSelectable(widget))
        return selectable->get_interactable();
    return WidgetsEntry(widget).interactable;
}

void SetInteractable(Transform* widget, bool value)
{
    if (KorvaUI::Selectable* selectable = WidgetsSelectable(widget))
        selectable->set_interactable(value);
    else
        WidgetsEntry(widget).interactable = value;
}

// Null content of the component comes back as an empty string, so a caller cannot tell the two
// apart.
std::string GetText(Transform* label)
{
    if (KorvaUI::Text* widget = WidgetsText(label))
    {
        VelmirString* content = widget->get_Content();
        return content != nullptr ? VelmirStringToUTF8(content) : std::string();
    }
    return WidgetsEntry(label).text;
}

void SetText(Transform* label, const std::string& text)
{
    if (KorvaUI::Text* widget = WidgetsText(label))
        widget->set_Content(NewText(text));
    else
        WidgetsEntry(label).text = text;
}

// Compares the characters, not the pointers; text must not be null.
bool TextShows(Transform* label, const char* text)
{
    return GetText(label) == text;
}

// There is no kept value for this one: without a scaler on the canvas the resolution is dropped.
void SetReferenceResolution(KorvaEngine::GameObject* canvas, KorvaEngine::Vector2 resolution)
{
    auto* scaler = WidgetsComponent<KorvaUI::CanvasScaler>(Need(canvas), KorvaUI::GetUILayoutClasses().canvasScaler);
    if (scaler != nullptr)
        scaler->set_referenceResolution(resolution);
}

void ForgetDestroyed()
{
    auto& store = WidgetsStore();
    // The step is taken in the body, because erase invalidates the iterator and returns the next
    // one.
    for (auto it = store.begin(); it != store.end();)
    {
        // Yields null once the wrapper has been collected, and a wrapper that tests false once its
        // native object is destroyed. Both cases lead to removal.
        auto* widget = reinterpret_cast<KorvaEngine::Object*>(VelmirGCHandleGetTarget(it->second.owner));
        if (KorvaEngine::Object::op_Implicit(widget))
            ++it;
        else
        {
            WidgetsRelease(it->second);
            it = store.erase(it);
        }
    }
}

// Empties the store without freeing a handle, unlike ForgetAll. It fits only when the runtime that
// gave out the handles has ended; in a running one the strong handles would go on holding their
// sprites.
void DropAllOfEndedRuntime()
{
    WidgetsStore().clear();
}

// Needs the runtime still running, as it frees each handle. The clear must follow, because the
// entries still carry the freed numbers.
void ForgetAll()
{
    for (auto& [address, kept] : WidgetsStore())
        WidgetsRelease(kept);
    WidgetsStore().clear();
}
} // namespace KorvaGame::Widgets
