// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// `UiComponentBase`: the base of the widget library's components. It turns the engine's script messages into
// overridable hooks that do nothing by default and adds two queries, `IsActive` (enabled and on an active
// object) and `IsDestroyed` (the engine object is gone). `InputSource`: the component through which input modules
// read input; every query is virtual, so a subclass set as a module's source override feeds other input, while
// the default forwards to the engine's input bindings. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Input.h"
#include "Managed/KorvaEngine/CoreModule/ScriptBehaviour.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"

struct VelmirImage;
struct VelmirString;

namespace KorvaUI
{
// "Korva.UI.UiComponentBase"; no fields.
struct UiComponentBase : KorvaEngine::ScriptBehaviour
{
    void Awake() {}
    void OnEnable() {}
    void Start() {}
    void OnDisable() {}
    void OnDestroy() {}
    bool IsActive();
    void OnRectTransformDimensionsChange() {}
    void OnBeforeTransformParentChanged() {}
    void OnTransformParentChanged() {}
    void OnDidApplyAnimationProperties() {}
    void OnCanvasGroupChanged() {}
    void OnCanvasHierarchyChanged() {}
    bool IsDestroyed();

    /// The virtual queries called on any component of the library (a subclass's override runs).
    static bool CallIsActive(UiComponentBase* component);
    static bool CallIsDestroyed(UiComponentBase* component);
};
static_assert(sizeof(UiComponentBase) == sizeof(KorvaEngine::Object));

// "Korva.UI.InputSource"; no fields. The Call* forms dispatch to a subclass's override.
struct InputSource : UiComponentBase
{
    VelmirString* get_compositionString();
    int32_t get_imeCompositionMode();
    void set_imeCompositionMode(int32_t value);
    KorvaEngine::Vector2 get_compositionCursorPos();
    void set_compositionCursorPos(KorvaEngine::Vector2 value);
    bool get_mousePresent();
    bool GetMouseButtonDown(int32_t button);
    bool GetMouseButtonUp(int32_t button);
    bool GetMouseButton(int32_t button);
    /// The engine's mouse position without z.
    KorvaEngine::Vector2 get_mousePosition();
    KorvaEngine::Vector2 get_mouseScrollDelta();
    bool get_touchSupported();
    int32_t get_touchCount();
    KorvaEngine::Touch GetTouch(int32_t index);
    float GetAxisRaw(VelmirString* axisName);
    bool GetButtonDown(VelmirString* buttonName);

    bool CallMousePresent();
    bool CallGetMouseButtonDown(int32_t button);
    bool CallGetMouseButtonUp(int32_t button);
    bool CallGetMouseButton(int32_t button);
    KorvaEngine::Vector2 CallMousePosition();
    KorvaEngine::Vector2 CallMouseScrollDelta();
    bool CallTouchSupported();
    int32_t CallTouchCount();
    KorvaEngine::Touch CallGetTouch(int32_t index);
    float CallGetAxisRaw(VelmirString* axisName);
    bool CallGetButtonDown(VelmirString* buttonName);
};
static_assert(sizeof(InputSource) == sizeof(KorvaEngine::Object));

void RegisterUIComponentClasses(VelmirImage* image);
} // namespace KorvaUI
