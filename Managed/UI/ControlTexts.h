// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The fixed texts of the value controls, kept in one place: profiler markers and error messages.
#pragma once

#include <cstdint>

namespace KorvaUI
{
inline constexpr char kScrollbarMarkerText[] = "Scrollbar value";
inline constexpr char kSliderMarkerText[] = "Slider value";
inline constexpr char kToggleMarkerText[] = "Toggle value";
/// The toggle's text form, then the group's.
inline constexpr char kToggleNotMemberText[] = "Toggle %s is not a member of toggle group %s.";

inline constexpr char kDropdownMarkerText[] = "Dropdown value";
inline constexpr char kDropdownListName[] = "Dropdown Options";
inline constexpr char kDropdownBlockerName[] = "Dropdown Shield";
inline constexpr char kDropdownRowPrefix[] = "Option ";
inline constexpr char kDropdownRowSeparator[] = ": ";
inline constexpr char kDropdownNoTemplateText[] = "The dropdown has no list template to open.";
inline constexpr char kDropdownNoRowToggleText[] = "The dropdown's list template holds no toggle below its own object for the rows.";
inline constexpr char kDropdownRowParentText[] = "The row toggle of the dropdown's list template does not sit under a rect transform.";
inline constexpr char kDropdownRowTextPlaceText[] = "The dropdown's row text is not inside the row toggle of its list template.";
inline constexpr char kDropdownRowImagePlaceText[] = "The dropdown's row image is not inside the row toggle of its list template.";

inline constexpr char kScrollbarMenuPath[] = "UI/Scrollbar";
inline constexpr char kSliderMenuPath[] = "UI/Slider";
inline constexpr char kToggleMenuPath[] = "UI/Toggle";
inline constexpr char kToggleGroupMenuPath[] = "UI/Toggle Group";
inline constexpr int32_t kToggleMenuOrder = 31;
inline constexpr int32_t kToggleGroupMenuOrder = 32;
inline constexpr int32_t kSliderMenuOrder = 33;
inline constexpr int32_t kScrollbarMenuOrder = 34;
} // namespace KorvaUI
