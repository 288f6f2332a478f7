// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// `Selectable`: the base of every interactive widget. It derives the interaction state (normal, highlighted,
// pressed; disabled shown on top) from the pointer-over, pointer-held and selected flags, its interactable flag
// and the canvas groups above it, shows that state on its highlight graphic (tint or sprite swap) or as a trigger
// of the Animator on its own object, and moves the selection to neighbours, explicit or found by a search over
// every enabled selectable. `Navigation` is the record of how neighbours are found; `SpriteState` the three
// sprites of a sprite swap. `Button` raises its click event when pressed with the primary button or submitted.
// Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Color.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"
#include "Managed/UI/SelectionTransitions.h"
#include "Managed/UI/UiComponentBase.h"

struct VelmirImage;
struct VelmirList;
struct VelmirString;

namespace KorvaEngine
{
struct Animator;
struct GameObject;
struct RectTransform;
struct Sprite;
namespace Events
{
struct KorvaEvent;
}
} // namespace KorvaEngine

namespace KorvaUI
{
struct AxisEvent;
struct Image;
struct PointerEvent;
struct Selectable;
struct UiEvent;
struct UiGraphic;

// "Korva.UI.Navigation/NavigationMode": bit 1 allows horizontal moves, bit 2 vertical ones.
enum NavigationMode : int32_t
{
    kNavigationNoNavigation = 0,
    kNavigationHorizontalOnly = 1,
    kNavigationVerticalOnly = 2,
    kNavigationAutomaticAll = 3,
    kNavigationExplicitTargets = 4,
};

// "Korva.UI.InteractionState" and "Korva.UI.TransitionKind".
enum InteractionState : int32_t
{
    kStateNormal = 0,
    kStateHighlighted = 1,
    kStatePressed = 2,
    kStateDisabled = 3,
};
enum TransitionKind : int32_t
{
    kTransitionNone = 0,
    kTransitionTint = 1,
    kTransitionSwapSprite = 2,
    kTransitionAnimate = 3,
};

inline constexpr char kIsHeldDownObsoleteText[] = "Is Pressed no longer requires eventData";
inline constexpr char kSelectableMenuPath[] = "UI/Selectable";
inline constexpr int32_t kSelectableMenuOrder = 70;
inline constexpr char kButtonMenuPath[] = "UI/Button";
inline constexpr int32_t kButtonMenuOrder = 30;

// "Korva.UI.Navigation" (value record).
struct Navigation
{
    int32_t m_NavMode; // former key "mode"
    Selectable* m_SelectOnUp;
    Selectable* m_DownNeighbour;
    Selectable* m_LeftNeighbour;
    Selectable* m_RightNeighbour;

    /// Automatic in all directions, no explicit targets.
    static Navigation DefaultNavigation();
    /// Equal modes and equal targets under engine-object equality (a destroyed target equals none).
    bool SameNavigation(Navigation other) const;
};

// "Korva.UI.SpriteState" (value record).
struct SpriteState
{
    KorvaEngine::Sprite* m_HighlightedSprite;
    KorvaEngine::Sprite* pressedSprite;
    KorvaEngine::Sprite* disabledSprite;

    bool SameSprites(SpriteState other) const;
};

// "Korva.UI.Selectable".
struct Selectable : UiComponentBase
{
    Navigation navigation;                 // stored
    int32_t transition;                    // stored, TransitionKind
    TransitionColors colors;               // stored
    SpriteState spriteState;               // stored
    TransitionTriggers* animationTriggers; // stored
    bool m_IsInteractable;                 // stored
    UiGraphic* highlightGraphic;           // stored; former key "m_HighlightGraphic"
    bool m_CanvasGroupsPermit;
    int32_t m_CurrentState;
    bool m_PointerOver;
    bool m_PointerHeld;
    bool m_IsSelected;
    VelmirList* m_CanvasGroupScratch; // List<Component>

    void Construct();
    /// Every enabled selectable in enabling order (the list itself).
    static VelmirList* GetAllSelectables();
    /// Forgets the list of an earlier domain.
    static void Reset();

    Navigation get_navigation() { return navigation; }
    void set_navigation(Navigation value);
    int32_t get_transition() { return transition; }
    void set_transition(int32_t value);
    TransitionColors get_colors() { return colors; }
    void set_colors(TransitionColors value);
    SpriteState get_spriteState() { return spriteState; }
    void set_spriteState(SpriteState value);
    TransitionTriggers* get_animationTriggers() { return animationTriggers; }
    void set_animationTriggers(TransitionTriggers* value);
    UiGraphic* get_highlightGraphic() { return highlightGraphic; }
    void set_highlightGraphic(UiGraphic* value);
    bool get_interactable() { return m_IsInteractable; }
    /// Switching off while selected clears the event system's selection.
    void set_interactable(bool value);
    Image* get_TargetImage();
    void set_TargetImage(Image* value);
    /// The Animator on the widget's own object, looked up on every call; null without one.
    KorvaEngine::Animator* get_TargetAnimator();

    bool CanInteract();
    void RefreshVisuals(bool instant);
    void RefreshFromEvent(UiEvent* record);
    void RecomputeState(UiEvent* record);
    bool IsHeldDown();
    bool ShouldHighlight(UiEvent* record);
    void ResetStateInstantly();
    void ApplyStateVisuals(int32_t state, bool instant);
    void TintTarget(KorvaEngine::Color color, bool instant);
    void SwapTargetSprite(KorvaEngine::Sprite* sprite);
    /// With the animate transition and an active, enabled Animator that plays: resets the four state triggers,
    /// then sets `name`. A null or empty name fires nothing.
    void FireAnimationTrigger(VelmirString* name);

    Selectable* NeighbourOnLeft();
    Selectable* NeighbourOnRight();
    Selectable* NeighbourAbove();
    Selectable* NeighbourBelow();
    Selectable* FindNeighbourInDirection(KorvaEngine::Vector3 direction);
    static KorvaEngine::Vector3 RectEdgePointTowards(KorvaEngine::RectTransform* rect, KorvaEngine::Vector2 direction);
    static void MoveSelectionTo(AxisEvent* record, Selectable* target);

    void HandleMove(AxisEvent* record);
    void HandlePointerDown(PointerEvent* record);
    void HandlePointerUp(PointerEvent* record);
    void HandlePointerEnter(PointerEvent* record);
    void HandlePointerExit(PointerEvent* record);
    void HandleSelect(UiEvent* record);
    void HandleDeselect(UiEvent* record);
    void RequestSelection();

    void Awake();
    void OnEnable();
    void OnDisable();
    void OnDidApplyAnimationProperties() { RefreshVisuals(false); }
    void OnCanvasGroupChanged();

    /// The overridable members through the runtime.
    bool CallCanInteract();
    void CallApplyStateVisuals(int32_t state, bool instant);
    void CallResetStateInstantly();
    Selectable* CallNeighbour(int direction);
};

// "Korva.UI.Button".
struct Button : Selectable
{
    KorvaEngine::Events::KorvaEvent* m_OnClick; // stored as "onClick"

    void Construct();
    KorvaEngine::Events::KorvaEvent* get_onClick() { return m_OnClick; }
    void set_onClick(KorvaEngine::Events::KorvaEvent* value) { m_OnClick = value; }
    /// Usable and interactable: a profiler marker, then the click event.
    void Press();
    void HandlePointerClick(PointerEvent* record);
    /// Press; then, still usable and interactable, show pressed and restore the state after the fade time.
    void HandleSubmit(UiEvent* record);
};

// "Korva.UI.Button/SubmitRestore": the coroutine that restores a submitted button's state after its fade time.
struct ButtonSubmitRestore : VelmirObject
{
    Button* m_Button;
    float m_FadeTime;
    float m_Elapsed;
    int32_t m_State; // 0 counting, 1 done

    static ButtonSubmitRestore* New(Button* button);
    bool MoveNext();
    VelmirObject* get_Current() { return nullptr; }
    /// Raises NotSupportedException.
    void Reset();
    void Dispose() { m_State = 1; }
};

void RegisterUISelectableClasses(VelmirImage* image);
} // namespace KorvaUI
