// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The layout vocabulary of the widget library and its rebuild driver.
//
// Interfaces (managed, called through the runtime so script implementations take part): `ILayoutSizeSource`
// (an object's minimum, ideal and stretch sizes with a priority), `ILayoutExemption` (leave this child out of
// its group), `ILayoutArranger` (sizes or places rects in the arrange passes) with the markers `ILayoutContainer`
// (arranges its children: the groups) and `ILayoutSelfArranger` (sizes its own rect: the fitters).
//
// `LayoutElement`: a designer's per-object override of the sizes. `LayoutQuery`: resolves one size of one object
// among all its providers: a higher priority wins whatever its value, among equal priorities the larger value
// wins, a negative value is no opinion; a null or destroyed rect answers 0. `LayoutRebuildTask`: turns a request
// for one rect into a rebuild of its topmost enclosing layout root, queued once per root (a task equals any
// object with its root's hash code) in the canvas rebuild registry's layout pass, where it runs four walks:
// widths bottom-up, widths top-down, heights bottom-up, heights top-down. Main thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>

#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/UI/UiComponentBase.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"

struct VelmirClass;
struct VelmirImage;
struct VelmirList;

namespace KorvaEngine
{
struct Component;
struct RectTransform;
struct Transform;
} // namespace KorvaEngine

namespace KorvaUI
{
// The classes of the layout and control part of "KorvaUI.dll"; null until the assembly is loaded.
struct UILayoutClasses
{
    VelmirClass* sizeSource = nullptr;   // ILayoutSizeSource
    VelmirClass* exemption = nullptr;    // ILayoutExemption
    VelmirClass* arranger = nullptr;     // ILayoutArranger
    VelmirClass* container = nullptr;    // ILayoutContainer
    VelmirClass* selfArranger = nullptr; // ILayoutSelfArranger
    VelmirClass* layoutElement = nullptr;
    VelmirClass* layoutQuery = nullptr;
    VelmirClass* rebuildTask = nullptr;
    VelmirClass* layoutGroupBase = nullptr;
    VelmirClass* linearLayoutGroup = nullptr;
    VelmirClass* horizontalLayoutGroup = nullptr;
    VelmirClass* verticalLayoutGroup = nullptr;
    VelmirClass* gridLayoutGroup = nullptr;
    VelmirClass* gridCorner = nullptr;
    VelmirClass* gridFillAxis = nullptr;
    VelmirClass* gridCountRule = nullptr;
    VelmirClass* deferredRelayout = nullptr;
    VelmirClass* canvasScaler = nullptr;
    VelmirClass* scaleMode = nullptr;
    VelmirClass* screenMatchMode = nullptr;
    VelmirClass* physicalUnit = nullptr;
    VelmirClass* aspectRatioFitter = nullptr;
    VelmirClass* aspectMode = nullptr;
    VelmirClass* contentSizeFitter = nullptr;
    VelmirClass* fitMode = nullptr;
    // Value controls.
    VelmirClass* scrollbar = nullptr;
    VelmirClass* scrollbarDirection = nullptr;
    VelmirClass* scrollbarEvent = nullptr;
    VelmirClass* scrollbarRepeat = nullptr;
    VelmirClass* slider = nullptr;
    VelmirClass* sliderDirection = nullptr;
    VelmirClass* sliderEvent = nullptr;
    VelmirClass* toggle = nullptr;
    VelmirClass* toggleFade = nullptr;
    VelmirClass* toggleEvent = nullptr;
    VelmirClass* toggleGroup = nullptr;
    VelmirClass* toggleCheckedSequence = nullptr;
    VelmirClass* toggleCheckedEnumerator = nullptr;
    VelmirClass* scrollRect = nullptr;
    VelmirClass* scrollEdgeBehaviour = nullptr;
    VelmirClass* scrollbarShowMode = nullptr;
    VelmirClass* scrollPositionEvent = nullptr;
    VelmirClass* dropdown = nullptr;
    VelmirClass* dropdownOption = nullptr;
    VelmirClass* dropdownOptionList = nullptr;
    VelmirClass* dropdownValueEvent = nullptr;
    VelmirClass* dropdownRow = nullptr;
    VelmirClass* dropdownRowListener = nullptr;
    VelmirClass* dropdownListDisposal = nullptr;
    VelmirClass* factoryResources = nullptr;
    VelmirClass* controlFactory = nullptr;
    VelmirClass* inputField = nullptr;
    VelmirClass* inputBlinkRoutine = nullptr;
    VelmirClass* inputDragScrollRoutine = nullptr;
};
const UILayoutClasses& GetUILayoutClasses();
UILayoutClasses& GetUILayoutClassesForLoading();

/// Stores `value` into `field` only when it differs (the type's own equality); true exactly when it stored.
/// Setters refresh only on true.
template <typename T> bool AssignValueIfChanged(T& field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

/// A "Korva.UI" enum class with the given members.
VelmirClass* AddUiEnum(VelmirImage* image, const char* name, std::initializer_list<std::pair<const char*, int32_t>> members);
/// A serializable "Korva.UI" subclass of the one-argument event over `argument`; the event and its listener
/// delegate type are registered ahead for the argument.
VelmirClass* AddUiValueEvent(VelmirImage* image, const char* name, const VelmirType* argument);
/// The Reset of the library's one-shot routines: raises NotSupportedException.
[[noreturn]] void RaiseRoutineReset();
/// The enumerator members of a one-shot routine class T (MoveNext, Current, Reset, Dispose).
template <typename T> void AddUiRoutineMembers(VelmirClass* klass)
{
    const VelmirBaseClasses& base = VelmirGetBaseClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    constexpr uint32_t kVirtual = KorvaEngine::kCoreMethod | kVelmirMethodAttributeVirtual;
    VelmirClassBuilder(klass)
        .template Method<&T::MoveNext>("MoveNext", VelmirCorlibType(kVelmirCorlibBoolean), {}, kVirtual)
        .template Method<&T::get_Current>("get_Current", VelmirCorlibType(kVelmirCorlibObject), {},
                                          KorvaEngine::kCoreSpecialMethod | kVelmirMethodAttributeVirtual)
        .template Method<&T::Reset>("Reset", voidType, {}, kVirtual)
        .template Method<&T::Dispose>("Dispose", voidType, {}, kVirtual)
        .Property("Current", "get_Current", nullptr)
        .Implements(base.iEnumerator)
        .Implements(base.iDisposable);
}

/// The required-components attribute initializer of a component that needs a rect transform.
void RequireRectTransform(VelmirObject* attribute);

void FillOrderedComponentMenu(VelmirObject* attribute, const char* path, int32_t order);
/// The initializer of a component's menu-path attribute with its place in the menu.
template <const char* Path, int32_t Order> void InitOrderedComponentMenu(VelmirObject* attribute)
{
    FillOrderedComponentMenu(attribute, Path, Order);
}

inline constexpr char kLayoutElementMenuPath[] = "Layout/Layout Element";
inline constexpr int32_t kLayoutElementMenuOrder = 140;

// Calls of the layout interfaces on any implementation (a managed exception propagates).
struct LayoutCalls
{
    static bool IsSizeSource(VelmirObject* component);
    static bool IsExemption(VelmirObject* component);
    static bool IsArranger(VelmirObject* component);
    static bool IsContainer(VelmirObject* component);
    static bool IsSelfArranger(VelmirObject* component);
    static void ComputeWidthInputs(VelmirObject* source);
    static void ComputeHeightInputs(VelmirObject* source);
    static float MinimumWidth(VelmirObject* source);
    static float IdealWidth(VelmirObject* source);
    static float StretchWidth(VelmirObject* source);
    static float MinimumHeight(VelmirObject* source);
    static float IdealHeight(VelmirObject* source);
    static float StretchHeight(VelmirObject* source);
    static int32_t SourcePriority(VelmirObject* source);
    static bool ExcludeFromLayout(VelmirObject* exemption);
    static void ArrangeWidths(VelmirObject* arranger);
    static void ArrangeHeights(VelmirObject* arranger);
    /// A component that is a behaviour counts only when active and enabled; any other component always counts.
    static bool CountsAsActive(VelmirObject* component);
    /// Fills `list` (emptied first) with the components of the object that implement `interfaceClass`, in
    /// component order.
    static void FillImplementations(KorvaEngine::Component* owner, VelmirClass* interfaceClass, VelmirList* list);
    /// The rect transform of a transform, or null when it is none, dead or a plain transform.
    static KorvaEngine::RectTransform* AsRect(KorvaEngine::Transform* transform);
};

// "Korva.UI.LayoutElement".
struct LayoutElement : UiComponentBase
{
    bool m_ExcludeFromLayout;
    float m_MinimumWidth;
    float m_MinimumHeight;
    float m_IdealWidth;
    float m_IdealHeight;
    float m_StretchWidth;
    float m_StretchHeight;
    int32_t m_SourcePriority;

    void Construct();
    bool get_excludeFromLayout() { return m_ExcludeFromLayout; }
    void set_excludeFromLayout(bool value);
    float get_minimumWidth() { return m_MinimumWidth; }
    void set_minimumWidth(float value);
    float get_minimumHeight() { return m_MinimumHeight; }
    void set_minimumHeight(float value);
    float get_idealWidth() { return m_IdealWidth; }
    void set_idealWidth(float value);
    float get_idealHeight() { return m_IdealHeight; }
    void set_idealHeight(float value);
    float get_stretchWidth() { return m_StretchWidth; }
    void set_stretchWidth(float value);
    float get_stretchHeight() { return m_StretchHeight; }
    void set_stretchHeight(float value);
    int32_t get_sourcePriority() { return m_SourcePriority; }
    void set_sourcePriority(int32_t value);
    void ComputeWidthInputs() {}
    void ComputeHeightInputs() {}
    /// Usable: a rebuild request for the own rect; else nothing.
    void MarkForRelayout();
    void OnEnable() { MarkForRelayout(); }
    /// A rebuild request for the own rect without the usable test: the element is no longer usable here, yet its
    /// sizes have just stopped counting.
    void OnDisable();
    void OnBeforeTransformParentChanged() { MarkForRelayout(); }
    void OnTransformParentChanged() { MarkForRelayout(); }
    void OnDidApplyAnimationProperties() { MarkForRelayout(); }
};

// Which size a query reads.
enum class LayoutProperty : int32_t
{
    MinimumWidth,
    IdealWidth,
    StretchWidth,
    MinimumHeight,
    IdealHeight,
    StretchHeight,
};

// "Korva.UI.LayoutQuery" (static).
struct LayoutQuery
{
    /// The width form for axis 0, the height form for any other axis.
    static float MinimumSize(KorvaEngine::RectTransform* rect, int32_t axis);
    static float IdealSize(KorvaEngine::RectTransform* rect, int32_t axis);
    static float StretchSize(KorvaEngine::RectTransform* rect, int32_t axis);
    static float MinimumWidth(KorvaEngine::RectTransform* rect);
    static float MinimumHeight(KorvaEngine::RectTransform* rect);
    /// Never below the resolved minimum.
    static float IdealWidth(KorvaEngine::RectTransform* rect);
    static float IdealHeight(KorvaEngine::RectTransform* rect);
    static float StretchWidth(KorvaEngine::RectTransform* rect);
    static float StretchHeight(KorvaEngine::RectTransform* rect);
    /// The winning value among the object's active size sources, `fallback` when none states one, 0 for a null
    /// or destroyed rect. `source` (when given) receives the winner, or null when the fallback stands.
    static float ResolveProperty(KorvaEngine::RectTransform* rect, LayoutProperty property, float fallback,
                                 VelmirObject** source = nullptr);
};

// "Korva.UI.LayoutRebuildTask": pooled; equal to any object whose hash code is its root's.
struct LayoutRebuildTask : VelmirObject
{
    KorvaEngine::RectTransform* m_Target;
    int32_t m_TargetHash;

    /// Queues a rebuild of the layout root of `rect` (see the file comment); null or destroyed: nothing.
    static void RequestRebuild(KorvaEngine::RectTransform* rect);
    static void QueueRoot(KorvaEngine::RectTransform* root);
    /// The four walks under `root` at once, outside the registry; a null root raises NullReferenceException and a
    /// destroyed one does nothing (neither takes a task).
    static void RebuildNow(KorvaEngine::RectTransform* root);
    static bool HasActiveArranger(KorvaEngine::RectTransform* rect, VelmirList* scratch);
    using ComponentAction = void (*)(VelmirObject* component);
    /// Post-order over size sources; stops below an object with no active size source and no container.
    static void GatherSizes(KorvaEngine::RectTransform* rect, ComponentAction action);
    /// Pre-order over active arrangers (self-arrangers first); stops below an object without one.
    static void ApplyArrangement(KorvaEngine::RectTransform* rect, ComponentAction action);
    static void DropInactiveBehaviours(VelmirList* components);
    /// The engine's notification that `rect`'s driven properties must be computed again: RequestRebuild.
    static void OnDrivenPropertiesReapply(KorvaEngine::RectTransform* rect);
    /// The pool of tasks (created on first use, together with the subscription to the notification above).
    static VelmirObject* Pool();
    /// Forgets the pool of an earlier domain.
    static void Reset();

    void Attach(KorvaEngine::RectTransform* root);
    void Detach();
    void Rebuild(int32_t pass);
    KorvaEngine::Transform* GetTransform();
    void LayoutRebuildFinished();
    void GraphicRebuildFinished() {}
    bool IsDestroyed();
    bool Equals(VelmirObject* other);
    int32_t GetHashCode() { return m_TargetHash; }
    VelmirString* ToString();
};

/// Registers the five layout interfaces (before any size source is registered).
void RegisterUILayoutInterfaces(VelmirImage* image);
/// Registers LayoutElement, LayoutQuery and LayoutRebuildTask.
void RegisterUILayoutClasses(VelmirImage* image);
} // namespace KorvaUI
