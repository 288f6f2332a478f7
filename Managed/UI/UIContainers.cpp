// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Managed/UI/UIContainers.h"

#include <algorithm>
#include <string>

#include "Managed/KorvaEngine/CoreModule/Color32.h"
#include "Managed/KorvaEngine/CoreModule/CoreModule.h"
#include "Managed/KorvaEngine/CoreModule/Vector2.h"
#include "Managed/KorvaEngine/CoreModule/Vector3.h"
#include "Managed/KorvaEngine/CoreModule/Vector4.h"
#include "Managed/KorvaEngine/TextRenderingModule/TextRenderingModule.h"
#include "Managed/KorvaEngine/UIModule/UIModule.h"
#include "Managed/UI/UIAssembly.h"
#include "Managed/UI/UIManaged.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseLibrary.h"
#include "Platform/Velmir/BaseLibrary/VelmirCollections.h"
#include "Platform/Velmir/BaseLibrary/VelmirGenerics.h"
#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"

namespace KorvaUI
{
namespace
{
// Methods of Dictionary<object, int>, found once per load.
struct ContainerIndexMethods
{
    // Construct creates each set's map from this class, the same one the methods below are looked
    // up on, so that methods and objects fit together.
    VelmirClass* dictionary = nullptr;
    const VelmirMethod* tryGetValue = nullptr;
    const VelmirMethod* add = nullptr;
    const VelmirMethod* remove = nullptr;
    const VelmirMethod* clear = nullptr;
    const VelmirMethod* constructor = nullptr;
};
// Good for one load: RegisterUIContainerClasses clears it and looks everything up again, and no
// IndexedUniqueList can be constructed before that.
ContainerIndexMethods s_ContainerIndex;

// The pools of ListRecycler: static storage in the program's data, which the collector scans.
ObjectPool* s_ContainerListPools[static_cast<int>(ListKind::Count)];

// Gives the element type T of the List<T> pooled for a kind. Count is the number of kinds and
// yields null. A new ListKind needs a case here, or Pool and the registration loop would work with
// a null class.
VelmirClass* ContainerListElementClass(ListKind kind)
{
    const KorvaEngine::CoreModuleClasses& c = KorvaEngine::GetCoreModuleClasses();
    switch (kind)
    {
    case ListKind::Component:
        return c.component;
    case ListKind::Canvas:
        return KorvaEngine::GetUIModuleClasses().canvas;
    case ListKind::Vector2:
        return c.vector2;
    case ListKind::Vector3:
        return c.vector3;
    case ListKind::Vector4:
        return c.vector4;
    case ListKind::Color32:
        return c.color32;
    case ListKind::Int32:
        return VelmirGetCorlibClass(kVelmirCorlibInt32);
    case ListKind::UIVertex:
        return KorvaEngine::GetTextRenderingModuleClasses().uiVertex;
    case ListKind::Count:
        break;
    }
    return nullptr;
}

// Fits UiListClear to the pool's Action signature, which passes a plain object. The cast holds
// because ListRecycler uses it just for pools whose element class is a list.
void ContainerClearList(VelmirObject* list)
{
    UiListClear(static_cast<VelmirList*>(list));
}
} // namespace

IndexedUniqueList* IndexedUniqueList::New()
{
    auto* set = static_cast<IndexedUniqueList*>(VelmirObjectNew(GetUIClasses().indexedUniqueList));
    set->Construct();
    return set;
}

// Also registered as the managed ".ctor", so a set made by a script starts like one made by New.
// The other methods keep one invariant: the item at position i of m_List has the entry i in
// m_Index.
void IndexedUniqueList::Construct()
{
    m_List = NewUiList(VelmirGetCorlibClass(kVelmirCorlibObject));
    m_Index = VelmirObjectNew(s_ContainerIndex.dictionary);
    CallManaged(s_ContainerIndex.constructor, m_Index);
}

void IndexedUniqueList::SetIndex(VelmirObject* item, int32_t position)
{
    // Remove, then add: the map has no plain store among the methods this file uses.
    RemoveIndex(item);
    // The key is passed as the reference itself, the int value by its address.
    CallManaged(s_ContainerIndex.add, m_Index, {item, &position});
}

bool IndexedUniqueList::RemoveIndex(VelmirObject* item)
{
    return CallManagedValue<bool>(s_ContainerIndex.remove, m_Index, {item});
}

void IndexedUniqueList::Add(VelmirObject* item)
{
    int32_t position = m_List->_size;
    // The map goes first: Dictionary.Add raises for a null or duplicate key, and an exception
    // leaving this call skips the append. The position is the size before the append, so the first
    // item gets 0.
    CallManaged(s_ContainerIndex.add, m_Index, {item, &position});
    UiListAddObject(m_List, item);
}

// Null passes the Contains test, because IndexOf gives -1 for it, and is then refused by the map
// in Add.
bool IndexedUniqueList::AddIfAbsent(VelmirObject* item)
{
    if (Contains(item))
        return false;
    Add(item);
    return true;
}

bool IndexedUniqueList::Remove(VelmirObject* item)
{
    const int32_t position = IndexOf(item);
    if (position < 0)
        return false;
    RemoveAt(position);
    return true;
}

// Fills the gap with the last item instead of shifting the tail, so one other map entry changes at
// most. With A, B, C, D, removing position 1 puts D there, changes D's entry from 3 to 1 and cuts
// the tail, leaving A, D, C. A caller that removes while walking forward has to look at the same
// position again.
void IndexedUniqueList::RemoveAt(int32_t position)
{
    const int32_t count = m_List->_size;
    if (position < 0 || position >= count)
        VelmirBaseRaise(VelmirGetBaseClasses().argumentOutOfRangeException, "Index was out of range.", "index");
    RemoveIndex(UiListItem(m_List, position));
    // The last item needs no replacement. Going on to the swap would give the item just removed a
    // map entry again.
    if (position == count - 1)
    {
        UiListRemoveAt(m_List, position);
        return;
    }
    VelmirObject* last = UiListItem(m_List, count - 1);
    *static_cast<VelmirObject**>(VelmirListAddressAt(m_List, position)) = last;
    SetIndex(last, position);
    UiListRemoveAt(m_List, count - 1);
}

void IndexedUniqueList::Clear()
{
    UiListClear(m_List);
    CallManaged(s_ContainerIndex.clear, m_Index);
}

bool IndexedUniqueList::Contains(VelmirObject* item)
{
    return IndexOf(item) >= 0;
}

int32_t IndexedUniqueList::IndexOf(VelmirObject* item)
{
    // A Dictionary lookup raises for a null key, so null is answered before the map is asked.
    if (item == nullptr)
        return -1;
    int32_t position = -1;
    // TryGetValue writes 0 to its out argument when the key is missing, which would look like the
    // first position. The returned bool decides instead, and a miss gives -1.
    if (!CallManagedValue<bool>(s_ContainerIndex.tryGetValue, m_Index, {item, &position}))
        return -1;
    return position;
}

int32_t IndexedUniqueList::get_Count()
{
    return m_List->_size;
}

VelmirObject* IndexedUniqueList::get_Item(int32_t position)
{
    if (position < 0 || position >= m_List->_size)
        VelmirBaseRaise(VelmirGetBaseClasses().argumentOutOfRangeException, "Index was out of range.", "index");
    return UiListItem(m_List, position);
}

// get_Item checks the range and raises before anything changes. The old entry goes before the new
// one is added, so storing the item that is already at this position works too. The item must not
// be null or held at another position, since Dictionary.Add accepts neither.
void IndexedUniqueList::set_Item(int32_t position, VelmirObject* item)
{
    VelmirObject* old = get_Item(position);
    RemoveIndex(old);
    *static_cast<VelmirObject**>(VelmirListAddressAt(m_List, position)) = item;
    // The slot is written directly, past the list's own methods, so the version that tells list
    // enumerators of a change is raised by hand.
    ++m_List->_version;
    CallManaged(s_ContainerIndex.add, m_Index, {item, &position});
}

void IndexedUniqueList::CopyTo(VelmirArray* array, int32_t start)
{
    NullCheck(array);
    // The sum is taken in uintptr_t, after the sign test, so a large start cannot overflow
    // int32_t. With 3 items and start 2, an array of length 5 passes and one of length 4 raises;
    // an empty set accepts a start equal to the length.
    if (start < 0 || static_cast<uintptr_t>(start) + static_cast<uintptr_t>(m_List->_size) > VelmirArrayGetLength(array))
        VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibArgumentException),
                        "Destination array is not long enough to copy all the items in the collection.", "array");
    for (int32_t i = 0; i < m_List->_size; ++i)
        *static_cast<VelmirObject**>(VelmirArrayAddressAt(array, sizeof(void*), static_cast<uintptr_t>(start + i))) =
            UiListItem(m_List, i);
}

void IndexedUniqueList::Insert(int32_t, VelmirObject*)
{
    VelmirBaseRaise(VelmirGetBaseClasses().notSupportedException,
                    "An indexed unique list keeps no order: items cannot be inserted at a position.");
}

VelmirObject* IndexedUniqueList::GetEnumerator()
{
    VelmirBaseRaise(VelmirGetBaseClasses().notImplementedException,
                    "An indexed unique list has no enumerator: walk it by position.");
}

// Sorts the list's storage in place and then brings the map into line. The less function receives
// the addresses of two references, not the references themselves, and must be a strict weak
// ordering, as std::sort requires. Items that compare equal may change their relative order.
void IndexedUniqueList::SortItems(LessFunction less, void* context)
{
    const int32_t count = m_List->_size;
    // Fewer than two items are in order already, and returning here avoids asking for the address
    // of slot 0 in an empty list.
    if (count < 2)
        return;
    auto** items = static_cast<VelmirObject**>(VelmirListAddressAt(m_List, 0));
    std::sort(items, items + count, [&](VelmirObject* a, VelmirObject* b) { return less(&a, &b, context); });
    ++m_List->_version;
    // Sorting may have moved any of the items, so each entry is rewritten. Until the loop ends,
    // IndexOf can still give positions from before the sort.
    for (int32_t i = 0; i < count; ++i)
        SetIndex(items[i], i);
}

// Either action may be null and is then skipped. The actions and the class are stored as integers
// to match the IntPtr fields registered for them.
ObjectPool* ObjectPool::New(VelmirClass* elementClass, Action onGet, Action onRelease)
{
    auto* pool = static_cast<ObjectPool*>(VelmirObjectNew(GetUIClasses().objectPool));
    pool->m_Stack = NewUiList(VelmirGetCorlibClass(kVelmirCorlibObject));
    pool->m_ActionOnGet = reinterpret_cast<intptr_t>(onGet);
    pool->m_ActionOnRelease = reinterpret_cast<intptr_t>(onRelease);
    pool->m_ElementClass = reinterpret_cast<intptr_t>(elementClass);
    pool->createdCount = 0;
    return pool;
}

// Hands out the item released last, or makes one when none is idle. The pool keeps no reference to
// an item in use, so the caller has to hold it and give it back through Release.
VelmirObject* ObjectPool::Get()
{
    VelmirObject* item = nullptr;
    if (m_Stack->_size == 0)
    {
        auto* klass = reinterpret_cast<VelmirClass*>(m_ElementClass);
        // A list class is created by VelmirListNew; an object of another class is allocated first
        // and then initialised in a separate step.
        if (VelmirListElementClass(klass) != nullptr)
            item = VelmirListNew(klass);
        else
        {
            item = VelmirObjectNew(klass);
            VelmirException* exception = nullptr;
            VelmirRuntimeObjectInit(item, &exception);
            // The failure comes back through the out argument and has to be raised here. The
            // increment of createdCount is then not reached, so a failed item is not counted.
            if (exception != nullptr)
                VelmirRaiseException(exception);
        }
        ++createdCount;
    }
    else
    {
        item = UiListItem(m_Stack, m_Stack->_size - 1);
        UiListRemoveAt(m_Stack, m_Stack->_size - 1);
    }
    // Runs for new and reused items alike.
    if (m_ActionOnGet != 0)
        reinterpret_cast<Action>(m_ActionOnGet)(item);
    return item;
}

void ObjectPool::Release(VelmirObject* item)
{
    // Compares with the top of the stack, so a second release straight after the first is logged
    // and returns before the release action runs. Callers must release an item once for each Get.
    if (m_Stack->_size > 0 && UiListItem(m_Stack, m_Stack->_size - 1) == item)
    {
        // Pushing it again would hand the same object to two later takers.
        LogUiError("Internal error. Trying to release an object to the pool that is already released to the pool.");
        return;
    }
    // Runs before the push, so idle items wait in their reset state; for ListRecycler this is
    // where the list is emptied.
    if (m_ActionOnRelease != 0)
        reinterpret_cast<Action>(m_ActionOnRelease)(item);
    UiListAddObject(m_Stack, item);
}

int32_t ObjectPool::get_idleCount()
{
    return m_Stack->_size;
}

// Builds the pool of a kind on first use. The kind indexes the array unchecked, so it must be
// below Count.
ObjectPool* ListRecycler::Pool(ListKind kind)
{
    // A reference to the slot itself, so that the assignment below stores the new pool in the
    // array.
    ObjectPool*& pool = s_ContainerListPools[static_cast<int>(kind)];
    if (pool == nullptr)
    {
        // Looks the list type up and does not register it, which for value types such as Vector2
        // relies on the loop in RegisterUIContainerClasses.
        VelmirClass* listClass =
            VelmirGenericInstanceGet(VelmirGetBaseClasses().list, {VelmirClassGetType(ContainerListElementClass(kind))});
        pool = ObjectPool::New(listClass, nullptr, &ContainerClearList);
    }
    return pool;
}

VelmirList* ListRecycler::Get(ListKind kind)
{
    return static_cast<VelmirList*>(Pool(kind)->Get());
}

// The kind must be the one passed to Get; under another kind, the list would later be handed out
// with the wrong element type.
void ListRecycler::Release(ListKind kind, VelmirList* list)
{
    Pool(kind)->Release(list);
}

// The old pools hold lists and a class pointer from an earlier load. With the slots null, Pool
// builds new ones from the current classes.
void ListRecycler::Reset()
{
    std::fill(std::begin(s_ContainerListPools), std::end(s_ContainerListPools), nullptr);
}

void RegisterUIContainerClasses(VelmirImage* image)
{
    UIClasses& u = GetUIClassesForLoading();
    const VelmirBaseClasses& base = VelmirGetBaseClasses();
    VelmirClass* objectClass = VelmirGetCorlibClass(kVelmirCorlibObject);
    const VelmirType* objectType = VelmirClassGetType(objectClass);
    const VelmirType* intType = VelmirCorlibType(kVelmirCorlibInt32);
    const VelmirType* boolType = VelmirCorlibType(kVelmirCorlibBoolean);
    const VelmirType* voidType = VelmirCorlibType(kVelmirCorlibVoid);
    const VelmirType* intPtrType = VelmirCorlibType(kVelmirCorlibIntPtr);

    s_ContainerIndex = ContainerIndexMethods{};
    s_ContainerIndex.dictionary = VelmirGenericInstanceRegister(base.dictionary, {objectType, intType});
    // The number is the parameter count, so ".ctor" with 0 finds the constructor that Construct
    // calls without arguments.
    s_ContainerIndex.tryGetValue = FindUiMethod(s_ContainerIndex.dictionary, "TryGetValue", 2);
    s_ContainerIndex.add = FindUiMethod(s_ContainerIndex.dictionary, "Add", 2);
    s_ContainerIndex.remove = FindUiMethod(s_ContainerIndex.dictionary, "Remove", 1);
    s_ContainerIndex.clear = FindUiMethod(s_ContainerIndex.dictionary, "Clear", 0);
    s_ContainerIndex.constructor = FindUiMethod(s_ContainerIndex.dictionary, ".ctor", 0);
    // Lists of value types exist only when registered ahead.
    for (int kind = 0; kind < static_cast<int>(ListKind::Count); ++kind)
        if (VelmirClass* element = ContainerListElementClass(static_cast<ListKind>(kind)); VelmirClassIsValueType(element))
            VelmirGenericInstanceRegister(base.list, {VelmirClassGetType(element)});
    ListRecycler::Reset();

    // List<object> serves as the field type of both m_List and m_Stack, matching the lists that
    // Construct and ObjectPool::New create.
    const VelmirType* listType = VelmirClassGetType(VelmirGenericInstanceGet(base.list, {objectType}));
    u.indexedUniqueList =
        VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "IndexedUniqueList", .size = sizeof(IndexedUniqueList)});
    using L = IndexedUniqueList;
    // The strings are the names scripts see, and the member pointers tie them to the C++ struct. A
    // property names its accessors by string, so renaming "get_Count" means changing its Property
    // line too.
    VelmirClassBuilder(u.indexedUniqueList)
        .Field("m_List", listType, &L::m_List, kVelmirFieldAttributePrivate | kVelmirFieldAttributeInitOnly)
        .Field("m_Index", objectType, &L::m_Index, kVelmirFieldAttributePrivate | kVelmirFieldAttributeInitOnly)
        .Method<&L::Construct>(".ctor", voidType, {},
                               kVelmirMethodAttributePublic | kVelmirMethodAttributeSpecialName |
                                   kVelmirMethodAttributeRTSpecialName)
        .Method<&L::Add>("Add", voidType, {{objectType, "item"}})
        .Method<&L::AddIfAbsent>("AddIfAbsent", boolType, {{objectType, "item"}})
        .Method<&L::Remove>("Remove", boolType, {{objectType, "item"}})
        .Method<&L::RemoveAt>("RemoveAt", voidType, {{intType, "index"}})
        .Method<&L::Clear>("Clear", voidType, {})
        .Method<&L::Contains>("Contains", boolType, {{objectType, "item"}})
        .Method<&L::IndexOf>("IndexOf", intType, {{objectType, "item"}})
        .Method<&L::get_Count>("get_Count", intType, {})
        .Method<&L::get_Item>("get_Item", objectType, {{intType, "index"}})
        .Method<&L::set_Item>("set_Item", voidType, {{intType, "index"}, {objectType, "value"}})
        .Method<&L::CopyTo>("CopyTo", voidType,
                            {{VelmirClassGetType(VelmirGetCorlibClass(kVelmirCorlibArray)), "array"}, {intType, "arrayIndex"}})
        .Method<&L::get_IsReadOnly>("get_IsReadOnly", boolType, {})
        .Method<&L::Insert>("Insert", voidType, {{intType, "index"}, {objectType, "item"}})
        .Method<&L::GetEnumerator>("GetEnumerator", objectType, {})
        .Property("Count", "get_Count", nullptr)
        .Property("Item", "get_Item", "set_Item")
        .Property("IsReadOnly", "get_IsReadOnly", nullptr);

    u.objectPool = VelmirImageAddClass(image, {.nameSpace = kUINamespace, .name = "ObjectPool", .size = sizeof(ObjectPool)});
    using P = ObjectPool;
    // Of these fields, m_Stack alone is a managed reference and keeps the idle items alive; the
    // others are plain numbers.
    VelmirClassBuilder(u.objectPool)
        .Field("m_Stack", listType, &P::m_Stack, kVelmirFieldAttributePrivate | kVelmirFieldAttributeInitOnly)
        .Field("m_ActionOnGet", intPtrType, &P::m_ActionOnGet, kVelmirFieldAttributePrivate | kVelmirFieldAttributeInitOnly)
        .Field("m_ActionOnRelease", intPtrType, &P::m_ActionOnRelease,
               kVelmirFieldAttributePrivate | kVelmirFieldAttributeInitOnly)
        .Field("m_ElementClass", intPtrType, &P::m_ElementClass, kVelmirFieldAttributePrivate | kVelmirFieldAttributeInitOnly)
        .Field("createdCount", intType, &P::createdCount, kVelmirFieldAttributePrivate)
        .Method<&P::Get>("Get", objectType, {})
        .Method<&P::Release>("Release", voidType, {{objectType, "element"}})
        .Method<&P::get_createdCount>("get_createdCount", intType, {})
        .Method<&P::get_idleCount>("get_idleCount", intType, {})
        .Method<&P::get_inUseCount>("get_inUseCount", intType, {})
        .Property("createdCount", "get_createdCount", nullptr)
        .Property("idleCount", "get_idleCount", nullptr)
        .Property("inUseCount", "get_inUseCount", nullptr);
}
} // namespace KorvaUI
