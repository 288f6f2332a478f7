// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The input field's editing model, key table and touch keyboard path over a stand-in keyboard and clipboard.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Managed/KorvaEngine/CoreModule/Application.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Events.h"
#include "Managed/KorvaEngine/CoreModule/GameObject.h"
#include "Managed/KorvaEngine/CoreModule/Screen.h"
#include "Managed/KorvaEngine/CoreModule/Transform.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextGeneration.h"
#include "Managed/UI/CanvasRebuildRegistry.h"
#include "Managed/UI/EventData.h"
#include "Managed/UI/EventSystem.h"
#include "Managed/UI/Graphic.h"
#include "Managed/UI/InputField.h"
#include "Managed/UI/InputModules.h"
#include "Managed/UI/Layout.h"
#include "Managed/UI/Tests/UITestWorld.h"
#include "Managed/UI/Text.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Managed/UI/VertexHelper.h"
#include "Modules/TextRendering/Tests/TextTestSupport.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirInternalCall.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/Canvas/Canvas.h"

namespace
{
using KorvaUI::InputField;
using namespace UITests;

// The stand-in shell keyboard and clipboard the bindings answer.
struct FakeKeyboardState
{
    // Works in both directions: tests write it to play the user typing, and read it to see what
    // the field wrote back.
    std::string text;
    bool active = false;
    // Reset to 0 on opening. The cancel test sets 2, which the field takes as a cancelled
    // keyboard.
    int32_t status = 0;
    // Counts the keyboards opened, which shows that activation really went through the touch path.
    int opened = 0;
    std::string clipboard;
    std::string composition;
    // Holds the last mode set through the binding, with -1 meaning none yet.
    int32_t compositionMode = -1;
    int32_t platform = 8; // a platform with a touch-screen keyboard; 0 edits in place
};
// Global because the bindings are plain function pointers with no context argument. SetUp resets
// it so no state crosses from one test to the next.
FakeKeyboardState s_FakeKeyboard;
// Only its address matters: it is the non-null native handle given to each keyboard.
int s_FakeKeyboardObject = 0;

// Read on each call, so a test can switch between touch and in-place editing after its field
// exists.
int32_t FakePlatform()
{
    return s_FakeKeyboard.platform;
}
// Opening takes the text it is given as the keyboard's content and clears any earlier status, so a
// cancel from a previous opening does not carry over.
void* FakeKeyboardCreate(const void*, VelmirString* text, VelmirString*)
{
    ++s_FakeKeyboard.opened;
    s_FakeKeyboard.text = VelmirStringToUTF8(text);
    s_FakeKeyboard.active = true;
    s_FakeKeyboard.status = 0;
    return &s_FakeKeyboardObject;
}
// The handle is a static's address, so there is nothing to free.
void FakeKeyboardDestroy(void*) {}
VelmirString* FakeKeyboardGetText(VelmirObject*)
{
    return VelmirStringNew(s_FakeKeyboard.text.c_str());
}
void FakeKeyboardSetText(VelmirObject*, VelmirString* text)
{
    s_FakeKeyboard.text = VelmirStringToUTF8(text);
}
bool FakeKeyboardGetActive(VelmirObject*)
{
    return s_FakeKeyboard.active;
}
void FakeKeyboardSetActive(VelmirObject*, bool active)
{
    s_FakeKeyboard.active = active;
}
int32_t FakeKeyboardStatus(VelmirObject*)
{
    return s_FakeKeyboard.status;
}
// The limit is ignored, so the fake keyboard does no cutting of its own.
void FakeKeyboardLimit(VelmirObject*, int32_t) {}
VelmirString* FakeGetClipboard()
{
    return VelmirStringNew(s_FakeKeyboard.clipboard.c_str());
}
void FakeSetClipboard(VelmirString* text)
{
    s_FakeKeyboard.clipboard = VelmirStringToUTF8(text);
}
void FakeMarker(VelmirString*, VelmirObject*) {}
VelmirString* FakeComposition()
{
    return VelmirStringNew(s_FakeKeyboard.composition.c_str());
}
void FakeSetCompositionMode(int32_t mode)
{
    s_FakeKeyboard.compositionMode = mode;
}
// Starts off the screen at -1, -1 and then keeps the last position the caret code reported.
KorvaEngine::Vector2 s_CompositionCursor{-1.0f, -1.0f};
// The position comes by address and is copied, as the pointer is not kept beyond the call.
void FakeSetCompositionCursor(KorvaEngine::Vector2* position)
{
    s_CompositionCursor = *position;
}
// Display i (handle i) renders 100 x 100 * (i + 7) pixels.
void FakeRenderingExtent(void* handle, int32_t* width, int32_t* height)
{
    *width = 100;
    *height = 100 * (static_cast<int32_t>(reinterpret_cast<uintptr_t>(handle)) + 7);
}

// Runs an input field against the fake keyboard, clipboard and composition string. SetUp swaps the
// engine bindings for the fakes, and MakeField builds a canvas, event system, field and label.
// Tests then act through keys, the field's methods or the fake keyboard's text, and check the
// stored value, the caret indices and the recorded listener calls. Several write private state
// such as the focus flag directly, to reach a drawing or selection path without opening a
// keyboard.
class InputFieldTest : public UITest
{
protected:
    void SetUp() override
    {
        UITest::SetUp();
        // A fresh state per test, with the touch platform as the default; tests of in-place typing
        // switch the platform themselves.
        s_FakeKeyboard = {};
        const struct
        {
            const char* name;
            const void* function;
        } bindings[] = {
            {"KorvaEngine.Application::get_platform", reinterpret_cast<const void*>(&FakePlatform)},
            {"KorvaEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper",
             reinterpret_cast<const void*>(&FakeKeyboardCreate)},
            {"KorvaEngine.TouchScreenKeyboard::Internal_Destroy", reinterpret_cast<const void*>(&FakeKeyboardDestroy)},
            {"KorvaEngine.TouchScreenKeyboard::get_text", reinterpret_cast<const void*>(&FakeKeyboardGetText)},
            {"KorvaEngine.TouchScreenKeyboard::set_text", reinterpret_cast<const void*>(&FakeKeyboardSetText)},
            {"KorvaEngine.TouchScreenKeyboard::get_active", reinterpret_cast<const void*>(&FakeKeyboardGetActive)},
            {"KorvaEngine.TouchScreenKeyboard::set_active", reinterpret_cast<const void*>(&FakeKeyboardSetActive)},
            {"KorvaEngine.TouchScreenKeyboard::get_status", reinterpret_cast<const void*>(&FakeKeyboardStatus)},
            {"KorvaEngine.TouchScreenKeyboard::set_characterLimit", reinterpret_cast<const void*>(&FakeKeyboardLimit)},
            {"KorvaEngine.Input::get_compositionString", reinterpret_cast<const void*>(&FakeComposition)},
            {"KorvaEngine.Input::set_imeCompositionMode", reinterpret_cast<const void*>(&FakeSetCompositionMode)},
            {"KorvaEngine.GUIUtility::get_systemCopyBuffer", reinterpret_cast<const void*>(&FakeGetClipboard)},
            {"KorvaEngine.GUIUtility::set_systemCopyBuffer", reinterpret_cast<const void*>(&FakeSetClipboard)},
        };
        // All bindings are in place before a test makes its field, so the field meets only the
        // fakes.
        for (const auto& binding : bindings)
            VelmirAddInternalCall(binding.name, binding.function);
        // The marker is filled in only where nothing is registered, so an existing binding keeps
        // its function.
        if (VelmirLookupInternalCall("KorvaEngine.UISystemProfilerApi::AddMarker") == nullptr)
            VelmirAddInternalCall("KorvaEngine.UISystemProfilerApi::AddMarker", reinterpret_cast<const void*>(&FakeMarker));
    }

    // The world goes first because the label in it still refers to the font; the font is destroyed
    // once nothing uses it.
    void TearDown() override
    {
        UITest::TearDown();
        if (m_Font != nullptr)
            DestroyTestFont(m_Font);
        m_Font = nullptr;
    }

    // A field on a canvas with an event system, its label text on a child, and a text listener on both events.
    InputField* MakeField()
    {
        GameObject* canvas = MakeCanvas("Canvas");
        // Kept for the tests that later change the canvas's render mode, camera or target display.
        m_CanvasObject = canvas;
        Add<KorvaUI::EventSystem>(*Make("EventSystem"), KorvaUI::GetUIClasses().eventSystem);
        GameObject* object = MakeRect("Field", canvas);
        auto* field = Add<InputField>(*object, KorvaUI::GetUILayoutClasses().inputField);
        GameObject* labelObject = MakeRect("Label", object);
        AddComponentByName(*labelObject, "CanvasRenderer", nullptr);
        m_Label = Add<KorvaUI::Text>(*labelObject, KorvaUI::GetUIClasses().text);
        // One font serves the whole test, since a test may make several fields and tear-down
        // destroys just this one pointer.
        if (m_Font == nullptr)
            m_Font = NewStaticTestFont();
        m_Label->set_FontAsset(reinterpret_cast<KorvaEngine::Font*>(Wrap(m_Font)));
        m_Label->set_PointSize(10); // the font's own size: one generator pixel per unit
        field->set_textLabel(m_Label);
        // Only the value-changed event is listened to here. Tests interested in the end of editing
        // add the same listener to m_EditEnded, and the two then record identical "text:" entries.
        field->m_ValueChanged->AddListener(UITestTextListener());
        // Cleared last, so anything recorded while the field was being set up does not count.
        UITestCalls().clear();
        return field;
    }
    static std::string Value(InputField* field) { return VelmirStringToUTF8(field->get_textValue()); }
    // Goes through the public setter, so the text is filtered, cut to the limit and reported like
    // a script's assignment.
    static void Set(InputField* field, const char* text) { field->set_textValue(KorvaUI::NewUiText(text)); }

    // What the label displays can differ from the value: mask characters, or just the part of the
    // text that fits.
    static std::string Shown(KorvaUI::Text* label) { return VelmirStringToUTF8(label->get_Content()); }

    // The label of the field made last; an earlier field in the same test keeps its own.
    KorvaUI::Text* m_Label = nullptr;
    GameObject* m_CanvasObject = nullptr;
    TextRendering::Font* m_Font = nullptr;
};

// The limit counts raw input, before filtering. With limit 5, "a1b2c3d" is first cut to "a1b2c"
// and then filtered to "12"; the 3 is lost although the result is shorter than the limit. A limit
// of 0 means none.
TEST_F(InputFieldTest, TheValueSetterFiltersTheFirstLimitCharacters)
{
    struct Case
    {
        int32_t content;
        int32_t limit;
        const char* input;
        const char* stored;
    } cases[] = {
        {KorvaUI::kContentWholeNumber, 5, "a1b2c3d", "12"},      {KorvaUI::kContentAnyText, 3, "abcdef", "abc"},
        {KorvaUI::kContentFractionalNumber, 0, "1.5.2", "1.52"}, {KorvaUI::kContentWholeNumber, 0, "-12-3", "-123"},
        {KorvaUI::kContentMailAddress, 0, "a@b@c..d", "a@bc.d"}, {KorvaUI::kContentAnyText, 0, "one\ntwo", "onetwo"},
    };
    for (const Case& c : cases)
    {
        InputField* field = MakeField();
        field->set_contentKind(c.content);
        field->set_characterLimit(c.limit);
        Set(field, c.input);
        EXPECT_EQ(Value(field), c.stored) << c.input;
        EXPECT_LE(field->m_AnchorIndex, field->get_textValue()->m_Length);
        // The whole assignment gives a single report, however many characters were dropped, and
        // the two settings changed before it give none.
        EXPECT_EQ(UITestCalls(), std::vector<std::string>{"text:" + std::string(c.stored)}) << c.input;
    }
}

// The case of a letter depends on what stands before it: the first letter and one after a space go
// up, others go down. So "o" after the space becomes "O", "n" after the apostrophe stays small,
// and the final, second apostrophe is refused.
TEST_F(InputFieldTest, NameFilteringCapitalisesWordStartsAsTheUserTypes)
{
    InputField* field = MakeField();
    field->set_contentKind(KorvaUI::kContentPersonName);
    for (char c : std::string("john o'neil'"))
    {
        // The filter only answers with the character to insert, possibly changed, or 0 for a
        // refusal; inserting it is a separate step.
        const char16_t accepted =
            field->FilterChar(field->get_textValue(), field->get_textValue()->m_Length, static_cast<char16_t>(c));
        if (accepted != 0)
            field->InsertChar(accepted);
    }
    EXPECT_EQ(Value(field), "John O'neil");
    EXPECT_EQ(field->FilterChar(KorvaUI::NewUiText("ab"), 2, u'A'), u'a');
    // The case change reaches beyond ASCII: an accented letter after a space is raised too.
    EXPECT_EQ(field->FilterChar(KorvaUI::NewUiText("ab "), 3, u'\u00e9'), u'\u00c9');
}

TEST_F(InputFieldTest, FilterTable)
{
    InputField* field = MakeField();
    struct Case
    {
        int32_t filter;
        const char* text;
        int32_t anchor;
        int32_t focus;
        // Where the character would go, passed separately from the selection, because the integer
        // rules look at both. A minus at position 2 of "12" is refused with the caret there, but
        // accepted when the anchor is at 0.
        int32_t pos;
        char16_t typed;
        // The character to insert, or 0 when the filter refuses it.
        char16_t result;
    } cases[] = {
        // Nothing goes before a leading minus unless the selection covers it.
        {KorvaUI::kFilterIntegerChars, "-12", 0, 0, 0, u'5', 0},
        {KorvaUI::kFilterIntegerChars, "-12", 0, 0, 0, u'-', 0},
        {KorvaUI::kFilterIntegerChars, "-12", 0, 3, 0, u'-', u'-'},
        {KorvaUI::kFilterIntegerChars, "-12", 3, 0, 0, u'7', u'7'},
        // A minus only at the start or with a selection end there.
        {KorvaUI::kFilterIntegerChars, "12", 2, 2, 2, u'-', 0},
        {KorvaUI::kFilterIntegerChars, "12", 0, 2, 2, u'-', u'-'},
        {KorvaUI::kFilterIntegerChars, "12", 2, 2, 2, u'.', 0},
        {KorvaUI::kFilterIntegerChars, "12", 2, 2, 2, u'x', 0},
        {KorvaUI::kFilterDecimalChars, "15", 2, 2, 2, u'.', u'.'},
        {KorvaUI::kFilterDecimalChars, "1.5", 3, 3, 3, u'.', 0},
        {KorvaUI::kFilterAlphaNumChars, "", 0, 0, 0, u'Z', u'Z'},
        {KorvaUI::kFilterAlphaNumChars, "", 0, 0, 0, u'\u00e9', 0},
        {KorvaUI::kFilterAlphaNumChars, "", 0, 0, 0, u'_', 0},
        {KorvaUI::kFilterNameChars, "ab", 2, 2, 2, u' ', u' '},
        {KorvaUI::kFilterNameChars, "ab ", 3, 3, 3, u' ', 0},
        {KorvaUI::kFilterNameChars, "ab", 0, 0, 0, u' ', u' '},
        {KorvaUI::kFilterNameChars, "a b", 1, 1, 1, u'\'', 0}, // a space follows
        {KorvaUI::kFilterNameChars, "o'n", 3, 3, 3, u'\'', 0}, // a second apostrophe
        {KorvaUI::kFilterNameChars, "ab", 2, 2, 2, u'1', 0},
        {KorvaUI::kFilterMailChars, "a@b", 3, 3, 3, u'@', 0}, // '@' is no extra symbol
        {KorvaUI::kFilterMailChars, "ab", 2, 2, 2, u'+', u'+'},
        {KorvaUI::kFilterMailChars, "a.", 2, 2, 2, u'.', 0},
        {KorvaUI::kFilterMailChars, "", 0, 0, 0, u'.', u'.'},
        {KorvaUI::kFilterMailChars, "ab", 2, 2, 2, u' ', 0},
        {7, "ab", 2, 2, 2, u'a', 0}, // an unknown filter rejects everything
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " <- " + static_cast<char>(c.typed) + " filter " + std::to_string(c.filter));
        // Stored while no filter is active, so that texts such as "a." go in unaltered; the loop
        // puts the filter back to none for the next row.
        Set(field, c.text);
        field->m_CharFilter = c.filter;
        // Written after the text, since storing a value can move the indices.
        field->m_AnchorIndex = c.anchor;
        field->m_FocusIndex = c.focus;
        EXPECT_EQ(field->FilterChar(field->get_textValue(), c.pos, c.typed), c.result);
        field->m_CharFilter = KorvaUI::kFilterNone;
    }
    // A disabled field filters nothing.
    field->m_CharFilter = KorvaUI::kFilterIntegerChars;
    field->set_enabled(false);
    EXPECT_EQ(field->FilterChar(KorvaUI::NewUiText("12"), 2, u'x'), u'x');
}

TEST_F(InputFieldTest, DeletingAndSettingReportEachChangeOnce)
{
    InputField* field = MakeField();
    field->set_textValue(nullptr); // none is not the empty value: stored as empty and reported
    EXPECT_EQ(Value(field), "");
    EXPECT_EQ(UITestCalls(), std::vector<std::string>{"text:"});
    Set(field, "abc");
    UITestCalls().clear();
    Set(field, "abc");
    // Assigning an equal value is no change and reports nothing.
    EXPECT_TRUE(UITestCalls().empty());

    // Equal indices mean a caret without a selection. Deleting forward at 1 removes the "b" of
    // "abc" and leaves the caret where it is.
    field->m_AnchorIndex = field->m_FocusIndex = 1;
    field->DeleteForward();
    EXPECT_EQ(Value(field), "ac");
    EXPECT_EQ(field->m_AnchorIndex, 1);
    field->m_AnchorIndex = field->m_FocusIndex = 0;
    field->DeleteBackward(); // at the start: nothing
    field->m_AnchorIndex = field->m_FocusIndex = 2;
    field->DeleteForward(); // at the end: nothing
    // The two deletions at the ends removed nothing and so reported nothing; only the real one is
    // recorded.
    EXPECT_EQ(UITestCalls(), std::vector<std::string>{"text:ac"});

    UITestCalls().clear();
    field->SelectAllText();
    // Selecting everything runs backwards: the anchor goes to the end and the focus, where the
    // caret sits, to the start.
    EXPECT_EQ(field->m_AnchorIndex, 2);
    EXPECT_EQ(field->m_FocusIndex, 0);
    field->DeleteBackward();
    EXPECT_EQ(Value(field), "");
    EXPECT_EQ(UITestCalls(), std::vector<std::string>{"text:"});

    Set(field, "xyz");
    // Set after the value, so there is something to protect: selecting still works, but both
    // deletions and the insertion leave the text alone without a report.
    field->set_isReadOnly(true);
    UITestCalls().clear();
    field->SelectAllText();
    field->DeleteBackward();
    field->DeleteForward();
    field->InsertChar(u'q');
    EXPECT_EQ(Value(field), "xyz");
    EXPECT_TRUE(UITestCalls().empty());

    // A negative limit is stored as 0, which means no limit.
    field->set_characterLimit(-4);
    EXPECT_EQ(field->get_characterLimit(), 0);
}

TEST_F(InputFieldTest, TypingInPlaceSkipsControlCharactersAndStopsAtTheTypingLimit)
{
    InputField* field = MakeField();
    field->AppendText(KorvaUI::NewUiText("ab")); // a touch keyboard types instead
    EXPECT_EQ(Value(field), "");
    // From here the field edits in place. Under the touch platform the same call added nothing.
    s_FakeKeyboard.platform = 0;
    // The literal is split because a hex escape takes every hex digit that follows: "\x01b" would
    // be one character. 0x01 is dropped, while 0x7f passes this path.
    field->AppendText(KorvaUI::NewUiText("a\x01"
                                         "b\x7f"));
    EXPECT_EQ(Value(field), "ab\x7f");
    field->set_contentKind(KorvaUI::kContentWholeNumber);
    Set(field, "");
    field->AppendText(KorvaUI::NewUiText("4x2"));
    EXPECT_EQ(Value(field), "42");

    field->set_contentKind(KorvaUI::kContentAnyText);
    // One short of the typing limit of 16382 characters: the first append fills the last place and
    // the second is refused.
    Set(field, std::string(16381, 'w').c_str());
    field->AppendChar(u'v');
    EXPECT_EQ(field->get_textValue()->m_Length, 16382);
    field->AppendChar(u'v');
    EXPECT_EQ(field->get_textValue()->m_Length, 16382);
}

// The public indices count the composition as part of the text, while the stored ones refer to the
// value alone. Stored 1 and 3 with two composed characters read as 3 and 5.
TEST_F(InputFieldTest, CompositionTextShiftsTheIndicesAndFreezesTheSelection)
{
    InputField* field = MakeField();
    Set(field, "abcd");
    field->m_AnchorIndex = 1;
    field->m_FocusIndex = 3;
    s_FakeKeyboard.composition = "xy";
    EXPECT_EQ(field->get_cursorIndex(), 5);
    EXPECT_EQ(field->get_selectionAnchor(), 3);
    // Both setters do nothing while a composition is open; the stored pair is compared directly to
    // show it.
    field->set_selectionAnchor(0);
    field->set_selectionFocus(0);
    EXPECT_EQ(field->m_AnchorIndex, 1);
    EXPECT_EQ(field->m_FocusIndex, 3);
    s_FakeKeyboard.composition.clear();
    field->set_cursorIndex(9); // clamped to the value
    EXPECT_EQ(field->m_AnchorIndex, 4);
    EXPECT_EQ(field->m_FocusIndex, 4);
}

// A preset writes line mode, input kind, keyboard and filter together. Changing one of these
// afterwards turns the content kind to user defined but leaves the other values as the preset
// wrote them.
TEST_F(InputFieldTest, PresetsWriteTheSettingsAndSingleSettersSwitchToUserDefined)
{
    InputField* field = MakeField();
    // Multi-line first, so that the preset's return to one line is a visible change.
    field->set_lineMode(KorvaUI::kLineMultiLineEnterBreaks);
    field->set_contentKind(KorvaUI::kContentSecretDigits);
    EXPECT_EQ(field->m_LineMode, KorvaUI::kLineOneLine);
    EXPECT_EQ(field->m_InputKind, KorvaUI::kInputMasked);
    EXPECT_EQ(field->m_KeyboardKind, 4);
    EXPECT_EQ(field->m_CharFilter, KorvaUI::kFilterIntegerChars);
    // The line mode reaches beyond the field: it also sets how the label treats text wider than
    // itself.
    EXPECT_EQ(m_Label->get_HorizontalOverflow(), 1);

    field->set_contentKind(KorvaUI::kContentWholeNumber);
    field->set_inputType(KorvaUI::kInputMasked);
    EXPECT_EQ(field->m_ContentKind, KorvaUI::kContentUserDefined);
    EXPECT_EQ(field->m_KeyboardKind, 4);
    EXPECT_EQ(field->m_CharFilter, KorvaUI::kFilterIntegerChars);
}

TEST_F(InputFieldTest, ReplacingASelectionAtTheLimitReportsTheDeletion)
{
    InputField* field = MakeField();
    field->set_characterLimit(3);
    Set(field, "abc");
    UITestCalls().clear();
    // Selects the "b". It is deleted first, leaving "ac", and "x" goes in at index 1.
    field->m_AnchorIndex = 1;
    field->m_FocusIndex = 2;
    field->InsertChar(u'x');
    // Deleting one of three leaves room below the limit: the character goes in.
    EXPECT_EQ(Value(field), "axc");

    field->set_characterLimit(2);
    Set(field, "ab");
    // Lowering the limit does not cut the stored text. "ab" stays until an edit, so deleting "a"
    // leaves one character, already at the limit of 1, and "x" finds no room.
    field->set_characterLimit(1);
    field->m_AnchorIndex = 0;
    field->m_FocusIndex = 1;
    UITestCalls().clear();
    field->InsertChar(u'x');
    EXPECT_EQ(Value(field), "b");
    // The deletion is still a change of value and must be reported even though nothing was
    // inserted.
    EXPECT_EQ(UITestCalls(), std::vector<std::string>{"text:b"});

    UITestCalls().clear();
    field->InsertChar(u'y'); // at the limit without a selection: nothing
    EXPECT_EQ(Value(field), "b");
    EXPECT_TRUE(UITestCalls().empty());
}

// Assigning a label detaches the old one's handlers and attaches the new one's. When both are the
// same label it must end up attached; otherwise the field would stop hearing of its label's
// changes.
TEST_F(InputFieldTest, SettingTheSameLabelKeepsItsHandlers)
{
    InputField* field = MakeField();
    ASSERT_NE(m_Label->m_GeometryDirtiedHandlers, nullptr);
    field->set_textLabel(m_Label);
    EXPECT_NE(m_Label->m_GeometryDirtiedHandlers, nullptr);
    EXPECT_NE(m_Label->m_MaterialDirtiedHandlers, nullptr);
    field->set_textLabel(nullptr);
    EXPECT_EQ(m_Label->m_GeometryDirtiedHandlers, nullptr);
    EXPECT_EQ(m_Label->m_MaterialDirtiedHandlers, nullptr);
}

// Modifier 1 is shift, 2 control and 3 both. Shift moves only the focus and keeps the anchor, as
// in word left from 8 giving 8 and 6; without it both indices land together. Word moves stop at
// word starts, so from 0 in "hello world" the next stop is 6.
TEST_F(InputFieldTest, KeyTable)
{
    InputField* field = MakeField();
    Set(field, "hello world");
    struct Case
    {
        int32_t key;
        int32_t modifiers;
        int32_t anchorBefore;
        int32_t focusBefore;
        int32_t outcome;
        int32_t anchor;
        int32_t focus;
    } cases[] = {
        {13, 0, 3, 3, KorvaUI::kFinishEditing, 3, 3},  {271, 0, 3, 3, KorvaUI::kFinishEditing, 3, 3},
        {97, 2, 3, 3, KorvaUI::kKeepEditing, 11, 0}, // Ctrl+A
        {97, 3, 3, 3, KorvaUI::kKeepEditing, 3, 3},  // Ctrl+Shift+A is no shortcut
        {276, 1, 3, 0, KorvaUI::kKeepEditing, 3, 0}, // shift+left at 0 stays
        {276, 0, 1, 4, KorvaUI::kKeepEditing, 1, 1}, // left collapses to the left end
        {275, 2, 0, 0, KorvaUI::kKeepEditing, 6, 6}, // word right
        {276, 3, 8, 8, KorvaUI::kKeepEditing, 8, 6}, // shift+word left
        {278, 0, 5, 5, KorvaUI::kKeepEditing, 0, 0},   {279, 1, 5, 5, KorvaUI::kKeepEditing, 5, 11},
        {273, 0, 5, 5, KorvaUI::kKeepEditing, 0, 0}, // one line: up goes to the start
        {274, 0, 5, 5, KorvaUI::kKeepEditing, 11, 11},
    };
    for (const Case& c : cases)
    {
        // Each row sets its own indices, because the row before has moved them.
        field->m_AnchorIndex = c.anchorBefore;
        field->m_FocusIndex = c.focusBefore;
        EXPECT_EQ(field->ProcessKey(c.key, c.modifiers, 0), c.outcome) << c.key;
        EXPECT_EQ(field->m_AnchorIndex, c.anchor) << c.key << " " << c.modifiers;
        EXPECT_EQ(field->m_FocusIndex, c.focus) << c.key << " " << c.modifiers;
    }
    // Ending with Enter accepts the text. Escape below also finishes, but marks the edit as
    // cancelled, which is what makes the old value come back.
    EXPECT_FALSE(field->m_EditCancelled);
    EXPECT_EQ(field->ProcessKey(27, 0, 0), KorvaUI::kFinishEditing);
    EXPECT_TRUE(field->m_EditCancelled);
}

// Line mode decides what Enter and Tab do. A carriage return is stored as a line feed where Enter
// breaks lines, and ends editing where Enter finishes. A one-line field drops tab and return
// characters, yet character 3 still becomes a line break there.
TEST_F(InputFieldTest, CharacterKeysByLineMode)
{
    s_FakeKeyboard.platform = 0; // typed characters arrive as key events
    InputField* field = MakeField();
    struct Case
    {
        int32_t lineMode;
        int32_t key;
        char16_t character;
        int32_t outcome;
        const char* value;
    } cases[] = {
        {KorvaUI::kLineOneLine, 0, u'\t', KorvaUI::kKeepEditing, "ab"},
        {KorvaUI::kLineOneLine, 0, u'\r', KorvaUI::kKeepEditing, "ab"},
        {KorvaUI::kLineOneLine, 0, 3, KorvaUI::kKeepEditing, "ab\n"},
        {KorvaUI::kLineOneLine, 0, u'x', KorvaUI::kKeepEditing, "abx"},
        {KorvaUI::kLineOneLine, 0, u'\u00e9', KorvaUI::kKeepEditing, "ab"}, // the font has no such glyph
        {KorvaUI::kLineOneLine, 0, 127, KorvaUI::kKeepEditing, "ab"},
        {KorvaUI::kLineMultiLineEnterBreaks, 13, u'\r', KorvaUI::kKeepEditing, "ab\n"},
        {KorvaUI::kLineMultiLineEnterBreaks, 271, u'\n', KorvaUI::kKeepEditing, "ab\n"},
        {KorvaUI::kLineMultiLineEnterBreaks, 0, u'\t', KorvaUI::kKeepEditing, "ab\t"},
        {KorvaUI::kLineMultiLineEnterEnds, 13, u'\r', KorvaUI::kFinishEditing, "ab"},
        {KorvaUI::kLineMultiLineEnterEnds, 99, u'c', KorvaUI::kKeepEditing, "abc"}, // C without the shortcut
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.lineMode) + " key " + std::to_string(c.key) + " char " + std::to_string(c.character));
        field->set_lineMode(c.lineMode);
        Set(field, "ab");
        // The caret is put at the end, so an accepted character shows up as a suffix to "ab".
        field->m_AnchorIndex = field->m_FocusIndex = 2;
        // With no modifiers, key 99 is plain text rather than the copy shortcut.
        EXPECT_EQ(field->ProcessKey(c.key, 0, c.character), c.outcome);
        EXPECT_EQ(Value(field), c.value);
    }
}

TEST_F(InputFieldTest, CopyCutAndPaste)
{
    InputField* field = MakeField();
    Set(field, "secret");
    field->m_AnchorIndex = 0;
    field->m_FocusIndex = 3;
    field->ProcessKey(99, 2, 0);
    EXPECT_EQ(s_FakeKeyboard.clipboard, "sec");
    UITestCalls().clear();
    // Cutting copies the same three characters and then deletes them, and the deletion is reported
    // once.
    field->ProcessKey(120, 2, 0);
    EXPECT_EQ(s_FakeKeyboard.clipboard, "sec");
    EXPECT_EQ(Value(field), "ret");
    EXPECT_EQ(UITestCalls(), std::vector<std::string>{"text:ret"});
    // With a touch keyboard typing and pasting go through the keyboard.
    field->ProcessKey(118, 2, 0);
    // Neither the paste nor the typed key changes the value here, because the default platform has
    // a touch keyboard.
    field->ProcessKey(0, 0, u'z');
    EXPECT_EQ(Value(field), "ret");

    field->set_inputType(KorvaUI::kInputMasked);
    field->SelectAllText();
    field->ProcessKey(99, 2, 0);
    // Copying from a masked field replaces the clipboard with an empty string; the earlier "sec"
    // does not stay behind.
    EXPECT_EQ(s_FakeKeyboard.clipboard, "");
}

// The field polls the keyboard in LateUpdate. On finding a line break it keeps what comes before
// it, writes the shortened text back to the keyboard and ends editing, which closes the keyboard.
TEST_F(InputFieldTest, EnterOnAMultiLineKeyboardKeepsTheFirstLineAndEndsEditing)
{
    InputField* field = MakeField();
    field->set_lineMode(KorvaUI::kLineMultiLineEnterEnds);
    field->m_EditEnded->AddListener(UITestTextListener());
    field->BeginEditing();
    ASSERT_TRUE(field->get_hasFocus());
    ASSERT_EQ(s_FakeKeyboard.opened, 1);
    // Plays a user who typed past Enter within one frame; "cd" has to be thrown away.
    s_FakeKeyboard.text = "ab\ncd";
    field->LateUpdate();
    EXPECT_EQ(Value(field), "ab");
    EXPECT_EQ(s_FakeKeyboard.text, "ab");
    EXPECT_FALSE(field->get_hasFocus());
    EXPECT_FALSE(s_FakeKeyboard.active);
    EXPECT_EQ(UITestCalls(), std::vector<std::string>{"text:ab"}); // the edit-end event only
}

// Activation remembers the value, here "start". One LateUpdate first takes over the keyboard's
// text, then sees the cancelled status and restores the old value.
TEST_F(InputFieldTest, CancelRestoresTheValueAtActivation)
{
    InputField* field = MakeField();
    Set(field, "start");
    field->m_EditEnded->AddListener(UITestTextListener());
    field->BeginEditing();
    UITestCalls().clear();
    s_FakeKeyboard.text = "changed";
    s_FakeKeyboard.status = 2;
    field->LateUpdate();
    EXPECT_EQ(Value(field), "start");
    EXPECT_TRUE(field->get_editCancelled());
    // Three reports in order: the typed text, the restored value, and last the end-of-edit event,
    // which already carries the restored text.
    EXPECT_EQ(UITestCalls(), (std::vector<std::string>{"text:changed", "text:start", "text:start"}));
}

TEST_F(InputFieldTest, AReadOnlyFieldWritesItsValueBackToTheKeyboard)
{
    InputField* field = MakeField();
    Set(field, "fixed");
    field->set_isReadOnly(true);
    field->BeginEditing();
    // The second frame shows that the value is written back each time the keyboard differs, not
    // just on the first change.
    for (int frame = 0; frame < 2; ++frame)
    {
        s_FakeKeyboard.text = "typed";
        field->LateUpdate();
        EXPECT_EQ(s_FakeKeyboard.text, "fixed");
    }
    EXPECT_EQ(Value(field), "fixed");
}

// Closing the keyboard must not depend on the field being interactable, or one disabled in the
// middle of an edit would leave it open. The field also lets go of its keyboard object; only the
// report is skipped.
TEST_F(InputFieldTest, EndingEditingOfANonInteractableFieldStillClosesTheKeyboard)
{
    InputField* field = MakeField();
    field->m_EditEnded->AddListener(UITestTextListener());
    field->BeginEditing();
    ASSERT_TRUE(s_FakeKeyboard.active);
    UITestCalls().clear();
    field->set_interactable(false);
    field->EndEditing();
    EXPECT_FALSE(s_FakeKeyboard.active);
    EXPECT_EQ(field->get_touchKeyboard(), nullptr);
    EXPECT_TRUE(UITestCalls().empty()); // no edit-end event for a field that is not interactable
}
TEST_F(InputFieldTest, AMaskedValueShowsMaskCharactersButMeasuresTheValue)
{
    InputField* field = MakeField();
    // Measured with an empty value. Subtracting it later leaves just the width of the characters.
    const float plainWidth = field->get_idealWidth();
    field->set_inputType(KorvaUI::kInputMasked);
    field->set_asteriskChar(u'#');
    Set(field, "WWW");
    EXPECT_EQ(Shown(m_Label), "###");
    // 'W' advances 10, '#' 6: the width is the stored value's.
    EXPECT_FLOAT_EQ(field->get_idealWidth() - plainWidth, 3.0f * kTestWideAdvance);
}

TEST_F(InputFieldTest, AnEmptyValueShowsThePlaceholder)
{
    InputField* field = MakeField();
    // The hint sits outside the field's own hierarchy, so the field must reach it through its
    // reference alone.
    GameObject* hintObject = MakeRect("Hint", MakeRect("Other"));
    AddComponentByName(*hintObject, "CanvasRenderer", nullptr);
    auto* hint = Add<KorvaUI::Text>(*hintObject, KorvaUI::GetUIClasses().text);
    field->set_hintGraphic(hint);
    Set(field, "x");
    // The component is switched off, not its object.
    EXPECT_FALSE(hint->get_enabled());
    Set(field, "");
    EXPECT_TRUE(hint->get_enabled());
    EXPECT_EQ(Shown(m_Label), "");
}

// The label shows a window of the text, chosen to keep the caret inside. At 6 units a glyph, 16
// take 96 of the 100 units and a 17th would need 102.
TEST_F(InputFieldTest, AOneLineWindowFollowsTheCaret)
{
    InputField* field = MakeField();
    const std::string value = "abcdefghijklmnopqrstuvwxyzabcd"; // 30 glyphs of 6 in a label 100 wide
    Set(field, value.c_str());
    EXPECT_EQ(Shown(m_Label), value.substr(0, 16)); // not editing: the window from the caret at 0
    // Set directly so that the window follows the caret without a keyboard being opened; it is
    // cleared again at the end because no real edit was started.
    field->m_HasFocus = true;
    field->m_AnchorIndex = field->m_FocusIndex = 30;
    field->RefreshLabel();
    EXPECT_EQ(Shown(m_Label), value.substr(14)); // ends at the caret; 16 glyphs fit, 17 do not
    field->m_AnchorIndex = field->m_FocusIndex = 5;
    field->RefreshLabel();
    EXPECT_EQ(Shown(m_Label), value.substr(5, 16)); // starts at the caret once it moves left of the window
    field->m_HasFocus = false;
}
// At frequency 1 a cycle lasts one second, with the caret shown in the first half. Editing starts
// at 1.0, so 1.7 is 0.7 into the cycle and hidden, while 2.1 is 0.1 into the next and shown.
TEST_F(InputFieldTest, TheCaretBlinksOnUnscaledTimeAndStaysWithFrequencyZero)
{
    InputField* field = MakeField();
    field->set_blinkFrequency(1.0f);
    // The clock is moved before editing begins, which fixes the start of the blink cycle at 1.0.
    AdvanceClockTo(1.0);
    field->BeginEditing();
    ASSERT_NE(field->m_BlinkRoutine, nullptr);
    EXPECT_TRUE(field->m_CursorShown);
    struct Step
    {
        double seconds;
        bool shown;
    } steps[] = {{1.2, true}, {1.7, false}, {1.9, false}, {2.1, true}, {2.6, false}};
    for (const Step& step : steps)
    {
        Frame(step.seconds);
        EXPECT_EQ(field->m_CursorShown, step.shown) << step.seconds;
    }

    // Zero shows the caret at once, but the running routine only ends when it next gets a frame,
    // so its field is checked after that.
    field->set_blinkFrequency(0.0f);
    EXPECT_TRUE(field->m_CursorShown);
    Frame(2.7);
    EXPECT_EQ(field->m_BlinkRoutine, nullptr);
    Frame(3.2);
    EXPECT_TRUE(field->m_CursorShown);
}
TEST_F(InputFieldTest, TheCaretObjectIsMadeOnlyWhenTheNativeTextBoxIsHidden)
{
    InputField* field = MakeField();
    field->BeginEditing();
    // The caret is made in the late pass of a rebuild, not when editing begins, so each check has
    // to run that pass first.
    field->Rebuild(KorvaUI::kRebuildPassLateBeforeRender);
    EXPECT_EQ(field->m_CursorRenderer, nullptr); // the platform's own text box shows the text

    field->set_hideMobileInput(true);
    field->Rebuild(KorvaUI::kRebuildPassLateBeforeRender);
    ASSERT_TRUE(KorvaUI::IsAlive(field->m_CursorRenderer));
    KorvaEngine::Transform* caret = field->m_CursorRect;
    EXPECT_EQ(VelmirStringToUTF8(caret->get_gameObject()->get_name()), "Field Caret");
    EXPECT_TRUE(KorvaUI::SameObject(caret->get_parent(), field->get_transform()));
    // As the first child the caret is drawn before the label, so a selection highlight lies behind
    // the text.
    EXPECT_TRUE(KorvaUI::SameObject(field->get_transform()->GetChild(0), caret));
    EXPECT_EQ(static_cast<::Object*>(caret->get_gameObject()->GetCachedPtr())->GetHideFlags(),
              static_cast<uint32_t>(KorvaUI::kInputCaretHideFlags));
    auto* element = static_cast<KorvaUI::LayoutElement*>(caret->get_gameObject()->GetComponent(
        VelmirTypeGetObject(VelmirClassGetType(KorvaUI::GetUILayoutClasses().layoutElement))));
    ASSERT_NE(element, nullptr);
    // Without this a layout group on the field would treat the caret as one more element to place.
    EXPECT_TRUE(element->get_excludeFromLayout());
    EXPECT_NE(field->m_CursorMesh, nullptr);

    // The label draws its own text; the caret reads the label's generator.
    Set(field, "ab");
    // The caret's position is read from the generator's characters, so the generator must be
    // filled before a quad is built.
    ASSERT_TRUE(
        m_Label->get_MeshTextGenerator()->Populate(m_Label->get_Content(), m_Label->BuildGenerationSettings({100.0f, 100.0f})));
    KorvaUI::VertexHelper* buffer = KorvaUI::VertexHelper::New();
    field->BuildCaretQuad(buffer, {0.0f, 0.0f});
    EXPECT_EQ(buffer->VertexCount(), 4);
    buffer->Dispose();
}

TEST_F(InputFieldTest, TheInputMethodCursorIsPlacedOnTheDisplayTheCanvasDrawsTo)
{
    const char* const cursorCall = "KorvaEngine.Input::INTERNAL_set_compositionCursorPos";
    const char* const extentCall = "KorvaEngine.Display::GetRenderingExtImpl";
    // The engine's own functions are kept so that they can be put back, since the binding table
    // outlives this test.
    const void* engineCursor = VelmirLookupInternalCall(cursorCall);
    const void* engineExtent = VelmirLookupInternalCall(extentCall);
    VelmirAddInternalCall(cursorCall, reinterpret_cast<const void*>(&FakeSetCompositionCursor));
    VelmirAddInternalCall(extentCall, reinterpret_cast<const void*>(&FakeRenderingExtent));
    InputField* field = MakeField();
    // The field's input source comes from the event system's active module.
    KorvaUI::EventSystem* system = KorvaUI::EventSystem::get_current();
    auto* systemObject = static_cast<GameObject*>(system->get_gameObject()->GetCachedPtr());
    auto* module = Add<KorvaUI::StandaloneInputModule>(*systemObject, KorvaUI::GetUIClasses().standaloneInputModule);
    module->set_sourceOverride(Add<KorvaUI::InputSource>(*systemObject, UITestClass(kUITestNamespace, "TestInputSource")));
    AdvanceClockTo(1.0);
    // The module becomes the active one only during an update, and the field reads its input
    // source through it.
    system->Update();
    ASSERT_EQ(system->get_activeModule(), module);

    Set(field, "ab");
    ASSERT_TRUE(
        m_Label->get_MeshTextGenerator()->Populate(m_Label->get_Content(), m_Label->BuildGenerationSettings({100.0f, 100.0f})));
    field->m_CursorShown = true;
    // Placing the input method's cursor is a side effect of building the caret quad. The quad
    // itself is thrown away and the recorded position returned.
    auto caretAt = [&]
    {
        KorvaUI::VertexHelper* buffer = KorvaUI::VertexHelper::New();
        field->BuildCaretQuad(buffer, {0.0f, 0.0f});
        buffer->Dispose();
        return s_CompositionCursor;
    };
    const KorvaEngine::Vector2 onScreen = caretAt();
    const float screenHeight = static_cast<float>(KorvaEngine::Screen::get_height());

    uintptr_t handles[] = {0, 1, 2};
    VelmirArray* list = VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibIntPtr), 3);
    // The elements are written in place as native handles. Handle 2 makes display 2 render at 100
    // x (2 + 7) x 100 pixels, a height of 900.
    for (uintptr_t i = 0; i < 3; ++i)
        *static_cast<uintptr_t*>(VelmirArrayAddressAt(list, sizeof(uintptr_t), i)) = handles[i];
    KorvaEngine::Display::RecreateDisplayList(list);
    auto* canvas = static_cast<UI::Canvas*>(m_CanvasObject->FindComponentOfType(TypeOf<UI::Canvas>()));
    canvas->SetTargetDisplay(2);
    const KorvaEngine::Vector2 onDisplay2 = caretAt();
    canvas->SetTargetDisplay(5); // no such display: the screen
    const KorvaEngine::Vector2 onMissing = caretAt();
    // The display list and bindings are shared, so they are restored before the final checks,
    // where an ASSERT could leave the test early.
    KorvaEngine::Display::Reset();
    if (engineCursor != nullptr)
        VelmirAddInternalCall(cursorCall, engineCursor);
    if (engineExtent != nullptr)
        VelmirAddInternalCall(extentCall, engineExtent);

    EXPECT_EQ(onDisplay2.x, onScreen.x);
    // If both heights were equal, the next check would pass even with the screen's height used by
    // mistake.
    ASSERT_NE(screenHeight, 900.0f);
    // The input method measures y from the top, so the position is the height less the caret's y.
    // Moving to another display shifts it by the difference of the two heights.
    EXPECT_FLOAT_EQ(onDisplay2.y, onScreen.y - screenHeight + 900.0f);
    EXPECT_FLOAT_EQ(onMissing.y, onScreen.y);
}

// A highlight is built line by line: three lines give three quads, so 3 x 4 vertices and 3 x 6
// indices.
TEST_F(InputFieldTest, ASelectionOverThreeLinesGivesOneQuadPerLine)
{
    InputField* field = MakeField();
    field->set_lineMode(KorvaUI::kLineMultiLineEnterBreaks);
    Set(field, "aaa\nbbb\nccc");
    field->m_HasFocus = true;
    field->SelectAllText();
    field->RefreshLabel();
    KorvaEngine::TextGenerator* generator = m_Label->get_MeshTextGenerator();
    // Filled after the label has its new text; the line breaks the quads follow come from this
    // generator.
    ASSERT_TRUE(generator->Populate(m_Label->get_Content(), m_Label->BuildGenerationSettings({100.0f, 100.0f})));
    ASSERT_EQ(generator->get_lineCount(), 3);
    KorvaUI::VertexHelper* buffer = KorvaUI::VertexHelper::New();
    field->BuildSelectionQuads(buffer, {0.0f, 0.0f});
    EXPECT_EQ(buffer->VertexCount(), 12);
    EXPECT_EQ(buffer->IndexCount(), 18);
    buffer->Dispose();
    field->m_HasFocus = false;
}

// A selection whose last character lies left of the label (right-aligned text running past the left edge) is
// highlighted up to the left edge only, not across the whole line.
TEST_F(InputFieldTest, ASelectionEndingLeftOfTheLabelStopsAtItsLeftEdge)
{
    InputField* field = MakeField();
    m_Label->set_Anchor(2); // upper right
    m_Label->set_HorizontalOverflow(1);
    Set(field, "abcdefghijklmnopqrstuvwxyz"); // 26 glyphs of 6: 156 wide in a label 100 wide
    field->m_HasFocus = true;
    // Selects "ab". The text starts 56 units left of the label, so both glyphs end before its left
    // edge.
    field->m_AnchorIndex = 0;
    field->m_FocusIndex = 2;
    KorvaEngine::TextGenerator* generator = m_Label->get_MeshTextGenerator();
    // Filled with the stored value rather than the label's content, so all 26 glyphs have
    // positions, including those outside the label.
    ASSERT_TRUE(generator->Populate(field->get_textValue(), m_Label->BuildGenerationSettings({100.0f, 100.0f})));
    const KorvaEngine::Rect rect = m_Label->get_OwnRectTransform()->get_rect();
    KorvaUI::VertexHelper* buffer = KorvaUI::VertexHelper::New();
    field->BuildSelectionQuads(buffer, {0.0f, 0.0f});
    ASSERT_EQ(buffer->VertexCount(), 4);
    // The extremes over the quad's four corners, so the check does not depend on their order.
    float left = 1e9f;
    float right = -1e9f;
    for (int32_t i = 0; i < 4; ++i)
    {
        KorvaEngine::UIVertex vertex;
        buffer->ReadVertex(vertex, i);
        left = std::min(left, vertex.position.x);
        right = std::max(right, vertex.position.x);
    }
    EXPECT_FLOAT_EQ(left, rect.m_XMin + rect.m_Width - 156.0f); // "a" starts where the right-aligned text does
    EXPECT_FLOAT_EQ(right, rect.m_XMin);
    buffer->Dispose();
    field->m_HasFocus = false;
}

TEST_F(InputFieldTest, DisablingWhileEditingEndsEditingAndDropsTheCaretMesh)
{
    InputField* field = MakeField();
    Set(field, "kept");
    field->m_EditEnded->AddListener(UITestTextListener());
    // Hiding the native text box is what makes the rebuild below create a caret mesh, which
    // disabling then has to drop.
    field->set_hideMobileInput(true);
    field->BeginEditing();
    field->Rebuild(KorvaUI::kRebuildPassLateBeforeRender);
    ASSERT_NE(field->m_CursorMesh, nullptr);
    UITestCalls().clear();
    field->set_enabled(false);
    EXPECT_FALSE(field->get_hasFocus());
    EXPECT_FALSE(s_FakeKeyboard.active);
    // The value did not change, so the single report is the end-of-edit event.
    EXPECT_EQ(UITestCalls(), std::vector<std::string>{"text:kept"});
    EXPECT_EQ(field->m_CursorMesh, nullptr);
}
// The three lines start at 0, 4 and 8. Vertical moves keep the horizontal place: index 5, the
// second position of line two, goes to 1 or 9. With no line to go to, up falls back to the start
// of the text and down to its end, 11.
TEST_F(InputFieldTest, UpAndDownMoveByGeneratedLinesOnMultiLineFields)
{
    InputField* field = MakeField();
    field->set_lineMode(KorvaUI::kLineMultiLineEnterBreaks);
    Set(field, "aaa\nbbb\nccc");
    ASSERT_EQ(field->m_LabelGenerator->get_lineCount(), 3);
    struct Case
    {
        int32_t key;
        int32_t from;
        int32_t to;
    } cases[] = {{273, 5, 1}, {274, 5, 9}, {273, 1, 0}, {274, 9, 11}};
    for (const Case& c : cases)
    {
        field->m_AnchorIndex = field->m_FocusIndex = c.from;
        field->ProcessKey(c.key, 0, 0);
        EXPECT_EQ(field->m_FocusIndex, c.to) << c.key << " from " << c.from;
        EXPECT_EQ(field->m_AnchorIndex, c.to);
    }
}

TEST_F(InputFieldTest, APointMapsToTheNearestCaretPosition)
{
    InputField* field = MakeField();
    Set(field, "abcdef");
    KorvaEngine::TextGenerator* generator = m_Label->get_MeshTextGenerator();
    ASSERT_TRUE(generator->Populate(m_Label->get_Content(), m_Label->BuildGenerationSettings({100.0f, 100.0f})));
    auto* chars = static_cast<KorvaEngine::UICharInfo*>(
        VelmirArrayAddressAt(generator->get_characters()->_items, sizeof(KorvaEngine::UICharInfo), 0));
    // One unit below the top of the line, so the point lies within the only line and x alone
    // decides.
    const float y = chars[0].cursorPos.y - 1.0f;
    EXPECT_EQ(field->CharIndexAtPoint({chars[2].cursorPos.x + 1.0f, y}), 2);  // left half of 'c'
    // Glyphs are 6 wide, so the halfway mark is at 3: an offset of 1 stays before "c" and 4 goes
    // after it.
    EXPECT_EQ(field->CharIndexAtPoint({chars[2].cursorPos.x + 4.0f, y}), 3);  // right half of 'c'
    EXPECT_EQ(field->CharIndexAtPoint({chars[5].cursorPos.x + 50.0f, y}), 6); // past the end
}
TEST_F(InputFieldTest, DraggingPastAOneLineLabelSelectsOneMoreCharacterEachTwentiethOfASecond)
{
    InputField* field = MakeField();
    Set(field, "abcdefghijklmnopqrstuvwxyzabcd"); // 30 glyphs of 6 in a label 100 wide
    field->m_HasFocus = true;
    field->m_AnchorIndex = field->m_FocusIndex = 0;
    field->RefreshLabel();
    ASSERT_TRUE(
        m_Label->get_MeshTextGenerator()->Populate(m_Label->get_Content(), m_Label->BuildGenerationSettings({100.0f, 100.0f})));
    ::GameObject* labelObject = static_cast<::GameObject*>(m_Label->get_gameObject()->GetCachedPtr());
    const ::Transform* label = static_cast<::Transform*>(labelObject->FindComponentOfType(TypeOf<::Transform>()));
    // The label is 100 wide around its own origin, so its right edge is at 50 and x 80 is outside.
    // The point is turned into world space because the overlay canvas uses that for screen
    // positions.
    const Vector3f right = label->TransformPoint(Vector3f(80.0f, 0.0f, 0.0f)); // 30 beyond the label's right edge
    KorvaUI::PointerEvent* pointer = KorvaUI::PointerEvent::New(KorvaUI::EventSystem::get_current());
    pointer->position = KorvaEngine::Vector2{right.x, right.y};

    Frame(1.0);
    field->HandleBeginDrag(pointer);
    field->HandleDrag(pointer);
    ASSERT_TRUE(field->m_DragOutside);
    // Counted from here, since the drag itself has already moved the focus before the timed steps
    // begin.
    const int32_t start = field->m_FocusIndex;
    EXPECT_EQ(field->m_AnchorIndex, 0);
    std::vector<int32_t> focus;
    // Steps are due each 0.05 seconds, so 1.05, 1.1 and 1.15 select one more character each, while
    // 1.07 comes too early and adds none.
    for (double t : {1.05, 1.07, 1.1, 1.15})
    {
        Frame(t);
        focus.push_back(field->m_FocusIndex - start);
    }
    EXPECT_EQ(focus, (std::vector<int32_t>{1, 1, 2, 3}));
    field->HandleEndDrag(pointer);
    // The routine notices the end of the drag when it next runs, so frames must pass before its
    // field is cleared; the focus must not move meanwhile.
    Frame(1.2);
    Frame(1.25);
    EXPECT_EQ(field->m_DragScrollRoutine, nullptr);
    EXPECT_EQ(field->m_FocusIndex - start, 3);
    field->m_HasFocus = false;
}

// The pressed look is held by a latch that outlasts the press, and ending the edit is what
// releases it.
TEST_F(InputFieldTest, APressLatchesTheHighlightUntilEditingEnds)
{
    InputField* field = MakeField();
    field->CallApplyStateVisuals(KorvaUI::kStatePressed, true);
    EXPECT_TRUE(field->m_PressLatched);
    field->BeginEditing();
    field->EndEditing();
    EXPECT_FALSE(field->m_PressLatched);
}

// The obsolete label-space query: overlays convert the point by the label's transform; other canvases need their
// world camera, whose ray through the point meets the label's plane.
TEST_F(InputFieldTest, AScreenPointIsTakenIntoTheLabelsSpace)
{
    InputField* field = MakeField();
    ::GameObject* labelObject = static_cast<::GameObject*>(m_Label->get_gameObject()->GetCachedPtr());
    const ::Transform* label = static_cast<::Transform*>(labelObject->FindComponentOfType(TypeOf<::Transform>()));
    const Vector3f overlay = label->InverseTransformPoint(Vector3f(530.0f, 410.0f, 0.0f));
    const KorvaEngine::Vector2 local = field->ScreenPointToLabelSpace(KorvaEngine::Vector2{530.0f, 410.0f});
    EXPECT_FLOAT_EQ(local.x, overlay.x);
    EXPECT_FLOAT_EQ(local.y, overlay.y);

    UI::Canvas* canvas = static_cast<UI::Canvas*>(m_CanvasObject->FindComponentOfType(TypeOf<UI::Canvas>()));
    canvas->SetRenderMode(UI::kRenderModeWorldSpace);
    // A world-space canvas without a camera has no ray to cast, so the query answers zero and not
    // the overlay conversion.
    const KorvaEngine::Vector2 none = field->ScreenPointToLabelSpace(KorvaEngine::Vector2{530.0f, 410.0f});
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);

    // A camera at the origin looking along +z at the canvas 10 units away: the screen's centre meets the label's
    // plane at the canvas's centre, which is the label's centre.
    GameObject* cameraObject = Make("Camera");
    AddComponentsByName(*cameraObject, "Camera", nullptr);
    canvas->SetWorldCamera(static_cast<::Camera*>(cameraObject->FindComponentOfType(TypeOf<::Camera>())));
    // Moves the canvas in front of the camera, so the ray through the screen's centre meets the
    // label's plane at the label's own origin.
    static_cast<::Transform*>(m_CanvasObject->FindComponentOfType(TypeOf<::Transform>()))->SetPosition(Vector3f(0, 0, 10));
    const ::Camera* camera = static_cast<::Camera*>(cameraObject->FindComponentOfType(TypeOf<::Camera>()));
    const Rectf pixels = camera->GetScreenViewportRect();
    const KorvaEngine::Vector2 centre =
        field->ScreenPointToLabelSpace(KorvaEngine::Vector2{pixels.width * 0.5f, pixels.height * 0.5f});
    EXPECT_NEAR(centre.x, 0.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-3f);
}
} // namespace
