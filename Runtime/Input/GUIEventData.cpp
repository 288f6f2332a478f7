// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Input/GUIEventData.h"

#include <cstring>

namespace
{
// Returns a new array the caller must release with delete[], or null for null, so a missing name
// stays distinct from an empty one.
char* CopyText(const char* text)
{
    if (text == nullptr)
        return nullptr;
    // One extra byte holds the terminator: "Copy" has length 4, so 5 bytes are allocated and
    // copied.
    const size_t size = std::strlen(text) + 1;
    char* copy = new char[size];
    std::memcpy(copy, text, size);
    return copy;
}
} // namespace

GUIEventData::GUIEventData(int32_t index)
    : type(kGUIEventIgnore), mousePosition(0.0f, 0.0f), delta(0.0f, 0.0f), button(0), modifiers(0), pressure(0.0f), clickCount(0),
      character(0), keyCode(0), displayIndex(index), commandName(nullptr), extra(0)
{
}

// Duplicates the name's text, not its pointer; otherwise both destructors would delete the same
// array.
GUIEventData::GUIEventData(const GUIEventData& other)
    : type(other.type), mousePosition(other.mousePosition), delta(other.delta), button(other.button), modifiers(other.modifiers),
      pressure(other.pressure), clickCount(other.clickCount), character(other.character), keyCode(other.keyCode),
      displayIndex(other.displayIndex), commandName(CopyText(other.commandName)), extra(other.extra)
{
}

GUIEventData& GUIEventData::operator=(const GUIEventData& other)
{
    if (this == &other)
        return *this;
    type = other.type;
    mousePosition = other.mousePosition;
    delta = other.delta;
    button = other.button;
    modifiers = other.modifiers;
    pressure = other.pressure;
    clickCount = other.clickCount;
    character = other.character;
    keyCode = other.keyCode;
    displayIndex = other.displayIndex;
    extra = other.extra;
    SetCommandName(other.commandName);
    return *this;
}

GUIEventData::~GUIEventData()
{
    // Null when no name was set, which delete[] accepts.
    delete[] commandName;
}

void GUIEventData::SetCommandName(const char* name)
{
    // Copy before deleting: `name` may point into the current commandName, and if the allocation
    // throws, the old name stays intact.
    char* copy = CopyText(name);
    delete[] commandName;
    commandName = copy;
}
