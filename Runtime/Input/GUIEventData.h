// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// One immediate-mode GUI event: a value record with one owned text (the command name), so copying a record
// copies the text. The input manager's event queue holds these; the script class Event wraps one.
#pragma once

#include <cstdint>

#include "Runtime/Math/Vector2.h"

enum GUIEventType : int32_t
{
    kGUIEventMouseDown = 0,
    kGUIEventMouseUp = 1,
    kGUIEventMouseMove = 2,
    kGUIEventMouseDrag = 3,
    kGUIEventKeyDown = 4,
    kGUIEventScrollWheel = 6,
    kGUIEventRepaint = 7,
    kGUIEventLayout = 8,
    kGUIEventIgnore = 11,
    kGUIEventUsed = 12,
};

struct GUIEventData
{
    /// A new record: type "ignore" (11), every other field 0 or null, the display index as given.
    explicit GUIEventData(int32_t displayIndex = 0);
    GUIEventData(const GUIEventData& other);
    GUIEventData& operator=(const GUIEventData& other);
    ~GUIEventData();

    /// Replaces the command name with a copy of `name` (null: none).
    void SetCommandName(const char* name);

    int32_t type;
    Vector2f mousePosition; // pixels, origin at the top left
    Vector2f delta;
    int32_t button;
    int32_t modifiers;
    float pressure;
    int32_t clickCount;
    uint16_t character;
    uint16_t keyCode;
    int32_t displayIndex;
    char* commandName; // owned; allocated with array new, null when none
    uint64_t extra;    // copied with the record; nothing here reads it
};
static_assert(sizeof(GUIEventData) == 64, "the GUI event record is 64 bytes");
