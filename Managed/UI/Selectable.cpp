// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/Selectable.h"

#include <cmath>
#include <limits>

#include "Managed/KorvaEngine/AnimationModule/AnimationModule.h"
#include "Managed/KorvaEngine/AnimationModule/Animator.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/CoreModule/FieldMarkers.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Quaternion.h"
#include "Managed/KorvaEngine/CoreModule/Sprite.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/EventDispatch.h"
#include "Managed/UI/EventSystem.h"
#include "Managed/UI/Graphic.h"
#include "Managed/UI/Image.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIContainers.h"
#include "Managed/UI/UIManaged.h"
#include "Managed/UI/UiClassRegistration.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaUI
{
using KorvaEngine::Color;
using KorvaEngine::Vector2;
using KorvaEngine::Vector3;

namespace
{
constexpr char kInteractableHint[] = "Can the Selectable be interacted with?"; // the inspector's tooltip

// Every enabled selectable in enabling order: static storage the collector scans.
VelmirList* s_AllSelectables = nullptr;

struct SelectableMethods
{
    const VelmirMethod* canInteract = nullptr;
    const VelmirMethod* applyStateVisuals = nullptr;
    const VelmirMethod* resetStateInstantly = nullptr;
    const VelmirMethod* neighbours[4] = {}; // left, up, right, down (the move directions' order)
};
SelectableMethods s_SelectableMethods;

constexpr char kButtonMarkerText[] = "Button press";

VelmirObject* SelectableTypeObject(VelmirClass* klass)
{
    return VelmirTypeGetObject(VelmirClassGetType(klass));
}

bool SelectableIs(VelmirObject* object, VelmirClass* klass)
{
    return object != nullptr && VelmirClassIsSubclassOf(VelmirObjectGetClass(object), klass, false);
}
} // namespace

// ---- records -----------------------------------------------------------------------------------------------------

Navigation Navigation::DefaultNavigation()
{
    return Navigation{kNavigationAutomaticAll, nullptr, nullptr, nullptr, nullptr};
}

bool Navigation::SameNavigation(Navigation other) const
{
    return m_NavMode == other.m_NavMode && SameObject(m_SelectOnUp, other.m_SelectOnUp) &&
           SameObject(m_DownNeighbour, other.m_DownNeighbour) && SameObject(m_LeftNeighbour, other.m_LeftNeighbour) &&
           SameObject(m_RightNeighbour, other.m_RightNeighbour);
}

bool SpriteState::SameSprites(SpriteState other) const
{
    return SameObject(m_HighlightedSprite, other.m_HighlightedSprite) && SameObject(pressedSprite, other.pressedSprite) &&
           SameObject(disabledSprite, other.disabledSprite);
}

// ---- Selectable --------------------------------------------------------------------------------------------------

void Selectable::Construct()
{
    navigation = Navigation::DefaultNavigation();
    transition = kTransitionTint;
    colors = TransitionColors::Default();
    animationTriggers = TransitionTriggers::New();
    m_IsInteractable = true;
    m_CanvasGroupsPermit = true;
    m_CanvasGroupScratch = NewUiList(KorvaEngine::GetCoreModuleClasses().component);
}

VelmirList* Selectable::GetAllSelectables()
{
    if (s_AllSelectables == nullptr)
        s_AllSelectables = NewUiList(GetUIClasses().selectable);
    return s_AllSelectables;
}

void Selectable::Reset()
{
    s_AllSelectables = nullptr;
}

void Selectable::set_navigation(Navigation value)
{
    if (navigation.SameNavigation(value))
        return;
    navigation = value;
    RefreshVisuals(false);
}

void Selectable::set_transition(int32_t value)
{
    if (transition == value)
        return;
    transition = value;
    RefreshVisuals(false);
}

void Selectable::set_colors(TransitionColors value)
{
    if (TransitionColors::op_Equality(colors, value))
        return;
    colors = value;
    RefreshVisuals(false);
}

void Selectable::set_spriteState(SpriteState value)
{
    if (spriteState.SameSprites(value))
        return;
    spriteState = value;
    RefreshVisuals(false);
}

void Selectable::set_animationTriggers(TransitionTriggers* value)
{
    if (animationTriggers == value)
        return;
    animationTriggers = value;
    RefreshVisuals(false);
}

void Selectable::set_highlightGraphic(UiGraphic* value)
{
    if (SameObject(highlightGraphic, value))
        return;
    highlightGraphic = value;
    RefreshVisuals(false);
}

void Selectable::set_interactable(bool value)
{
    if (m_IsInteractable == value)
        return;
    m_IsInteractable = value;
    EventSystem* system = EventSystem::get_current();
    if (!value && IsAlive(system) && SameObject(system->get_currentSelection(), get_gameObject()))
        system->SelectObject(nullptr);
    if (m_IsInteractable)
        RecomputeState(nullptr);
    RefreshVisuals(false);
}

Image* Selectable::get_TargetImage()
{
    return SelectableIs(highlightGraphic, GetUIClasses().imageClass) ? static_cast<Image*>(highlightGraphic) : nullptr;
}

void Selectable::set_TargetImage(Image* value)
{
    highlightGraphic = value;
}

KorvaEngine::Animator* Selectable::get_TargetAnimator()
{
    // Without the animation module's classes no object can carry an Animator.
    VelmirClass* animatorClass = KorvaEngine::GetAnimationModuleClasses().animator;
    if (animatorClass == nullptr)
        return nullptr;
    return static_cast<KorvaEngine::Animator*>(GetComponent(SelectableTypeObject(animatorClass)));
}

bool Selectable::CanInteract()
{
    return m_CanvasGroupsPermit && m_IsInteractable;
}

void Selectable::RefreshVisuals(bool instant)
{
    int32_t state = m_CurrentState;
    if (CallIsActive(this) && !CallCanInteract())
        state = kStateDisabled;
    CallApplyStateVisuals(state, instant);
}

void Selectable::RefreshFromEvent(UiEvent* record)
{
    if (!CallIsActive(this) || !CallCanInteract())
        return;
    RecomputeState(record);
    RefreshVisuals(false);
}

void Selectable::RecomputeState(UiEvent* record)
{
    if (IsHeldDown())
        m_CurrentState = kStatePressed;
    else
        m_CurrentState = ShouldHighlight(record) ? kStateHighlighted : kStateNormal;
}

bool Selectable::IsHeldDown()
{
    return CallIsActive(this) && m_PointerOver && m_PointerHeld;
}

bool Selectable::ShouldHighlight(UiEvent* record)
{
    if (!CallIsActive(this) || IsHeldDown())
        return false;
    bool result = m_IsSelected;
    if (SelectableIs(record, GetUIClasses().pointerEvent))
    {
        KorvaEngine::GameObject* press = static_cast<PointerEvent*>(record)->get_pressedObject();
        KorvaEngine::GameObject* own = get_gameObject();
        const bool pressedHere = SameObject(press, own);
        result = result || (m_PointerHeld && !m_PointerOver && pressedHere) || (!m_PointerHeld && m_PointerOver && pressedHere) ||
                 (!m_PointerHeld && m_PointerOver && !IsAlive(press));
    }
    else
        result = result || m_PointerOver;
    return result;
}

void Selectable::ResetStateInstantly()
{
    m_PointerOver = false;
    m_PointerHeld = false;
    m_IsSelected = false;
    if (transition == kTransitionTint)
        TintTarget(Color(1.0f, 1.0f, 1.0f, 1.0f), true);
    else if (transition == kTransitionSwapSprite)
        SwapTargetSprite(nullptr);
    else if (transition == kTransitionAnimate && animationTriggers != nullptr)
        FireAnimationTrigger(animationTriggers->m_NormalTrigger);
}

void Selectable::ApplyStateVisuals(int32_t state, bool instant)
{
    Color color(0.0f, 0.0f, 0.0f, 1.0f);
    KorvaEngine::Sprite* sprite = nullptr;
    // Without trigger names (set to none by a script) an animate transition fires nothing.
    TransitionTriggers* triggers = animationTriggers;
    VelmirString* trigger = nullptr;
    switch (state)
    {
    case kStateNormal:
        color = colors.normalColor;
        trigger = triggers != nullptr ? triggers->m_NormalTrigger : nullptr;
        break;
    case kStateHighlighted:
        color = colors.highlightedColor;
        sprite = spriteState.m_HighlightedSprite;
        trigger = triggers != nullptr ? triggers->m_HighlightedTrigger : nullptr;
        break;
    case kStatePressed:
        color = colors.pressedColor;
        sprite = spriteState.pressedSprite;
        trigger = triggers != nullptr ? triggers->m_PressedTrigger : nullptr;
        break;
    case kStateDisabled:
        color = colors.disabledColor;
        sprite = spriteState.disabledSprite;
        trigger = triggers != nullptr ? triggers->m_DisabledTrigger : nullptr;
        break;
    default:
        break;
    }
    if (!NullCheck(get_gameObject())->get_activeInHierarchy())
        return;
    const float m = colors.colorMultiplier;
    if (transition == kTransitionTint)
        TintTarget(Color(color.r * m, color.g * m, color.b * m, color.a * m), instant);
    else if (transition == kTransitionSwapSprite)
        SwapTargetSprite(sprite);
    else if (transition == kTransitionAnimate)
        FireAnimationTrigger(trigger);
}

void Selectable::TintTarget(Color color, bool instant)
{
    if (!IsAlive(highlightGraphic))
        return;
    highlightGraphic->FadeTintTo(color, instant ? 0.0f : colors.fadeDuration, true, true);
}

void Selectable::FireAnimationTrigger(VelmirString* name)
{
    if (transition != kTransitionAnimate || name == nullptr || VelmirStringGetLength(name) == 0 || animationTriggers == nullptr)
        return;
    KorvaEngine::Animator* animator = get_TargetAnimator();
    if (!IsAlive(animator) || !animator->get_isActiveAndEnabled() || !animator->get_hasBoundPlayables())
        return;
    animator->ResetTrigger(animationTriggers->m_NormalTrigger);
    animator->ResetTrigger(animationTriggers->m_PressedTrigger);
    animator->ResetTrigger(animationTriggers->m_HighlightedTrigger);
    animator->ResetTrigger(animationTriggers->m_DisabledTrigger);
    animator->SetTrigger(name);
}

void Selectable::SwapTargetSprite(KorvaEngine::Sprite* sprite)
{
    Image* image = get_TargetImage();
    if (IsAlive(image))
        image->set_SubstituteSprite(sprite);
}

namespace
{
Selectable* SelectableAutomaticNeighbour(Selectable* self, Selectable* explicitTarget, int32_t axisBit, Vector3 axis)
{
    if (self->navigation.m_NavMode == kNavigationExplicitTargets)
        return explicitTarget;
    if ((self->navigation.m_NavMode & axisBit) != 0)
        return self->FindNeighbourInDirection(NullCheck(self->get_transform())->get_rotation() * axis);
    return nullptr;
}
} // namespace

Selectable* Selectable::NeighbourOnLeft()
{
    return SelectableAutomaticNeighbour(this, navigation.m_LeftNeighbour, kNavigationHorizontalOnly, Vector3{-1.0f, 0.0f, 0.0f});
}
Selectable* Selectable::NeighbourOnRight()
{
    return SelectableAutomaticNeighbour(this, navigation.m_RightNeighbour, kNavigationHorizontalOnly, Vector3{1.0f, 0.0f, 0.0f});
}
Selectable* Selectable::NeighbourAbove()
{
    return SelectableAutomaticNeighbour(this, navigation.m_SelectOnUp, kNavigationVerticalOnly, Vector3{0.0f, 1.0f, 0.0f});
}
Selectable* Selectable::NeighbourBelow()
{
    return SelectableAutomaticNeighbour(this, navigation.m_DownNeighbour, kNavigationVerticalOnly, Vector3{0.0f, -1.0f, 0.0f});
}

Vector3 Selectable::RectEdgePointTowards(KorvaEngine::RectTransform* rect, Vector2 direction)
{
    if (rect == nullptr)
        return Vector3{0.0f, 0.0f, 0.0f};
    if (direction.x * direction.x + direction.y * direction.y >= 1e-10f)
    {
        const float largest = std::max(std::fabs(direction.x), std::fabs(direction.y));
        direction = Vector2{direction.x / largest, direction.y / largest};
    }
    const KorvaEngine::Rect r = rect->get_rect();
    const float cx = r.m_XMin + r.m_Width * 0.5f;
    const float cy = r.m_YMin + r.m_Height * 0.5f;
    return Vector3{cx + r.m_Width * direction.x * 0.5f, cy + r.m_Height * direction.y * 0.5f, 0.0f};
}

Selectable* Selectable::FindNeighbourInDirection(Vector3 direction)
{
    const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    const Vector3 dir =
        length > 1e-5f ? Vector3{direction.x / length, direction.y / length, direction.z / length} : Vector3{0.0f, 0.0f, 0.0f};
    KorvaEngine::Transform* own = get_transform();
    const Vector3 local = KorvaEngine::Quaternion::Inverse(own->get_rotation()) * dir;
    VelmirClass* rectClass = KorvaEngine::GetCoreModuleClasses().rectTransform;
    auto* ownRect = SelectableIs(own, rectClass) ? static_cast<KorvaEngine::RectTransform*>(own) : nullptr;
    const Vector3 origin = own->TransformPoint(RectEdgePointTowards(ownRect, Vector2{local.x, local.y}));
    Selectable* best = nullptr;
    float bestScore = -std::numeric_limits<float>::infinity();
    VelmirList* all = GetAllSelectables();
    for (int32_t i = 0; i < all->_size; ++i)
    {
        auto* candidate = static_cast<Selectable*>(UiListItem(all, i));
        if (candidate == this || !IsAlive(candidate) || !candidate->CallCanInteract() ||
            candidate->navigation.m_NavMode == kNavigationNoNavigation)
            continue;
        KorvaEngine::Transform* transform = candidate->get_transform();
        Vector3 centre{0.0f, 0.0f, 0.0f};
        if (SelectableIs(transform, rectClass))
        {
            const KorvaEngine::Rect r = static_cast<KorvaEngine::RectTransform*>(transform)->get_rect();
            centre = Vector3{r.m_XMin + r.m_Width * 0.5f, r.m_YMin + r.m_Height * 0.5f, 0.0f};
        }
        const Vector3 v = transform->TransformPoint(centre) - origin;
        const float d = dir.x * v.x + dir.y * v.y + dir.z * v.z;
        if (!(d > 0.0f))
            continue;
        const float score = d / (v.x * v.x + v.y * v.y + v.z * v.z);
        if (score > bestScore)
        {
            best = candidate;
            bestScore = score;
        }
    }
    return best;
}

void Selectable::MoveSelectionTo(AxisEvent* record, Selectable* target)
{
    if (IsAlive(target) && UiComponentBase::CallIsActive(target))
        record->set_selection(target->get_gameObject());
}

void Selectable::HandleMove(AxisEvent* record)
{
    const int32_t direction = record->navDirection;
    if (direction >= 0 && direction < 4)
        MoveSelectionTo(record, CallNeighbour(direction));
}

void Selectable::HandlePointerDown(PointerEvent* record)
{
    if (record->button != 0)
        return;
    EventSystem* system = EventSystem::get_current();
    if (CallCanInteract() && navigation.m_NavMode != kNavigationNoNavigation && IsAlive(system))
        system->SelectObject(get_gameObject(), record);
    m_PointerHeld = true;
    RefreshFromEvent(record);
}

void Selectable::HandlePointerUp(PointerEvent* record)
{
    if (record->button != 0)
        return;
    m_PointerHeld = false;
    RefreshFromEvent(record);
}

void Selectable::HandlePointerEnter(PointerEvent* record)
{
    m_PointerOver = true;
    RefreshFromEvent(record);
}

void Selectable::HandlePointerExit(PointerEvent* record)
{
    m_PointerOver = false;
    RefreshFromEvent(record);
}

void Selectable::HandleSelect(UiEvent* record)
{
    m_IsSelected = true;
    RefreshFromEvent(record);
}

void Selectable::HandleDeselect(UiEvent* record)
{
    m_IsSelected = false;
    RefreshFromEvent(record);
}

void Selectable::RequestSelection()
{
    EventSystem* system = EventSystem::get_current();
    if (!IsAlive(system) || system->get_selectionInProgress())
        return;
    system->SelectObject(get_gameObject());
}

void Selectable::Awake()
{
    if (!IsAlive(highlightGraphic))
        highlightGraphic = static_cast<UiGraphic*>(GetComponent(SelectableTypeObject(GetUIClasses().uiGraphic)));
}

void Selectable::OnEnable()
{
    UiListAddObject(GetAllSelectables(), this);
    m_CurrentState = m_IsSelected ? kStateHighlighted : kStateNormal;
    RefreshVisuals(true);
}

void Selectable::OnDisable()
{
    VelmirList* all = GetAllSelectables();
    for (int32_t i = 0; i < all->_size; ++i)
        if (UiListItem(all, i) == this)
        {
            UiListRemoveAt(all, i);
            break;
        }
    CallResetStateInstantly();
}

void Selectable::OnCanvasGroupChanged()
{
    bool permit = true;
    VelmirObject* groupType = SelectableTypeObject(KorvaEngine::GetUIModuleClasses().canvasGroup);
    for (KorvaEngine::Transform* t = get_transform(); IsAlive(t); t = t->get_parent())
    {
        UiListClear(m_CanvasGroupScratch);
        t->GetComponents(groupType, m_CanvasGroupScratch);
        bool stop = false;
        for (int32_t i = 0; i < m_CanvasGroupScratch->_size; ++i)
        {
            auto* group = static_cast<KorvaEngine::CanvasGroup*>(UiListItem(m_CanvasGroupScratch, i));
            if (!group->get_interactable())
            {
                permit = false;
                stop = true;
            }
            if (group->get_ignoreParentGroups())
                stop = true;
        }
        if (stop)
            break;
    }
    UiListClear(m_CanvasGroupScratch);
    if (permit == m_CanvasGroupsPermit)
        return;
    m_CanvasGroupsPermit = permit;
    RefreshVisuals(false);
}

bool Selectable::CallCanInteract()
{
    return CallManagedValue<bool>(s_SelectableMethods.canInteract, this);
}
void Selectable::CallApplyStateVisuals(int32_t state, bool instant)
{
    CallManaged(s_SelectableMethods.applyStateVisuals, this, {&state, &instant});
}
void Selectable::CallResetStateInstantly()
{
    CallManaged(s_SelectableMethods.resetStateInstantly, this);
}
Selectable* Selectable::CallNeighbour(int direction)
{
    return static_cast<Selectable*>(CallManaged(s_SelectableMethods.neighbours[direction], this));
}

// ---- Button ------------------------------------------------------------------------------------------------------

void Button::Construct()
{
    Selectable::Construct();
    m_OnClick = KorvaEngine::Events::KorvaEvent::New(GetUIClasses().buttonClickEvent);
}

void Button::Press()
{
    if (!CallIsActive(this) || !CallCanInteract())
        return;
    KorvaEngine::UISystemProfilerApi::AddMarker(NewUiText(kButtonMarkerText), this);
    if (m_OnClick != nullptr)
        m_OnClick->Invoke(nullptr);
}

void Button::HandlePointerClick(PointerEvent* record)
{
    if (record->button != 0)
        return;
    Press();
}

void Button::HandleSubmit(UiEvent*)
{
    Press();
    if (!CallIsActive(this) || !CallCanInteract())
        return;
    CallApplyStateVisuals(kStatePressed, false);
    StartCoroutine(static_cast<VelmirObject*>(ButtonSubmitRestore::New(this)));
}

ButtonSubmitRestore* ButtonSubmitRestore::New(Button* button)
{
    auto* routine = static_cast<ButtonSubmitRestore*>(VelmirObjectNew(GetUIClasses().buttonSubmitRestore));
    routine->m_Button = button;
    routine->m_FadeTime = button->colors.fadeDuration;
    return routine;
}

bool ButtonSubmitRestore::MoveNext()
{
    if (m_State != 0)
        return false;
    if (m_Elapsed < m_FadeTime)
    {
        m_Elapsed += KorvaEngine::Time::get_unscaledDeltaTime();
        return true;
    }
    m_State = 1;
    m_Button->CallApplyStateVisuals(m_Button->m_CurrentState, false);
    return false;
}

void ButtonSubmitRestore::Reset()
{
    VelmirBaseRaise(VelmirGetBaseClasses().notSupportedException, "Specified method is not supported.");
}

void RegisterUISelectableClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    UIClasses& u = GetUIClassesForLoading();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirBaseClasses& base = VelmirGetBaseClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* objectType = VelmirCorlibType(kVelmirCorlibObject);
    const VelmirType* spriteType = VelmirClassGetType(c.sprite);
    s_AllSelectables = nullptr;

    u.selectable = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "Selectable", .parent = u.uiComponentBase, .size = sizeof(Selectable)});
    const VelmirType* selectableType = VelmirClassGetType(u.selectable);

    u.navigationMode =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "NavigationMode", .kind = kVelmirClassKindEnum});
    VelmirEnumAddMember(u.navigationMode, "NoNavigation", kNavigationNoNavigation);
    VelmirEnumAddMember(u.navigationMode, "HorizontalOnly", kNavigationHorizontalOnly);
    VelmirEnumAddMember(u.navigationMode, "VerticalOnly", kNavigationVerticalOnly);
    VelmirEnumAddMember(u.navigationMode, "AutomaticAll", kNavigationAutomaticAll);
    VelmirEnumAddMember(u.navigationMode, "ExplicitTargets", kNavigationExplicitTargets);
    u.navigation = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                               .name = "Navigation",
                                               .kind = kVelmirClassKindValueType,
                                               .size = sizeof(Navigation),
                                               .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable});
    const VelmirType* navigationType = VelmirClassGetType(u.navigation);
    using N = Navigation;
    VelmirClassBuilder(u.navigation)
        .Field("m_NavMode", VelmirClassGetType(u.navigationMode), offsetof(N, m_NavMode), kVelmirFieldAttributePrivate)
        .Attribute(c.serializeField)
        .Field("m_SelectOnUp", selectableType, offsetof(N, m_SelectOnUp), kVelmirFieldAttributePrivate)
        .Attribute(c.serializeField)
        .Field("m_DownNeighbour", selectableType, offsetof(N, m_DownNeighbour), kVelmirFieldAttributePrivate)
        .Attribute(c.serializeField)
        .Field("m_LeftNeighbour", selectableType, offsetof(N, m_LeftNeighbour), kVelmirFieldAttributePrivate)
        .Attribute(c.serializeField)
        .Field("m_RightNeighbour", selectableType, offsetof(N, m_RightNeighbour), kVelmirFieldAttributePrivate)
        .Attribute(c.serializeField)
        .Method<&N::DefaultNavigation>("get_DefaultNavigation", navigationType, {},
                                       kCoreSpecialMethod | kVelmirMethodAttributeStatic)
        .Method<&N::SameNavigation>("SameNavigation", boolType, {{navigationType, "other"}})
        .Property("DefaultNavigation", "get_DefaultNavigation", nullptr);

    u.spriteState = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                                .name = "SpriteState",
                                                .kind = kVelmirClassKindValueType,
                                                .size = sizeof(SpriteState),
                                                .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable});
    using S = SpriteState;
    VelmirClassBuilder(u.spriteState)
        .Field("m_HighlightedSprite", spriteType, offsetof(S, m_HighlightedSprite), kVelmirFieldAttributePrivate)
        .Attribute(c.serializeField)
        .Field("pressedSprite", spriteType, offsetof(S, pressedSprite), kVelmirFieldAttributePrivate)
        .Attribute(c.serializeField)
        .Field("disabledSprite", spriteType, offsetof(S, disabledSprite), kVelmirFieldAttributePrivate)
        .Attribute(c.serializeField)
        .Method<&S::SameSprites>("SameSprites", boolType, {{VelmirClassGetType(u.spriteState), "other"}});

    const VelmirType* stateType = intType;
    const VelmirType* pointerType = VelmirClassGetType(u.pointerEvent);
    const VelmirType* uiEventType = VelmirClassGetType(u.uiEvent);
    const VelmirType* axisType = VelmirClassGetType(u.axisEvent);
    const VelmirType* graphicType = VelmirClassGetType(u.uiGraphic);
    using L = Selectable;
    VelmirClassBuilder selectableBuilder(u.selectable);
    selectableBuilder.Field("navigation", navigationType, &L::navigation, kStored)
        .Attribute(c.serializeField)
        .Field("transition", intType, &L::transition, kStored)
        .Attribute(c.serializeField)
        .Field("colors", VelmirClassGetType(u.transitionColors), &L::colors, kStored)
        .Attribute(c.serializeField)
        .Field("spriteState", VelmirClassGetType(u.spriteState), &L::spriteState, kStored)
        .Attribute(c.serializeField)
        .Field("animationTriggers", VelmirClassGetType(u.transitionTriggers), &L::animationTriggers, kStored)
        .Attribute(c.serializeField)
        .Field("m_IsInteractable", boolType, &L::m_IsInteractable, kStored)
        .Attribute(c.serializeField)
        .Attribute(c.hintAttribute, &KorvaEngine::HintMarker<kInteractableHint>)
        .Field("highlightGraphic", graphicType, &L::highlightGraphic, kStored)
        .Attribute(c.serializeField)
        .Field("m_CanvasGroupsPermit", boolType, &L::m_CanvasGroupsPermit, kTransient)
        .Field("m_CurrentState", stateType, &L::m_CurrentState, kTransient)
        .Field("m_PointerOver", boolType, &L::m_PointerOver, kTransient)
        .Field("m_PointerHeld", boolType, &L::m_PointerHeld, kTransient)
        .Field("m_IsSelected", boolType, &L::m_IsSelected, kTransient)
        .Field("m_CanvasGroupScratch", VelmirClassGetType(VelmirGenericInstanceGet(base.list, {VelmirClassGetType(c.component)})),
               &L::m_CanvasGroupScratch, kTransient)
        .StaticField("s_AllSelectables", VelmirClassGetType(VelmirGenericInstanceGet(base.list, {selectableType})),
                     &s_AllSelectables, kCoreStaticField)
        .Method<&L::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&L::GetAllSelectables>("get_allSelectables",
                                       VelmirClassGetType(VelmirGenericInstanceGet(base.list, {selectableType})), {},
                                       kCoreSpecialMethod | kVelmirMethodAttributeStatic)
        .Method<&L::get_navigation>("get_navigation", navigationType, {}, kCoreSpecialMethod)
        .Method<&L::set_navigation>("set_navigation", voidType, {{navigationType, "value"}}, kCoreSpecialMethod)
        .Method<&L::get_transition>("get_transition", intType, {}, kCoreSpecialMethod)
        .Method<&L::set_transition>("set_transition", voidType, {{intType, "value"}}, kCoreSpecialMethod)
        .Method<&L::get_colors>("get_colors", VelmirClassGetType(u.transitionColors), {}, kCoreSpecialMethod)
        .Method<&L::set_colors>("set_colors", voidType, {{VelmirClassGetType(u.transitionColors), "value"}}, kCoreSpecialMethod)
        .Method<&L::get_highlightGraphic>("get_highlightGraphic", graphicType, {}, kCoreSpecialMethod)
        .Method<&L::set_highlightGraphic>("set_highlightGraphic", voidType, {{graphicType, "value"}}, kCoreSpecialMethod)
        .Method<&L::get_interactable>("get_interactable", boolType, {}, kCoreSpecialMethod)
        .Method<&L::set_interactable>("set_interactable", voidType, {{boolType, "value"}}, kCoreSpecialMethod)
        .Method<&L::CanInteract>("CanInteract", boolType, {}, kVirtual)
        .Method<&L::ResetStateInstantly>("ResetStateInstantly", voidType, {}, kProtectedVirtual)
        .Method<&L::ApplyStateVisuals>("ApplyStateVisuals", voidType, {{stateType, "state"}, {boolType, "instant"}},
                                       kProtectedVirtual)
        .Method<&L::NeighbourOnLeft>("NeighbourOnLeft", selectableType, {}, kVirtual)
        .Method<&L::NeighbourAbove>("NeighbourAbove", selectableType, {}, kVirtual)
        .Method<&L::NeighbourOnRight>("NeighbourOnRight", selectableType, {}, kVirtual)
        .Method<&L::NeighbourBelow>("NeighbourBelow", selectableType, {}, kVirtual)
        .Method<&L::HandleMove>("HandleMove", voidType, {{axisType, "eventData"}}, kVirtual)
        .Method<&L::HandlePointerDown>("HandlePointerDown", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Method<&L::HandlePointerUp>("HandlePointerUp", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Method<&L::HandlePointerEnter>("HandlePointerEnter", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Method<&L::HandlePointerExit>("HandlePointerExit", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Method<&L::HandleSelect>("HandleSelect", voidType, {{uiEventType, "eventData"}}, kVirtual)
        .Method<&L::HandleDeselect>("HandleDeselect", voidType, {{uiEventType, "eventData"}}, kVirtual)
        .Method<&L::RequestSelection>("RequestSelection", voidType, {}, kVirtual)
        .Method<&L::Awake>("Awake", voidType, {}, kProtectedVirtual)
        .Method<&L::OnEnable>("OnEnable", voidType, {}, kProtectedVirtual)
        .Method<&L::OnDisable>("OnDisable", voidType, {}, kProtectedVirtual)
        .Method<&L::OnDidApplyAnimationProperties>("OnDidApplyAnimationProperties", voidType, {}, kProtectedVirtual)
        .Method<&L::OnCanvasGroupChanged>("OnCanvasGroupChanged", voidType, {}, kProtectedVirtual)
        .Property("allSelectables", "get_allSelectables", nullptr)
        .Property("navigation", "get_navigation", "set_navigation")
        .Property("transition", "get_transition", "set_transition")
        .Property("colors", "get_colors", "set_colors")
        .Property("highlightGraphic", "get_highlightGraphic", "set_highlightGraphic")
        .Property("interactable", "get_interactable", "set_interactable");
    ImplementUiHandlers(selectableBuilder,
                        {HandlerKind::Move, HandlerKind::PointerDown, HandlerKind::PointerUp, HandlerKind::PointerEnter,
                         HandlerKind::PointerExit, HandlerKind::Select, HandlerKind::Deselect})
        .ClassAttribute(c.componentMenuPath, &InitOrderedComponentMenu<kSelectableMenuPath, kSelectableMenuOrder>);

    SelectableMethods& m = s_SelectableMethods;
    m = SelectableMethods{};
    m.canInteract = FindUiMethod(u.selectable, "CanInteract", 0);
    m.applyStateVisuals = FindUiMethod(u.selectable, "ApplyStateVisuals", 2);
    m.resetStateInstantly = FindUiMethod(u.selectable, "ResetStateInstantly", 0);
    m.neighbours[0] = FindUiMethod(u.selectable, "NeighbourOnLeft", 0);
    m.neighbours[1] = FindUiMethod(u.selectable, "NeighbourAbove", 0);
    m.neighbours[2] = FindUiMethod(u.selectable, "NeighbourOnRight", 0);
    m.neighbours[3] = FindUiMethod(u.selectable, "NeighbourBelow", 0);

    // Button.
    const Events::EventClasses& e = Events::GetEventClasses();
    u.button =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "Button", .parent = u.selectable, .size = sizeof(Button)});
    u.buttonClickEvent = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                                     .name = "ClickEvent",
                                                     .parent = e.korvaEvent[0],
                                                     .size = VelmirClassInstanceSize(e.korvaEvent[0]),
                                                     .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable});
    VelmirClassBuilder(u.buttonClickEvent).Method<&Events::KorvaEvent::Construct>(".ctor", voidType, {}, kCoreConstructor);
    u.buttonSubmitRestore = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "ButtonSubmitRestore", .size = sizeof(ButtonSubmitRestore)});
    using R = ButtonSubmitRestore;
    VelmirClassBuilder(u.buttonSubmitRestore)
        .Field("m_Button", VelmirClassGetType(u.button), &R::m_Button, kVelmirFieldAttributePrivate)
        .Field("m_FadeTime", floatType, &R::m_FadeTime, kVelmirFieldAttributePrivate)
        .Field("m_Elapsed", floatType, &R::m_Elapsed, kVelmirFieldAttributePrivate)
        .Field("m_State", intType, &R::m_State, kVelmirFieldAttributePrivate)
        .Method<&R::MoveNext>("MoveNext", boolType, {}, kVirtual)
        .Method<&R::get_Current>("get_Current", objectType, {}, kCoreSpecialMethod | kVelmirMethodAttributeVirtual)
        .Method<&R::Reset>("Reset", voidType, {}, kVirtual)
        .Method<&R::Dispose>("Dispose", voidType, {}, kVirtual)
        .Property("Current", "get_Current", nullptr)
        .Implements(base.iEnumerator)
        .Implements(base.iDisposable);
    using B = Button;
    const VelmirType* clickType = VelmirClassGetType(u.buttonClickEvent);
    VelmirClassBuilder buttonBuilder(u.button);
    buttonBuilder.Field("onClick", clickType, &B::m_OnClick, kStored)
        .Attribute(c.serializeField)
        .Method<&B::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&B::get_onClick>("get_onClick", clickType, {}, kCoreSpecialMethod)
        .Method<&B::set_onClick>("set_onClick", voidType, {{clickType, "value"}}, kCoreSpecialMethod)
        .Method<&B::Press>("Press", voidType, {}, kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig)
        .Method<&B::HandlePointerClick>("HandlePointerClick", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Method<&B::HandleSubmit>("HandleSubmit", voidType, {{uiEventType, "eventData"}}, kVirtual)
        .Property("onClick", "get_onClick", "set_onClick");
    ImplementUiHandlers(buttonBuilder, {HandlerKind::PointerClick, HandlerKind::Submit})
        .ClassAttribute(c.componentMenuPath, &InitOrderedComponentMenu<kButtonMenuPath, kButtonMenuOrder>);
}
} // namespace KorvaUI
