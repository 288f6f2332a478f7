// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// A new text editor as the class constructs it: an empty content of its own in the shared empty style, every
// other field cleared and the preferred cursor column unset.
#include "Managed/KorvaEngine/IMGUIModule/TextEditor.h"

#include <gtest/gtest.h>

#include <string>

#include "Managed/KorvaEngine/IMGUIModule/GUIEvents.h"
#include "Managed/KorvaEngine/IMGUIModule/GUIStyles.h"
#include "Managed/KorvaEngine/IMGUIModule/IMGUIModule.h"
#include "Managed/KorvaEngine/IMGUIModule/Tests/IMGUITestBindings.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"

namespace TextEditorTests
{
namespace
{
using KorvaEngine::TextEditor;

class TextEditorTest : public IMGUITestBindings::IMGUIScriptTest
{
protected:
    static TextEditor* NewEditor()
    {
        auto* editor = static_cast<TextEditor*>(VelmirObjectNew(KorvaEngine::GetIMGUIModuleClasses().textEditor));
        editor->Construct();
        return editor;
    }
};
} // namespace

TEST_F(TextEditorTest, ANewEditorEditsAnEmptyContentInTheEmptyStyle)
{
    TextEditor* editor = NewEditor();
    ASSERT_NE(editor->m_Content, nullptr);
    EXPECT_EQ(VelmirStringToUTF8(editor->m_Content->get_text()), "");
    EXPECT_EQ(editor->m_Content->get_image(), nullptr);
    EXPECT_EQ(editor->m_Style, KorvaEngine::GUIStyle::get_none());
    EXPECT_EQ(editor->m_Position.m_Width, 0.0f);
    EXPECT_EQ(editor->m_ControlID, 0);
    EXPECT_FALSE(editor->m_Multiline);
    EXPECT_FALSE(editor->m_HasFocus);
    EXPECT_EQ(editor->m_ScrollOffset.x, 0.0f);
    EXPECT_EQ(editor->m_CursorIndex, 0);
    EXPECT_EQ(editor->m_SelectIndex, 0);
    EXPECT_EQ(editor->m_PreferredColumn, -1);
    // Each editor has a content of its own; the style is the one shared empty style.
    TextEditor* other = NewEditor();
    EXPECT_NE(other->m_Content, editor->m_Content);
    EXPECT_EQ(other->m_Style, editor->m_Style);
}

// Script code finds the class and its constructor by name in the module's assembly.
TEST_F(TextEditorTest, TheClassAndItsConstructorAreInTheAssembly)
{
    VelmirClass* klass = VelmirClassFromName(KorvaEngine::GetIMGUIModuleClasses().image, "KorvaEngine", "TextEditor");
    ASSERT_EQ(klass, KorvaEngine::GetIMGUIModuleClasses().textEditor);
    bool hasConstructor = false;
    void* iterator = nullptr;
    while (const VelmirMethod* method = VelmirClassGetMethods(klass, &iterator))
        hasConstructor |= std::string(VelmirMethodGetName(method)) == ".ctor" && VelmirMethodGetParamCount(method) == 0;
    EXPECT_TRUE(hasConstructor);
}
} // namespace TextEditorTests
