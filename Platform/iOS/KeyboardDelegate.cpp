// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Platform/iOS/KeyboardDelegate.h"

#include <algorithm>
#include <memory>

#include "Platform/iOS/ShellApplication.h"
#include "Platform/iOS/ShellServices.h"
#include "Platform/iOS/ShellViews.h"

namespace
{
std::unique_ptr<KeyboardDelegate> s_KeyboardDelegate;

// The edit bar's height above a single-line keyboard.
constexpr double kKeyboardFieldBarHeight = 40.0;

bool KeyboardIsHighSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool KeyboardIsLowSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The pictographic symbols of the basic plane that count as emoji, as inclusive ranges.
struct KeyboardCodeRange
{
    char16_t first;
    char16_t last;
};
constexpr KeyboardCodeRange kKeyboardEmojiSymbols[] = {
    {0x00A9, 0x00A9}, {0x00AE, 0x00AE}, {0x203C, 0x203C}, {0x2049, 0x2049}, {0x2122, 0x2122}, {0x2139, 0x2139}, {0x2194, 0x2199},
    {0x21A9, 0x21AA}, {0x231A, 0x231B}, {0x2328, 0x2328}, {0x23CF, 0x23CF}, {0x23E9, 0x23F3}, {0x23F8, 0x23FA}, {0x25AA, 0x25AB},
    {0x25B6, 0x25B6}, {0x25C0, 0x25C0}, {0x25FB, 0x25FE}, {0x2600, 0x2604}, {0x260E, 0x260E}, {0x2611, 0x2611}, {0x2614, 0x2615},
    {0x2618, 0x2618}, {0x261D, 0x261D}, {0x2620, 0x2620}, {0x2622, 0x2623}, {0x2626, 0x2626}, {0x262A, 0x262A}, {0x262E, 0x262F},
    {0x2638, 0x263A}, {0x2648, 0x2653}, {0x2660, 0x2660}, {0x2663, 0x2663}, {0x2665, 0x2666}, {0x2668, 0x2668}, {0x267B, 0x267B},
    {0x267F, 0x267F}, {0x2692, 0x2694}, {0x2696, 0x2697}, {0x2699, 0x2699}, {0x269B, 0x269C}, {0x26A0, 0x26A1}, {0x26AA, 0x26AB},
    {0x26B0, 0x26B1}, {0x26BD, 0x26BE}, {0x26C4, 0x26C5}, {0x26C8, 0x26C8}, {0x26CE, 0x26CF}, {0x26D1, 0x26D1}, {0x26D3, 0x26D4},
    {0x26E9, 0x26EA}, {0x26F0, 0x26F5}, {0x26F7, 0x26FA}, {0x26FD, 0x26FD}, {0x2702, 0x2702}, {0x2705, 0x2705}, {0x2708, 0x270D},
    {0x270F, 0x270F}, {0x2712, 0x2712}, {0x2714, 0x2714}, {0x2716, 0x2716}, {0x271D, 0x271D}, {0x2721, 0x2721}, {0x2728, 0x2728},
    {0x2733, 0x2734}, {0x2744, 0x2744}, {0x2747, 0x2747}, {0x274C, 0x274C}, {0x274E, 0x274E}, {0x2753, 0x2755}, {0x2757, 0x2757},
    {0x2763, 0x2764}, {0x2795, 0x2797}, {0x27A1, 0x27A1}, {0x27B0, 0x27B0}, {0x27BF, 0x27BF}, {0x2934, 0x2935}, {0x2B05, 0x2B07},
    {0x2B1B, 0x2B1C}, {0x2B50, 0x2B50}, {0x2B55, 0x2B55}, {0x3030, 0x3030}, {0x303D, 0x303D}, {0x3297, 0x3297}, {0x3299, 0x3299},
};

// Combining marks, variation selectors, the keycap and the joiner continue the character before them.
bool KeyboardContinuesSequence(char16_t unit)
{
    return (unit >= 0x0300 && unit <= 0x036F) || (unit >= 0xFE00 && unit <= 0xFE0F) || unit == 0x20E3 || unit == 0x200D ||
           (unit >= 0x20D0 && unit <= 0x20FF);
}

bool KeyboardSequenceIsEmoji(const std::u16string& text, size_t begin, size_t end)
{
    const char16_t first = text[begin];
    if (KeyboardIsHighSurrogate(first) && end - begin >= 2 && KeyboardIsLowSurrogate(text[begin + 1]))
    {
        const uint32_t codePoint = 0x10000u + ((static_cast<uint32_t>(first) - 0xD800u) << 10) + (text[begin + 1] - 0xDC00u);
        if (codePoint >= 0x1D000 && codePoint <= 0x1F9FF)
            return true;
    }
    if (end - begin >= 2 && text[begin + 1] == 0x20E3)
        return true;
    for (const KeyboardCodeRange& range : kKeyboardEmojiSymbols)
        if (first >= range.first && first <= range.last)
            return true;
    return false;
}

} // namespace

bool ContainsEmoji(const std::u16string& text)
{
    size_t begin = 0;
    while (begin < text.size())
    {
        size_t end = begin + 1;
        if (KeyboardIsHighSurrogate(text[begin]) && end < text.size() && KeyboardIsLowSurrogate(text[end]))
            ++end;
        while (end < text.size() && KeyboardContinuesSequence(text[end]))
            ++end;
        if (KeyboardSequenceIsEmoji(text, begin, end))
            return true;
        begin = end;
    }
    return false;
}

bool KeyboardLimitAllowsChange(const std::u16string& current, size_t location, size_t length, const std::u16string& replacement,
                               int32_t limit, std::u16string* outText)
{
    const size_t currentLength = current.size();
    const size_t newLength = currentLength + replacement.size() - length;
    if (limit <= 0 || newLength <= static_cast<size_t>(limit) || newLength < currentLength)
        return true;
    const size_t kept = currentLength - length;
    size_t keep = kept < static_cast<size_t>(limit) ? length + static_cast<size_t>(limit) - currentLength : 0;
    keep = std::min(keep, replacement.size());
    // A cut between the two units of a pair would store half a character: keep one unit less.
    if (keep > 0 && KeyboardIsHighSurrogate(replacement[keep - 1]))
        --keep;
    *outText = current.substr(0, location) + replacement.substr(0, keep) + current.substr(location + length);
    return false;
}

void KeyboardDelegate::Initialize()
{
    if (s_KeyboardDelegate != nullptr)
    {
        ShellAssertionFailure("[KeyboardDelegate Initialize] called after creating keyboard");
        return;
    }
    s_KeyboardDelegate.reset(new KeyboardDelegate());
}

KeyboardDelegate& KeyboardDelegate::Instance()
{
    if (s_KeyboardDelegate == nullptr)
        s_KeyboardDelegate.reset(new KeyboardDelegate());
    return *s_KeyboardDelegate;
}

KeyboardDelegate* KeyboardDelegate::Existing()
{
    return s_KeyboardDelegate.get();
}

void KeyboardDelegate::Destroy()
{
    s_KeyboardDelegate.reset();
}

void KeyboardDelegate::StartReorientation()
{
    if (s_KeyboardDelegate != nullptr && s_KeyboardDelegate->m_Active)
        s_KeyboardDelegate->m_Rotating = true;
}

void KeyboardDelegate::FinishReorientation()
{
    if (s_KeyboardDelegate != nullptr)
        s_KeyboardDelegate->m_Rotating = false;
}

void KeyboardDelegate::SetKeyboardParams(const KeyboardParams& params)
{
    if (m_EditViewVisible)
    {
        CancelDelayed();
        // New traits apply only after the control left first responder.
        if (!m_HasCached || params.multiline != m_Cached.multiline || params.secure != m_Cached.secure ||
            params.keyboardType != m_Cached.keyboardType || params.autocorrectionType != m_Cached.autocorrectionType ||
            params.appearance != m_Cached.appearance)
            HideUIDelayed();
    }
    m_Cached = params;
    m_HasCached = true;
    if (m_Active)
        Hide();
    m_InitialText = KeyboardUtf16(params.text);
    m_CharacterLimit = params.characterLimit;
    m_Multiline = params.multiline;
    ShellTextControl& control = Control();
    control.text = m_InitialText;
    control.keyboardType = params.keyboardType;
    control.autocorrectionType = params.autocorrectionType;
    control.secure = params.secure;
    control.appearance = params.appearance;
    const int64_t type = params.keyboardType;
    control.autocapitalization = type == 3 || type == 7 || type == 10 ? 0 : 2;
    if (!m_Multiline)
        control.placeholder = params.placeholder;
    control.selectionStart = control.text.size();
    control.selectionLength = 0;
    m_Status = kKeyboardEditing;
    m_Active = true;
}

void KeyboardDelegate::Show()
{
    CancelDelayed();
    ShellTextControl& control = Control();
    if (!control.firstResponder)
    {
        m_EditViewVisible = true;
        control.firstResponder = true;
        control.hidden = false;
    }
}

void KeyboardDelegate::Hide()
{
    CancelDelayed();
    const uint64_t generation = m_DelayedGeneration;
    // The platform waits 0.05 s; here the hide runs with the main queue's next drain unless something cancels it.
    ShellMainQueue::Get().Post(
        [generation]
        {
            KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
            if (keyboard != nullptr && keyboard->m_DelayedGeneration == generation)
                keyboard->HideUIDelayed();
        });
}

void KeyboardDelegate::HideUIDelayed()
{
    ShellTextControl& control = Control();
    control.firstResponder = false;
    control.hidden = true;
    if (m_EditViewVisible)
        ++m_EditViewHides;
    m_EditViewVisible = false;
    // The system keyboard goes with its first responder.
    SystemHideKeyboard();
}

void KeyboardDelegate::SystemHideKeyboard()
{
    if (m_Rotating)
        return;
    m_Active = m_Multiline && m_TextView.firstResponder;
    m_EditViewVisible = m_EditViewVisible && m_Active;
    for (double& value : m_Area)
        value = 0.0;
}

void KeyboardDelegate::PositionInput(double x, double y, double width, double height, double leftInset, double rightInset)
{
    const double inner = width - leftInset - rightInset;
    if (m_Multiline)
    {
        // A denser screen needs less of it for the same lines of text.
        const double textHeight = ShellApplication::Get().GetScreenDPI() > 300.0f ? 75.0 : 100.0;
        const double frame[4] = {leftInset, y - textHeight, inner, textHeight};
        std::copy(frame, frame + 4, m_EditViewFrame);
    }
    else
    {
        const double frame[4] = {0.0, y - kKeyboardFieldBarHeight, width, kKeyboardFieldBarHeight};
        std::copy(frame, frame + 4, m_EditViewFrame);
        // Done and Cancel keep their room beside the field.
        m_FieldWidth = inner - 174.0;
    }
    const double area[4] = {x, y, width, height};
    std::copy(area, area + 4, m_Area);
}

void KeyboardDelegate::KeyboardDidShow(double x, double width, double height, double viewHeight, double leftInset,
                                       double rightInset)
{
    PositionInput(x, viewHeight - height, width, height, leftInset, rightInset);
    m_Active = true;
}

void KeyboardDelegate::KeyboardDidChangeFrame(double x, double y, double width, double height, double viewHeight,
                                              double leftInset, double rightInset)
{
    m_Active = true;
    if (y >= viewHeight)
    {
        SystemHideKeyboard();
        return;
    }
    PositionInput(x, viewHeight - height, width, height, leftInset, rightInset);
}

void KeyboardDelegate::TextInputDone()
{
    if (m_Status == kKeyboardEditing)
        m_Status = kKeyboardDone;
    Hide();
}

void KeyboardDelegate::TextInputCancel()
{
    m_Status = kKeyboardCanceled;
    Hide();
}

void KeyboardDelegate::TextInputLostFocus()
{
    if (m_Status == kKeyboardEditing)
        m_Status = kKeyboardLostFocus;
    Hide();
}

std::string KeyboardDelegate::GetText() const
{
    return KeyboardUtf8(m_Status == kKeyboardCanceled ? m_InitialText : GetControl().text);
}

void KeyboardDelegate::SetText(const std::string& text)
{
    ShellTextControl& control = Control();
    control.text = KeyboardUtf16(text);
    control.selectionStart = std::min(control.selectionStart, control.text.size());
    control.selectionLength = std::min(control.selectionLength, control.text.size() - control.selectionStart);
}

void KeyboardDelegate::QuerySelection(int32_t* location, int32_t* length) const
{
    *location = static_cast<int32_t>(GetControl().selectionStart);
    *length = static_cast<int32_t>(GetControl().selectionLength);
}

void KeyboardDelegate::AssignSelection(int32_t location, int32_t length)
{
    ShellTextControl& control = Control();
    // The platform clamps a range past the document to its end.
    const size_t size = control.text.size();
    control.selectionStart = std::min(static_cast<size_t>(std::max(location, 0)), size);
    control.selectionLength = std::min(static_cast<size_t>(std::max(length, 0)), size - control.selectionStart);
}

void KeyboardDelegate::QueryArea(double area[4]) const
{
    for (int i = 0; i < 4; ++i)
        area[i] = m_Area[i];
    if (!m_EditViewVisible)
        return;
    // The union of the keyboard's area and the edit bar's frame.
    const double left = std::min(m_Area[0], m_EditViewFrame[0]);
    const double top = std::min(m_Area[1], m_EditViewFrame[1]);
    const double right = std::max(m_Area[0] + m_Area[2], m_EditViewFrame[0] + m_EditViewFrame[2]);
    const double bottom = std::max(m_Area[1] + m_Area[3], m_EditViewFrame[1] + m_EditViewFrame[3]);
    area[0] = left;
    area[1] = top;
    area[2] = right - left;
    area[3] = bottom - top;
}

bool KeyboardDelegate::ShouldChangeText(size_t location, size_t length, const std::u16string& replacement)
{
    ShellTextControl& control = Control();
    if (location > control.text.size() || length > control.text.size() - location)
        return false;
    std::u16string limited;
    if (!KeyboardLimitAllowsChange(control.text, location, length, replacement, m_CharacterLimit, &limited))
    {
        // The caret goes after the part of the replacement that was kept, as after an accepted edit: left at the
        // start of the range, the next keystroke would land before the pasted text.
        const size_t kept = limited.size() - (control.text.size() - length);
        control.text = limited;
        control.selectionStart = location + kept;
        control.selectionLength = 0;
        return false;
    }
    return !ContainsEmoji(replacement);
}

bool KeyboardDelegate::UserReplace(size_t location, size_t length, const std::u16string& replacement)
{
    if (!ShouldChangeText(location, length, replacement))
        return false;
    ShellTextControl& control = Control();
    control.text.replace(location, length, replacement);
    control.selectionStart = location + replacement.size();
    control.selectionLength = 0;
    return true;
}

bool KeyboardDelegate::UserInsert(const std::u16string& text)
{
    const ShellTextControl& control = GetControl();
    return UserReplace(control.selectionStart, control.selectionLength, text);
}

int64_t KeyboardTypeForIndex(uint32_t typeIndex)
{
    if (typeIndex > 10 || typeIndex == 8)
        return 0;
    return typeIndex;
}

void OnScreenKeyboardSetParams(uint32_t typeIndex, int autocorrection, int multiline, int secure, int alert, const char* text,
                               const char* placeholder, int characterLimit)
{
    KeyboardParams params;
    params.text = text != nullptr ? text : "";
    params.placeholder = placeholder != nullptr ? placeholder : "";
    params.keyboardType = KeyboardTypeForIndex(typeIndex);
    params.autocorrectionType = autocorrection != 0 ? 0 : 1;
    params.appearance = alert != 0 ? 1 : 0;
    params.multiline = multiline != 0;
    params.secure = secure != 0;
    params.characterLimit = characterLimit;
    KeyboardDelegate::Instance().SetKeyboardParams(params);
}

void OnScreenKeyboardShow()
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing())
        keyboard->Show();
}

void OnScreenKeyboardLoseFocus()
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing())
        keyboard->TextInputLostFocus();
}

void OnScreenKeyboardSetText(const char* text)
{
    KeyboardDelegate::Instance().SetText(text != nullptr ? text : "");
}

std::string OnScreenKeyboardGetText()
{
    return KeyboardDelegate::Instance().GetText();
}

bool OnScreenKeyboardIsActive()
{
    const KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    return keyboard != nullptr && keyboard->IsActive();
}

int OnScreenKeyboardGetStatus()
{
    const KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    return keyboard != nullptr ? keyboard->GetStatus() : kKeyboardCanceled;
}

void OnScreenKeyboardSetCharacterLimit(int limit)
{
    KeyboardDelegate::Instance().SetCharacterLimit(limit);
}

void OnScreenKeyboardGetSelection(int* location, int* length)
{
    const KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    int32_t start = 0;
    int32_t count = 0;
    if (keyboard != nullptr)
        keyboard->QuerySelection(&start, &count);
    *location = start;
    *length = count;
}

void OnScreenKeyboardSetSelection(int location, int length)
{
    if (KeyboardDelegate* keyboard = KeyboardDelegate::Existing())
        keyboard->AssignSelection(location, length);
}
