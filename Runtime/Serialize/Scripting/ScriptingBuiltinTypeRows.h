// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The built-in types every transfer kind's handler table lists, in the one order all tables share (the field
// builder finds a field's handler by class, so the order and the flags must agree across kinds): 31 rows, and a
// 32nd with the GUI module's `GUIStyle` class. A kind supplies its handlers for each shape of row:
//   `Kind::template Primitive<T>()`  a corlib primitive of the native type T (also in fixed buffers),
//   `Kind::String()`                 System.String,
//   `Kind::template Value<T>()`      an engine value struct laid out as the native type T in the managed object,
//   `Kind::template Native<T>()`     a class that wraps the native record T (AnimationCurve, Gradient, RectOffset,
//                                    GUIStyle).
// Called from a kind's table-filling function at start-up, main thread.
#pragma once

#include <cstdint>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Serialize/Scripting/GUIStyleRecord.h"
#include "Runtime/Serialize/Scripting/ScriptingCommandList.h"
#include "Runtime/Serialize/Scripting/ScriptingNativeConversions.h"
#include "Runtime/Serialize/Transfer/SerializeEngineTypes.h"
#include "Runtime/Serialize/Transfer/SerializeIntTypes.h"
#include "Runtime/Serialize/Transfer/SerializeMath.h"

/// One row's handlers: a field, an array of the type, and a fixed buffer of it (null: not allowed there).
struct BuiltinTypeHandlers
{
    ScriptingCommandFn field;
    ScriptingCommandFn array;
    ScriptingCommandFn fixed;
};

/// Metadata flags of two rows: a bool is stored as one byte, aligned; a char as two bytes, aligned.
inline constexpr uint32_t kBuiltinRowBooleanMetaFlags = 0x100;
inline constexpr uint32_t kBuiltinRowCharMetaFlags = 0x2000000;

/// Clears `table`'s built-in rows and adds the shared rows with `Kind`'s handlers.
template <class Kind> void AddBuiltinTypeRows(BuiltinHandlerTable& table)
{
    ClearBuiltinTypeHandlers(table);
    const CoreScriptingClasses* core = GetSerializationCoreClasses();
    auto engine = [&](ScriptingClassPtr CoreScriptingClasses::*slot) { return core != nullptr ? core->*slot : nullptr; };
    auto corlib = [](VelmirCorlibClass id) { return VelmirClassFromType(VelmirCorlibType(id)); };
    auto add = [&](ScriptingClassPtr klass, BuiltinTypeHandlers handlers, uint32_t metaFlags = 0, bool referencesOnly = false) {
        AddBuiltinTypeHandler(table, {klass, handlers.field, handlers.array, handlers.fixed, metaFlags, referencesOnly});
    };

    add(corlib(kVelmirCorlibInt32), Kind::template Primitive<int32_t>());                                // 1
    add(corlib(kVelmirCorlibBoolean), Kind::template Primitive<uint8_t>(), kBuiltinRowBooleanMetaFlags); // 2
    add(corlib(kVelmirCorlibSingle), Kind::template Primitive<float>());                                 // 3
    add(corlib(kVelmirCorlibString), Kind::String());                                                    // 4
    add(engine(&CoreScriptingClasses::vector3), Kind::template Value<Vector3f>());                       // 5
    add(engine(&CoreScriptingClasses::vector3Int), Kind::template Value<Int3Storage>());                 // 6
    add(engine(&CoreScriptingClasses::vector2), Kind::template Value<Vector2f>());                       // 7
    add(engine(&CoreScriptingClasses::vector2Int), Kind::template Value<Int2Storage>());                 // 8
    add(engine(&CoreScriptingClasses::quaternion), Kind::template Value<Quaternionf>());                 // 9
    add(engine(&CoreScriptingClasses::color), Kind::template Value<ColorRGBAf>());                       // 10
    add(engine(&CoreScriptingClasses::bounds), Kind::template Value<AABB>());                            // 11
    add(engine(&CoreScriptingClasses::boundsInt), Kind::template Value<BoundsIntStorage>());             // 12
    add(corlib(kVelmirCorlibByte), Kind::template Primitive<uint8_t>());                                 // 13
    add(corlib(kVelmirCorlibInt16), Kind::template Primitive<int16_t>());                                // 14
    add(corlib(kVelmirCorlibInt64), Kind::template Primitive<int64_t>());                                // 15
    add(corlib(kVelmirCorlibChar), Kind::template Primitive<uint16_t>(), kBuiltinRowCharMetaFlags);      // 16
    add(engine(&CoreScriptingClasses::vector4), Kind::template Value<Vector4f>());                       // 17
    add(engine(&CoreScriptingClasses::rect), Kind::template Value<Rectf>());                             // 18
    add(engine(&CoreScriptingClasses::rectInt), Kind::template Value<RectIntStorage>());                 // 19
    add(engine(&CoreScriptingClasses::matrix4x4), Kind::template Value<Matrix4x4f>());                   // 20
    add(engine(&CoreScriptingClasses::color32), Kind::template Value<Color32Storage>());                 // 21
    add(engine(&CoreScriptingClasses::layerMask), Kind::template Value<LayerMaskStorage>());             // 22
    add(engine(&CoreScriptingClasses::propertyName), Kind::template Value<PropertyNameStorage>());       // 23
    add(engine(&CoreScriptingClasses::animationCurve), Kind::template Native<AnimationCurve>());         // 24
    add(engine(&CoreScriptingClasses::gradient), Kind::template Native<Gradient>());                     // 25
    add(engine(&CoreScriptingClasses::rectOffset), Kind::template Native<RectOffset>());                 // 26
    add(corlib(kVelmirCorlibSByte), Kind::template Primitive<int8_t>());                                 // 27
    add(corlib(kVelmirCorlibUInt16), Kind::template Primitive<uint16_t>());                              // 28
    add(corlib(kVelmirCorlibUInt32), Kind::template Primitive<uint32_t>());                              // 29
    add(corlib(kVelmirCorlibUInt64), Kind::template Primitive<uint64_t>());                              // 30
    add(corlib(kVelmirCorlibDouble), Kind::template Primitive<double>());                                // 31
    // With the GUI module only (its class is null otherwise); a style holds references, so it stays in the
    // references-only lists.
    if (ScriptingClassPtr style = GetGUIStyleScriptingClass()) // 32
        add(style, Kind::template Native<GUIStyle>(), 0, true);
}
