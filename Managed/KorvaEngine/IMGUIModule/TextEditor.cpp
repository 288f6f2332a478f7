// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/IMGUIModule/TextEditor.h"

#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/CoreModuleRegistration.h"
#include "Managed/KorvaEngine/IMGUIModule/GUIEvents.h"
#include "Managed/KorvaEngine/IMGUIModule/GUIStyles.h"
#include "Managed/KorvaEngine/IMGUIModule/IMGUIModule.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaEngine
{
// Gives a new text editor its starting state and describes its class to the runtime. The
// registration function adds the class, maps its fields and binds Construct as the constructor
// without parameters, so script code and native code share one way of setting up an editor. The
// content and style classes must already be in the class table, because their types are read for
// the fields.
void TextEditor::Construct()
{
    // Allocation and construction are separate steps, so the content is constructed by hand before
    // the editor refers to it.
    auto* content = static_cast<GUIContent*>(VelmirObjectNew(GetIMGUIModuleClasses().guiContent));
    content->Construct();
    m_Content = content;
    // A shared object: changing it through one editor would change it for every other user of the
    // empty style.
    m_Style = GUIStyle::get_none();
    m_Position = Rect(0.0f, 0.0f, 0.0f, 0.0f);
    m_ControlID = 0;
    m_Multiline = false;
    m_HasFocus = false;
    m_ScrollOffset = Vector2{0.0f, 0.0f};
    m_CursorIndex = 0;
    m_SelectIndex = 0;
    // Column 0 is a real column, so "none" needs a negative value.
    m_PreferredColumn = -1;
}

void RegisterIMGUITextEditorClass(VelmirImage* image, IMGUIModuleClasses& m)
{
    const CoreModuleClasses& c = GetCoreModuleClasses();
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* int32Type = VelmirCorlibType(kVelmirCorlibInt32);
    constexpr uint32_t kPublic = kVelmirFieldAttributePublic;
    constexpr uint32_t kPrivate = kVelmirFieldAttributePrivate;

    m.textEditor = VelmirImageAddClass(
        image,
        {.nameSpace = "KorvaEngine", .name = "TextEditor", .size = sizeof(TextEditor), .flags = kVelmirTypeAttributePublic});
    using T = TextEditor;
    // Script code finds fields by these names, which can differ from the members: m_Style is
    // "style" to a script.
    VelmirClassBuilder(m.textEditor)
        .Field("m_Content", VelmirClassGetType(m.guiContent), &T::m_Content, kPrivate)
        .Field("style", VelmirClassGetType(m.guiStyle), &T::m_Style, kPublic)
        .Field("position", VelmirClassGetType(c.rect), &T::m_Position, kPublic)
        .Field("controlID", int32Type, &T::m_ControlID, kPublic)
        .Field("multiline", boolType, &T::m_Multiline, kPublic)
        .Field("m_HasFocus", boolType, &T::m_HasFocus, kPrivate)
        .Field("scrollOffset", VelmirClassGetType(c.vector2), &T::m_ScrollOffset, kPublic)
        .Field("m_CursorIndex", int32Type, &T::m_CursorIndex, kPrivate)
        .Field("m_SelectIndex", int32Type, &T::m_SelectIndex, kPrivate)
        .Field("m_PreferredColumn", int32Type, &T::m_PreferredColumn, kPrivate)
        .Method<&T::Construct>(".ctor", voidType, {}, kCoreConstructor);
}
} // namespace KorvaEngine
