// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The immediate-mode GUI's styles and skins on the script side. GUIStyle and GUIStyleState are thin owners of
// native records (released by finalisation only); a style hands out its margin and padding as RectOffset
// wrappers over its own record, made once and reused. GUISkin bundles a font, styles and the text selection
// settings; making it current sets the styles' default font and tells the subscriber. Main thread only, except
// the finalisers, which touch only their own object's record.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Color.h"
#include "Managed/KorvaEngine/CoreModule/Rect.h"
#include "Managed/KorvaEngine/CoreModule/ScriptableObject.h"
#include "Platform/Velmir/VelmirObject.h"

struct VelmirArray;
struct VelmirDelegate;
struct VelmirImage;
struct VelmirString;

namespace KorvaEngine
{
struct Font;
struct GUIContent;
struct GUIStyle;
struct IMGUIModuleClasses;
struct RectOffset;

// Offset indices of a native style.
enum GUIStyleOffset : int32_t
{
    kGUIStyleOffsetBorder = 0,
    kGUIStyleOffsetMargin = 1,
    kGUIStyleOffsetPadding = 2,
    kGUIStyleOffsetOverflow = 3,
};

struct GUIStyleState : VelmirObject
{
    void* m_Ptr;
    GUIStyle* m_SourceStyle; // null for a free-standing state, which owns its record

    /// A free-standing state with a record of its own.
    void Construct();
    /// Frees the record of a free-standing state; a style's state is never freed by its wrapper.
    static void Finalize(VelmirObject* object);
};

struct GUIStyle : VelmirObject
{
    void* m_Ptr;
    GUIStyleState* m_Normal;
    GUIStyleState* m_Hover;
    GUIStyleState* m_Active;
    GUIStyleState* m_Focused;
    GUIStyleState* m_OnNormal;
    GUIStyleState* m_OnHover;
    GUIStyleState* m_OnActive;
    GUIStyleState* m_OnFocused;
    RectOffset* m_Border;
    RectOffset* m_Padding;
    RectOffset* m_Margin;
    RectOffset* m_Overflow;

    static GUIStyle* s_None;
    static bool showKeyboardFocus;

    void Construct();
    /// Frees the native record once; the base finaliser (which does nothing) follows whatever the release did.
    static void Finalize(VelmirObject* object);

    RectOffset* get_margin();
    RectOffset* get_padding();
    /// The shared empty style, made on first use.
    static GUIStyle* get_none();
    VelmirString* get_name();
    float get_fixedWidth();
    float get_fixedHeight();
    bool get_stretchWidth();
    void set_stretchWidth(bool value);
    bool get_stretchHeight();
    /// The font of every style without one of its own; null clears it.
    static void SetDefaultFont(Font* font);
    /// Draws the style's background and the content's text and image over `position` on the display of the
    /// current GUI pass (repaint events only; the native side draws nothing on others).
    void Draw(Rect position, GUIContent* content, bool isHover, bool isActive, bool on, bool hasKeyboardFocus);
    VelmirString* ToString();
};

struct TextSelectionSettings : VelmirObject
{
    bool doubleClickSelectsWord;
    bool tripleClickSelectsLine;
    Color cursorColor;
    float cursorFlashSpeed;
    Color selectionColor;

    void Construct();
};

struct GUISkin : ScriptableObject
{
    Font* m_Font;
    GUIStyle* m_box;
    GUIStyle* m_button;
    GUIStyle* m_label;
    GUIStyle* m_textField;
    VelmirArray* m_CustomStyles; // GUIStyle[]
    TextSelectionSettings* m_Settings;
    VelmirObject* m_Styles; // the name lookup table; null until built

    static VelmirDelegate* skinChanged; // SkinChangedHandler, no arguments
    static GUISkin* current;

    /// One empty custom-style slot and default settings, then the scriptable object's construction.
    void Construct();
    Font* get_font() { return m_Font; }
    void set_font(Font* value) { m_Font = value; }
    /// Becomes the current skin, sets the styles' default font (null too) and invokes `skinChanged`.
    void MakeCurrent();
};

struct GUIStyleTexts
{
    static constexpr const char kToString[] = "GUIStyle '{0}'";
};

/// Adds GUIStyleState, GUIStyle, TextSelectionSettings and GUISkin to the loading assembly.
void RegisterIMGUIStyleClasses(VelmirImage* image, IMGUIModuleClasses& classes);
/// Drops the static slots a new domain starts without.
void ResetIMGUIStyleStatics();
} // namespace KorvaEngine
