// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The on-screen keyboard of the shell: one hidden text control (a single-line field or a multi-line view) made
// first responder so that the system keyboard comes up, an edit bar with Done and Cancel above it, the character
// limit, the refusal of emoji, and the text, selection, covered area and end status the engine reads. Texts are
// UTF-8 at the engine's side and UTF-16 inside (limits and selections count UTF-16 units); the conversion happens
// here only. The engine reaches it through the OnScreenKeyboard… functions at the end. Main thread; the delayed
// hide runs from ShellMainQueue.
#pragma once

#include <cstdint>
#include <string>

/// The engine's request.
struct KeyboardParams
{
    std::string text;
    std::string placeholder;
    int64_t keyboardType = 0;
    int64_t autocorrectionType = 0;
    int64_t appearance = 0;
    bool multiline = false;
    bool secure = false;
    int32_t characterLimit = 0; // UTF-16 units; 0 or less: none
};

/// How editing ended.
enum KeyboardStatus : int32_t
{
    kKeyboardEditing = 0,
    kKeyboardDone = 1,
    kKeyboardCanceled = 2,
    kKeyboardLostFocus = 3,
};

/// The text control the keyboard types into: text and selection in UTF-16 units.
struct ShellTextControl
{
    std::u16string text;
    size_t selectionStart = 0;
    size_t selectionLength = 0;
    bool firstResponder = false;
    bool hidden = true;
    std::string placeholder;
    int64_t keyboardType = 0;
    int64_t autocorrectionType = 0;
    int64_t appearance = 0;
    bool secure = false;
    int64_t autocapitalization = 0;
};

/// UTF-8 to UTF-16 and back; malformed UTF-8 becomes U+FFFD, an unpaired surrogate U+FFFD.
std::u16string KeyboardUtf16(const std::string& utf8);
std::string KeyboardUtf8(const std::u16string& utf16);
/// True when a composed character of `text` is an emoji (supplementary pictographs, a keycap sequence, or one of
/// the pictographic symbols of the basic plane).
bool ContainsEmoji(const std::u16string& text);
/// The character limit's rule for replacing [location, location + length) of `current` with `replacement`: true
/// accepts the change as asked; false refuses it and `outText` is the text the control takes instead (the
/// replacement cut to what fits, never inside a surrogate pair).
bool KeyboardLimitAllowsChange(const std::u16string& current, size_t location, size_t length, const std::u16string& replacement,
                               int32_t limit, std::u16string* outText);

class KeyboardDelegate
{
public:
    /// Creates the instance; a second call reports the misuse.
    static void Initialize();
    /// The instance, created on first use.
    static KeyboardDelegate& Instance();
    /// Null before the first use.
    static KeyboardDelegate* Existing();
    /// Drops the instance; for tests.
    static void Destroy();
    static void StartReorientation();
    static void FinishReorientation();

    void SetKeyboardParams(const KeyboardParams& params);
    /// The control becomes first responder and the edit bar is placed over the main view.
    void Show();
    /// Schedules the delayed hide.
    void Hide();
    void HideUIDelayed();
    /// The system keyboard went away.
    void SystemHideKeyboard();
    /// The system keyboard came up `width` × `height` at `x` over a main view `viewHeight` points high with the given
    /// left and right safe-area insets: the edit bar goes above it and the covered area is recorded.
    void KeyboardDidShow(double x, double width, double height, double viewHeight, double leftInset, double rightInset);
    /// The keyboard's frame moved to (x, y): below the view's bottom it went away, else the edit bar follows.
    void KeyboardDidChangeFrame(double x, double y, double width, double height, double viewHeight, double leftInset,
                                double rightInset);
    /// The edit bar's frame (x, y, width, height) and the single-line field's width.
    const double* GetEditViewFrame() const { return m_EditViewFrame; }
    double GetFieldWidth() const { return m_FieldWidth; }

    void TextInputDone();
    void TextInputCancel();
    void TextInputLostFocus();

    /// The initial text after a cancel, else the control's.
    std::string GetText() const;
    void SetText(const std::string& text);
    int32_t GetCharacterLimit() const { return m_CharacterLimit; }
    void SetCharacterLimit(int32_t limit) { m_CharacterLimit = limit; }
    void QuerySelection(int32_t* location, int32_t* length) const;
    void AssignSelection(int32_t location, int32_t length);
    bool IsActive() const { return m_Active; }
    bool IsMultiline() const { return m_Multiline; }
    int32_t GetStatus() const { return m_Status; }
    /// The covered area with the edit bar's, in points: x, y, width, height.
    void QueryArea(double area[4]) const;

    /// The control's change filter: range inside the text, the character limit, no emoji.
    bool ShouldChangeText(size_t location, size_t length, const std::u16string& replacement);
    /// A user edit as the platform delivers it: the filter, then the change when accepted. False when refused.
    bool UserReplace(size_t location, size_t length, const std::u16string& replacement);
    /// Typing or pasting replaces the selection.
    bool UserInsert(const std::u16string& text);

    const ShellTextControl& GetControl() const { return m_Multiline ? m_TextView : m_TextField; }
    bool IsEditViewVisible() const { return m_EditViewVisible; }
    /// How often the edit bar left the screen (the hide of a request with new traits counts).
    int GetEditViewHideCount() const { return m_EditViewHides; }

private:
    // One instance for the process, made only through Initialize or Instance.
    KeyboardDelegate() = default;
    ShellTextControl& Control() { return m_Multiline ? m_TextView : m_TextField; }
    void CancelDelayed() { ++m_DelayedGeneration; }
    void PositionInput(double x, double y, double width, double height, double leftInset, double rightInset);

    ShellTextControl m_TextView;
    ShellTextControl m_TextField;
    KeyboardParams m_Cached;
    bool m_HasCached = false;
    std::u16string m_InitialText;
    double m_Area[4] = {0, 0, 0, 0};
    double m_EditViewFrame[4] = {0, 0, 0, 0};
    double m_FieldWidth = 120.0;
    bool m_Multiline = false;
    bool m_Active = false;
    int32_t m_Status = kKeyboardCanceled;
    int32_t m_CharacterLimit = 0;
    bool m_Rotating = false;
    bool m_EditViewVisible = false;
    int m_EditViewHides = 0;
    uint64_t m_DelayedGeneration = 0;
};

// The engine's keyboard functions.
void OnScreenKeyboardSetParams(uint32_t typeIndex, int autocorrection, int multiline, int secure, int alert, const char* text,
                               const char* placeholder, int characterLimit);
void OnScreenKeyboardShow();
void OnScreenKeyboardLoseFocus();
void OnScreenKeyboardSetText(const char* text);
std::string OnScreenKeyboardGetText();
bool OnScreenKeyboardIsActive();
/// 2 (canceled) before any keyboard.
int OnScreenKeyboardGetStatus();
void OnScreenKeyboardSetCharacterLimit(int limit);
void OnScreenKeyboardGetSelection(int* location, int* length);
void OnScreenKeyboardSetSelection(int location, int length);
/// The platform keyboard type of an engine type index (index 8 gives the default type 0).
int64_t KeyboardTypeForIndex(uint32_t typeIndex);
