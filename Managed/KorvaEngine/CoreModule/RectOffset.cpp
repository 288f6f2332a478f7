// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/KorvaEngine/CoreModule/RectOffset.h"

#include "Managed/KorvaEngine/CoreModule/Binding.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/StringFormatter.h"
#include "Platform/Velmir/VelmirGC.h"

namespace KorvaEngine
{
// Wraps a native four-sided offset record in a managed object and forwards each read or write to
// the engine through function-local static bindings named by signature text. The two Construct
// overloads fill m_Ptr from InternalCreate or from the caller's pointer, and m_SourceStyle later
// tells Finalize whether the record may be freed. Side accessors pass the managed object itself,
// while InternalDestroy takes the raw pointer. No side is cached here.
RectOffset* RectOffset::New()
{
    RectOffset* offset = static_cast<RectOffset*>(VelmirObjectNew(GetCoreModuleClasses().rectOffset));
    if (offset != nullptr)
        offset->Construct();
    return offset;
}

RectOffset* RectOffset::New(VelmirObject* sourceStyle, void* source)
{
    RectOffset* offset = static_cast<RectOffset*>(VelmirObjectNew(GetCoreModuleClasses().rectOffset));
    if (offset != nullptr)
        offset->Construct(sourceStyle, source);
    return offset;
}

void RectOffset::Construct()
{
    // Only m_Ptr is written. The offset counts as owner because m_SourceStyle is expected to be
    // null in a new object, which is the value Finalize tests.
    static Binding<void*()> s_InternalCreate("KorvaEngine.RectOffset::InternalCreate()");
    m_Ptr = s_InternalCreate();
}

void RectOffset::Construct(VelmirObject* sourceStyle, void* source)
{
    // A non-null style is what keeps Finalize away from the record. With a null style, Finalize
    // would treat the offset as owner and destroy `source`.
    m_SourceStyle = sourceStyle;
    m_Ptr = source;
}

int32_t RectOffset::get_left()
{
    static Binding<int32_t(RectOffset*)> s_Binding("KorvaEngine.RectOffset::get_left()");
    return s_Binding(this);
}

void RectOffset::set_left(int32_t value)
{
    static Binding<void(RectOffset*, int32_t)> s_Binding("KorvaEngine.RectOffset::set_left(System.Int32)");
    s_Binding(this, value);
}

int32_t RectOffset::get_right()
{
    static Binding<int32_t(RectOffset*)> s_Binding("KorvaEngine.RectOffset::get_right()");
    return s_Binding(this);
}

void RectOffset::set_right(int32_t value)
{
    static Binding<void(RectOffset*, int32_t)> s_Binding("KorvaEngine.RectOffset::set_right(System.Int32)");
    s_Binding(this, value);
}

int32_t RectOffset::get_top()
{
    static Binding<int32_t(RectOffset*)> s_Binding("KorvaEngine.RectOffset::get_top()");
    return s_Binding(this);
}

void RectOffset::set_top(int32_t value)
{
    static Binding<void(RectOffset*, int32_t)> s_Binding("KorvaEngine.RectOffset::set_top(System.Int32)");
    s_Binding(this, value);
}

int32_t RectOffset::get_bottom()
{
    static Binding<int32_t(RectOffset*)> s_Binding("KorvaEngine.RectOffset::get_bottom()");
    return s_Binding(this);
}

void RectOffset::set_bottom(int32_t value)
{
    static Binding<void(RectOffset*, int32_t)> s_Binding("KorvaEngine.RectOffset::set_bottom(System.Int32)");
    s_Binding(this, value);
}

int32_t RectOffset::get_horizontal()
{
    // The value comes from its own native getter and is not added up here from get_left and
    // get_right.
    static Binding<int32_t(RectOffset*)> s_Binding("KorvaEngine.RectOffset::get_horizontal()");
    return s_Binding(this);
}

int32_t RectOffset::get_vertical()
{
    static Binding<int32_t(RectOffset*)> s_Binding("KorvaEngine.RectOffset::get_vertical()");
    return s_Binding(this);
}

VelmirString* RectOffset::ToString()
{
    // The order must match the placeholders: sides 1, 2, 3 and 4 give "RectOffset (l:1 r:2 t:3
    // b:4)".
    const int32_t left = get_left();
    const int32_t right = get_right();
    const int32_t top = get_top();
    const int32_t bottom = get_bottom();
    return StringFormatter::Format("RectOffset (l:{0} r:{1} t:{2} b:{3})", {left, right, top, bottom});
}

void RectOffset::Destroy()
{
    static Binding<void(void*)> s_InternalDestroy("KorvaEngine.RectOffset::InternalDestroy(System.IntPtr)");
    if (m_Ptr != nullptr)
    {
        s_InternalDestroy(m_Ptr);
        // Clearing the pointer lets a second Destroy skip the native call.
        m_Ptr = nullptr;
    }
    VelmirGCSuppressFinalize(this);
}

void RectOffset::Finalize(VelmirObject* object)
{
    // Destroy does not look at m_SourceStyle, so ownership has to be tested here before calling
    // it.
    RectOffset* offset = static_cast<RectOffset*>(object);
    // System.Object's finaliser, which would run after this, does nothing.
    if (offset->m_SourceStyle == nullptr)
        offset->Destroy();
}
} // namespace KorvaEngine
