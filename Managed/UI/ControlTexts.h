// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The fixed texts of the value controls, kept in one place: profiler markers and error messages.
#pragma once

#include <cstdint>

namespace KorvaUI
{
// Being inline constexpr, these arrays have one shared definition however many sources include the
// header, and cost nothing at startup.
inline constexpr char kScrollbarMarkerText[] = "Scrollbar value";
inline constexpr char kSliderMarkerText[] = "Slider value";
inline constexpr char kToggleMarkerText[] = "Toggle value";
/// The toggle's text form, then the group's.
inline constexpr char kToggleNotMemberText[] = "Toggle %s is not a member of toggle group %s.";

// The input field's fixed data: the two texts the value setter removes, the word separators of the word moves,
// the extra characters an e-mail filter lets through, the select-all command and the profiler markers.
inline constexpr char16_t kInputStrippedTextA[] = u"\uFEFF";
// One lone carriage return: a "\r\n" pair loses its first half and keeps the "\n".
inline constexpr char16_t kInputStrippedTextB[] = u"\r";
// Space, full stop, comma, semicolon, colon and newline. Tab and hyphen are absent, so
// "well-known" holds no break from this set.
inline constexpr char16_t kInputWordBreakChars[] = u" .,;:\n";
// Neither '@' nor '.' is in this set, nor any letter or digit; code that accepts those has to test
// for them separately.
inline constexpr char16_t kInputMailSymbolChars[] = u"!#$%&'*+-/=?^_`{|}~";
inline constexpr char kInputValueChangeObsoleteText[] = "onValueChange has been renamed to onValueChanged";
inline constexpr char kInputLabelSpaceObsoleteText[] =
    "This function is no longer used. Please use RectTransformUtility.ScreenPointToLocalPointInRectangle() instead.";
// The leading space is part of the suffix, so it can follow an object name directly: "Entry"
// becomes "Entry Caret".
inline constexpr char kInputCaretNameSuffix[] = " Caret";
inline constexpr char kInputSelectAllCommand[] = "SelectAll";
inline constexpr char kInputValueMarkerText[] = "InputField value";
inline constexpr char kInputEditEndMarkerText[] = "InputField edit end";

inline constexpr char kDropdownMarkerText[] = "Dropdown value";
// Given to the clone of the template in Dropdown::Open, which tells the open list from the
// template it was copied from.
inline constexpr char kDropdownListName[] = "Dropdown Options";
inline constexpr char kDropdownBlockerName[] = "Dropdown Shield";
// Dropdown::AddRow joins prefix, row number, separator and option text: row 0 with text "First" is
// named "Option 0: First", and a row without text is just "Option 0".
inline constexpr char kDropdownRowPrefix[] = "Option ";
inline constexpr char kDropdownRowSeparator[] = ": ";
// Logged with the dropdown itself as context, because there is no template object to point at; the
// four messages after it use the template.
inline constexpr char kDropdownNoTemplateText[] = "The dropdown has no list template to open.";
// Also covers a template whose first toggle sits on its own root: the rows need a parent inside
// the list, which the root cannot give them.
inline constexpr char kDropdownNoRowToggleText[] =
    "The dropdown's list template holds no toggle below its own object for the rows.";
// The toggle's parent becomes the content that Dropdown::Open measures and resizes, so it has to
// have a rect.
inline constexpr char kDropdownRowParentText[] =
    "The row toggle of the dropdown's list template does not sit under a rect transform.";
// This and the next message apply only when the dropdown has a row text or row image assigned;
// both are optional.
inline constexpr char kDropdownRowTextPlaceText[] = "The dropdown's row text is not inside the row toggle of its list template.";
inline constexpr char kDropdownRowImagePlaceText[] =
    "The dropdown's row image is not inside the row toggle of its list template.";

// Names and captions of the objects the default control factory makes.
inline constexpr char kFactoryPanelName[] = "Panel";
// These are object names; the wording meant for display stands in separate constants further down,
// so a name and its caption can change independently.
inline constexpr char kFactoryButtonName[] = "Button";
inline constexpr char kFactoryTextName[] = "Text";
inline constexpr char kFactoryImageName[] = "Image";
inline constexpr char kFactoryRawImageName[] = "Raw Image";
inline constexpr char kFactorySliderName[] = "Slider";
inline constexpr char kFactoryScrollbarName[] = "Scrollbar";
inline constexpr char kFactoryToggleName[] = "Toggle";
inline constexpr char kFactoryDropdownName[] = "Dropdown";
inline constexpr char kFactoryInputFieldName[] = "Input Field";
inline constexpr char kFactoryPlaceholderName[] = "Hint";
inline constexpr char kFactoryEnteredTextName[] = "Entry";
inline constexpr char kFactoryScrollViewName[] = "Scroll View";
inline constexpr char kFactoryTrackName[] = "Track";
inline constexpr char kFactoryFillAreaName[] = "Fill Zone";
inline constexpr char kFactoryFillName[] = "Fill";
inline constexpr char kFactoryHandleAreaName[] = "Knob Zone";
inline constexpr char kFactoryHandleName[] = "Knob";
inline constexpr char kFactoryBoxName[] = "Box";
inline constexpr char kFactoryCheckName[] = "Check";
inline constexpr char kFactoryLabelName[] = "Label";
inline constexpr char kFactoryCaptionName[] = "Caption";
inline constexpr char kFactoryArrowName[] = "Arrow";
inline constexpr char kFactoryTemplateName[] = "List Template";
inline constexpr char kFactoryViewportName[] = "Viewport";
inline constexpr char kFactoryContentName[] = "Content";
inline constexpr char kFactoryRowName[] = "Row";
inline constexpr char kFactoryRowBackgroundName[] = "Row Back";
inline constexpr char kFactoryRowCheckName[] = "Row Check";
inline constexpr char kFactoryRowLabelName[] = "Row Label";
inline constexpr char kFactoryListBarName[] = "List Bar";
inline constexpr char kFactoryHorizontalBarName[] = "Bar Across";
inline constexpr char kFactoryVerticalBarName[] = "Bar Down";
inline constexpr char kFactoryButtonCaption[] = "Press";
inline constexpr char kFactoryPlainText[] = "Words";
inline constexpr char kFactoryToggleLabel[] = "Switch";
inline constexpr char kFactoryPlaceholderText[] = "Type here...";
// The array takes its length from the initialiser, so adding a text here lengthens it without a
// count to update.
inline constexpr const char* kFactoryOptionTexts[] = {"First", "Second", "Third"};

inline constexpr char kScrollbarMenuPath[] = "UI/Scrollbar";
inline constexpr char kSliderMenuPath[] = "UI/Slider";
inline constexpr char kToggleMenuPath[] = "UI/Toggle";
inline constexpr char kToggleGroupMenuPath[] = "UI/Toggle Group";
// The four orders run from 31 to 34 without a gap or duplicate; a new entry between two of them
// means renumbering those after it.
inline constexpr int32_t kToggleMenuOrder = 31;
inline constexpr int32_t kToggleGroupMenuOrder = 32;
inline constexpr int32_t kSliderMenuOrder = 33;
inline constexpr int32_t kScrollbarMenuOrder = 34;
} // namespace KorvaUI
