// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/UIManaged.h"

#include <cstring>

#include "Managed/KorvaEngine/CoreModule/Attributes.h"
#include "Managed/KorvaEngine/CoreModule/DebugLog.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/BaseLibrary/VelmirReflection.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirString.h"

namespace KorvaUI
{
// Carries the widget library's calls into the managed runtime: method lookup and virtual
// invocation, texts, logging, attribute filling and edits of List<T> storage. A managed exception
// comes back from an invocation as a value and is raised again natively, so callers see it
// propagate. The list helpers write the item array directly and therefore keep the size, the
// vacated slots and the version in step themselves.
const VelmirMethod* FindUiMethod(const VelmirClass* klass, const char* name, int parameterCount)
{
    return VelmirClassFindMethod(klass, name, parameterCount);
}

VelmirObject* CallManaged(const VelmirMethod* declared, VelmirObject* self, std::initializer_list<void*> arguments)
{
    NullCheck(self);
    // The override is picked from the receiver's class, so the null check has to come first.
    const VelmirMethod* method = VelmirObjectGetVirtualMethod(self, declared);
    VelmirException* exception = nullptr;
    // A managed exception lands in `exception`; without the raise below the caller would take the
    // failed call for a null result.
    VelmirObject* result = VelmirRuntimeInvoke(method, self, const_cast<void**>(arguments.begin()), &exception);
    if (exception != nullptr)
        VelmirRaiseException(exception);
    return result;
}

VelmirString* NewUiText(const std::string& text)
{
    return VelmirStringNew(text.c_str());
}

std::string UiClassName(const VelmirObject* object)
{
    return object != nullptr ? VelmirReflectionFullName(VelmirObjectGetClass(object)) : std::string("Null");
}

void LogUiError(const std::string& message, KorvaEngine::Object* context)
{
    KorvaEngine::DebugLog::LogError(NewUiText(message), context);
}

void LogUiWarning(const std::string& message, KorvaEngine::Object* context)
{
    KorvaEngine::DebugLog::LogWarning(NewUiText(message), context);
}

void LogUiException(VelmirException* exception, KorvaEngine::Object* context)
{
    KorvaEngine::DebugLog::LogException(exception, context);
}

void FillObsoleteNote(VelmirObject* attribute, const char* text, bool isError)
{
    auto* note = static_cast<ObsoleteNoteAttribute*>(attribute);
    note->message = NewUiText(text);
    note->isError = isError;
}

void FillComponentMenu(VelmirObject* attribute, const char* path)
{
    static_cast<KorvaEngine::ComponentMenuPath*>(attribute)->m_ComponentMenu = NewUiText(path);
}

VelmirList* NewUiList(VelmirClass* elementClass, int32_t capacity)
{
    return VelmirListNew(VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirClassGetType(elementClass)}), capacity);
}

VelmirObject* UiListItem(VelmirList* list, int32_t index)
{
    return *static_cast<VelmirObject**>(VelmirListAddressAt(list, index));
}

void UiListAddObject(VelmirList* list, VelmirObject* item)
{
    VelmirListAdd(NullCheck(list), &item);
}

void UiListClear(VelmirList* list)
{
    NullCheck(list);
    // The slots are wiped while _size still holds the old count; the array stays, so its capacity
    // is reused.
    if (list->_size > 0 && list->_items != nullptr)
    {
        const uint32_t elementSize = VelmirClassValueSize(VelmirListElementClass(VelmirObjectGetClass(list)));
        std::memset(VelmirArrayAddressAt(list->_items, elementSize, 0), 0, static_cast<size_t>(list->_size) * elementSize);
    }
    list->_size = 0;
    ++list->_version;
}

void UiListRemoveAt(VelmirList* list, int32_t index)
{
    NullCheck(list);
    const uint32_t elementSize = VelmirClassValueSize(VelmirListElementClass(VelmirObjectGetClass(list)));
    unsigned char* base = static_cast<unsigned char*>(VelmirArrayAddressAt(list->_items, elementSize, 0));
    // Source and target overlap, hence memmove. With _size 5 and index 1, the three items in slots
    // 2 to 4 move to slots 1 to 3. Nothing here checks that index lies within 0.._size-1.
    std::memmove(base + static_cast<size_t>(index) * elementSize, base + static_cast<size_t>(index + 1) * elementSize,
                 static_cast<size_t>(list->_size - index - 1) * elementSize);
    --list->_size;
    // After the decrement _size names the vacated slot (4 in that example); zeroing it drops the
    // leftover copy of the last item.
    std::memset(base + static_cast<size_t>(list->_size) * elementSize, 0, elementSize);
    ++list->_version;
}
} // namespace KorvaUI
