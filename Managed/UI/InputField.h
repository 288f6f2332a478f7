// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// `InputField`: a selectable that edits a text shown through a `Text` label, with an optional placeholder
// graphic. The editing model keeps the value as UTF-16 (every index counts UTF-16 units): content presets,
// per-character filters, the value setter, typing, deletion, selection moves and the value-changed and edit-end
// events. Editing is requested (`ActivateEditing`, a click, a submit) and begins in the next `LateUpdate`; on a
// platform with a touch keyboard (this one) the keyboard is opened and `LateUpdate` copies its text and selection
// every frame, elsewhere key events are taken from the GUI event queue (`FeedEvent` for a caller's event). The
// label shows the value (masked for masked input) with the composition text at the anchor. Main thread.
#pragma once

#include <cstdint>
#include <string>

#include "Managed/KorvaEngine/CoreModule/Color.h"
#include "Managed/UI/Selectable.h"

struct VelmirDelegate;
struct VelmirImage;
struct VelmirString;

namespace KorvaEngine
{
struct CanvasRenderer;
struct Coroutine;
struct Mesh;
struct RectTransform;
struct Event;
struct TextGenerator;
struct TouchScreenKeyboard;
} // namespace KorvaEngine

namespace KorvaUI
{
struct Text;
struct VertexHelper;

enum InputContentKind : int32_t
{
    kContentAnyText = 0,
    kContentAutoCorrectText = 1,
    kContentWholeNumber = 2,
    kContentFractionalNumber = 3,
    kContentLettersDigits = 4,
    kContentPersonName = 5,
    kContentMailAddress = 6,
    kContentSecret = 7,
    kContentSecretDigits = 8,
    kContentUserDefined = 9,
};
enum InputKind : int32_t
{
    kInputPlain = 0,
    kInputAutoCorrect = 1,
    kInputMasked = 2,
};
enum InputLineMode : int32_t
{
    kLineOneLine = 0,
    kLineMultiLineEnterEnds = 1,
    kLineMultiLineEnterBreaks = 2,
};
enum InputCharFilter : int32_t
{
    kFilterNone = 0,
    kFilterIntegerChars = 1,
    kFilterDecimalChars = 2,
    kFilterAlphaNumChars = 3,
    kFilterNameChars = 4,
    kFilterMailChars = 5,
};
enum InputKeyOutcome : int32_t
{
    kKeepEditing = 0,
    kFinishEditing = 1,
};

// Typing stops adding characters once the value is longer than this.
inline constexpr int32_t kInputTypingLimit = 16381;
inline constexpr char kInputFieldMenuPath[] = "UI/Input Field";
inline constexpr int32_t kInputFieldMenuOrder = 31;
// Real-time delay between drag-scroll steps.
inline constexpr float kInputDragStepOneLine = 0.05f;
inline constexpr float kInputDragStepMultiLine = 0.1f;
// The caret object is never saved nor shown in the hierarchy.
inline constexpr int32_t kInputCaretHideFlags = 52;

// "Korva.UI.InputField". Declaration order is the stored order of the managed fields.
struct InputField : Selectable
{
    Text* m_LabelText; // former key "text"
    UiGraphic* m_HintGraphic;
    int32_t m_ContentKind;
    int32_t m_InputKind;    // former key "inputType"
    char16_t m_MaskChar;    // former key "asteriskChar"
    int32_t m_KeyboardKind; // former key "keyboardType"
    int32_t m_LineMode;
    bool m_HideNativeInput;                          // former key "hideMobileInput"
    int32_t m_CharFilter;                            // former key "validation"
    int32_t m_MaxLength;                             // former key "characterLimit"
    KorvaEngine::Events::KorvaEvent* m_EditEnded;    // former keys "onSubmit", "m_OnSubmit", "m_EndEdit"
    KorvaEngine::Events::KorvaEvent* m_ValueChanged; // former keys "onValueChange", "m_OnValueChange"
    VelmirDelegate* m_CharValidator;                 // former key "onValidateInput"
    KorvaEngine::Color m_CursorColor;
    bool m_UseCursorColor;
    KorvaEngine::Color m_HighlightColor; // former key "selectionColor"
    VelmirString* m_Value;               // former key "mValue"
    float m_BlinkFrequency;
    int32_t m_CursorThickness;
    bool m_IsReadOnly;

    // Runtime state.
    KorvaEngine::TouchScreenKeyboard* m_TouchKeyboard;
    int32_t m_AnchorIndex;
    int32_t m_FocusIndex;
    bool m_HasFocus;
    bool m_ActivatePending;
    bool m_Dragging;
    bool m_DragOutside;
    KorvaEngine::Coroutine* m_DragScrollRoutine;
    bool m_CursorShown;
    KorvaEngine::Coroutine* m_BlinkRoutine;
    float m_BlinkEpoch;
    VelmirString* m_TextAtActivation;
    bool m_EditCancelled;
    bool m_PressLatched;
    KorvaEngine::Event* m_EventScratch;
    VelmirDelegate* m_LabelGeometryHandler; // the three label handlers, made once so they can be removed again
    VelmirDelegate* m_LabelRefreshHandler;
    VelmirDelegate* m_LabelMaterialHandler;
    KorvaEngine::TextGenerator* m_LabelGenerator; // the whole processed text, created on first use
    KorvaEngine::RectTransform* m_CursorRect;     // the caret object, made on first need and kept
    KorvaEngine::CanvasRenderer* m_CursorRenderer;
    KorvaEngine::Mesh* m_CursorMesh;
    bool m_RefreshingLabel;
    int32_t m_VisibleStart; // the shown window of the processed text
    int32_t m_VisibleEnd;

    void Construct();

    // Indices. The composition text (not yet committed input-method text) counts in front of both.
    int32_t CompositionLength();
    int32_t get_AnchorPos() { return m_AnchorIndex + CompositionLength(); }
    void set_AnchorPos(int32_t value) { m_AnchorIndex = ClampIndex(value); }
    int32_t get_FocusPos() { return m_FocusIndex + CompositionLength(); }
    void set_FocusPos(int32_t value) { m_FocusIndex = ClampIndex(value); }
    bool HasSelection() { return get_AnchorPos() != get_FocusPos(); }
    int32_t ClampIndex(int32_t index);
    int32_t get_cursorIndex() { return get_FocusPos(); }
    void set_cursorIndex(int32_t value);
    int32_t get_selectionAnchor() { return get_AnchorPos(); }
    void set_selectionAnchor(int32_t value);
    int32_t get_selectionFocus() { return get_FocusPos(); }
    void set_selectionFocus(int32_t value);
    std::u16string SelectionText();

    // Properties.
    VelmirString* get_textValue() { return m_Value; }
    /// Removes the fixed texts (and, on one line, line feeds), runs the validator or filter over the first
    /// `m_MaxLength` characters, updates an open keyboard, raises value-changed and refreshes the label.
    void set_textValue(VelmirString* value);
    Text* get_textLabel() { return m_LabelText; }
    /// Moves the three label handlers to a different label; setting the same label keeps them.
    void set_textLabel(Text* value);
    UiGraphic* get_hintGraphic() { return m_HintGraphic; }
    void set_hintGraphic(UiGraphic* value) { m_HintGraphic = value; }
    float get_blinkFrequency() { return m_BlinkFrequency; }
    void set_blinkFrequency(float value);
    int32_t get_characterLimit() { return m_MaxLength; }
    void set_characterLimit(int32_t value);
    int32_t get_contentKind() { return m_ContentKind; }
    void set_contentKind(int32_t value);
    int32_t get_lineMode() { return m_LineMode; }
    void set_lineMode(int32_t value);
    int32_t get_inputType() { return m_InputKind; }
    void set_inputType(int32_t value);
    int32_t get_keyboardType() { return m_KeyboardKind; }
    void set_keyboardType(int32_t value);
    int32_t get_validation() { return m_CharFilter; }
    void set_validation(int32_t value);
    bool get_isReadOnly() { return m_IsReadOnly; }
    void set_isReadOnly(bool value) { m_IsReadOnly = value; }
    char16_t get_asteriskChar() { return m_MaskChar; }
    void set_asteriskChar(char16_t value);
    /// The stored flag on the platforms whose keyboard can hide its own text box, true elsewhere.
    bool get_hideMobileInput();
    void set_hideMobileInput(bool value) { m_HideNativeInput = value; }
    /// The own caret colour when it is used, else the label's tint.
    KorvaEngine::Color get_cursorColor();
    // The caret look: a change rebuilds the caret geometry.
    void set_cursorColor(KorvaEngine::Color value);
    bool get_useCursorColor() { return m_UseCursorColor; }
    void set_useCursorColor(bool value);
    KorvaEngine::Color get_selectionColor() { return m_HighlightColor; }
    void set_selectionColor(KorvaEngine::Color value);
    int32_t get_cursorThickness() { return m_CursorThickness; }
    void set_cursorThickness(int32_t value);
    KorvaEngine::Events::KorvaEvent* get_onEditEnd() { return m_EditEnded; }
    void set_onEditEnd(KorvaEngine::Events::KorvaEvent* value) { m_EditEnded = value; }
    KorvaEngine::Events::KorvaEvent* get_onValueChanged() { return m_ValueChanged; }
    void set_onValueChanged(KorvaEngine::Events::KorvaEvent* value) { m_ValueChanged = value; }
    VelmirDelegate* get_onValidateInput() { return m_CharValidator; }
    void set_onValidateInput(VelmirDelegate* value) { m_CharValidator = value; }
    bool get_hasFocus() { return m_HasFocus; }
    bool get_isMultiLine() { return m_LineMode == kLineMultiLineEnterEnds || m_LineMode == kLineMultiLineEnterBreaks; }
    KorvaEngine::TouchScreenKeyboard* get_touchKeyboard() { return m_TouchKeyboard; }
    bool get_editCancelled() { return m_EditCancelled; }

    void ApplyContentKind();
    void ApplyWrapRule();
    void MakeUserDefined();
    /// The character to insert at `pos` of `text` under the filter, 0 to reject it.
    char16_t FilterChar(VelmirString* text, int32_t pos, char16_t ch);

    // Editing operations.
    /// Deletes the selection, then inserts at the anchor unless the limit is reached. A selection deleted at the
    /// limit still counts as a change: value-changed is raised and the label refreshed.
    void InsertChar(char16_t c);
    void DeleteSelection();
    void DeleteBackward();
    void DeleteForward();
    /// In-place typing only: nothing while a touch keyboard does the typing.
    void AppendChar(char16_t c);
    void AppendText(VelmirString* text);
    void SelectAllText();
    void MoveToStart(bool shift);
    void MoveToEnd(bool shift);
    void MoveCursorLeft(bool shift, bool word);
    void MoveCursorRight(bool shift, bool word);
    /// Multi-line fields move by the lines of the field's own generator; one line goes to the start or end.
    void MoveCursorUp(bool shift, bool toLineStart = true);
    void MoveCursorDown(bool shift, bool toLineEnd = true);
    int32_t IndexAboveCursor(int32_t pos, bool toLineStart);
    int32_t IndexBelowCursor(int32_t pos, bool toLineEnd);
    int32_t NextWordStart();
    int32_t PreviousWordStart();
    void RaiseValueChanged();
    void RaiseEditEnd();
    static VelmirString* get_ClipboardText();
    static void set_ClipboardText(VelmirString* value);

    // Editing periods and input.
    bool EditsInPlace();
    void ActivateEditing();
    void BeginEditing();
    /// Ends an editing period: restores the value of a cancelled edit and raises edit-end (label present and
    /// interactable); the touch keyboard is always closed and the composition mode reset.
    void EndEditing();
    int32_t FeedEvent(KorvaEngine::Event* event);
    /// The key table: one key press with its modifier bits and character.
    int32_t ProcessKey(int32_t keyCode, int32_t modifiers, char16_t character);
    void PullKeyboardSelection();
    void ShowCursorNow();
    /// A blinking caret runs its routine while editing; a frequency of 0 or less shows a steady caret.
    void EnsureBlinking();
    /// One frame of the blink routine: false once editing ended or blinking stopped.
    bool BlinkStep();
    void LateUpdate();

    void HandleSelect(UiEvent* record);
    void HandleDeselect(UiEvent* record);
    void HandlePointerClick(PointerEvent* record);
    void HandleSubmit(UiEvent* record);
    bool CanDrag(PointerEvent* record);
    void HandlePointerDown(PointerEvent* record);
    void HandleBeginDrag(PointerEvent* record);
    void HandleDrag(PointerEvent* record);
    void HandleEndDrag(PointerEvent* record);
    /// One step of the drag scroll: false once the drag ended or came back inside the label.
    bool DragScrollStep(PointerEvent* record);
    void HandleUpdateSelected(UiEvent* record);
    void ApplyStateVisuals(int32_t state, bool instant);

    /// The label shows the window of the processed text (the composition text at the anchor, masked for masked
    /// input) that keeps the caret in view; the placeholder shows while it is empty. Re-entrant calls are ignored.
    void RefreshLabel();
    void FitVisibleRange(int32_t caretPos);
    bool IsSelectionShown();
    static int32_t LineOfChar(int32_t pos, KorvaEngine::TextGenerator* generator);
    static int32_t LineStartIndex(KorvaEngine::TextGenerator* generator, int32_t line);
    static int32_t LineEndIndex(KorvaEngine::TextGenerator* generator, int32_t line);
    /// Points are in the label's local space; indices count from the shown window's start.
    int32_t LineAtPoint(KorvaEngine::Vector2 point, KorvaEngine::TextGenerator* generator);
    int32_t CharIndexAtPoint(KorvaEngine::Vector2 point);
    /// A screen point in the label's local space (x and y): through the canvas's world camera for canvases that are
    /// not screen-space overlays ((0, 0) without one), directly for overlays; unchanged without a canvas. Kept, marked
    /// obsolete, for scripts written against it; the pointer handlers use RectTransformUtility instead.
    KorvaEngine::Vector2 ScreenPointToLabelSpace(KorvaEngine::Vector2 screenPoint);

    // Layout sizes: the label's ideal size of the stored value (not the masked or composed text).
    void ComputeWidthInputs() {}
    void ComputeHeightInputs() {}
    float get_minimumWidth() { return 0.0f; }
    float get_minimumHeight() { return 0.0f; }
    float get_idealWidth();
    float get_idealHeight();
    float get_stretchWidth() { return -1.0f; }
    float get_stretchHeight() { return -1.0f; }
    int32_t get_sourcePriority() { return 1; }
    /// Queues the field for the graphic passes of the canvas rebuild, which build the caret geometry.
    void QueueCursorRebuild();
    void RefreshCursorMaterial();

    // Canvas rebuild element: the late graphic pass builds the caret or selection mesh.
    void Rebuild(int32_t pass);
    KorvaEngine::Transform* GetTransform() { return get_transform(); }
    void LayoutRebuildFinished() {}
    void GraphicRebuildFinished() {}
    /// Nothing while the native text box is shown; otherwise the caret object is made on first need (a hidden,
    /// unsaved sibling before the label, excluded from layout) and its mesh filled.
    void BuildCursorGeometry();
    void SyncCursorRect();
    void FillCursorMesh(KorvaEngine::Mesh* mesh);
    void BuildCaretQuad(VertexHelper* buffer, KorvaEngine::Vector2 offset);
    /// One quad per line part of the selection.
    void BuildSelectionQuads(VertexHelper* buffer, KorvaEngine::Vector2 offset);
    void OnEnable();
    void OnDisable();

private:
    void AddLabelHandlers();
    void RemoveLabelHandlers();
    void StoreValue(const std::u16string& value);
    std::u16string Value();
    char16_t Validate(int32_t pos, char16_t c);
    void SetKeyboardText(const std::u16string& text);
    void UpdateFromKeyboard();
};

// The caret blink: shows the caret, waits a frame, then each frame shows it during the first half of every period
// counted from the last ShowCursorNow.
struct InputBlinkRoutine : VelmirObject
{
    InputField* m_Field;
    bool m_Started;
    bool m_Finished;

    bool MoveNext();
    VelmirObject* get_Current() { return nullptr; }
    void Reset();
    void Dispose() { m_Finished = true; }
};

// Extends the selection while a drag stays outside the label: one line per 0.1 s of real time on multi-line
// fields, one character per 0.05 s on one line.
struct InputDragScrollRoutine : VelmirObject
{
    InputField* m_Field;
    PointerEvent* m_Event;
    float m_WaitUntil; // real time of the next step
    bool m_Finished;

    bool MoveNext();
    VelmirObject* get_Current() { return nullptr; }
    void Reset();
    void Dispose() { m_Finished = true; }
};

void RegisterUIInputFieldClasses(VelmirImage* image);
} // namespace KorvaUI
