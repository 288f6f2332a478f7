// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Input/KeyNameTable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/BasicString.h"

namespace
{
// "joystick 16 button 19" is the longest name: 21 characters.
constexpr size_t kMaxKeyNameSize = 24;

// One code-to-name pair of the irregular names. The code indexes the name table without a check,
// so it must stay within 0..kKeyCount - 1.
struct NamedKey
{
    int32_t code;
    const char* name;
};

// Names that follow no rule.
const NamedKey kSingleNames[] = {
    {8, "backspace"},      {9, "tab"},           {12, "clear"},        {13, "return"},      {19, "pause"},
    {27, "escape"},        {32, "space"},        {127, "delete"},      {266, "[.]"},        {267, "[/]"},
    {268, "[*]"},          {269, "[-]"},         {270, "[+]"},         {271, "enter"},      {272, "equals"},
    {273, "up"},           {274, "down"},        {275, "right"},       {276, "left"},       {277, "insert"},
    {278, "home"},         {279, "end"},         {280, "page up"},     {281, "page down"},  {300, "numlock"},
    {301, "caps lock"},    {302, "scroll lock"}, {303, "right shift"}, {304, "left shift"}, {305, "right ctrl"},
    {306, "left ctrl"},    {307, "right alt"},   {308, "left alt"},    {309, "right cmd"},  {310, "left cmd"},
    {311, "left super"},   {312, "right super"}, {313, "alt gr"},      {314, "compose"},    {315, "help"},
    {316, "print screen"}, {317, "sys req"},     {318, "break"},       {319, "menu"},       {320, "power"},
    {321, "euro"},         {322, "undo"},
};

struct KeyNames
{
    char names[kKeyCount][kMaxKeyNameSize];

    // Value-initialising the array zeroes each row first. One-character names therefore need just
    // their first byte written, and codes that no rule below covers read as the empty text.
    KeyNames() : names()
    {
        for (const NamedKey& key : kSingleNames)
            std::snprintf(names[key.code], kMaxKeyNameSize, "%s", key.name);
        // These codes are named by their own ASCII character; 37, the percent sign, stays unnamed.
        for (int32_t code = 33; code <= 64; ++code)
            if (code != 37)
                names[code][0] = static_cast<char>(code);
        // Runs from '[' to 'z'. Codes 65..90, the capital letters, get no name, so looking up "A"
        // finds nothing while "a" gives 97.
        for (int32_t code = 91; code <= 122; ++code)
            names[code][0] = static_cast<char>(code);
        // 160 becomes "world 0" and 255 becomes "world 95".
        for (int32_t code = 160; code <= 255; ++code)
            std::snprintf(names[code], kMaxKeyNameSize, "world %d", code - 160);
        for (int32_t code = 256; code <= 265; ++code)
            std::snprintf(names[code], kMaxKeyNameSize, "[%d]", code - 256);
        // 282 becomes "f1" and 296 becomes "f15".
        for (int32_t code = 282; code <= 296; ++code)
            std::snprintf(names[code], kMaxKeyNameSize, "f%d", code - 281);
        for (int32_t button = 0; button < kMouseButtonCount; ++button)
            std::snprintf(names[kKeyMouse0 + button], kMaxKeyNameSize, "mouse %d", button);
        for (int32_t button = 0; button < kJoystickButtonCount; ++button)
            std::snprintf(names[kKeyJoystickButton0 + button], kMaxKeyNameSize, "joystick button %d", button);
        // Starts at 1 because row 0 was named by the loop above, without a joystick number.
        // Joystick 16, button 19 lands on 330 + 320 + 19 = 669, the last row of the table.
        for (int32_t joystick = 1; joystick <= kJoystickCount; ++joystick)
            for (int32_t button = 0; button < kJoystickButtonCount; ++button)
                std::snprintf(names[JoystickButtonKey(joystick, button)], kMaxKeyNameSize, "joystick %d button %d", joystick,
                              button);
    }
};

const KeyNames& GetKeyNames()
{
    // Built on the first call. C++ runs the initialisation of a local static once even when
    // threads race to it, so no caller sees a half-filled table.
    static const KeyNames s_Names;
    return s_Names;
}

// The map: every code, sorted by name and, among equal names, by code. A lookup takes the last code of its
// name, which is what inserting the names in code order into a map that lets later entries win would keep.
int16_t* s_CodesByName = nullptr;

// Orders codes by name, then by value. The tie-break matters because std::sort is not stable: it
// is what puts the highest code last among equal names, the entry FindCode returns.
bool NameLess(int16_t a, int16_t b)
{
    const int order = std::strcmp(KeyToString(a), KeyToString(b));
    return order < 0 || (order == 0 && a < b);
}
} // namespace

const char* KeyNameTable::GetName(int32_t code)
{
    if (code < 0 || code >= kKeyCount)
        return "";
    return GetKeyNames().names[code];
}

int32_t KeyNameTable::FindCode(const char* name)
{
    if (s_CodesByName == nullptr || name == nullptr)
        return -1;
    const int16_t* begin = s_CodesByName;
    const int16_t* end = s_CodesByName + kKeyCount;
    // The first entry whose name sorts after `name`; the one before it is the last with an equal or lower name.
    const int16_t* after = std::upper_bound(
        begin, end, name, [](const char* text, int16_t code) { return std::strcmp(text, KeyToString(code)) < 0; });
    // When every name sorts after the wanted one there is no entry before `after`, so that test
    // has to come before after[-1] is read.
    if (after == s_CodesByName || std::strcmp(KeyToString(after[-1]), name) != 0)
        return -1;
    return after[-1];
}

void KeyNameTable::BuildMap()
{
    // A second call keeps the existing map instead of allocating another over it.
    if (s_CodesByName != nullptr)
        return;
    s_CodesByName = static_cast<int16_t*>(KORVA_MALLOC(kMemInput, sizeof(int16_t) * kKeyCount));
    // Starts from the identity list; the largest code, 669, fits easily in 16 bits.
    for (int32_t code = 0; code < kKeyCount; ++code)
        s_CodesByName[code] = static_cast<int16_t>(code);
    std::sort(s_CodesByName, s_CodesByName + kKeyCount, &NameLess);
}

void KeyNameTable::FreeMap()
{
    KORVA_FREE(kMemInput, s_CodesByName);
    // Null marks the map as absent: FindCode answers -1 again and BuildMap may build a new one.
    s_CodesByName = nullptr;
}

int32_t StringToKey(const char* name)
{
    // The map would answer the last unnamed code for the empty name; an empty name means no key.
    if (name == nullptr || name[0] == '\0')
        return 0;
    // Folding -1 into 0 loses nothing, because code 0 has no name that a lookup could match.
    const int32_t code = KeyNameTable::FindCode(name);
    return code < 0 ? 0 : code;
}

int32_t StringToKey(const core::string& name)
{
    return StringToKey(name.c_str());
}

const char* KeyToString(int32_t code)
{
    return KeyNameTable::GetName(code);
}

int32_t JoystickButtonKey(int32_t joystick, int32_t button)
{
    // The joystick bound is inclusive since row 0 stands for any joystick, which makes 17 rows of
    // 20 buttons.
    if (joystick < 0 || joystick > kJoystickCount || button < 0 || button >= kJoystickButtonCount)
        return 0;
    // Joystick 2, button 3 gives 330 + 40 + 3 = 373.
    return kKeyJoystickButton0 + kJoystickButtonCount * joystick + button;
}
