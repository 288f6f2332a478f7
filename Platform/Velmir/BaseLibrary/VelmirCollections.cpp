// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The collection interfaces (System.Collections and their generic forms) and the order in which the
// collection classes register.
#include "Platform/Velmir/BaseLibrary/VelmirBaseInternal.h"

// Registers the collection interfaces and then the classes built on them. The plain interfaces are
// complete once registered, while a generic one is an open definition with a maker function that
// builds the closed interface for given type arguments. Makers ask for the closed interfaces they
// depend on first, so IList of T leads to ICollection, IEnumerable and IEnumerator of the same T,
// and a null from any of them is passed back up. They read the class table through VelmirBase(),
// so the interfaces they name must have been stored there before a closed form is requested.
void VelmirBaseRegisterList(VelmirImage* image, VelmirBaseState& state);
void VelmirBaseRegisterDictionary(VelmirImage* image, VelmirBaseState& state);
void VelmirBaseRegisterQueueAndStack(VelmirImage* image, VelmirBaseState& state);
void VelmirBaseRegisterArray(VelmirImage* image, VelmirBaseState& state);

namespace
{
// Creates the bare closed interface in the definition's own image and with its flags. Methods and
// base interfaces are left to the maker, which must first check for null.
VelmirClass* AddGenericInstance(VelmirClass* definition, std::span<const VelmirType* const> arguments)
{
    return VelmirImageAddClass(definition->image, {.kind = kVelmirClassKindInterface,
                                                   .flags = definition->flags,
                                                   .genericDefinition = definition,
                                                   .genericArguments = arguments});
}

VelmirClass* MakeEnumerableOfT(VelmirClass* definition, std::span<const VelmirType* const> arguments)
{
    const VelmirBaseClasses& c = VelmirBase().classes;
    // The enumerator interface is obtained before this class is added. If that fails, nothing is
    // registered and no IEnumerable without its GetEnumerator is left behind.
    VelmirClass* enumerator = BaseGenericInstance(c.iEnumeratorOfT, arguments);
    VelmirClass* klass = enumerator != nullptr ? AddGenericInstance(definition, arguments) : nullptr;
    // The return type is closed over the same argument, so IEnumerable of Int32 returns
    // IEnumerator of Int32. The plain IEnumerable, whose GetEnumerator returns the untyped
    // enumerator, is implemented as well.
    if (klass != nullptr)
        VelmirClassBuilder(klass).AbstractMethod("GetEnumerator", BaseType(enumerator), {}).Implements(c.iEnumerable);
    return klass;
}

// Adds just the typed Current. MoveNext and Reset come from the plain IEnumerator and Dispose from
// IDisposable, so an implementing class has to supply both the typed and the object-returning
// get_Current.
VelmirClass* MakeEnumeratorOfT(VelmirClass* definition, std::span<const VelmirType* const> arguments)
{
    const VelmirBaseClasses& c = VelmirBase().classes;
    VelmirClass* klass = AddGenericInstance(definition, arguments);
    if (klass != nullptr)
        VelmirClassBuilder(klass)
            .AbstractMethod("get_Current", arguments[0], {})
            .Property("Current", "get_Current", nullptr)
            .Implements(c.iEnumerator)
            .Implements(c.iDisposable);
    return klass;
}

// Builds ICollection of T on top of the closed IEnumerable, which must exist first. Its Remove
// returns a bool, unlike the void Remove of the plain IList.
VelmirClass* MakeCollectionOfT(VelmirClass* definition, std::span<const VelmirType* const> arguments)
{
    VelmirClass* enumerable = BaseGenericInstance(VelmirBase().classes.iEnumerableOfT, arguments);
    VelmirClass* klass = enumerable != nullptr ? AddGenericInstance(definition, arguments) : nullptr;
    if (klass == nullptr)
        return nullptr;
    // Index 0 is valid because the definition is registered with one generic parameter.
    const VelmirType* item = arguments[0];
    const VelmirType* voidType = BaseType(kVelmirCorlibVoid);
    const VelmirType* boolType = BaseType(kVelmirCorlibBoolean);
    VelmirClassBuilder(klass)
        .AbstractMethod("get_Count", BaseType(kVelmirCorlibInt32), {})
        .AbstractMethod("Add", voidType, {{item, "item"}})
        .AbstractMethod("Clear", voidType, {})
        .AbstractMethod("Contains", boolType, {{item, "item"}})
        .AbstractMethod("Remove", boolType, {{item, "item"}})
        .Property("Count", "get_Count", nullptr)
        .Implements(enumerable);
    return klass;
}

// Declares just the members that work by index, plus IndexOf. Count, Add, Clear, Contains and
// Remove come from the closed ICollection, so repeating them here would give implementing classes
// two slots for one method.
VelmirClass* MakeListOfT(VelmirClass* definition, std::span<const VelmirType* const> arguments)
{
    VelmirClass* collection = BaseGenericInstance(VelmirBase().classes.iCollectionOfT, arguments);
    VelmirClass* klass = collection != nullptr ? AddGenericInstance(definition, arguments) : nullptr;
    if (klass == nullptr)
        return nullptr;
    const VelmirType* item = arguments[0];
    const VelmirType* voidType = BaseType(kVelmirCorlibVoid);
    const VelmirType* intType = BaseType(kVelmirCorlibInt32);
    VelmirClassBuilder(klass)
        .AbstractMethod("get_Item", item, {{intType, "index"}})
        .AbstractMethod("set_Item", voidType, {{intType, "index"}, {item, "value"}})
        .AbstractMethod("IndexOf", intType, {{item, "item"}})
        .AbstractMethod("Insert", voidType, {{intType, "index"}, {item, "item"}})
        .AbstractMethod("RemoveAt", voidType, {{intType, "index"}})
        .Property("Item", "get_Item", "set_Item")
        .Implements(collection);
    return klass;
}

// Unlike the makers above, this one attaches no base interface, so it needs no other closed form
// first. A class that should also be enumerable has to implement that interface itself.
VelmirClass* MakeDictionaryOfT(VelmirClass* definition, std::span<const VelmirType* const> arguments)
{
    VelmirClass* klass = AddGenericInstance(definition, arguments);
    if (klass == nullptr)
        return nullptr;
    // The order follows the definition's two parameters: the key type first, then the value type.
    // Swapping them would exchange the types in every signature below.
    const VelmirType* key = arguments[0];
    const VelmirType* value = arguments[1];
    const VelmirType* voidType = BaseType(kVelmirCorlibVoid);
    const VelmirType* boolType = BaseType(kVelmirCorlibBoolean);
    VelmirClassBuilder(klass)
        .AbstractMethod("get_Item", value, {{key, "key"}})
        .AbstractMethod("set_Item", voidType, {{key, "key"}, {value, "value"}})
        .AbstractMethod("Add", voidType, {{key, "key"}, {value, "value"}})
        .AbstractMethod("ContainsKey", boolType, {{key, "key"}})
        .AbstractMethod("Remove", boolType, {{key, "key"}})
        .AbstractMethod("TryGetValue", boolType, {{key, "key"}, {VelmirClassGetByRefType(value->klass), "value"}})
        .Property("Item", "get_Item", "set_Item");
    return klass;
}

// The order follows the dependencies: an interface has to be in the table before another uses it
// as a return type or implements it. IEnumerator therefore precedes IEnumerable, and ICollection
// precedes IList and IDictionary.
void RegisterInterfaces(VelmirImage* image, VelmirBaseState& state)
{
    VelmirBaseClasses& c = state.classes;
    const VelmirType* voidType = BaseType(kVelmirCorlibVoid);
    const VelmirType* boolType = BaseType(kVelmirCorlibBoolean);
    const VelmirType* intType = BaseType(kVelmirCorlibInt32);
    const VelmirType* objectType = BaseType(kVelmirCorlibObject);

    // Registered with the collections because MakeEnumeratorOfT attaches it to every closed
    // IEnumerator.
    c.iDisposable = BaseAddInterface(image, "System", "IDisposable");
    VelmirClassBuilder(c.iDisposable).AbstractMethod("Dispose", voidType, {});
    c.iEnumerator = BaseAddInterface(image, "System.Collections", "IEnumerator");
    VelmirClassBuilder(c.iEnumerator)
        .AbstractMethod("MoveNext", boolType, {})
        .AbstractMethod("get_Current", objectType, {})
        .AbstractMethod("Reset", voidType, {})
        .Property("Current", "get_Current", nullptr);
    // BaseType reads c.iEnumerator for the return type, so this must stay below the registration
    // of IEnumerator.
    c.iEnumerable = BaseAddInterface(image, "System.Collections", "IEnumerable");
    VelmirClassBuilder(c.iEnumerable).AbstractMethod("GetEnumerator", BaseType(c.iEnumerator), {});
    c.iCollection = BaseAddInterface(image, "System.Collections", "ICollection");
    VelmirClassBuilder(c.iCollection)
        .AbstractMethod("get_Count", intType, {})
        .Property("Count", "get_Count", nullptr)
        .Implements(c.iEnumerable);
    // The untyped list works on object references. Its Add returns an Int32, while the generic
    // ICollection's Add returns nothing, so the two differ in more than the item type.
    c.iList = BaseAddInterface(image, "System.Collections", "IList");
    VelmirClassBuilder(c.iList)
        .AbstractMethod("get_Item", objectType, {{intType, "index"}})
        .AbstractMethod("set_Item", voidType, {{intType, "index"}, {objectType, "value"}})
        .AbstractMethod("Add", intType, {{objectType, "value"}})
        .AbstractMethod("Clear", voidType, {})
        .AbstractMethod("Contains", boolType, {{objectType, "value"}})
        .AbstractMethod("IndexOf", intType, {{objectType, "value"}})
        .AbstractMethod("Insert", voidType, {{intType, "index"}, {objectType, "value"}})
        .AbstractMethod("Remove", voidType, {{objectType, "value"}})
        .AbstractMethod("RemoveAt", voidType, {{intType, "index"}})
        .Property("Item", "get_Item", "set_Item")
        .Implements(c.iCollection)
        .Implements(c.iEnumerable);
    // Contains and Remove take a key here, not an entry. The generic dictionary interface calls
    // its key test ContainsKey, so the two need separate implementations.
    c.iDictionary = BaseAddInterface(image, "System.Collections", "IDictionary");
    VelmirClassBuilder(c.iDictionary)
        .AbstractMethod("get_Item", objectType, {{objectType, "key"}})
        .AbstractMethod("set_Item", voidType, {{objectType, "key"}, {objectType, "value"}})
        .AbstractMethod("Add", voidType, {{objectType, "key"}, {objectType, "value"}})
        .AbstractMethod("Clear", voidType, {})
        .AbstractMethod("Contains", boolType, {{objectType, "key"}})
        .AbstractMethod("Remove", voidType, {{objectType, "key"}})
        .Property("Item", "get_Item", "set_Item")
        .Implements(c.iCollection)
        .Implements(c.iEnumerable);

    // The generic definitions come after the plain interfaces because their makers attach those to
    // the closed forms. Each definition gets its maker right after it is added.
    const char* generic = "System.Collections.Generic";
    // The number after the backtick is the count of generic parameters, as in CLI metadata names,
    // and has to agree with the last argument.
    c.iEnumeratorOfT = BaseAddInterface(image, generic, "IEnumerator`1", 1);
    VelmirGenericSetMaker(c.iEnumeratorOfT, &MakeEnumeratorOfT);
    c.iEnumerableOfT = BaseAddInterface(image, generic, "IEnumerable`1", 1);
    VelmirGenericSetMaker(c.iEnumerableOfT, &MakeEnumerableOfT);
    c.iCollectionOfT = BaseAddInterface(image, generic, "ICollection`1", 1);
    VelmirGenericSetMaker(c.iCollectionOfT, &MakeCollectionOfT);
    c.iListOfT = BaseAddInterface(image, generic, "IList`1", 1);
    VelmirGenericSetMaker(c.iListOfT, &MakeListOfT);
    // Two parameters, so MakeDictionaryOfT may read both arguments[0] and arguments[1].
    c.iDictionaryOfT = BaseAddInterface(image, generic, "IDictionary`2", 2);
    VelmirGenericSetMaker(c.iDictionaryOfT, &MakeDictionaryOfT);
}
} // namespace

// The interfaces go first so that the classes registered after them can find them in
// state.classes; moved later, those registrations would see null entries.
void VelmirBaseRegisterCollections(VelmirImage* image, VelmirBaseState& state)
{
    RegisterInterfaces(image, state);
    VelmirBaseRegisterList(image, state);
    VelmirBaseRegisterDictionary(image, state);
    VelmirBaseRegisterQueueAndStack(image, state);
    VelmirBaseRegisterArray(image, state);
}
