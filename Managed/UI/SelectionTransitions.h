// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The records a selectable's state transitions read: "Korva.UI.TransitionColors" (the tint of each state with a
// multiplier and a fade time; a value record) and "Korva.UI.TransitionTriggers" (the animation trigger of each
// state; a reference record). Both are stored with their selectable. Main thread.
#pragma once

#include "Managed/KorvaEngine/CoreModule/Color.h"
#include "Platform/Velmir/VelmirObject.h"

struct VelmirImage;
struct VelmirString;

namespace KorvaUI
{
struct TransitionColors
{
    KorvaEngine::Color normalColor;
    KorvaEngine::Color highlightedColor;
    KorvaEngine::Color pressedColor;
    KorvaEngine::Color disabledColor;
    float colorMultiplier; // meant for 1..5, never clamped
    float fadeDuration;    // seconds

    /// White, 245 grey, 200 grey and 200 grey at half alpha (8-bit components over 255), multiplier 1, fade 0.1.
    static TransitionColors Default();
    /// The colours with the engine's approximate colour equality, the multiplier and fade time exactly.
    static bool op_Equality(TransitionColors lhs, TransitionColors rhs);
    static bool op_Inequality(TransitionColors lhs, TransitionColors rhs) { return !op_Equality(lhs, rhs); }
    bool Equals(TransitionColors other) const { return op_Equality(*this, other); }
    /// False unless `other` is a boxed TransitionColors.
    bool Equals(VelmirObject* other) const;
};

struct TransitionTriggers : VelmirObject
{
    VelmirString* m_NormalTrigger;
    VelmirString* m_HighlightedTrigger;
    VelmirString* m_PressedTrigger;
    VelmirString* m_DisabledTrigger;

    /// A new record holding the default trigger names.
    static TransitionTriggers* New();
    /// Sets the default trigger names ("Normal", "Highlighted", "Pressed", "Disabled").
    void Construct();
    VelmirString* get_normalTrigger() { return m_NormalTrigger; }
    void set_normalTrigger(VelmirString* value) { m_NormalTrigger = value; }
    VelmirString* get_highlightedTrigger() { return m_HighlightedTrigger; }
    void set_highlightedTrigger(VelmirString* value) { m_HighlightedTrigger = value; }
    VelmirString* get_pressedTrigger() { return m_PressedTrigger; }
    void set_pressedTrigger(VelmirString* value) { m_PressedTrigger = value; }
    VelmirString* get_disabledTrigger() { return m_DisabledTrigger; }
    void set_disabledTrigger(VelmirString* value) { m_DisabledTrigger = value; }
};

/// Registers both records.
void RegisterUISelectionTransitionClasses(VelmirImage* image);
} // namespace KorvaUI
