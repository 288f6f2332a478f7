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

inline constexpr char kScrollbarMenuPath[] = "UI/Scrollbar";
inline constexpr char kSliderMenuPath[] = "UI/Slider";
inline constexpr char kToggleMenuPath[] = "UI/Toggle";
inline constexpr char kToggleGroupMenuPath[] = "UI/Toggle Group";
inline constexpr int32_t kToggleMenuOrder = 31;
inline constexpr int32_t kToggleGroupMenuOrder = 32;
inline constexpr int32_t kSliderMenuOrder = 33;
inline constexpr int32_t kScrollbarMenuOrder = 34;
} // namespace KorvaUI
