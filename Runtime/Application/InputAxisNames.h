// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The names of the input manager's axes for the four UI navigation roles. One header, read by the input manager's
// default axes (which the data builder writes) and by the UI input module's defaults, so the two cannot drift.
#pragma once

inline constexpr char kInputHorizontalAxisName[] = "Horizontal";
inline constexpr char kInputVerticalAxisName[] = "Vertical";
inline constexpr char kInputSubmitAxisName[] = "Submit";
inline constexpr char kInputCancelAxisName[] = "Cancel";
