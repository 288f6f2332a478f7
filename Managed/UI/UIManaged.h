// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Shared helpers of the widget library: method lookup and virtual calls into managed code (so that script
// subclasses' overrides run), engine-object tests, managed texts and the guarded call that logs a managed
// exception through the engine log and goes on. Main thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "Managed/KorvaEngine/CoreModule/Object.h"
#include "Platform/Velmir/VelmirObject.h"

struct VelmirClass;
struct VelmirException;
struct VelmirList;
struct VelmirMethod;
struct VelmirString;

namespace KorvaUI
{
/// The first method of that name declared by `klass` or its bases (with `parameterCount` parameters when not
/// -1); null when there is none.
const VelmirMethod* FindUiMethod(const VelmirClass* klass, const char* name, int parameterCount = -1);
/// Calls `declared` on `self`, dispatched to the receiver's override; `arguments` holds the slots (values by
/// address, references as themselves). Returns the result (boxed for values). A managed exception propagates.
VelmirObject* CallManaged(const VelmirMethod* declared, VelmirObject* self, std::initializer_list<void*> arguments = {});
/// CallManaged of a method returning a value of type T (a zero T for a null result).
template <typename T>
T CallManagedValue(const VelmirMethod* declared, VelmirObject* self, std::initializer_list<void*> arguments = {})
{
    VelmirObject* boxed = CallManaged(declared, self, arguments);
    return boxed != nullptr ? *static_cast<const T*>(VelmirObjectUnbox(boxed)) : T{};
}

/// The engine-object truth test: not null and its native object alive.
inline bool IsAlive(const KorvaEngine::Object* object)
{
    return KorvaEngine::Object::op_Implicit(const_cast<KorvaEngine::Object*>(object));
}
/// Engine-object equality (a destroyed object equals null).
inline bool SameObject(const KorvaEngine::Object* a, const KorvaEngine::Object* b)
{
    return KorvaEngine::Object::op_Equality(const_cast<KorvaEngine::Object*>(a), const_cast<KorvaEngine::Object*>(b));
}

VelmirString* NewUiText(const std::string& text);
/// Full class name of a managed object ("Null" for null).
std::string UiClassName(const VelmirObject* object);
/// Error and warning through the engine log, with an optional context object.
void LogUiError(const std::string& message, KorvaEngine::Object* context = nullptr);
void LogUiWarning(const std::string& message, KorvaEngine::Object* context = nullptr);
/// Logs a managed exception through the engine's exception log, with an optional context object.
void LogUiException(VelmirException* exception, KorvaEngine::Object* context = nullptr);

/// Runs `call`; a managed exception it raises is logged with `context` and swallowed. Returns false then.
template <typename F> bool RunGuarded(F&& call, KorvaEngine::Object* context = nullptr);

// "Korva.UI.ObsoleteNoteAttribute" on obsolete members: the text old scripts are shown, and whether using the
// member is an error.
struct ObsoleteNoteAttribute : VelmirObject
{
    VelmirString* message;
    bool isError;
};
void FillObsoleteNote(VelmirObject* attribute, const char* text, bool isError);
/// The attribute initializer of one obsolete text (VelmirClassBuilder::Attribute).
template <const char* Text, bool IsError> void InitObsoleteNote(VelmirObject* attribute)
{
    FillObsoleteNote(attribute, Text, IsError);
}

void FillComponentMenu(VelmirObject* attribute, const char* path);
/// The initializer of a component's menu-path attribute (KorvaEngine.ComponentMenuPath).
template <const char* Path> void InitComponentMenu(VelmirObject* attribute)
{
    FillComponentMenu(attribute, Path);
}

/// A new List<T> for the element class with room for `capacity` items.
VelmirList* NewUiList(VelmirClass* elementClass, int32_t capacity = 0);
/// Item `index` of a list of references (no range check: callers iterate below `_size`).
VelmirObject* UiListItem(VelmirList* list, int32_t index);
/// Appends a reference; empties a list (clearing the slots so the collector lets the items go).
void UiListAddObject(VelmirList* list, VelmirObject* item);
void UiListClear(VelmirList* list);
/// Removes the item at `index`, keeping the order of the rest.
void UiListRemoveAt(VelmirList* list, int32_t index);
} // namespace KorvaUI

#include "Managed/UI/UIManagedGuard.inl"
