// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Property layouts: per native class, the serialized fields animation may drive (float, bool, int), found by the
// CRC-32 of their dotted name, with their byte offset in the object; and the reads and writes of a bound value of
// any kind. Script layouts hold the fields of a script's managed instance (offsets from the instance's start), its
// enumeration fields and its direct references to engine objects.
//
// Ownership: a layout is one allocation under the "Animation" label (header then entries), owned by the binding
// cache. Threads: main thread.
#pragma once

#include <cstdint>

#include "Runtime/BaseClasses/AnimationBinding.h"
#include "Runtime/Utilities/ScriptingTypes.h"

class Object;
class TypeTreeIterator;
struct Type;

struct PropertyLayoutEntry
{
    uint32_t attribute = 0; // CRC-32 of the dotted field name
    uint32_t offset = 0;    // byte offset of the value in the object
    int32_t kind = 0;       // a BoundValueKind
    const Type* referencedType = nullptr;
};

struct PropertyLayout
{
    const void* scriptClass = nullptr; // null for native classes
    const Type* type = nullptr;
    uint32_t entryCount = 0;
    PropertyLayoutEntry* entries = nullptr; // sorted by attribute, right behind the header
};

/// The layout of `object`'s class from the type tree of its serialized fields, or with a script class the layout of
/// that script's fields in `instance` (the behaviour's managed instance); null when memory runs out. Free with
/// FreePropertyLayout.
PropertyLayout* BuildPropertyLayout(Object& object, ScriptingObjectPtr instance = nullptr,
                                    ScriptingClassPtr scriptClass = nullptr);
void FreePropertyLayout(PropertyLayout* layout);
/// The entry of that attribute, or null.
const PropertyLayoutEntry* FindLayoutEntry(const PropertyLayout& layout, uint32_t attribute);
/// 5 float, 6 bool ("bool", or "UInt8" marked as a toggle), 10 int, 0 for anything else or a node animation must skip.
int32_t AnimatableValueKind(TypeTreeIterator node);
/// Binds `binding` through the layout to the value inside `target` (base address `base`): the value's type, or null
/// with `out` cleared. An object reference keeps its field's class ID in `bindingData`.
const Type* BindFromLayout(const PropertyLayout& layout, const GenericBinding& binding, Object& target, void* base,
                           BoundCurve& out);

float GetBoundFloatValue(const BoundCurve& bound);
/// Writes the value by its kind (bools by |value| > 0.001, ints rounded half away from zero in single precision);
/// true when a stored field changed (never for the active flag and custom bindings, which are told directly).
bool SetBoundFloatValue(const BoundCurve& bound, float value);
InstanceID GetBoundPPtrValue(const BoundCurve& bound);
/// Stores the object's managed wrapper into a script's reference field when the object is of the field's type, else
/// null (reporting no change); true when the stored reference changed.
bool SetBoundPPtrValue(const BoundCurve& bound, InstanceID value);
