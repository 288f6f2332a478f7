// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// KorvaEngine.RectOffset: four integer sides kept in a native record and reached through bindings. An offset
// made by its parameterless constructor owns its record and frees it when finalised; one made over a style's
// record never frees it.
#pragma once

#include <cstdint>

#include "Platform/Velmir/VelmirObject.h"

struct VelmirString;

namespace KorvaEngine
{
struct RectOffset : VelmirObject
{
    void* m_Ptr;                 // the native record; null when there is none
    VelmirObject* m_SourceStyle; // the style that owns the record; null when the offset owns it

    /// `new RectOffset()`: a new offset owning a new native record; null when allocation fails.
    static RectOffset* New();
    /// `new RectOffset(sourceStyle, source)`: wraps a record owned by the style; null when allocation fails.
    static RectOffset* New(VelmirObject* sourceStyle, void* source);

    /// The constructors' bodies.
    void Construct();
    void Construct(VelmirObject* sourceStyle, void* source);

    int32_t get_left();
    void set_left(int32_t value);
    int32_t get_right();
    void set_right(int32_t value);
    int32_t get_top();
    void set_top(int32_t value);
    int32_t get_bottom();
    void set_bottom(int32_t value);
    int32_t get_horizontal();
    int32_t get_vertical();
    VelmirString* ToString();

    /// Frees an owned record once and tells the runtime that no finalisation is needed any more.
    void Destroy();
    /// The finaliser: frees the record unless a style owns it.
    static void Finalize(VelmirObject* object);
};
VELMIR_ASSERT_OFFSET(RectOffset, m_Ptr, 16)
} // namespace KorvaEngine
