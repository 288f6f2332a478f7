// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/Toggle.h"

#include <string>

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/CoreModule/FieldMarkers.h"
#include "Managed/KorvaEngine/CoreModule/Mathf.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Managed/UI/ControlTexts.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/EventDispatch.h"
#include "Managed/UI/Graphic.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/UIAssembly.h"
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
namespace
{
constexpr char kCheckedHint[] = "Is the toggle currently on or off?"; // the inspector's tooltip

// Compares pointers and returns the position in the list, or -1. Join uses it to avoid duplicates,
// and Leave and CheckMember use it to recognize strangers.
int32_t ToggleMemberIndex(VelmirList* members, Toggle* toggle)
{
    for (int32_t i = 0; i < members->_size; ++i)
        if (UiListItem(members, i) == toggle)
            return i;
    return -1;
}

// Gives the text used in the not-a-member message. The object must be an engine object, since the
// cast is unchecked; null is allowed and yields "null".
std::string ToggleText(VelmirObject* object)
{
    return object != nullptr ? VelmirStringToUTF8(static_cast<KorvaEngine::Object*>(object)->ToString()) : std::string("null");
}
} // namespace

// ---- Toggle ------------------------------------------------------------------------------------------------------

void Toggle::Construct()
{
    // The base constructor runs first, then the toggle's own defaults. The event object is created
    // here so that listeners can be added to a new toggle at once; SetChecked still copes with a
    // null event.
    Selectable::Construct();
    m_FadeKind = kToggleTimedFade;
    onValueChanged = KorvaEngine::Events::KorvaEvent::New(GetUILayoutClasses().toggleEvent);
}

// JoinGroup does the leaving, storing and joining, and may switch other toggles off. The look is
// then applied without a fade.
void Toggle::set_ownerGroup(ToggleGroup* value)
{
    JoinGroup(value, true);
    ApplyCheckLook(true);
}

// Sets the state, lets the group correct it, updates the look and reports. In a group that does
// not allow none on, switching off the only checked toggle sets the flag to false, AnyOn finds
// nothing, and the flag returns to true; listeners then receive true. With `notify` false this
// toggle stays silent, but members switched off through the group still report their change.
void Toggle::SetChecked(bool value, bool notify)
{
    // An unchanged value has no effect at all: no group call, fade or event. This also ends the
    // calls that NotifyOn makes on members that are already off.
    if (m_IsChecked == value)
        return;
    // The flag must be stored before the group is asked, because AnyOn reads it. When B is
    // switched on while A is on, NotifyOn switches A off, and A's own AnyOn check must already see
    // B on; otherwise A would switch itself back on.
    m_IsChecked = value;
    // The group rule applies only to an active toggle with a live group. An inactive toggle is not
    // a member, and NotifyOn would raise an exception for it.
    if (IsAlive(m_OwnerGroup) && CallIsActive(this) && (m_IsChecked || (!m_OwnerGroup->AnyOn() && !m_OwnerGroup->m_AllowNoneOn)))
    {
        m_IsChecked = true;
        m_OwnerGroup->NotifyOn(this);
    }
    ApplyCheckLook(m_FadeKind == kToggleNoFade);
    if (!notify)
        return;
    // The marker is added for each notified change, even when there is no event object to invoke.
    KorvaEngine::UISystemProfilerApi::AddMarker(NewUiText(kToggleMarkerText), this);
    if (onValueChanged == nullptr)
        return;
    // Reports the state after the group's correction, which can differ from `value`. The slot
    // needs the address of a bool, and the local copy keeps that argument apart from the field,
    // which a listener may change.
    bool reported = m_IsChecked;
    void* slots[] = {&reported};
    onValueChanged->Invoke(slots);
}

// Fades the check graphic to alpha 1 or 0; an instant change is a fade of zero seconds. Without a
// live graphic the toggle still works, just without a visible mark.
void Toggle::ApplyCheckLook(bool instant)
{
    if (!IsAlive(m_CheckGraphic))
        return;
    m_CheckGraphic->FadeAlphaTo(m_IsChecked ? 1.0f : 0.0f, instant ? 0.0f : kToggleFadeSeconds, true);
}

// Separates being a member from remembering the group. With `setMember` false only the group's
// list changes: OnDisable passes null to leave while m_OwnerGroup stays, and OnEnable passes that
// same group to join again.
void Toggle::JoinGroup(ToggleGroup* newGroup, bool setMember)
{
    // Kept because m_OwnerGroup may be overwritten below, and the last test needs to know whether
    // the group really changed.
    ToggleGroup* old = m_OwnerGroup;
    if (IsAlive(m_OwnerGroup))
        m_OwnerGroup->Leave(this);
    if (setMember)
        m_OwnerGroup = newGroup;
    // An inactive toggle gets the reference stored but does not join; OnEnable makes up for that
    // later.
    const bool usable = CallIsActive(this);
    if (IsAlive(newGroup) && usable)
        newGroup->Join(this);
    // Must come after Join, since NotifyOn raises an exception for a toggle that is not a member.
    // A checked toggle entering a different group switches the others off. On re-enabling, the
    // group equals the old one, so the other members keep their state.
    if (IsAlive(newGroup) && !SameObject(newGroup, old) && m_IsChecked && usable)
        newGroup->NotifyOn(this);
}

// The shared path for user input: an inactive or non-interactable toggle ignores it. SetChecked
// called from code has no such test.
void Toggle::FlipIfInteractive()
{
    if (!CallIsActive(this) || !CallCanInteract())
        return;
    SetChecked(!m_IsChecked, true);
}

void Toggle::HandlePointerClick(PointerEvent* record)
{
    // Only button 0 flips the toggle; clicks with other buttons are ignored.
    if (record->button != 0)
        return;
    FlipIfInteractive();
}

void Toggle::OnEnable()
{
    Selectable::OnEnable();
    // Puts the toggle back into the list of the group it remembers, then shows the current state
    // without a fade.
    JoinGroup(m_OwnerGroup, false);
    ApplyCheckLook(true);
}

void Toggle::OnDisable()
{
    // Leaves the group's list but keeps m_OwnerGroup for the next OnEnable. The flag is not
    // touched, and no other member is switched on in its place.
    JoinGroup(nullptr, false);
    Selectable::OnDisable();
}

// Catches an animation that has written m_IsChecked directly, past SetChecked. The alpha of the
// check graphic still tells which state was shown before, so a difference between the two reveals
// the change. Without a live check graphic there is nothing to compare with.
void Toggle::OnDidApplyAnimationProperties()
{
    if (IsAlive(m_CheckGraphic))
    {
        // Any alpha that is not approximately zero counts as shown, so a mark halfway through a
        // fade counts as on.
        const bool shown = !KorvaEngine::Mathf::Approximately(m_CheckGraphic->get_OwnCanvasRenderer()->GetColor().a, 0.0f);
        if (m_IsChecked != shown)
        {
            // The flag is first put back to the shown state, because SetChecked ignores a value
            // that is already stored. With alpha 0 and a flag animated to true, `shown` is false,
            // the flag returns to false, and SetChecked(true) then runs the group rule, the fade
            // and the event.
            m_IsChecked = shown;
            SetChecked(!shown, true);
        }
    }
    RefreshVisuals(false);
}

// ---- ToggleGroup -------------------------------------------------------------------------------------------------

void ToggleGroup::Construct()
{
    // The list starts empty and is not serialized; toggles fill it by joining as they are enabled.
    // It therefore holds active toggles, not every toggle that refers to this group.
    m_Members = NewUiList(GetUILayoutClasses().toggle);
}

// Raises an ArgumentException for null or for a toggle that is not in the list, and otherwise does
// nothing.
void ToggleGroup::CheckMember(Toggle* toggle)
{
    if (toggle != nullptr && ToggleMemberIndex(m_Members, toggle) >= 0)
        return;
    // Works on a copy of the constant message, filling in the toggle first and the group second.
    // The constant must keep two "%s" placeholders, because std::string::replace throws when find
    // returns npos.
    std::string text = kToggleNotMemberText;
    text.replace(text.find("%s"), 2, ToggleText(toggle));
    text.replace(text.find("%s"), 2, ToggleText(this));
    VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibArgumentException), text.c_str());
}

// Switches every other member off, with events. The given toggle's own flag should already be
// true: in a group that does not allow none on, the other members look for a checked toggle
// through AnyOn, and would switch themselves back on if they found none.
void ToggleGroup::NotifyOn(Toggle* toggle)
{
    CheckMember(toggle);
    for (int32_t i = 0; i < m_Members->_size; ++i)
    {
        auto* member = static_cast<Toggle*>(UiListItem(m_Members, i));
        if (!SameObject(member, toggle))
            member->SetChecked(false, true);
    }
}

// Joining twice keeps one entry. The toggle's state is not looked at here; JoinGroup calls
// NotifyOn separately when a checked toggle enters.
void ToggleGroup::Join(Toggle* toggle)
{
    if (ToggleMemberIndex(m_Members, toggle) < 0)
        UiListAddObject(m_Members, toggle);
}

// A toggle that is not in the list is ignored, which lets JoinGroup call this without checking
// membership. The remaining members keep their state, even if the checked one has left.
void ToggleGroup::Leave(Toggle* toggle)
{
    const int32_t index = ToggleMemberIndex(m_Members, toggle);
    if (index >= 0)
        UiListRemoveAt(m_Members, index);
}

// Looks at joined members only, so a checked but disabled toggle does not count. An empty group
// gives false.
bool ToggleGroup::AnyOn()
{
    for (int32_t i = 0; i < m_Members->_size; ++i)
        if (static_cast<Toggle*>(UiListItem(m_Members, i))->m_IsChecked)
            return true;
    return false;
}

// Nothing is collected here: the sequence only remembers the group, and the flags are read while
// it is enumerated. A toggle switched after this call is therefore seen in its new state.
VelmirObject* ToggleGroup::CheckedMembers()
{
    auto* sequence = static_cast<ToggleCheckedSequence*>(VelmirObjectNew(GetUILayoutClasses().toggleCheckedSequence));
    sequence->m_Group = this;
    return sequence;
}

void ToggleGroup::AllOff()
{
    const bool saved = m_AllowNoneOn;
    // Without this, SetChecked would turn the last checked member straight back on. The setting is
    // in force for the whole loop, including the listeners it calls, and the saved value is
    // restored afterwards.
    m_AllowNoneOn = true;
    for (int32_t i = 0; i < m_Members->_size; ++i)
        static_cast<Toggle*>(UiListItem(m_Members, i))->SetChecked(false, true);
    m_AllowNoneOn = saved;
}

// ---- checked members -------------------------------------------------------------------------------------------

VelmirObject* ToggleCheckedSequence::GetEnumerator()
{
    // Each call creates a separate walk, so one sequence can be enumerated several times.
    auto* walk = static_cast<ToggleCheckedEnumerator*>(VelmirObjectNew(GetUILayoutClasses().toggleCheckedEnumerator));
    walk->m_Group = m_Group;
    // Starts before the first member because MoveNext increments the index before it reads.
    walk->m_Index = -1;
    return walk;
}

// Advances to the next member that is checked at this moment. With the flags off, on, off, on, the
// successive calls stop at index 1 and 3, and the third returns false.
bool ToggleCheckedEnumerator::MoveNext()
{
    // Cleared first, so that no member of the previous step remains as current once the walk has
    // ended.
    m_Current = nullptr;
    VelmirList* members = NullCheck(m_Group)->m_Members;
    while (++m_Index < members->_size)
    {
        auto* member = static_cast<Toggle*>(UiListItem(members, m_Index));
        if (member->m_IsChecked)
        {
            m_Current = member;
            return true;
        }
    }
    // Parks the index at the member count, so further calls after the end return false without
    // pushing it on. With three members it goes from 3 to 4 and back to 3.
    m_Index = members->_size;
    return false;
}

// Does not rewind the index; a new walk comes from GetEnumerator.
void ToggleCheckedEnumerator::Reset()
{
    RaiseRoutineReset();
}

// ---- registration ------------------------------------------------------------------------------------------------

void RegisterUIToggleClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    // New handles are written into the layout table, while the UI table is only read. The base
    // classes and parameter types taken from it, such as selectable and pointerEvent, must have
    // been registered before.
    UILayoutClasses& l = GetUILayoutClassesForLoading();
    const UIClasses& u = GetUIClasses();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirBaseClasses& base = VelmirGetBaseClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* transformType = VelmirClassGetType(c.transform);
    const VelmirType* pointerType = VelmirClassGetType(u.pointerEvent);
    const VelmirType* uiEventType = VelmirClassGetType(u.uiEvent);
    const VelmirType* passType = VelmirClassGetType(u.rebuildPass);

    l.toggleFade = AddUiEnum(image, "ToggleFadeKind", {{"NoFade", kToggleNoFade}, {"TimedFade", kToggleTimedFade}});
    l.toggleEvent = AddUiValueEvent(image, "ToggleEvent", boolType);
    // Both classes are added before either is described, because they refer to each other: the
    // toggle has a field of the group type, and the group's methods take toggles.
    l.toggle =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "Toggle", .parent = u.selectable, .size = sizeof(Toggle)});
    l.toggleGroup = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "ToggleGroup", .parent = u.uiComponentBase, .size = sizeof(ToggleGroup)});
    const VelmirType* toggleType = VelmirClassGetType(l.toggle);
    const VelmirType* groupType = VelmirClassGetType(l.toggleGroup);
    const VelmirType* eventType = VelmirClassGetType(l.toggleEvent);
    const VelmirType* fadeType = VelmirClassGetType(l.toggleFade);
    using T = Toggle;
    VelmirClassBuilder toggleBuilder(l.toggle);
    // Two native methods share the managed name "SetChecked": the one-parameter form is
    // SetCheckedNotifying, the two-parameter form is SetChecked itself. The parameter lists tell
    // them apart, so they must stay different.
    toggleBuilder.Field("m_FadeKind", fadeType, &T::m_FadeKind, kVelmirFieldAttributePublic)
        .Field("m_CheckGraphic", VelmirClassGetType(u.uiGraphic), &T::m_CheckGraphic, kVelmirFieldAttributePublic)
        .Field("m_OwnerGroup", groupType, &T::m_OwnerGroup, kStored)
        .Attribute(c.serializeField)
        .Field("onValueChanged", eventType, &T::onValueChanged, kVelmirFieldAttributePublic)
        .Field("m_IsChecked", boolType, &T::m_IsChecked, kStored)
        .Attribute(c.serializeField)
        .Attribute(c.hintAttribute, &KorvaEngine::HintMarker<kCheckedHint>)
        .Method<&T::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&T::get_ownerGroup>("get_ownerGroup", groupType, {}, kAccessor)
        .Method<&T::set_ownerGroup>("set_ownerGroup", voidType, {{groupType, "value"}}, kAccessor)
        .Method<&T::get_isChecked>("get_isChecked", boolType, {}, kAccessor)
        .Method<&T::set_isChecked>("set_isChecked", voidType, {{boolType, "value"}}, kAccessor)
        .Method<&T::SetCheckedNotifying>("SetChecked", voidType, {{boolType, "value"}})
        .Method<&T::SetChecked>("SetChecked", voidType, {{boolType, "value"}, {boolType, "notify"}})
        .Method<&T::ApplyCheckLook>("ApplyCheckLook", voidType, {{boolType, "instant"}})
        .Method<&T::JoinGroup>("JoinGroup", voidType, {{groupType, "newGroup"}, {boolType, "setMember"}})
        .Method<&T::FlipIfInteractive>("FlipIfInteractive", voidType, {})
        .Method<&T::HandlePointerClick>("HandlePointerClick", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Method<&T::HandleSubmit>("HandleSubmit", voidType, {{uiEventType, "eventData"}}, kVirtual)
        .Method<&T::Rebuild>("Rebuild", voidType, {{passType, "executing"}}, kVirtual)
        .Method<&T::GetTransform>("GetTransform", transformType, {}, kVirtual)
        .Method<&T::LayoutRebuildFinished>("LayoutRebuildFinished", voidType, {}, kVirtual)
        .Method<&T::GraphicRebuildFinished>("GraphicRebuildFinished", voidType, {}, kVirtual)
        .Method<&T::OnEnable>("OnEnable", voidType, {}, kProtectedVirtual)
        .Method<&T::OnDisable>("OnDisable", voidType, {}, kProtectedVirtual)
        .Method<&T::Start>("Start", voidType, {}, kProtectedVirtual)
        .Method<&T::OnDidApplyAnimationProperties>("OnDidApplyAnimationProperties", voidType, {}, kProtectedVirtual)
        .Property("ownerGroup", "get_ownerGroup", "set_ownerGroup")
        .Property("isChecked", "get_isChecked", "set_isChecked")
        .Implements(u.canvasElement);
    // The builder is a named variable because this helper takes it to add the click and submit
    // handlers; the class attributes are then chained to the result.
    ImplementUiHandlers(toggleBuilder, {HandlerKind::PointerClick, HandlerKind::Submit})
        .ClassAttribute(c.requiredComponents, &RequireRectTransform)
        .ClassAttribute(c.componentMenuPath, &InitOrderedComponentMenu<kToggleMenuPath, kToggleMenuOrder>);

    using G = ToggleGroup;
    // The generic list, sequence and enumerator types are instantiated over the toggle type, so
    // the toggle class has to exist by now.
    const VelmirType* listType = VelmirClassGetType(VelmirGenericInstanceGet(base.list, {toggleType}));
    VelmirClass* checkedSequence = VelmirGenericInstanceGet(base.iEnumerableOfT, {toggleType});
    VelmirClass* checkedWalk = VelmirGenericInstanceGet(base.iEnumeratorOfT, {toggleType});
    constexpr uint32_t kNestedPrivate = kVelmirTypeAttributeNestedPrivate | kVelmirTypeAttributeSealed;
    // Nested in the group class and private, so managed callers work with these objects through
    // the interfaces they implement.
    l.toggleCheckedSequence = VelmirImageAddClass(image, {.name = "CheckedSequence",
                                                          .declaringClass = l.toggleGroup,
                                                          .size = sizeof(ToggleCheckedSequence),
                                                          .flags = kNestedPrivate});
    l.toggleCheckedEnumerator = VelmirImageAddClass(image, {.name = "CheckedEnumerator",
                                                            .declaringClass = l.toggleGroup,
                                                            .size = sizeof(ToggleCheckedEnumerator),
                                                            .flags = kNestedPrivate});
    constexpr uint32_t kInterfaceMember = kVelmirMethodAttributePublic | kVelmirMethodAttributeVirtual;
    // GetEnumerator is a plain object pointer in native code; the type given here is what managed
    // code sees as its result.
    VelmirClassBuilder(l.toggleCheckedSequence)
        .Field("m_Group", groupType, &ToggleCheckedSequence::m_Group, kVelmirFieldAttributePrivate)
        .Method<&ToggleCheckedSequence::GetEnumerator>("GetEnumerator", VelmirClassGetType(checkedWalk), {}, kInterfaceMember)
        .Implements(checkedSequence)
        .Implements(base.iEnumerable);
    using W = ToggleCheckedEnumerator;
    VelmirClassBuilder(l.toggleCheckedEnumerator)
        .Field("m_Group", groupType, &W::m_Group, kVelmirFieldAttributePrivate)
        .Field("m_Index", VelmirCorlibType(kVelmirCorlibInt32), &W::m_Index, kVelmirFieldAttributePrivate)
        .Field("m_Current", toggleType, &W::m_Current, kVelmirFieldAttributePrivate)
        .Method<&W::MoveNext>("MoveNext", boolType, {}, kInterfaceMember)
        .Method<&W::get_Current>("get_Current", toggleType, {}, kInterfaceMember | kVelmirMethodAttributeSpecialName)
        .Method<&W::Reset>("Reset", voidType, {}, kInterfaceMember)
        .Method<&W::Dispose>("Dispose", voidType, {}, kInterfaceMember)
        .Property("Current", "get_Current", nullptr)
        .Implements(checkedWalk)
        .Implements(base.iEnumerator)
        .Implements(base.iDisposable);
    // Only m_AllowNoneOn is stored with the group, as m_Members is marked not serialized.
    // CheckMember is not registered and can only be reached through NotifyOn.
    VelmirClassBuilder(l.toggleGroup)
        .Field("m_AllowNoneOn", boolType, &G::m_AllowNoneOn, kStored)
        .Attribute(c.serializeField)
        .Field("m_Members", listType, &G::m_Members, kVelmirFieldAttributePrivate | kVelmirFieldAttributeNotSerialized)
        .Method<&G::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&G::get_allowNoneOn>("get_allowNoneOn", boolType, {}, kAccessor)
        .Method<&G::set_allowNoneOn>("set_allowNoneOn", voidType, {{boolType, "value"}}, kAccessor)
        .Method<&G::NotifyOn>("NotifyOn", voidType, {{toggleType, "toggle"}})
        .Method<&G::Join>("Join", voidType, {{toggleType, "toggle"}})
        .Method<&G::Leave>("Leave", voidType, {{toggleType, "toggle"}})
        .Method<&G::AnyOn>("AnyOn", boolType, {})
        .Method<&G::CheckedMembers>("CheckedMembers", VelmirClassGetType(checkedSequence), {})
        .Method<&G::AllOff>("AllOff", voidType, {})
        .Property("allowNoneOn", "get_allowNoneOn", "set_allowNoneOn")
        .ClassAttribute(c.componentMenuPath, &InitOrderedComponentMenu<kToggleGroupMenuPath, kToggleGroupMenuOrder>);
}
} // namespace KorvaUI
