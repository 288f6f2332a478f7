// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// `Toggle`: a selectable with an on/off value, flipped by a primary click or a submit; its check mark fades in
// when on and out when off (at once, or over 0.1 s of real time). `ToggleGroup`: the enabled toggles that name
// it; one turning on turns the others off, and unless the group allows none on, switching off the only member
// that is on keeps it on (and still reports true). Changes are reported through `onValueChanged` (one bool).
// Main thread.
#pragma once

#include <cstdint>

#include "Managed/UI/Selectable.h"

struct VelmirImage;
struct VelmirList;

namespace KorvaUI
{
struct ToggleGroup;

enum ToggleFadeKind : int32_t
{
    kToggleNoFade = 0,
    kToggleTimedFade = 1,
};
inline constexpr float kToggleFadeSeconds = 0.1f;

// "Korva.UI.Toggle".
struct Toggle : Selectable
{
    int32_t m_FadeKind;
    UiGraphic* m_CheckGraphic;
    ToggleGroup* m_OwnerGroup;
    KorvaEngine::Events::KorvaEvent* onValueChanged;
    bool m_IsChecked; // former key "m_IsActive"

    void Construct();
    ToggleGroup* get_ownerGroup() { return m_OwnerGroup; }
    void set_ownerGroup(ToggleGroup* value);
    bool get_isChecked() { return m_IsChecked; }
    void set_isChecked(bool value) { SetChecked(value, true); }
    void SetCheckedNotifying(bool value) { SetChecked(value, true); }
    void SetChecked(bool value, bool notify);
    void ApplyCheckLook(bool instant);
    void JoinGroup(ToggleGroup* newGroup, bool setMember);
    void FlipIfInteractive();
    void HandlePointerClick(PointerEvent* record);
    void HandleSubmit(UiEvent*) { FlipIfInteractive(); }

    void Rebuild(int32_t) {}
    KorvaEngine::Transform* GetTransform() { return get_transform(); }
    void LayoutRebuildFinished() {}
    void GraphicRebuildFinished() {}

    void OnEnable();
    void OnDisable();
    void Start() { ApplyCheckLook(true); }
    void OnDidApplyAnimationProperties();
};

// "Korva.UI.ToggleGroup".
struct ToggleGroup : UiComponentBase
{
    bool m_AllowNoneOn;
    VelmirList* m_Members; // List<Toggle>

    void Construct();
    bool get_allowNoneOn() { return m_AllowNoneOn; }
    void set_allowNoneOn(bool value) { m_AllowNoneOn = value; }
    /// Raises ArgumentException naming the toggle and the group when it is none or not a member.
    void CheckMember(Toggle* toggle);
    /// Every other member off (each change reported).
    void NotifyOn(Toggle* toggle);
    void Join(Toggle* toggle);
    void Leave(Toggle* toggle);
    bool AnyOn();
    /// The members that are on, in member order, read afresh on every enumeration (a new sequence object).
    VelmirObject* CheckedMembers();
    /// Every member off, even when none on is not allowed.
    void AllOff();
};

// "Korva.UI.ToggleGroup/CheckedSequence": an IEnumerable<Toggle> over the group's members that are on.
struct ToggleCheckedSequence : VelmirObject
{
    ToggleGroup* m_Group;

    /// A new walk over the members as they are when it steps.
    VelmirObject* GetEnumerator();
};

// "Korva.UI.ToggleGroup/CheckedEnumerator": one walk; each step reads the member list and the values again.
struct ToggleCheckedEnumerator : VelmirObject
{
    ToggleGroup* m_Group;
    int32_t m_Index;
    Toggle* m_Current;

    bool MoveNext();
    VelmirObject* get_Current() { return m_Current; }
    /// Raises NotSupportedException, as a filtered sequence's walk does.
    [[noreturn]] void Reset();
    void Dispose() {}
};

void RegisterUIToggleClasses(VelmirImage* image);
} // namespace KorvaUI
