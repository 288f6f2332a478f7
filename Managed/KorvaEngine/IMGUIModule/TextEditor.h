// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.TextEditor: the editing state of an immediate-mode text control (its content, style, rectangle,
// cursor and selection). Only its construction is used in this system: a new editor edits an empty content in
// the empty style, with nothing selected and no remembered cursor column. Main thread.
#pragma once

#include <cstdint>

#include "Managed/KorvaEngine/CoreModule/Rect.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Platform/Velmir/VelmirObject.h"

struct VelmirImage;

namespace KorvaEngine
{
struct GUIContent;
struct GUIStyle;
struct IMGUIModuleClasses;

struct TextEditor : VelmirObject
{
    GUIContent* m_Content;
    GUIStyle* m_Style;
    Rect m_Position;
    int32_t m_ControlID; // 0: no control owns the editor
    bool m_Multiline;
    bool m_HasFocus;
    Vector2 m_ScrollOffset;
    int32_t m_CursorIndex;
    int32_t m_SelectIndex;
    int32_t m_PreferredColumn; // the column kept while the cursor moves between lines; -1 none

    /// A new empty content in the shared empty style; every other field 0, false or null except the preferred
    /// column, -1.
    void Construct();
};

/// Adds TextEditor to the loading assembly (after GUIContent and GUIStyle).
void RegisterIMGUITextEditorClass(VelmirImage* image, IMGUIModuleClasses& classes);
} // namespace KorvaEngine
