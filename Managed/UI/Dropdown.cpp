// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/Dropdown.h"

#include <algorithm>
#include <string>

#include "Managed/KorvaEngine/CoreModule/Application.h"
#include "Managed/KorvaEngine/CoreModule/Behaviour.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Sprite.h"
#include "Managed/KorvaEngine/CoreModule/Time.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/UIModule/Canvas.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Managed/UI/ControlFactory.h"
#include "Managed/UI/ControlTexts.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/EventDispatch.h"
#include "Managed/UI/EventSystem.h"
#include "Managed/UI/GraphicRaycaster.h"
#include "Managed/UI/Image.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/Text.h"
#include "Managed/UI/Toggle.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Managed/UI/UITweens.h"
#include "Managed/UI/UiClassRegistration.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaUI
{
using KorvaEngine::GameObject;
using KorvaEngine::RectTransform;
using KorvaEngine::Vector2;
using KorvaEngine::Vector3;

namespace
{
// Handles to the managed methods that are called through CallManaged or bound into delegates here.
// They stay null until the end of RegisterUIDropdownClasses, so no dropdown may open or close
// before registration has run.
struct DropdownMethods
{
    // The blocker, the list object and the row each have a Make method and a matching Dispose
    // method, registered as protected virtual. An object that comes from one of them should go
    // back through its partner.
    const VelmirMethod* makeBlocker = nullptr;
    const VelmirMethod* disposeBlocker = nullptr;
    const VelmirMethod* makeListObject = nullptr;
    const VelmirMethod* disposeListObject = nullptr;
    const VelmirMethod* makeRow = nullptr;
    const VelmirMethod* disposeRow = nullptr;
    // Used in three places: cancel on a row, the choice of a row, and the click on the blocker's
    // button.
    const VelmirMethod* close = nullptr;
    // This handle and the next serve as delegate targets only; they are not called directly.
    const VelmirMethod* applyListAlpha = nullptr;
    const VelmirMethod* rowValueChanged = nullptr;
};
DropdownMethods s_DropdownMethods;

// The option shown when there is none: neither text nor image. Static storage the collector scans.
DropdownOption* s_NoOption = nullptr;

// Component lookups take the managed type object rather than the class, so each lookup in this
// code converts through here.
VelmirObject* DropdownType(VelmirClass* klass)
{
    return VelmirTypeGetObject(VelmirClassGetType(klass));
}

// The cast is unchecked: T has to be the C++ layout that belongs to `klass`. The result can be
// null when the component is absent, hence the IsAlive tests after many of the calls.
template <typename T> T* DropdownGet(KorvaEngine::Component* owner, VelmirClass* klass)
{
    return static_cast<T*>(owner->GetComponent(DropdownType(klass)));
}

// A component that exists but is no longer alive counts as missing and a new one is added. Reusing
// a live one keeps a canvas or raycaster that was already placed on the template, instead of
// adding a second.
template <typename T> T* DropdownGetOrAdd(GameObject* object, VelmirClass* klass)
{
    auto* found = static_cast<T*>(object->GetComponent(DropdownType(klass)));
    return IsAlive(found) ? found : static_cast<T*>(object->AddComponent(DropdownType(klass)));
}

// The first component of `klass` on the object or its descendants, inactive ones included, depth first.
KorvaEngine::Component* DropdownFindBelow(KorvaEngine::Transform* transform, VelmirClass* klass)
{
    // The starting object is tested first, so the result may sit on the root itself;
    // PrepareTemplate rejects that case for the toggle. For children A (holding B) and C, the
    // order is root, A, B, C.
    if (auto* found = transform->GetComponent(DropdownType(klass)); IsAlive(found))
        return found;
    const int32_t count = transform->get_childCount();
    for (int32_t i = 0; i < count; ++i)
        if (auto* found = DropdownFindBelow(transform->GetChild(i), klass))
            return found;
    return nullptr;
}

void DropdownLogTemplateError(const char* text, KorvaEngine::Object* context)
{
    LogUiError(text, context);
}

// Does no range check of its own. UpdateCaption passes a clamped index and Open one below
// OptionCount.
DropdownOption* DropdownOptionAt(Dropdown* dropdown, int32_t index)
{
    return static_cast<DropdownOption*>(UiListItem(dropdown->optionList->entries, index));
}
} // namespace

// Either argument may be null: AppendTexts makes options without an image, AppendSprites options
// without a text. The object keeps the given references.
DropdownOption* DropdownOption::New(VelmirString* text, KorvaEngine::Sprite* image)
{
    auto* option = static_cast<DropdownOption*>(VelmirObjectNew(GetUILayoutClasses().dropdownOption));
    option->text = text;
    option->image = image;
    return option;
}

// Starts with an empty list rather than null, so options can be appended to a new dropdown
// straight away.
void DropdownOptionList::Construct()
{
    entries = NewUiList(GetUILayoutClasses().dropdownOption);
}

// ---- DropdownRow -------------------------------------------------------------------------------------------------

void DropdownRow::HandlePointerEnter(PointerEvent*)
{
    // Hovering moves the event system's selection to the row, so pointer and keyboard work on the
    // same selected row. Without a live event system the hover has no effect.
    EventSystem* system = EventSystem::get_current();
    if (IsAlive(system))
        system->SelectObject(get_gameObject());
}

void DropdownRow::HandleCancel(UiEvent*)
{
    // Starts at the parent and stops at the nearest dropdown above. The open list is attached
    // beside the template, so this finds its owner only if the template itself lies below the
    // dropdown; otherwise cancel does nothing here.
    for (KorvaEngine::Transform* t = NullCheck(get_transform())->get_parent(); IsAlive(t); t = t->get_parent())
        if (auto* dropdown = DropdownGet<Dropdown>(t, GetUILayoutClasses().dropdown); IsAlive(dropdown))
        {
            CallManaged(s_DropdownMethods.close, dropdown);
            return;
        }
}

// The new value is ignored on purpose: a click on the row that is already checked unchecks it, and
// that click must still count as a choice and close the list.
void DropdownRowListener::OnValueChanged(bool)
{
    m_Owner->OnSelectRow(m_Toggle);
}

// ---- Dropdown ----------------------------------------------------------------------------------------------------

void Dropdown::Construct()
{
    Selectable::Construct();
    // OptionCount, the append methods and UpdateCaption dereference the option list without a
    // test, so it has to exist from construction on.
    optionList = static_cast<DropdownOptionList*>(VelmirObjectNew(GetUILayoutClasses().dropdownOptionList));
    optionList->Construct();
    valueChanged = KorvaEngine::Events::KorvaEvent::New(GetUILayoutClasses().dropdownValueEvent);
    rows = NewUiList(GetUILayoutClasses().dropdownRow);
}

void Dropdown::set_listTemplate(RectTransform* value)
{
    listTemplate = value;
    UpdateCaption();
}
void Dropdown::set_labelText(Text* value)
{
    labelText = value;
    UpdateCaption();
}
void Dropdown::set_labelImage(Image* value)
{
    labelImage = value;
    UpdateCaption();
}
// PrepareTemplate copies this reference into the template's row, and requires it to lie inside the
// row toggle when it is set.
void Dropdown::set_rowText(Text* value)
{
    rowText = value;
    UpdateCaption();
}
void Dropdown::set_rowImage(Image* value)
{
    rowImage = value;
    UpdateCaption();
}

// Keeps the caller's list itself, not a copy. Later edits made directly to that list change the
// options too, but the caption follows only after UpdateCaption. The selected index is left as it
// is, even if the new list is shorter.
void Dropdown::set_options(VelmirList* value)
{
    optionList->entries = value;
    UpdateCaption();
}

// A null list counts as empty, which lets the caption, the setter and Open run after set_options
// was given null.
int32_t Dropdown::OptionCount()
{
    return optionList->entries != nullptr ? optionList->entries->_size : 0;
}

void Dropdown::set_selectedIndex(int32_t value)
{
    // During play, setting the current index or setting any index without options changes nothing
    // and raises no event. Outside play the call goes through, so the caption is refreshed even
    // for an unchanged value.
    if (KorvaEngine::Application::get_isPlaying() && (value == selectedIndex || OptionCount() == 0))
        return;
    // With three options, 7 becomes 2 and -4 becomes 0. With none, the upper bound would be -1,
    // below the lower one, which std::clamp does not allow; the inner max keeps it at 0.
    selectedIndex = std::clamp(value, 0, std::max(0, OptionCount() - 1));
    // The caption is brought up to date before the event, so listeners already see the new text
    // and image.
    UpdateCaption();
    KorvaEngine::UISystemProfilerApi::AddMarker(NewUiText(kDropdownMarkerText), this);
    if (valueChanged == nullptr)
        return;
    // The event takes pointers to its arguments. A local copy keeps the reported number steady
    // even if a listener sets the index again while the event is still being delivered.
    int32_t reported = selectedIndex;
    void* slots[] = {&reported};
    valueChanged->Invoke(slots);
}

// Appends the same option objects, not copies, so a later change to one of them shows in both
// lists. The caption is refreshed once, after the last one.
void Dropdown::AppendOptions(VelmirList* options)
{
    for (int32_t i = 0; i < options->_size; ++i)
        UiListAddObject(optionList->entries, UiListItem(options, i));
    UpdateCaption();
}

void Dropdown::AppendTexts(VelmirList* texts)
{
    for (int32_t i = 0; i < texts->_size; ++i)
        UiListAddObject(optionList->entries, DropdownOption::New(reinterpret_cast<VelmirString*>(UiListItem(texts, i)), nullptr));
    UpdateCaption();
}

// Each sprite becomes an option with null text; UpdateCaption turns that into an empty label and
// AddRow leaves the text out of the row's name.
void Dropdown::AppendSprites(VelmirList* sprites)
{
    for (int32_t i = 0; i < sprites->_size; ++i)
        UiListAddObject(optionList->entries,
                        DropdownOption::New(nullptr, static_cast<KorvaEngine::Sprite*>(UiListItem(sprites, i))));
    UpdateCaption();
}

void Dropdown::RemoveAllOptions()
{
    // Empties the list in place, so a list handed in through set_options is emptied for its owner
    // as well. The selected index is kept, while the caption goes blank because no option remains.
    UiListClear(optionList->entries);
    UpdateCaption();
}

void Dropdown::UpdateCaption()
{
    // Made on first use and then shared by all dropdowns, so it must stay unchanged: a text
    // written into it would appear on every dropdown without options.
    if (s_NoOption == nullptr)
        s_NoOption = DropdownOption::New(nullptr, nullptr);
    DropdownOption* option = s_NoOption;
    // The clamp affects just what is shown. With index 5 and three options the caption shows
    // option 2, while the stored index stays 5.
    if (OptionCount() > 0)
        option = DropdownOptionAt(this, std::clamp(selectedIndex, 0, OptionCount() - 1));
    if (IsAlive(labelText))
        labelText->set_Content(option != nullptr && option->text != nullptr ? option->text : NewUiText(""));
    if (IsAlive(labelImage))
    {
        KorvaEngine::Sprite* sprite = option != nullptr ? option->image : nullptr;
        labelImage->set_SourceSprite(sprite);
        // The image component is switched off without a sprite, so no plain coloured box is drawn
        // in its place.
        labelImage->set_enabled(IsAlive(sprite));
    }
}

void Dropdown::Awake()
{
    Selectable::Awake();
    // The driver is needed by every fade, so Open and Close depend on Awake having run.
    alphaTweenDriver = TweenDriver::New();
    alphaTweenDriver->Init(this);
    if (IsAlive(labelImage))
        labelImage->set_enabled(IsAlive(labelImage->get_SourceSprite()));
    // The template is only a pattern to copy from, so it is hidden at the start; Open shows it
    // briefly while it clones it.
    if (IsAlive(listTemplate))
        NullCheck(listTemplate->get_gameObject())->SetActive(false);
}

void Dropdown::HandlePointerClick(PointerEvent* record)
{
    // Button 0 opens the list; clicks with other buttons are ignored.
    if (record->button == 0)
        Open();
}

// Checks the template and adds what the open list needs: a row component on the toggle, and a
// canvas, raycaster and canvas group on the root. Open calls it until it succeeds once; after a
// failure the next Open checks, and logs, again. On each path past the first check the template
// ends up hidden.
void Dropdown::PrepareTemplate()
{
    templateIsValid = false;
    if (!IsAlive(listTemplate))
    {
        DropdownLogTemplateError(kDropdownNoTemplateText, this);
        return;
    }
    GameObject* templateObject = listTemplate->get_gameObject();
    templateObject->SetActive(true);
    auto* toggle = static_cast<Toggle*>(DropdownFindBelow(listTemplate, GetUILayoutClasses().toggle));
    templateIsValid = true;
    const char* problem = nullptr;
    // The order of the tests matters: each later one uses the toggle or its parent, which the
    // earlier ones have shown to exist. Only the first problem found is reported.
    if (!IsAlive(toggle) || SameObject(toggle->get_transform(), listTemplate))
        problem = kDropdownNoRowToggleText;
    else if (LayoutCalls::AsRect(NullCheck(toggle->get_transform())->get_parent()) == nullptr)
        problem = kDropdownRowParentText;
    else if (IsAlive(rowText) && !NullCheck(rowText->get_transform())->IsChildOf(toggle->get_transform()))
        problem = kDropdownRowTextPlaceText;
    else if (IsAlive(rowImage) && !NullCheck(rowImage->get_transform())->IsChildOf(toggle->get_transform()))
        problem = kDropdownRowImagePlaceText;
    if (problem != nullptr)
    {
        DropdownLogTemplateError(problem, listTemplate);
        templateIsValid = false;
        templateObject->SetActive(false);
        return;
    }
    // The row component is added to the template, so clones of the list and of the row carry it
    // along with its references. Open and AddRow then read the text, image, toggle and rect from
    // the clone without searching for them.
    auto* row = static_cast<DropdownRow*>(
        NullCheck(toggle->get_gameObject())->AddComponent(DropdownType(GetUILayoutClasses().dropdownRow)));
    row->text = rowText;
    row->image = rowImage;
    row->toggle = toggle;
    row->rectTransform = static_cast<RectTransform*>(toggle->get_transform());
    auto* canvas = DropdownGetOrAdd<KorvaEngine::Canvas>(templateObject, KorvaEngine::GetUIModuleClasses().canvas);
    // With its own sorting the list is drawn by its own order instead of its place in the
    // hierarchy. MakeBlocker later reads this canvas's order to place the blocker below it.
    canvas->set_overrideSorting(true);
    canvas->set_sortingOrder(kDropdownListSortingOrder);
    DropdownGetOrAdd<KorvaEngine::Component>(templateObject, GetUIClasses().graphicRaycaster);
    // FadeList's values arrive at this group's alpha; without it ApplyListAlpha has nothing to
    // change and the list would appear and vanish at once.
    DropdownGetOrAdd<KorvaEngine::Component>(templateObject, KorvaEngine::GetUIModuleClasses().canvasGroup);
    templateObject->SetActive(false);
    templateIsValid = true;
}

void Dropdown::Open()
{
    // A list that is still fading out counts as open until DisposeList clears it, so a click
    // during the fade does not start a second one.
    if (!CallIsActive(this) || !CallCanInteract() || IsAlive(listObject))
        return;
    if (!templateIsValid)
    {
        PrepareTemplate();
        if (!templateIsValid)
            return;
    }
    KorvaEngine::Canvas* canvas = nullptr;
    // Takes the nearest active and enabled canvas, starting from the dropdown's own object. It
    // provides the bounds the list must fit in and the parent for the blocker. Without one, Open
    // leaves before anything has been made or shown.
    for (KorvaEngine::Transform* t = get_transform(); IsAlive(t) && canvas == nullptr; t = t->get_parent())
    {
        auto* found = DropdownGet<KorvaEngine::Canvas>(t, KorvaEngine::GetUIModuleClasses().canvas);
        if (IsAlive(found) && found->get_isActiveAndEnabled())
            canvas = found;
    }
    if (canvas == nullptr)
        return;

    GameObject* templateObject = listTemplate->get_gameObject();
    // The template is active while it is cloned and measured, and hidden again after the fade has
    // started. There is no return in between that would leave it visible.
    templateObject->SetActive(true);
    listObject = static_cast<GameObject*>(CallManaged(s_DropdownMethods.makeListObject, this, {templateObject}));
    listObject->set_name(NewUiText(kDropdownListName));
    listObject->SetActive(true);
    auto* listRect = static_cast<RectTransform*>(listObject->get_transform());
    // Attached beside the template with its local values kept, so the list appears where the
    // template was laid out.
    listRect->SetParent(listTemplate->get_parent(), false);

    // This is the copy inside the cloned list, not the original on the template; rows are made
    // from it, and it stays in the list as a hidden first pattern.
    auto* rowTemplate = static_cast<DropdownRow*>(DropdownFindBelow(listRect, GetUILayoutClasses().dropdownRow));
    auto* content = static_cast<RectTransform*>(rowTemplate->rectTransform->get_parent());
    NullCheck(rowTemplate->get_gameObject())->SetActive(true);
    const KorvaEngine::Rect contentRect = content->get_rect();
    const KorvaEngine::Rect rowRect = rowTemplate->rectTransform->get_rect();
    const Vector3 local = rowTemplate->rectTransform->get_localPosition();
    // The gaps between the row and its content, with the row's rect moved into content space by
    // its local position. If the content spans y -28 to 0 and a row from -10 to 10 sits at y -14,
    // offsetMin.y is -10 + 28 - 14 = 4 and offsetMax.y is 10 - 0 - 14 = -4: a margin of 4 at
    // either end.
    const Vector2 offsetMin{rowRect.m_XMin - contentRect.m_XMin + local.x, rowRect.m_YMin - contentRect.m_YMin + local.y};
    const Vector2 offsetMax{rowRect.m_XMin + rowRect.m_Width - (contentRect.m_XMin + contentRect.m_Width) + local.x,
                            rowRect.m_YMin + rowRect.m_Height - (contentRect.m_YMin + contentRect.m_Height) + local.y};
    const Vector2 rowSize{rowRect.m_Width, rowRect.m_Height};

    UiListClear(rows);
    Toggle* previous = nullptr;
    for (int32_t i = 0; i < OptionCount(); ++i)
    {
        DropdownRow* row = AddRow(DropdownOptionAt(this, i), rowTemplate);
        if (!IsAlive(row) || !IsAlive(row->toggle))
            continue;
        Toggle* toggle = row->toggle;
        // The check mark is set before the listener is attached. In the reverse order, marking the
        // current option would itself count as a choice and close the list being built.
        toggle->set_isChecked(i == selectedIndex);
        auto* listener = static_cast<DropdownRowListener*>(VelmirObjectNew(GetUILayoutClasses().dropdownRowListener));
        listener->m_Owner = this;
        listener->m_Toggle = toggle;
        VelmirClass* action = VelmirGenericInstanceGet(KorvaEngine::Events::GetEventClasses().eventAction[1],
                                                       {VelmirCorlibType(kVelmirCorlibBoolean)});
        toggle->onValueChanged->AddListener(VelmirDelegateCreate(action, listener, s_DropdownMethods.rowValueChanged));
        // The selection goes to the current option's row, so keyboard movement starts there.
        if (toggle->get_isChecked())
            toggle->RequestSelection();
        // Links each row with the one before it by explicit targets: down and right lead on, up
        // and left lead back. Rows without a live toggle were skipped above and are left out of
        // the chain. With a single row no link is made, and its navigation stays as the template
        // had it.
        if (previous != nullptr)
        {
            Navigation before = previous->get_navigation();
            Navigation after = toggle->get_navigation();
            before.m_NavMode = kNavigationExplicitTargets;
            after.m_NavMode = kNavigationExplicitTargets;
            before.m_DownNeighbour = toggle;
            before.m_RightNeighbour = toggle;
            after.m_SelectOnUp = previous;
            after.m_LeftNeighbour = previous;
            previous->set_navigation(before);
            toggle->set_navigation(after);
        }
        previous = toggle;
    }

    const int32_t count = rows->_size;
    // The height is all rows plus both margins. With rows of 20, three options and offsets 4 and
    // -4, that is 20 * 3 + 4 + 4 = 68.
    content->set_sizeDelta(
        Vector2{content->get_sizeDelta().x, rowSize.y * static_cast<float>(count) + offsetMin.y - offsetMax.y});
    // Shrinks a list that is taller than its content. A list of 150 around a content of 68 loses
    // 82; for a content of 300 the difference is negative and the list keeps its height. This
    // comes before the bounds test, which needs the final size.
    const float extra = listRect->get_rect().m_Height - content->get_rect().m_Height;
    if (extra > 0.0f)
        listRect->set_sizeDelta(Vector2{listRect->get_sizeDelta().x, listRect->get_sizeDelta().y - extra});

    auto* canvasRect = static_cast<RectTransform*>(canvas->get_transform());
    const KorvaEngine::Rect bounds = canvasRect->get_rect();
    const KorvaEngine::Rect listLocal = listRect->get_rect();
    // Tests the four corners in the canvas's space, one axis at a time, and mirrors the list on an
    // axis where a corner lies outside. If the canvas ends at y -300 and the list reaches -340, it
    // is mirrored vertically. A corner exactly on the edge is inside. The result is not tested
    // again, so a list larger than the canvas can still reach over it.
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        bool outside = false;
        for (float x : {listLocal.m_XMin, listLocal.m_XMin + listLocal.m_Width})
            for (float y : {listLocal.m_YMin, listLocal.m_YMin + listLocal.m_Height})
            {
                const Vector3 corner = canvasRect->InverseTransformPoint(listRect->TransformPoint(Vector3{x, y, 0.0f}));
                const float value = axis == 0 ? corner.x : corner.y;
                const float low = axis == 0 ? bounds.m_XMin : bounds.m_YMin;
                const float high = axis == 0 ? bounds.m_XMin + bounds.m_Width : bounds.m_YMin + bounds.m_Height;
                outside = outside || value < low || value > high;
            }
        if (outside)
            KorvaEngine::RectTransformUtility::MirrorLayoutOnAxis(listRect, axis, false, false);
    }

    for (int32_t i = 0; i < count; ++i)
    {
        RectTransform* rect = static_cast<DropdownRow*>(UiListItem(rows, i))->rectTransform;
        // Both vertical anchors go to the content's bottom edge, so the positions below are
        // measured from there and do not depend on how the template's row was anchored.
        rect->set_anchorMin(Vector2{rect->get_anchorMin().x, 0.0f});
        rect->set_anchorMax(Vector2{rect->get_anchorMax().x, 0.0f});
        // The first option has to be on top, hence count - 1 - i. With rows of 20, a lower gap of
        // 4, a pivot of 0.5 and three rows, row 0 sits at 4 + 40 + 10 = 54 and row 2 at 4 + 0 + 10
        // = 14.
        rect->set_anchoredPosition(
            Vector2{rect->get_anchoredPosition().x,
                    offsetMin.y + rowSize.y * static_cast<float>(count - 1 - i) + rowSize.y * rect->get_pivot().y});
        rect->set_sizeDelta(Vector2{rect->get_sizeDelta().x, rowSize.y});
    }
    FadeList(kDropdownFadeSeconds, 0.0f, 1.0f);
    templateObject->SetActive(false);
    // The pattern row is hidden but stays the content's child; OnSelectRow counts on it when it
    // turns a child position into an option index.
    NullCheck(rowTemplate->get_gameObject())->SetActive(false);
    // Made last, because MakeBlocker reads the sorting layer and order from the list object's
    // canvas.
    blocker = static_cast<GameObject*>(CallManaged(s_DropdownMethods.makeBlocker, this, {canvas}));
}

DropdownRow* Dropdown::AddRow(DropdownOption* option, DropdownRow* rowTemplate)
{
    auto* row = static_cast<DropdownRow*>(CallManaged(s_DropdownMethods.makeRow, this, {rowTemplate}));
    // MakeRow may return nothing; then no row is recorded, and Open goes on with the next option.
    if (!IsAlive(row))
        return nullptr;
    row->rectTransform->SetParent(rowTemplate->rectTransform->get_parent(), false);
    NullCheck(row->get_gameObject())->SetActive(true);
    // The number is the row's coming position in `rows`, which holds because the row is added to
    // that list only at the end.
    std::string name = kDropdownRowPrefix + std::to_string(rows->_size);
    if (option->text != nullptr)
        name += kDropdownRowSeparator + VelmirStringToUTF8(option->text);
    NullCheck(row->get_gameObject())->set_name(NewUiText(name));
    // The clone may carry a check mark from the template. It is cleared here, before Open marks
    // the current option and attaches the listener.
    if (IsAlive(row->toggle))
        row->toggle->set_isChecked(false);
    if (IsAlive(row->text))
        row->text->set_Content(option->text);
    if (IsAlive(row->image))
    {
        row->image->set_SourceSprite(option->image);
        row->image->set_enabled(IsAlive(option->image));
    }
    UiListAddObject(rows, row);
    return row;
}

// Finds the chosen option from the row's place among its siblings, stores it and closes the list.
// It is reached through DropdownRowListener whenever a row's toggle changes.
void Dropdown::OnSelectRow(Toggle* toggle)
{
    // Choosing the current option has just unchecked its toggle; this puts the mark back, so the
    // row does not look deselected while the list fades.
    if (!toggle->get_isChecked())
        toggle->set_isChecked(true);
    KorvaEngine::Transform* transform = toggle->get_transform();
    KorvaEngine::Transform* parent = transform->get_parent();
    int32_t index = -1;
    const int32_t count = IsAlive(parent) ? parent->get_childCount() : 0;
    for (int32_t i = 0; i < count; ++i)
        if (SameObject(parent->GetChild(i), transform))
            index = i - 1;
    // Covers a toggle without a live parent and one found at child 0, the pattern's place: neither
    // stands for an option.
    if (index < 0)
        return;
    // During play an unchanged index raises no event, yet the list still closes.
    set_selectedIndex(index);
    CallManaged(s_DropdownMethods.close, this);
}

void Dropdown::Close()
{
    if (IsAlive(listObject))
    {
        auto* group =
            DropdownGet<KorvaEngine::CanvasGroup>(listObject->get_transform(), KorvaEngine::GetUIModuleClasses().canvasGroup);
        // Starts from the present alpha, so closing during the fade-in does not flash: at 0.4 the
        // list goes from 0.4 to 0. Without a group the start is taken as fully opaque.
        FadeList(kDropdownFadeSeconds, IsAlive(group) ? group->get_alpha() : 1.0f, 0.0f);
        if (CallIsActive(this))
        {
            auto* disposal = static_cast<DropdownListDisposal*>(VelmirObjectNew(GetUILayoutClasses().dropdownListDisposal));
            disposal->m_Owner = this;
            // The same duration as the fade, and both run on unscaled time, so the list is removed
            // about when it has become invisible.
            disposal->m_Delay = kDropdownFadeSeconds;
            StartCoroutine(static_cast<VelmirObject*>(disposal));
        }
        else
        {
            // No coroutine runs on an inactive dropdown: dispose now, or the list would stay forever and every
            // later Open would return early.
            DisposeList();
        }
    }
    // The blocker goes at once rather than after the fade, so it no longer covers the canvas while
    // the list disappears.
    if (IsAlive(blocker))
        CallManaged(s_DropdownMethods.disposeBlocker, this, {blocker});
    blocker = nullptr;
    // The selected row is about to be destroyed, so the selection returns to the dropdown and
    // keyboard input keeps a target.
    RequestSelection();
}

// Releases the rows first, then the list object that holds them. Clearing both references makes a
// second call harmless and lets Open work again, since Open refuses while the list object is
// alive.
void Dropdown::DisposeList()
{
    for (int32_t i = 0; i < rows->_size; ++i)
        if (auto* row = static_cast<DropdownRow*>(UiListItem(rows, i)); IsAlive(row))
            CallManaged(s_DropdownMethods.disposeRow, this, {row});
    UiListClear(rows);
    if (IsAlive(listObject))
        CallManaged(s_DropdownMethods.disposeListObject, this, {listObject});
    listObject = nullptr;
}

void Dropdown::FadeList(float duration, float start, float end)
{
    // Nothing to animate; the alpha stays as it is.
    if (end == start)
        return;
    FloatTween tween{};
    tween.startValue = start;
    tween.targetValue = end;
    tween.duration = duration;
    // The fade also runs while game time is stopped, for example in a pause menu with a time scale
    // of 0.
    tween.ignoreTimeScale = true;
    VelmirClass* action =
        VelmirGenericInstanceGet(KorvaEngine::Events::GetEventClasses().eventAction[1], {VelmirCorlibType(kVelmirCorlibSingle)});
    tween.AddValueListener(VelmirDelegateCreate(action, this, s_DropdownMethods.applyListAlpha));
    alphaTweenDriver->StartFloatTween(tween);
}

// Receives the tween's values. The list may already have been disposed when one arrives, so the
// object and its group are looked up anew each time.
void Dropdown::ApplyListAlpha(float alpha)
{
    if (!IsAlive(listObject))
        return;
    auto* group =
        DropdownGet<KorvaEngine::CanvasGroup>(listObject->get_transform(), KorvaEngine::GetUIModuleClasses().canvasGroup);
    if (IsAlive(group))
        group->set_alpha(alpha);
}

// Builds an invisible full-canvas button just below the list, so that a click outside the list
// closes it. It needs the list object to exist with its canvas.
GameObject* Dropdown::MakeBlocker(KorvaEngine::Canvas* canvas)
{
    GameObject* object = NewRectObject(kDropdownBlockerName);
    auto* rect = static_cast<RectTransform*>(object->get_transform());
    rect->SetParent(canvas->get_transform(), false);
    // Anchors at opposite corners with no extra size make the rect match the canvas and follow it
    // when it is resized.
    rect->set_anchorMin(Vector2{0.0f, 0.0f});
    rect->set_anchorMax(Vector2{1.0f, 1.0f});
    rect->set_sizeDelta(Vector2{0.0f, 0.0f});
    auto* blockerCanvas =
        static_cast<KorvaEngine::Canvas*>(object->AddComponent(DropdownType(KorvaEngine::GetUIModuleClasses().canvas)));
    blockerCanvas->set_overrideSorting(true);
    auto* listCanvas = DropdownGet<KorvaEngine::Canvas>(listObject->get_transform(), KorvaEngine::GetUIModuleClasses().canvas);
    blockerCanvas->set_sortingLayerID(listCanvas->get_sortingLayerID());
    // One below the list, so rows stay clickable above it: a list at order 100 gives the blocker
    // 99. The layer has to match too, since orders compare within one layer.
    blockerCanvas->set_sortingOrder(listCanvas->get_sortingOrder() - 1);
    object->AddComponent(DropdownType(GetUIClasses().graphicRaycaster));
    auto* image = static_cast<Image*>(object->AddComponent(DropdownType(GetUIClasses().imageClass)));
    // Zero alpha makes the image invisible, while the object still has a graphic for the raycaster
    // to hit.
    image->set_TintColor(KorvaEngine::Color(0.0f, 0.0f, 0.0f, 0.0f));
    auto* button = static_cast<Button*>(object->AddComponent(DropdownType(GetUIClasses().button)));
    button->get_onClick()->AddListener(
        VelmirDelegateCreate(KorvaEngine::Events::GetEventClasses().eventAction[0], this, s_DropdownMethods.close));
    return object;
}

void Dropdown::DisposeBlocker(GameObject* target)
{
    KorvaEngine::Object::Destroy(target);
}

// Clones the whole template, with the components PrepareTemplate added to it; Open names and
// places the result.
GameObject* Dropdown::MakeListObject(GameObject* templateObject)
{
    return static_cast<GameObject*>(KorvaEngine::Object::Instantiate(templateObject));
}

void Dropdown::DisposeListObject(GameObject* target)
{
    KorvaEngine::Object::Destroy(target);
}

// Instantiates through the row component, so the result is the component on the cloned object
// rather than the object itself.
DropdownRow* Dropdown::MakeRow(DropdownRow* rowTemplate)
{
    return static_cast<DropdownRow*>(KorvaEngine::Object::Instantiate(rowTemplate));
}

// Waits out the delay one frame at a time, then disposes the list. With a delay of 0.5 and frames
// of 0.25, the first two calls return true and the third disposes and returns false. With a delay
// of 0 the first call disposes.
bool DropdownListDisposal::MoveNext()
{
    if (m_Finished)
        return false;
    if (m_Elapsed < m_Delay)
    {
        m_Elapsed += KorvaEngine::Time::get_unscaledDeltaTime();
        return true;
    }
    // Set before the disposal, so any further call returns false without disposing again.
    m_Finished = true;
    m_Owner->DisposeList();
    return false;
}

void DropdownListDisposal::Reset()
{
    RaiseRoutineReset();
}

// ---- registration ------------------------------------------------------------------------------------------------

void RegisterUIDropdownClasses(VelmirImage* image)
{
    using namespace KorvaEngine;
    UILayoutClasses& l = GetUILayoutClassesForLoading();
    // The text, image, selectable and other base classes read from here, and the toggle among the
    // layout classes, have to be registered before this function runs.
    const UIClasses& u = GetUIClasses();
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirBaseClasses& base = VelmirGetBaseClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* floatType = VelmirCorlibType(kVelmirCorlibSingle);
    const VelmirType* stringType = VelmirCorlibType(kVelmirCorlibString);
    const VelmirType* spriteType = VelmirClassGetType(c.sprite);
    const VelmirType* rectType = VelmirClassGetType(c.rectTransform);
    const VelmirType* gameObjectType = VelmirClassGetType(c.gameObject);
    const VelmirType* textType = VelmirClassGetType(u.text);
    const VelmirType* imageType = VelmirClassGetType(u.imageClass);
    const VelmirType* pointerType = VelmirClassGetType(u.pointerEvent);
    const VelmirType* uiEventType = VelmirClassGetType(u.uiEvent);
    constexpr uint32_t kPrivate = kVelmirMethodAttributePrivate | kVelmirMethodAttributeHideBySig;
    // An option kept from an earlier registration would belong to the old class; clearing it makes
    // UpdateCaption create a new one.
    s_NoOption = nullptr;

    l.dropdownOption = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                                   .name = "DropdownOption",
                                                   .size = sizeof(DropdownOption),
                                                   .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable});
    VelmirClassBuilder(l.dropdownOption)
        .Field("text", stringType, &DropdownOption::text, kStored)
        .Attribute(c.serializeField)
        .Field("image", spriteType, &DropdownOption::image, kStored)
        .Attribute(c.serializeField);
    const VelmirType* optionType = VelmirClassGetType(l.dropdownOption);
    // The list type is built from the option's type, so the option class has to be added first.
    const VelmirType* optionListOfType = VelmirClassGetType(VelmirGenericInstanceGet(base.list, {optionType}));
    l.dropdownOptionList = VelmirImageAddClass(image, {.nameSpace = kUINamespace,
                                                       .name = "DropdownOptionList",
                                                       .size = sizeof(DropdownOptionList),
                                                       .flags = kVelmirTypeAttributePublic | kVelmirTypeAttributeSerializable});
    VelmirClassBuilder(l.dropdownOptionList)
        .Field("entries", optionListOfType, &DropdownOptionList::entries, kStored)
        .Attribute(c.serializeField)
        .Method<&DropdownOptionList::Construct>(".ctor", voidType, {}, kCoreConstructor);
    l.dropdownValueEvent = AddUiValueEvent(image, "DropdownValueEvent", intType);

    l.dropdownRow = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "DropdownRow", .parent = u.uiComponentBase, .size = sizeof(DropdownRow)});
    using W = DropdownRow;
    VelmirClassBuilder dropdownRowBuilder(l.dropdownRow);
    // The four references are stored, serialised fields, in keeping with the use of this
    // component: it is cloned with the template and read from the copies.
    dropdownRowBuilder.Field("text", textType, &W::text, kStored)
        .Attribute(c.serializeField)
        .Field("image", imageType, &W::image, kStored)
        .Attribute(c.serializeField)
        .Field("rectTransform", rectType, &W::rectTransform, kStored)
        .Attribute(c.serializeField)
        .Field("toggle", VelmirClassGetType(l.toggle), &W::toggle, kStored)
        .Attribute(c.serializeField)
        .Method<&W::HandlePointerEnter>("HandlePointerEnter", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Method<&W::HandleCancel>("HandleCancel", voidType, {{uiEventType, "eventData"}}, kVirtual);
    ImplementUiHandlers(dropdownRowBuilder, {HandlerKind::PointerEnter, HandlerKind::Cancel});
    // Added here without members, because the listener and the disposal routine below need its
    // type for their owner fields. Its own fields follow later, once the row class they refer to
    // exists.
    l.dropdown = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "Dropdown", .parent = u.selectable, .size = sizeof(Dropdown)});
    const VelmirType* dropdownType = VelmirClassGetType(l.dropdown);
    l.dropdownRowListener = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "DropdownRowListener", .size = sizeof(DropdownRowListener)});
    VelmirClassBuilder(l.dropdownRowListener)
        .Field("m_Owner", dropdownType, &DropdownRowListener::m_Owner, kVelmirFieldAttributePrivate)
        .Field("m_Toggle", VelmirClassGetType(l.toggle), &DropdownRowListener::m_Toggle, kVelmirFieldAttributePrivate)
        .Method<&DropdownRowListener::OnValueChanged>("OnValueChanged", voidType, {{boolType, "isOn"}});
    l.dropdownListDisposal = VelmirImageAddClass(
        image, {.nameSpace = kUINamespace, .name = "DropdownListDisposal", .size = sizeof(DropdownListDisposal)});
    using P = DropdownListDisposal;
    VelmirClassBuilder(l.dropdownListDisposal)
        .Field("m_Owner", dropdownType, &P::m_Owner, kVelmirFieldAttributePrivate)
        .Field("m_Delay", floatType, &P::m_Delay, kVelmirFieldAttributePrivate)
        .Field("m_Elapsed", floatType, &P::m_Elapsed, kVelmirFieldAttributePrivate)
        .Field("m_Finished", boolType, &P::m_Finished, kVelmirFieldAttributePrivate);
    AddUiRoutineMembers<DropdownListDisposal>(l.dropdownListDisposal);

    using D = Dropdown;
    const VelmirType* listType = VelmirClassGetType(l.dropdownOptionList);
    const VelmirType* eventType = VelmirClassGetType(l.dropdownValueEvent);
    const VelmirType* rowType = VelmirClassGetType(l.dropdownRow);
    const VelmirType* canvasType = VelmirClassGetType(GetUIModuleClasses().canvas);
    VelmirClassBuilder dropdownBuilder(l.dropdown);
    // Stored fields hold what is configured on the dropdown; transient ones hold the state of an
    // open list, the tween driver and the template check. Three C++ methods share the managed name
    // "AppendOptions" and differ by parameter type, so a lookup by name and argument count cannot
    // tell them apart.
    dropdownBuilder.Field("listTemplate", rectType, &D::listTemplate, kStored)
        .Attribute(c.serializeField)
        .Field("labelText", textType, &D::labelText, kStored)
        .Attribute(c.serializeField)
        .Field("labelImage", imageType, &D::labelImage, kStored)
        .Attribute(c.serializeField)
        .Field("rowText", textType, &D::rowText, kStored)
        .Attribute(c.serializeField)
        .Field("rowImage", imageType, &D::rowImage, kStored)
        .Attribute(c.serializeField)
        .Field("selectedIndex", intType, &D::selectedIndex, kStored)
        .Attribute(c.serializeField)
        .Field("optionList", listType, &D::optionList, kStored)
        .Attribute(c.serializeField)
        .Field("valueChanged", eventType, &D::valueChanged, kStored)
        .Attribute(c.serializeField)
        .Field("listObject", gameObjectType, &D::listObject, kTransient)
        .Field("blocker", gameObjectType, &D::blocker, kTransient)
        .Field("rows", VelmirClassGetType(VelmirGenericInstanceGet(base.list, {rowType})), &D::rows, kTransient)
        .Field("alphaTweenDriver", VelmirClassGetType(u.tweenDriver), &D::alphaTweenDriver, kTransient)
        .Field("templateIsValid", boolType, &D::templateIsValid, kTransient)
        .StaticField("s_NoOption", optionType, &s_NoOption, kCoreStaticField)
        .Method<&D::Construct>(".ctor", voidType, {}, kCoreConstructor)
        .Method<&D::set_listTemplate>("set_listTemplate", voidType, {{rectType, "value"}}, kAccessor)
        .Method<&D::set_labelText>("set_labelText", voidType, {{textType, "value"}}, kAccessor)
        .Method<&D::set_labelImage>("set_labelImage", voidType, {{imageType, "value"}}, kAccessor)
        .Method<&D::set_rowText>("set_rowText", voidType, {{textType, "value"}}, kAccessor)
        .Method<&D::set_rowImage>("set_rowImage", voidType, {{imageType, "value"}}, kAccessor)
        .Method<&D::get_options>("get_options", optionListOfType, {}, kAccessor)
        .Method<&D::set_options>("set_options", voidType, {{optionListOfType, "value"}}, kAccessor)
        .Method<&D::get_selectedIndex>("get_selectedIndex", intType, {}, kAccessor)
        .Method<&D::set_selectedIndex>("set_selectedIndex", voidType, {{intType, "value"}}, kAccessor)
        .Method<&D::AppendOptions>("AppendOptions", voidType, {{optionListOfType, "options"}})
        .Method<&D::AppendTexts>("AppendOptions", voidType,
                                 {{VelmirClassGetType(VelmirGenericInstanceGet(base.list, {stringType})), "options"}})
        .Method<&D::AppendSprites>("AppendOptions", voidType,
                                   {{VelmirClassGetType(VelmirGenericInstanceGet(base.list, {spriteType})), "options"}})
        .Method<&D::RemoveAllOptions>("RemoveAllOptions", voidType, {})
        .Method<&D::UpdateCaption>("UpdateCaption", voidType, {})
        .Method<&D::Awake>("Awake", voidType, {}, kProtectedVirtual)
        .Method<&D::Start>("Start", voidType, {}, kProtectedVirtual)
        .Method<&D::HandlePointerClick>("HandlePointerClick", voidType, {{pointerType, "eventData"}}, kVirtual)
        .Method<&D::HandleSubmit>("HandleSubmit", voidType, {{uiEventType, "eventData"}}, kVirtual)
        .Method<&D::HandleCancel>("HandleCancel", voidType, {{uiEventType, "eventData"}}, kVirtual)
        .Method<&D::Open>("Open", voidType, {})
        .Method<&D::Close>("Close", voidType, {})
        .Method<&D::ApplyListAlpha>("ApplyListAlpha", voidType, {{floatType, "alpha"}}, kPrivate)
        .Method<&D::MakeBlocker>("MakeBlocker", gameObjectType, {{canvasType, "rootCanvas"}}, kProtectedVirtual)
        .Method<&D::DisposeBlocker>("DisposeBlocker", voidType, {{gameObjectType, "blocker"}}, kProtectedVirtual)
        .Method<&D::MakeListObject>("MakeListObject", gameObjectType, {{gameObjectType, "template"}}, kProtectedVirtual)
        .Method<&D::DisposeListObject>("DisposeListObject", voidType, {{gameObjectType, "list"}}, kProtectedVirtual)
        .Method<&D::MakeRow>("MakeRow", rowType, {{rowType, "rowTemplate"}}, kProtectedVirtual)
        .Method<&D::DisposeRow>("DisposeRow", voidType, {{rowType, "row"}}, kProtectedVirtual)
        .Property("options", "get_options", "set_options")
        .Property("selectedIndex", "get_selectedIndex", "set_selectedIndex");
    ImplementUiHandlers(dropdownBuilder, {HandlerKind::PointerClick, HandlerKind::Submit, HandlerKind::Cancel})
        .ClassAttribute(c.requiredComponents, &RequireRectTransform)
        .ClassAttribute(c.componentMenuPath, &InitOrderedComponentMenu<kDropdownMenuPath, kDropdownMenuOrder>);

    DropdownMethods& m = s_DropdownMethods;
    m = DropdownMethods{};
    // The lookups go by managed name and argument count, so they must follow the builders above
    // and change together with the names registered there.
    m.makeBlocker = FindUiMethod(l.dropdown, "MakeBlocker", 1);
    m.disposeBlocker = FindUiMethod(l.dropdown, "DisposeBlocker", 1);
    m.makeListObject = FindUiMethod(l.dropdown, "MakeListObject", 1);
    m.disposeListObject = FindUiMethod(l.dropdown, "DisposeListObject", 1);
    m.makeRow = FindUiMethod(l.dropdown, "MakeRow", 1);
    m.disposeRow = FindUiMethod(l.dropdown, "DisposeRow", 1);
    m.close = FindUiMethod(l.dropdown, "Close", 0);
    m.applyListAlpha = FindUiMethod(l.dropdown, "ApplyListAlpha", 1);
    m.rowValueChanged = FindUiMethod(l.dropdownRowListener, "OnValueChanged", 1);
}
} // namespace KorvaUI
