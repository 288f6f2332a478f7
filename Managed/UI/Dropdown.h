// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// `Dropdown`: a selectable that shows the chosen option (text and sprite) in its caption and, on click or submit,
// opens a list built from a template object: a copy of the template drawn above everything by its own overriding
// canvas, one toggle row per option (first option at the top; flipped when it would leave the canvas), and a
// transparent blocker behind it one sorting order lower that closes the list when clicked. Choosing a row sets the
// index, reports it and closes the list with a 0.15 s fade of real time; the list is destroyed after the fade.
// A template without a usable toggle row is reported (logged, not raised) and the dropdown stays shut.
// `DropdownRow` marks a row's parts. Main thread.
#pragma once

#include <cstdint>

#include "Managed/UI/Selectable.h"

struct VelmirImage;
struct VelmirList;
struct VelmirString;

namespace KorvaEngine
{
struct Canvas;
struct GameObject;
} // namespace KorvaEngine

namespace KorvaUI
{
struct Text;
struct Toggle;
struct TweenDriver;

inline constexpr char kDropdownMenuPath[] = "UI/Dropdown";
inline constexpr int32_t kDropdownMenuOrder = 35;
inline constexpr float kDropdownFadeSeconds = 0.15f;
inline constexpr int32_t kDropdownListSortingOrder = 30000;

// "Korva.UI.DropdownOption" (a stored record: a class).
struct DropdownOption : VelmirObject
{
    VelmirString* text;
    KorvaEngine::Sprite* image;

    static DropdownOption* New(VelmirString* text, KorvaEngine::Sprite* image);
};

// "Korva.UI.DropdownOptionList".
struct DropdownOptionList : VelmirObject
{
    VelmirList* entries; // List<DropdownOption>

    void Construct();
};

// "Korva.UI.DropdownRow": the parts of one row of the open list.
struct DropdownRow : UiComponentBase
{
    Text* text;
    Image* image;
    KorvaEngine::RectTransform* rectTransform;
    Toggle* toggle;

    void HandlePointerEnter(PointerEvent* record);
    void HandleCancel(UiEvent* record);
};

// "Korva.UI.DropdownRowListener": calls back its dropdown with its toggle whatever the new state.
struct DropdownRowListener : VelmirObject
{
    struct Dropdown* m_Owner;
    Toggle* m_Toggle;

    void OnValueChanged(bool);
};

// "Korva.UI.Dropdown".
struct Dropdown : Selectable
{
    KorvaEngine::RectTransform* listTemplate;
    Text* labelText;
    Image* labelImage;
    Text* rowText;
    Image* rowImage;
    int32_t selectedIndex;
    DropdownOptionList* optionList;
    KorvaEngine::Events::KorvaEvent* valueChanged;
    KorvaEngine::GameObject* listObject;
    KorvaEngine::GameObject* blocker;
    VelmirList* rows; // List<DropdownRow>
    TweenDriver* alphaTweenDriver;
    bool templateIsValid;

    void Construct();
    void set_listTemplate(KorvaEngine::RectTransform* value);
    void set_labelText(Text* value);
    void set_labelImage(Image* value);
    void set_rowText(Text* value);
    void set_rowImage(Image* value);
    VelmirList* get_options() { return optionList->entries; }
    void set_options(VelmirList* value);
    int32_t get_selectedIndex() { return selectedIndex; }
    void set_selectedIndex(int32_t value);
    int32_t OptionCount();
    void AppendOptions(VelmirList* options);
    void AppendTexts(VelmirList* texts);
    void AppendSprites(VelmirList* sprites);
    void RemoveAllOptions();
    void UpdateCaption();

    void Awake();
    void Start() { UpdateCaption(); }
    void HandlePointerClick(PointerEvent* record);
    void HandleSubmit(UiEvent*) { Open(); }
    void HandleCancel(UiEvent*) { Close(); }

    void PrepareTemplate();
    void Open();
    void Close();
    DropdownRow* AddRow(DropdownOption* option, DropdownRow* rowTemplate);
    void OnSelectRow(Toggle* toggle);
    void FadeList(float duration, float start, float end);
    void ApplyListAlpha(float alpha);
    /// Disposes of the rows and the list now (the end of the delayed destruction).
    void DisposeList();

    // Creation hooks (virtual).
    KorvaEngine::GameObject* MakeBlocker(KorvaEngine::Canvas* canvas);
    void DisposeBlocker(KorvaEngine::GameObject* target);
    KorvaEngine::GameObject* MakeListObject(KorvaEngine::GameObject* templateObject);
    void DisposeListObject(KorvaEngine::GameObject* target);
    DropdownRow* MakeRow(DropdownRow* rowTemplate);
    void DisposeRow(DropdownRow*) {}
};

// "Korva.UI.DropdownListDisposal": waits the fade out in real time, then disposes of the list.
struct DropdownListDisposal : VelmirObject
{
    Dropdown* m_Owner;
    float m_Delay;
    float m_Elapsed;
    bool m_Finished;

    bool MoveNext();
    VelmirObject* get_Current() { return nullptr; }
    /// Raises NotSupportedException.
    void Reset();
    void Dispose() { m_Finished = true; }
};

void RegisterUIDropdownClasses(VelmirImage* image);
} // namespace KorvaUI
