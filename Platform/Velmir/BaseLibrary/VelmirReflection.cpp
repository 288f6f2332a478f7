// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// System.Type's reflection members, System.Reflection's member objects and custom attribute queries.
#include "Platform/Velmir/BaseLibrary/VelmirReflection.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Velmir/BaseLibrary/VelmirBaseInternal.h"
#include "Platform/Velmir/BaseLibrary/VelmirBaseThunk.h"
#include "Platform/Velmir/BaseLibrary/VelmirDelegate.h"
#include "Platform/Velmir/VelmirArray.h"
#include "Platform/Velmir/VelmirException.h"
#include "Platform/Velmir/VelmirInvoke.h"
#include "Platform/Velmir/VelmirString.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// System.Type: the descriptor it stands for (the runtime makes these objects).
struct TypeObject : VelmirObject
{
    // Class() reads through this pointer without a null check, so it has to be set before any
    // member of TypeMembers runs on the object.
    const VelmirType* m_Type;
};

// MethodInfo and ConstructorInfo.
struct MethodObject : VelmirObject
{
    // A raw pointer to runtime metadata, declared to managed code as an IntPtr field. Several
    // objects can point at one method, so equality is decided by this pointer and not by object
    // identity.
    const VelmirMethod* m_Method;
};

// The managed FieldInfo class is registered with this struct's size and the offset of m_Field, so
// a change of layout here carries through to the registration at the end.
struct FieldObject : VelmirObject
{
    VelmirField* m_Field;
};

struct PropertyObject : VelmirObject
{
    const VelmirProperty* m_Property;
};

// Names a parameter by its method and index instead of by a pointer to the parameter entry; name
// and type are looked up again on each call.
struct ParameterObject : VelmirObject
{
    const VelmirMethod* m_Method;
    // Zero-based index into m_Method->parameters. GetParameters fills it from its loop counter,
    // and ParameterMembers uses it without a range check.
    int32_t m_Position;
};

// Gives null for an object that is no type, which lets IsAssignableFrom answer false.
// RequiredClass turns the same null into an exception.
VelmirClass* ClassOfType(VelmirObject* type)
{
    const VelmirType* descriptor = VelmirTypeFromObject(type);
    return descriptor != nullptr ? descriptor->klass : nullptr;
}

// Separates two failures: a null argument raises the argument-null exception, an object of another
// kind the plain argument exception, both carrying the managed parameter name. Callers use the
// result without a check, so neither raise may return.
VelmirClass* RequiredClass(VelmirObject* type, const char* name)
{
    if (type == nullptr)
        BaseRaiseArgumentNull(name);
    VelmirClass* klass = ClassOfType(type);
    if (klass == nullptr)
        BaseRaiseArgument("The object is not a type.", name);
    return klass;
}

// Null passes through as null, which is how get_BaseType answers for a class without a parent and
// get_DeclaringType for a class that is not nested.
VelmirObject* TypeOf(const VelmirClass* klass)
{
    return klass != nullptr ? VelmirTypeGetObject(VelmirClassGetType(klass)) : nullptr;
}

// Takes the descriptor as it is instead of going through the class, so a by-reference parameter
// type keeps that property in the resulting Type object.
VelmirObject* TypeOf(const VelmirType* type)
{
    return type != nullptr ? VelmirTypeGetObject(type) : nullptr;
}

// The text is handed on as a C string, so it ends at the first zero byte.
VelmirString* Text(const std::string& text)
{
    return VelmirStringNew(text.c_str());
}

// Copies the references in one block. The items must be pointer-sized object references, and
// nothing here checks that they fit elementClass, so each caller has to pass a matching class. An
// empty list gives an empty array, not null.
template <typename List> VelmirArray* ArrayOf(VelmirClass* elementClass, const List& items)
{
    VelmirArray* array = VelmirArrayNew(elementClass, items.size());
    if (array == nullptr)
        BaseRaiseInvalidOperation("Out of memory making an array.");
    // An empty array has no element 0 to take the address of, and data() of an empty vector may be
    // null, so the copy is skipped.
    if (!items.empty())
        std::memcpy(VelmirArrayAddressAt(array, sizeof(void*), 0), items.data(), items.size() * sizeof(void*));
    return array;
}

// Takes a snapshot of an array of references. Later changes to the list do not reach the array,
// which is why InvokeWithObjects copies the values back itself.
BaseObjectList ObjectsOf(VelmirArray* array)
{
    BaseObjectList objects(VelmirArrayGetLength(array));
    if (!objects.empty())
        std::memcpy(objects.data(), VelmirArrayAddressAt(array, sizeof(void*), 0), objects.size() * sizeof(void*));
    return objects;
}

// Keeps the order of the array, since callers match entry i with parameter or generic argument i.
// A null array and a null entry raise the same argument-null exception; an entry that is not a
// type raises the argument exception of RequiredClass.
std::vector<VelmirClass*> ClassesOf(VelmirArray* types, const char* name)
{
    if (types == nullptr)
        BaseRaiseArgumentNull(name);
    std::vector<VelmirClass*> classes;
    for (VelmirObject* type : ObjectsOf(types))
    {
        if (type == nullptr)
            BaseRaiseArgumentNull(name);
        classes.push_back(RequiredClass(type, name));
    }
    return classes;
}

// ---- Names ----

std::string ClassName(const VelmirClass* klass)
{
    return klass->name;
}

// Recurses outward, so the namespace comes from the outermost class and a nested class's own
// nameSpace is not looked at. Inner inside Outer in namespace N gives "N.Outer+Inner", the form
// that ClassInImage splits again.
std::string NestedName(const VelmirClass* klass)
{
    if (klass->declaringClass != nullptr)
        return NestedName(klass->declaringClass) + "+" + klass->name;
    // A class without a namespace must not get a leading dot.
    return klass->nameSpace.empty() ? klass->name : klass->nameSpace + "." + klass->name;
}

// Writes the syntax that TypeNameReader reads, so the two have to change together. A rank 1 array
// of N.Item gives "N.Item[]", rank 3 gives "N.Item[,,]", and a generic instance gives
// "N.Box[[N.Item, Lib, ...]]".
std::string FullNameOf(const VelmirClass* klass)
{
    // Arrays are handled first and name their element type by recursion, so suffixes line up from
    // the inside out: a rank 1 array whose elements are rank 2 arrays of X becomes "X[,][]".
    if (klass->shape == VelmirClassShape::Array)
        return FullNameOf(klass->elementClass) + "[" +
               std::string(static_cast<size_t>(klass->rank > 1 ? klass->rank - 1 : 0), ',') + "]";
    if (klass->genericClass != nullptr)
    {
        std::string text = FullNameOf(klass->genericClass) + "[";
        for (size_t i = 0; i < klass->genericArguments.size(); ++i)
        {
            // Each argument is written with its assembly, because the reader looks up a name
            // without one in corlib alone. The inner brackets keep the commas of that qualified
            // name apart from the commas between arguments.
            if (i != 0)
                text += ",";
            text += "[" + VelmirReflectionAssemblyQualifiedName(klass->genericArguments[i]->klass) + "]";
        }
        return text + "]";
    }
    return NestedName(klass);
}

// ---- Type names read back ----

std::string_view Trim(std::string_view text)
{
    // Strips spaces only, no tabs or other white space. The result is a view into the same buffer,
    // not a copy.
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

// Finds a loaded assembly by exact, case-sensitive name. An unknown name gives null, as does a
// runtime without state, and Read turns that into a failed lookup.
VelmirImage* ImageNamed(std::string_view assembly)
{
    VelmirRuntimeState* state = VelmirGetRuntimeState();
    if (state == nullptr)
        return nullptr;
    // The assembly list is shared runtime state, so the lock is held for the whole walk.
    Mutex::ScopedLock lock(VelmirMetadataMutex());
    for (VelmirAssembly& candidate : state->assemblies)
    {
        if (candidate.name == assembly)
            return candidate.image;
    }
    return nullptr;
}

// Splits a name into namespace, outer class and nested classes. For "A.B+C+D" the first '+' is at
// 3, so the outer part is "A.B" with namespace "A" and name "B"; the loop then goes down to C and
// to D.
VelmirClass* ClassInImage(const VelmirImage* image, std::string_view fullName)
{
    size_t plus = fullName.find('+');
    std::string_view outer = fullName.substr(0, plus);
    // The dot is searched in the outer part only, so a dot after a '+' does not shift the split
    // between namespace and name.
    size_t dot = outer.rfind('.');
    std::string nameSpace = dot == std::string_view::npos ? "" : std::string(outer.substr(0, dot));
    std::string name(dot == std::string_view::npos ? outer : outer.substr(dot + 1));
    VelmirClass* klass = VelmirClassFromName(image, nameSpace.c_str(), name.c_str());
    while (klass != nullptr && plus != std::string_view::npos)
    {
        std::string_view rest = fullName.substr(plus + 1);
        plus = rest.find('+');
        std::string_view nestedName = rest.substr(0, plus);
        // `plus` was just found within `rest`, so the name has to move on in the same step;
        // otherwise the next substr would cut at an index of the older, longer string.
        fullName = rest;
        VelmirClass* found = nullptr;
        for (VelmirClass* nested : klass->nestedClasses)
        {
            if (nested->name == nestedName)
                found = nested;
        }
        // A nested name that is not found makes klass null, which ends the loop and fails the
        // whole lookup instead of returning the enclosing class.
        klass = found;
    }
    return klass;
}

// Reads one type name at `position`: up to the end, or to the ']' that closes an enclosing argument.
class TypeNameReader
{
public:
    // Keeps a view, not a copy, so the caller's text must stay alive until Read has returned.
    explicit TypeNameReader(std::string_view text) : m_Text(text) {}

    // Reads in fixed order: name, bracket groups, assembly. For "N.Box[[N.Item, Lib]][], Lib" it
    // takes "N.Box", calls itself for "N.Item, Lib", notes one array suffix of rank 1 and then
    // resolves N.Box in Lib. An argument's closing ']' is left for the caller. A failure gives
    // null with the position somewhere inside the text, so a reader serves one name.
    VelmirClass* Read(bool inArgument)
    {
        size_t start = m_Position;
        // These three characters end a name wherever they stand; there is no escape for them.
        while (m_Position < m_Text.size() && m_Text[m_Position] != ',' && m_Text[m_Position] != '[' && m_Text[m_Position] != ']')
            ++m_Position;
        std::string_view fullName = Trim(m_Text.substr(start, m_Position - start));
        // Rejects empty text, text of spaces only and a bracket group with no name in front.
        if (fullName.empty())
            return nullptr;
        std::vector<VelmirClass*> arguments;
        std::vector<int> ranks;
        while (m_Position < m_Text.size() && m_Text[m_Position] == '[')
        {
            // Two opening brackets in a row mean generic arguments, a single one an array suffix.
            // The test looks one character ahead, hence the bound on m_Position + 1.
            if (m_Position + 1 < m_Text.size() && m_Text[m_Position + 1] == '[')
            {
                // Generic arguments: [[A, Asm],[B, Asm]]
                ++m_Position;
                // Each pass takes one "[...]" argument and a comma after it, if there is one. The
                // position enters and leaves the pass outside the argument's own brackets.
                while (m_Position < m_Text.size() && m_Text[m_Position] == '[')
                {
                    ++m_Position;
                    VelmirClass* argument = Read(true);
                    // The nested call stops at the ']' of its argument without consuming it. Text
                    // that ends before that bracket is malformed, and an argument that cannot be
                    // resolved fails the whole name.
                    if (argument == nullptr || m_Position >= m_Text.size() || m_Text[m_Position] != ']')
                        return nullptr;
                    arguments.push_back(argument);
                    ++m_Position;
                    if (m_Position < m_Text.size() && m_Text[m_Position] == ',')
                        ++m_Position;
                }
                // This bracket closes the argument list as a whole, the partner of the first of
                // the two opening ones.
                if (m_Position >= m_Text.size() || m_Text[m_Position] != ']')
                    return nullptr;
                ++m_Position;
                // Goes back to the bracket loop, so array suffixes can follow the arguments, as in
                // "N.Box[[N.Item, Lib]][]".
                continue;
            }
            // Array suffix: [] or [,,]
            int rank = 1;
            // The rank is one more than the number of commas: "[]" gives 1, "[,,]" gives 3.
            ++m_Position;
            while (m_Position < m_Text.size() && m_Text[m_Position] == ',')
            {
                ++rank;
                ++m_Position;
            }
            // Only commas may stand between the brackets of a suffix, so a generic argument in
            // single brackets, as in "N.Box[N.Item]", ends here with null.
            if (m_Position >= m_Text.size() || m_Text[m_Position] != ']')
                return nullptr;
            ++m_Position;
            ranks.push_back(rank);
        }
        // ", Assembly, Version=..., Culture=..., PublicKeyToken=..." up to the end or the closing bracket.
        std::string_view assembly;
        if (m_Position < m_Text.size() && m_Text[m_Position] == ',')
        {
            ++m_Position;
            size_t assemblyStart = m_Position;
            while (m_Position < m_Text.size() && m_Text[m_Position] != ',' && m_Text[m_Position] != ']')
                ++m_Position;
            assembly = Trim(m_Text.substr(assemblyStart, m_Position - assemblyStart));
            // Version, culture and key token are stepped over unread, so they have no influence on
            // which assembly is found.
            while (m_Position < m_Text.size() && m_Text[m_Position] != ']')
                ++m_Position;
        }
        // A top-level name must use up the whole text, so a stray ']' as in "N.Item]" is an error.
        // Inside an argument the text goes on, and the caller checks the bracket instead.
        if (!inArgument && m_Position != m_Text.size())
            return nullptr;
        // Without an assembly the search covers corlib alone. A type of another assembly has to be
        // named with its assembly to be found.
        const VelmirImage* image = assembly.empty() ? VelmirGetCorlib() : ImageNamed(assembly);
        VelmirClass* klass = image != nullptr ? ClassInImage(image, fullName) : nullptr;
        if (klass == nullptr)
            return nullptr;
        // The class found so far is the generic definition. It has to become an instance before
        // the array suffixes are applied, because those wrap the finished type.
        if (!arguments.empty())
        {
            std::vector<const VelmirType*> types;
            for (VelmirClass* argument : arguments)
                types.push_back(VelmirClassGetType(argument));
            klass = VelmirGenericInstanceGet(klass, types);
            if (klass == nullptr)
                return nullptr;
        }
        // Wraps from left to right, the reverse of FullNameOf: "X[,][]" has ranks 2 and 1 and
        // becomes a rank 1 array of rank 2 arrays of X.
        for (int rank : ranks)
            klass = VelmirArrayClassGet(klass, rank);
        return klass;
    }

private:
    std::string_view m_Text;
    // The next unread character. Nested Read calls share it, which is how the outer call knows
    // where an argument ended; it only moves forward.
    size_t m_Position = 0;
};

// ---- Member visibility ----

uint32_t Access(uint32_t flags)
{
    return flags & kVelmirMethodAttributeAccessMask;
}

// A member has to pass on both axes, static or instance and public or non-public. Flags that leave
// out one axis therefore match nothing: Public alone, without Instance or Static, finds no member.
bool Visible(uint32_t memberFlags, bool isStatic, const VelmirClass* declaring, const VelmirClass* queried, int32_t binding)
{
    if (isStatic ? (binding & kVelmirBindingStatic) == 0 : (binding & kVelmirBindingInstance) == 0)
        return false;
    // Everything that is not public counts as NonPublic here, so protected members need that flag
    // just as private ones do.
    bool isPublic = Access(memberFlags) == kVelmirMethodAttributePublic;
    if (isPublic ? (binding & kVelmirBindingPublic) == 0 : (binding & kVelmirBindingNonPublic) == 0)
        return false;
    // These further limits apply only to inherited members, when the walk has reached a base class
    // of the queried one.
    if (declaring != queried)
    {
        // Private members of a base class are invisible through a derived type, static ones unless flattened.
        if ((binding & kVelmirBindingDeclaredOnly) != 0 || Access(memberFlags) == kVelmirMethodAttributePrivate)
            return false;
        // Without FlattenHierarchy a static member of a base class is not found through the
        // derived class, even if it is public.
        if (isStatic && (binding & kVelmirBindingFlattenHierarchy) == 0)
            return false;
    }
    return true;
}

// Compares exactly unless IgnoreCase is set. Case folding covers ASCII letters only; bytes outside
// A to Z have to match as they are.
bool SameName(const std::string& a, std::string_view b, int32_t binding)
{
    if ((binding & kVelmirBindingIgnoreCase) == 0)
        return a == b;
    // The loop indexes both texts by the length of the first, so unequal lengths have to be turned
    // away before it.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
    {
        // Upper and lower case letters lie 32 apart in ASCII: 'A' is 65 and 'a' is 97.
        char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
        char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] + 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}

// Decided by name alone. The static ".cctor" counts too, so NewMethodObject makes a
// ConstructorInfo for it and lookups of ordinary methods leave it out.
bool IsConstructor(const VelmirMethod* method)
{
    return method->name == ".ctor" || method->name == ".cctor";
}

// Methods visible on the class under the flags, most derived first; overridden base methods are left out.
std::vector<const VelmirMethod*> VisibleMethods(const VelmirClass* klass, int32_t binding, bool constructors)
{
    std::vector<const VelmirMethod*> methods;
    // The order of this walk matters to callers: SelectByTypes takes the first exact match and
    // InvokeMember keeps the first of equal scores, so both favour the most derived class.
    for (const VelmirClass* current = klass; current != nullptr; current = current->parent)
    {
        for (const VelmirMethod* method : current->methods)
        {
            if (IsConstructor(method) != constructors)
                continue;
            // Constructors are not inherited, so only those of the queried class itself are
            // listed.
            if (constructors && current != klass)
                continue;
            bool isStatic = (method->flags & kVelmirMethodAttributeStatic) != 0;
            if (!Visible(method->flags, isStatic, current, klass, binding))
                continue;
            // Compares name, parameters and staticness with the methods already kept; the return
            // type plays no part. A derived method that Visible rejected is not in the list and
            // hides nothing, so a private F() in the derived class leaves a public F() of its base
            // in a public lookup.
            bool hidden = false;
            for (const VelmirMethod* seen : methods)
                hidden =
                    hidden || (seen->name == method->name && VelmirMethodSameParameters(seen, method) &&
                               (seen->flags & kVelmirMethodAttributeStatic) == (method->flags & kVelmirMethodAttributeStatic));
            if (!hidden)
                methods.push_back(method);
        }
        // An interface lists its own methods only; the walk ends after the first class.
        if (klass->shape == VelmirClassShape::Interface)
            break;
    }
    return methods;
}

// Tells whether a value of class source can stand where target is expected. Numeric widening does
// not count: two different value types do not become assignable through their sizes.
bool Assignable(const VelmirClass* target, const VelmirClass* source)
{
    // Equal classes are settled first, so the value-type branch below deals with differing classes
    // only.
    if (target == source)
        return true;
    // As soon as either side is a value type, just two cases pass: target is Object, or source is
    // the value type and has target among its parents. A reference source thus never fits a
    // value-type target.
    if (VelmirIsValueShape(target) || VelmirIsValueShape(source))
        return target == VelmirGetCorlibClass(kVelmirCorlibObject) ||
               (VelmirIsValueShape(source) && VelmirClassHasParent(source, target));
    return VelmirClassIsSubclassOf(source, target, true);
}

// Exact parameter types first; otherwise the most specific method whose parameters accept the types.
const VelmirMethod* SelectByTypes(const std::vector<const VelmirMethod*>& candidates, const std::vector<VelmirClass*>& types)
{
    std::vector<const VelmirMethod*> fitting;
    for (const VelmirMethod* method : candidates)
    {
        // The counts must be equal; optional parameters and parameter arrays get no special
        // treatment.
        if (method->parameters.size() != types.size())
            continue;
        bool exact = true;
        bool fits = true;
        for (size_t i = 0; i < types.size(); ++i)
        {
            const VelmirType* parameter = method->parameters[i].type;
            exact = exact && !parameter->byRef && parameter->klass == types[i];
            // A by-reference parameter fits only its own class, as the callee may write back
            // through it and a related class would not do as storage. It never counts as exact, so
            // an overload that takes the same class by value wins.
            fits = fits && (parameter->byRef ? parameter->klass == types[i] : Assignable(parameter->klass, types[i]));
        }
        // The list runs from the most derived class up, so an exact match in a derived class is
        // taken before one in its base.
        if (exact)
            return method;
        if (fits)
            fitting.push_back(method);
    }
    // A method is best if its parameters are assignable to those of every other fitting method.
    // For an argument of class Derived, F(Base) beats F(Object), since Base fits Object but not
    // the reverse. With one fitting method there is nothing to compare and it wins.
    const VelmirMethod* best = nullptr;
    for (const VelmirMethod* method : fitting)
    {
        bool betterThanAll = true;
        for (const VelmirMethod* other : fitting)
        {
            if (other == method)
                continue;
            for (size_t i = 0; i < types.size() && betterThanAll; ++i)
                betterThanAll = Assignable(other->parameters[i].type->klass, method->parameters[i].type->klass);
        }
        if (betterThanAll)
        {
            // Two methods can both beat all others when their parameter classes are the same, for
            // instance a static and an instance F(Base) asked for with Derived. Neither is
            // preferred.
            if (best != nullptr)
                VelmirBaseRaise(VelmirBase().classes.ambiguousMatchException, "Ambiguous match found.");
            best = method;
        }
    }
    // Several fit but none is best, as with F(Base, Object) and F(Object, Base) for two arguments
    // of class Derived. If nothing fits at all, the result is null without an exception.
    if (best == nullptr && fitting.size() > 1)
        VelmirBaseRaise(VelmirBase().classes.ambiguousMatchException, "Ambiguous match found.");
    return best;
}

// Keeps the order of the input, so the preference for the most derived class survives. Of the
// flags only IgnoreCase matters here; the visibility flags were applied before.
std::vector<const VelmirMethod*> Named(const std::vector<const VelmirMethod*>& methods, std::string_view name, int32_t binding)
{
    std::vector<const VelmirMethod*> named;
    for (const VelmirMethod* method : methods)
    {
        if (SameName(method->name, name, binding))
            named.push_back(method);
    }
    return named;
}

// Lookups without flags see public members only. FlattenHierarchy is absent, so static members of
// base classes are not among them.
constexpr int32_t kDefaultLookup = kVelmirBindingInstance | kVelmirBindingStatic | kVelmirBindingPublic;

// ---- Attributes ----

// The AttributeUsage of an attribute class (its own or inherited); defaults: inherited, single.
void UsageOf(const VelmirClass* attributeClass, bool& inherited, bool& allowMultiple)
{
    // Set before the search, so the defaults stand when no usage is found and also when the usage
    // object cannot be made.
    inherited = true;
    allowMultiple = false;
    VelmirClass* usage = VelmirBase().classes.attributeUsageAttribute;
    // Starts at the attribute class itself, and the first usage found ends the search, so a usage
    // on the class overrides that of its base.
    for (const VelmirClass* current = attributeClass; current != nullptr; current = current->parent)
    {
        for (const VelmirAttribute& attribute : current->attributes)
        {
            if (attribute.klass != usage)
                continue;
            VelmirException* exception = nullptr;
            VelmirObject* instance = VelmirAttributeCreateInstance(&attribute, &exception);
            if (exception != nullptr)
                VelmirRaiseException(exception);
            if (instance != nullptr)
            {
                // AttributeUsageAttribute: valid-on (4 bytes), allow-multiple, inherited.
                const char* data = reinterpret_cast<const char*>(instance) + kVelmirObjectHeaderSize;
                // Read by byte offset after the object header, not through a struct, so the
                // offsets 4 and 5 must follow any change to the field order of that attribute
                // class.
                allowMultiple = data[4] != 0;
                inherited = data[5] != 0;
            }
            return;
        }
    }
}

// Called once per level, from the most derived upward. `out` and `classes` grow together, and
// `classes` tells a later level which attributes the earlier ones already supplied. A null filter
// lets every attribute through.
void AddAttributes(const std::vector<VelmirAttribute>& attributes, const VelmirClass* filter, bool inheritedLevel,
                   BaseObjectList& out, std::vector<const VelmirClass*>& classes)
{
    for (const VelmirAttribute& attribute : attributes)
    {
        // Filters before the object is made, so attributes of other classes are not constructed.
        // Classes derived from the filter pass as well.
        if (filter != nullptr && !VelmirClassIsSubclassOf(attribute.klass, filter, true))
            continue;
        // Attributes written directly on the queried member are returned without asking for their
        // usage; the rules of inheritance matter from the first base level on.
        if (inheritedLevel)
        {
            bool inherited = true;
            bool allowMultiple = false;
            UsageOf(attribute.klass, inherited, allowMultiple);
            if (!inherited)
                continue;
            bool present = false;
            for (const VelmirClass* klass : classes)
                present = present || klass == attribute.klass;
            // With a single-use attribute A on both a derived class and its base, the derived one
            // was added first and the base one is dropped here. The comparison is by exact class.
            if (present && !allowMultiple)
                continue;
        }
        // Objects are made anew for each query, and an exception from making one goes to the
        // caller.
        VelmirException* exception = nullptr;
        VelmirObject* instance = VelmirAttributeCreateInstance(&attribute, &exception);
        if (exception != nullptr)
            VelmirRaiseException(exception);
        // An attribute that yields no object is skipped without an entry in `classes`, so it does
        // not suppress one of the same class further up.
        if (instance != nullptr)
        {
            out.push_back(instance);
            classes.push_back(attribute.klass);
        }
    }
}

// The array has Object as its element type even when a filter is given, and it is empty, not null,
// when nothing matches. Only parent classes are visited; attributes on implemented interfaces are
// not gathered.
VelmirArray* ClassAttributes(const VelmirClass* klass, const VelmirClass* filter, bool inherit)
{
    BaseObjectList out;
    std::vector<const VelmirClass*> classes;
    bool first = true;
    // Without inherit the step yields null, so the loop ends after the class itself.
    for (const VelmirClass* current = klass; current != nullptr; current = inherit ? current->parent : nullptr)
    {
        AddAttributes(current->attributes, filter, !first, out, classes);
        first = false;
    }
    return ArrayOf(VelmirGetCorlibClass(kVelmirCorlibObject), out);
}

// The method that `method` overrides in the nearest base, if any.
const VelmirMethod* BaseDefinition(const VelmirMethod* method)
{
    // A non-virtual method overrides nothing, and one that opens a new slot starts its own chain,
    // so neither has a base method even if a namesake exists above.
    if ((method->flags & kVelmirMethodAttributeVirtual) == 0 || (method->flags & kVelmirMethodAttributeNewSlot) != 0)
        return nullptr;
    // The search starts above the declaring class. The nearest virtual match is returned, even if
    // it opens a new slot; the next call from there then ends the chain.
    for (const VelmirClass* current = method->klass->parent; current != nullptr; current = current->parent)
    {
        for (const VelmirMethod* candidate : current->methods)
        {
            if (candidate->name == method->name && (candidate->flags & kVelmirMethodAttributeVirtual) != 0 &&
                VelmirMethodSameParameters(candidate, method))
                return candidate;
        }
    }
    return nullptr;
}

// Follows the chain of overrides one link at a time. If C.F overrides B.F and that overrides A.F,
// which opened the slot, the levels are C.F, B.F and A.F, and BaseDefinition(A.F) ends the walk.
VelmirArray* MethodAttributes(const VelmirMethod* method, const VelmirClass* filter, bool inherit)
{
    BaseObjectList out;
    std::vector<const VelmirClass*> classes;
    bool first = true;
    for (const VelmirMethod* current = method; current != nullptr; current = inherit ? BaseDefinition(current) : nullptr)
    {
        AddAttributes(current->attributes, filter, !first, out, classes);
        first = false;
    }
    return ArrayOf(VelmirGetCorlibClass(kVelmirCorlibObject), out);
}

// Fields have no override chain, so there is a single level and it is never treated as inherited.
VelmirArray* FieldAttributes(const VelmirField* field, const VelmirClass* filter)
{
    BaseObjectList out;
    std::vector<const VelmirClass*> classes;
    AddAttributes(field->attributes, filter, false, out, classes);
    return ArrayOf(VelmirGetCorlibClass(kVelmirCorlibObject), out);
}

// Turns a null attribute type into an exception. That matters because AddAttributes reads a null
// filter as "all attributes".
const VelmirClass* AttributeFilter(VelmirObject* attributeType)
{
    return RequiredClass(attributeType, "attributeType");
}

// ---- Object makers ----

VelmirObject* NewMethodObject(const VelmirMethod* method)
{
    // Lookups that found nothing hand their null straight in, and managed code gets null back. A
    // property without a getter or setter relies on this as well.
    if (method == nullptr)
        return nullptr;
    const VelmirBaseClasses& c = VelmirBase().classes;
    // Both classes are registered with the size of MethodObject, so one cast serves either of
    // them. Each call makes a new object, which is why MethodMembers has its own Equals.
    auto* object = static_cast<MethodObject*>(VelmirObjectNew(IsConstructor(method) ? c.constructorInfo : c.methodInfo));
    if (object == nullptr)
        BaseRaiseInvalidOperation("Out of memory making a MethodInfo.");
    object->m_Method = method;
    return object;
}

// The field pointer stays writable in the object, and a new object is made for each call. Null in
// gives null out, as with methods.
VelmirObject* NewFieldObject(VelmirField* field)
{
    if (field == nullptr)
        return nullptr;
    auto* object = static_cast<FieldObject*>(VelmirObjectNew(VelmirBase().classes.fieldInfo));
    if (object == nullptr)
        BaseRaiseInvalidOperation("Out of memory making a FieldInfo.");
    object->m_Field = field;
    return object;
}

// Null in gives null out here too. The object keeps only the property's metadata pointer;
// accessors are read from it when a member is called.
VelmirObject* NewPropertyObject(const VelmirProperty* property)
{
    if (property == nullptr)
        return nullptr;
    auto* object = static_cast<PropertyObject*>(VelmirObjectNew(VelmirBase().classes.propertyInfo));
    if (object == nullptr)
        BaseRaiseInvalidOperation("Out of memory making a PropertyInfo.");
    object->m_Property = property;
    return object;
}

// ---- Invocation ----

// Runs the method with object arguments; exceptions of the method pass through unwrapped.
VelmirObject* InvokeWithObjects(const VelmirMethod* method, VelmirObject* target, VelmirArray* arguments)
{
    // The call works on this copy. The caller's array is updated only after the method has
    // returned normally, so an exception leaves it as it was.
    BaseObjectList values = ObjectsOf(arguments);
    void* receiver = target;
    // For a static method the target is passed on unchecked. An instance method needs a target,
    // and both checks must come before the pointer is used as a receiver.
    if ((method->flags & kVelmirMethodAttributeStatic) == 0)
    {
        if (target == nullptr)
            VelmirBaseRaise(VelmirBase().classes.targetException, "Non-static method requires a target.");
        if (!VelmirClassIsSubclassOf(target->m_Class, method->klass, true))
            VelmirBaseRaise(VelmirBase().classes.targetException, "Object does not match target type.");
        // Methods of value types work on the bare value, not on the box around it, so the receiver
        // becomes the unboxed data. The class check above has to come first, since it makes sure
        // that the box holds such a value.
        if (VelmirIsValueShape(method->klass))
            receiver = VelmirObjectUnbox(target);
    }
    VelmirException* exception = nullptr;
    VelmirObject* result =
        VelmirRuntimeInvokeConvertArgs(method, receiver, values.data(), static_cast<int>(values.size()), &exception);
    // Raised before the copy back, with the same exception object the method threw.
    if (exception != nullptr)
        VelmirRaiseException(exception);
    // By-reference arguments come back in the array.
    if (!values.empty())
        std::memcpy(VelmirArrayAddressAt(arguments, sizeof(void*), 0), values.data(), values.size() * sizeof(void*));
    return result;
}

// ---- System.Type members ----

struct TypeMembers : TypeObject
{
    // Runs with the managed Type object as `this`, so TypeMembers must not add fields. A
    // by-reference type has the same klass as the plain type, and members built on this call
    // answer alike for both; Equals looks at m_Type instead.
    VelmirClass* Class() { return m_Type->klass; }

    static VelmirObject* GetTypeByName(VelmirString* name) { return GetTypeThrow(name, false); }
    // A null name raises even when throwOnError is false. Malformed text and an unknown type are
    // not told apart: both give null here, or the same TypeLoadException. A name without an
    // assembly is searched in corlib only.
    static VelmirObject* GetTypeThrow(VelmirString* name, bool throwOnError)
    {
        if (name == nullptr)
            BaseRaiseArgumentNull("typeName");
        std::string text = VelmirStringToUTF8(name);
        VelmirClass* klass = VelmirReflectionFindClass(text.c_str());
        if (klass == nullptr && throwOnError)
            VelmirBaseRaise(VelmirBase().classes.typeLoadException, ("Could not load type '" + text + "'.").c_str());
        return TypeOf(klass);
    }
    // The handle parameter is registered as a Type, so the object is already the result.
    static VelmirObject* GetTypeFromHandle(VelmirObject* type) { return type; }

    VelmirString* GetName()
    {
        const VelmirClass* klass = Class();
        // Cuts the element's namespace and its dot off the full name: for "N.Item[]" the namespace
        // has length 1, so two characters go and "Item[]" is left.
        if (klass->shape == VelmirClassShape::Array)
            return Text(
                FullNameOf(klass).substr(klass->elementClass->nameSpace.empty() ? 0 : klass->elementClass->nameSpace.size() + 1));
        return Text(ClassName(klass));
    }
    VelmirString* GetNamespace()
    {
        const VelmirClass* klass = Class();
        // An array reports the namespace of its innermost element, so arrays of arrays have to be
        // unwrapped all the way.
        while (klass->shape == VelmirClassShape::Array)
            klass = klass->elementClass;
        return Text(klass->nameSpace);
    }
    VelmirString* GetFullName() { return Text(FullNameOf(Class())); }
    VelmirString* GetAssemblyQualifiedName() { return Text(VelmirReflectionAssemblyQualifiedName(Class())); }
    VelmirString* ToString() { return Text(FullNameOf(Class())); }
    VelmirObject* GetBaseType() { return TypeOf(Class()->parent); }
    VelmirObject* GetDeclaringType() { return TypeOf(Class()->declaringClass); }
    bool GetIsPrimitive()
    {
        VelmirTypeCode code = Class()->byvalType.code;
        // The range test relies on the type codes from Boolean to Double lying next to each other
        // in the enum. IntPtr and UIntPtr are tested by name.
        return VelmirIsValueShape(Class()) && ((code >= kVelmirTypeBoolean && code <= kVelmirTypeDouble) ||
                                               code == kVelmirTypeIntPtr || code == kVelmirTypeUIntPtr);
    }
    bool GetIsValueType() { return VelmirIsValueShape(Class()); }
    bool GetIsInterface() { return Class()->shape == VelmirClassShape::Interface; }
    bool GetIsAbstract() { return (Class()->flags & kVelmirTypeAttributeAbstract) != 0; }
    bool GetIsSealed() { return (Class()->flags & kVelmirTypeAttributeSealed) != 0; }
    bool GetIsClass() { return !VelmirIsValueShape(Class()) && Class()->shape != VelmirClassShape::Interface; }
    bool GetIsEnum() { return Class()->shape == VelmirClassShape::Enum; }
    bool GetIsArray() { return Class()->shape == VelmirClassShape::Array; }
    // Compares the whole visibility field with one value, since the visibility kinds are numbers
    // under a mask and not separate bits.
    bool GetIsPublic() { return (Class()->flags & kVelmirTypeAttributeVisibilityMask) == kVelmirTypeAttributePublic; }
    bool GetIsSerializable() { return (Class()->flags & kVelmirTypeAttributeSerializable) != 0; }
    // True for both sides of a generic type: an instance has a genericClass, a definition has a
    // parameter count above zero.
    bool GetIsGenericType() { return Class()->genericClass != nullptr || Class()->genericParameterCount > 0; }
    bool GetIsGenericTypeDefinition() { return Class()->genericParameterCount > 0; }
    // An argument that is no type gives false instead of an exception, unlike IsSubclassOf.
    bool IsAssignableFrom(VelmirObject* other)
    {
        VelmirClass* source = ClassOfType(other);
        return source != nullptr && Assignable(Class(), source);
    }
    // A type is not a subclass of itself, so equality is excluded explicitly. A null argument
    // raises.
    bool IsSubclassOf(VelmirObject* other)
    {
        VelmirClass* parent = RequiredClass(other, "c");
        return parent != Class() && VelmirClassHasParent(Class(), parent);
    }
    // Null is an instance of no type. The object's own class is tested, so a boxed value is judged
    // by its value type.
    bool IsInstanceOfType(VelmirObject* object) { return object != nullptr && Assignable(Class(), object->m_Class); }
    VelmirObject* GetElementType()
    {
        const VelmirClass* klass = Class();
        return klass->shape == VelmirClassShape::Array ? TypeOf(klass->elementClass) : nullptr;
    }
    // A type without generic arguments gives an empty array, not null.
    VelmirArray* GetGenericArguments()
    {
        BaseObjectList types;
        for (const VelmirType* argument : Class()->genericArguments)
            types.push_back(TypeOf(argument));
        return ArrayOf(VelmirGetCorlibClass(kVelmirCorlibType), types);
    }
    VelmirObject* GetGenericTypeDefinition()
    {
        // A definition is its own definition, so the same object is returned. The exception is
        // left for types that are not generic at all.
        if (Class()->genericParameterCount > 0)
            return this;
        if (Class()->genericClass == nullptr)
            BaseRaiseInvalidOperation("This operation is only valid on generic types.");
        return TypeOf(Class()->genericClass);
    }
    // Checks that this is a definition, then the arguments, then their number, so
    // VelmirGenericInstanceGet sees only a matching count. Argument order is parameter order.
    VelmirObject* MakeGenericType(VelmirArray* typeArguments)
    {
        if (Class()->genericParameterCount == 0)
            BaseRaiseInvalidOperation((FullNameOf(Class()) + " is not a GenericTypeDefinition.").c_str());
        std::vector<VelmirClass*> classes = ClassesOf(typeArguments, "typeArguments");
        if (classes.size() != static_cast<size_t>(Class()->genericParameterCount))
            BaseRaiseArgument("The number of generic arguments provided doesn't equal the arity of the generic type definition.",
                              "instantiation");
        std::vector<const VelmirType*> types;
        for (VelmirClass* klass : classes)
            types.push_back(VelmirClassGetType(klass));
        VelmirClass* instance = VelmirGenericInstanceGet(Class(), types);
        // Not every instance can be made while the program runs; the message names the usual
        // cause, value-type arguments that were not registered.
        if (instance == nullptr)
            BaseRaiseNotSupported(("No instance of " + FullNameOf(Class()) +
                                   " exists for these arguments: value-type arguments must be registered ahead.")
                                      .c_str());
        return TypeOf(instance);
    }
    VelmirObject* MakeArrayType() { return TypeOf(VelmirArrayClassGet(Class(), 1)); }
    VelmirArray* GetInterfaces()
    {
        BaseObjectList types;
        for (const VelmirClass* current = Class(); current != nullptr; current = current->parent)
        {
            for (const VelmirInterfaceEntry& entry : current->interfaces)
            {
                VelmirObject* type = TypeOf(entry.interfaceClass);
                bool known = false;
                // Compares Type objects by address, which holds as long as VelmirTypeGetObject
                // hands out one object per type.
                for (VelmirObject* seen : types)
                    known = known || seen == type;
                if (!known)
                    types.push_back(type);
            }
        }
        return ArrayOf(VelmirGetCorlibClass(kVelmirCorlibType), types);
    }

    // Methods.
    VelmirObject* GetMethodByName(VelmirString* name) { return GetMethodFlags(name, kDefaultLookup); }
    // Any two overloads visible under the flags raise the ambiguity exception, even if one has no
    // parameters. Overridden base methods do not count as a second match, because VisibleMethods
    // has already removed them.
    VelmirObject* GetMethodFlags(VelmirString* name, int32_t binding)
    {
        if (name == nullptr)
            BaseRaiseArgumentNull("name");
        std::vector<const VelmirMethod*> named =
            Named(VisibleMethods(Class(), binding, false), VelmirStringToUTF8(name), binding);
        if (named.size() > 1)
            VelmirBaseRaise(VelmirBase().classes.ambiguousMatchException, "Ambiguous match found.");
        return named.empty() ? nullptr : NewMethodObject(named[0]);
    }
    VelmirObject* GetMethodTypes(VelmirString* name, VelmirArray* types)
    {
        return GetMethodFull(name, kDefaultLookup, nullptr, types, nullptr);
    }
    // Binder and modifiers are accepted for the managed signature and ignored. The types array is
    // required, and an empty one selects the overload without parameters.
    VelmirObject* GetMethodFull(VelmirString* name, int32_t binding, VelmirObject*, VelmirArray* types, VelmirArray*)
    {
        if (name == nullptr)
            BaseRaiseArgumentNull("name");
        std::vector<VelmirClass*> classes = ClassesOf(types, "types");
        std::vector<const VelmirMethod*> named =
            Named(VisibleMethods(Class(), binding, false), VelmirStringToUTF8(name), binding);
        return NewMethodObject(SelectByTypes(named, classes));
    }
    VelmirArray* GetMethods() { return GetMethodsFlags(kVelmirBindingInstance | kVelmirBindingStatic | kVelmirBindingPublic); }
    // Leaves out constructors, which have their own query, and keeps the order from the most
    // derived class upward.
    VelmirArray* GetMethodsFlags(int32_t binding)
    {
        BaseObjectList objects;
        for (const VelmirMethod* method : VisibleMethods(Class(), binding, false))
            objects.push_back(NewMethodObject(method));
        return ArrayOf(VelmirBase().classes.methodInfo, objects);
    }
    // Looks for exact parameter classes and does not go through SelectByTypes: a constructor
    // taking Base is not found with Derived. By-reference parameters do not match, and static
    // constructors are excluded by the flags. No match gives null.
    VelmirObject* GetConstructor(VelmirArray* types)
    {
        std::vector<VelmirClass*> classes = ClassesOf(types, "types");
        std::vector<const VelmirMethod*> constructors =
            VisibleMethods(Class(), kVelmirBindingInstance | kVelmirBindingPublic, true);
        for (const VelmirMethod* constructor : constructors)
        {
            if (constructor->parameters.size() != classes.size())
                continue;
            bool same = true;
            for (size_t i = 0; i < classes.size() && same; ++i)
                same = constructor->parameters[i].type->klass == classes[i] && !constructor->parameters[i].type->byRef;
            if (same)
                return NewMethodObject(constructor);
        }
        return nullptr;
    }
    VelmirArray* GetConstructors()
    {
        BaseObjectList objects;
        for (const VelmirMethod* method : VisibleMethods(Class(), kVelmirBindingInstance | kVelmirBindingPublic, true))
            objects.push_back(NewMethodObject(method));
        return ArrayOf(VelmirBase().classes.constructorInfo, objects);
    }

    // Fields and properties.
    VelmirObject* GetFieldByName(VelmirString* name) { return GetFieldFlags(name, kDefaultLookup); }
    // The first match on the way up wins, so a field of the derived class stands in front of a
    // base field with the same name and no ambiguity is raised.
    VelmirObject* GetFieldFlags(VelmirString* name, int32_t binding)
    {
        if (name == nullptr)
            BaseRaiseArgumentNull("name");
        std::string wanted = VelmirStringToUTF8(name);
        for (const VelmirClass* current = Class(); current != nullptr; current = current->parent)
        {
            for (VelmirField* field : current->fields)
            {
                bool isStatic = (field->flags & kVelmirFieldAttributeStatic) != 0;
                if (SameName(field->name, wanted, binding) && Visible(field->flags, isStatic, current, Class(), binding))
                    return NewFieldObject(field);
            }
        }
        return nullptr;
    }
    // Nothing is compared by name here, so a base field stays in the list when a derived class
    // declares a field of the same name.
    VelmirArray* GetFieldsFlags(int32_t binding)
    {
        BaseObjectList objects;
        for (const VelmirClass* current = Class(); current != nullptr; current = current->parent)
        {
            for (VelmirField* field : current->fields)
            {
                if (Visible(field->flags, (field->flags & kVelmirFieldAttributeStatic) != 0, current, Class(), binding))
                    objects.push_back(NewFieldObject(field));
            }
        }
        return ArrayOf(VelmirBase().classes.fieldInfo, objects);
    }
    VelmirArray* GetFields() { return GetFieldsFlags(kVelmirBindingInstance | kVelmirBindingStatic | kVelmirBindingPublic); }
    // Visibility is taken from an accessor, the getter if there is one. A property with a private
    // getter and a public setter therefore counts as private. With no accessor at all it counts as
    // a public instance property.
    static uint32_t PropertyFlags(const VelmirProperty* property)
    {
        const VelmirMethod* accessor = property->getter != nullptr ? property->getter : property->setter;
        return accessor != nullptr ? accessor->flags : kVelmirMethodAttributePublic;
    }
    VelmirObject* GetPropertyByName(VelmirString* name) { return GetPropertyFlags(name, kDefaultLookup); }
    // Walks like GetFieldFlags: the most derived property with a fitting name and visibility is
    // returned at once, also when there are indexers with other parameters.
    VelmirObject* GetPropertyFlags(VelmirString* name, int32_t binding)
    {
        if (name == nullptr)
            BaseRaiseArgumentNull("name");
        std::string wanted = VelmirStringToUTF8(name);
        for (const VelmirClass* current = Class(); current != nullptr; current = current->parent)
        {
            for (const VelmirProperty* property : current->properties)
            {
                uint32_t flags = PropertyFlags(property);
                if (SameName(property->name, wanted, binding) &&
                    Visible(flags, (flags & kVelmirMethodAttributeStatic) != 0, current, Class(), binding))
                    return NewPropertyObject(property);
            }
        }
        return nullptr;
    }
    VelmirArray* GetProperties()
    {
        BaseObjectList objects;
        for (const VelmirClass* current = Class(); current != nullptr; current = current->parent)
        {
            for (const VelmirProperty* property : current->properties)
            {
                uint32_t flags = PropertyFlags(property);
                if (Visible(flags, (flags & kVelmirMethodAttributeStatic) != 0, current, Class(), kDefaultLookup))
                    objects.push_back(NewPropertyObject(property));
            }
        }
        return ArrayOf(VelmirBase().classes.propertyInfo, objects);
    }

    // InvokeMember(name, flags, binder, target, args): methods only (InvokeMethod).
    VelmirObject* InvokeMember(VelmirString* name, int32_t binding, VelmirObject*, VelmirObject* target, VelmirArray* arguments)
    {
        if (name == nullptr)
            BaseRaiseArgumentNull("name");
        // Field and property access through InvokeMember is not offered, so flags without
        // InvokeMethod are refused before any lookup.
        if ((binding & kVelmirBindingInvokeMethod) == 0)
            BaseRaiseArgument("Must specify binding flags describing the invoke operation required (BindingFlags.InvokeMethod).",
                              "invokeAttr");
        // Visible rejects every member when neither side is named, so both are added. Public and
        // NonPublic are not filled in and must come from the caller.
        if ((binding & (kVelmirBindingInstance | kVelmirBindingStatic)) == 0)
            binding |= kVelmirBindingInstance | kVelmirBindingStatic;
        std::string wanted = VelmirStringToUTF8(name);
        BaseObjectList values = ObjectsOf(arguments);
        const VelmirMethod* chosen = nullptr;
        // Starts below zero so that a method that fits with score 0 is still taken, for example
        // one without parameters.
        int bestScore = -1;
        for (const VelmirMethod* method : Named(VisibleMethods(Class(), binding, false), wanted, binding))
        {
            // A generic method definition has no concrete code to run, so it is no candidate.
            if (method->parameters.size() != values.size() || method->genericDefinition)
                continue;
            int score = 0;
            bool fits = true;
            for (size_t i = 0; i < values.size() && fits; ++i)
            {
                const VelmirClass* parameter = method->parameters[i].type->klass;
                // A null argument fits any parameter and adds nothing to the score.
                if (values[i] == nullptr)
                    continue;
                // An enum parameter also takes a boxed value of the class stored as the enum's
                // elementClass, so a plain integer can be passed for it.
                fits = Assignable(parameter, values[i]->m_Class) ||
                       (VelmirIsValueShape(parameter) && parameter->shape == VelmirClassShape::Enum &&
                        parameter->elementClass == values[i]->m_Class);
                // One point for each argument whose class is exactly the parameter's. With two
                // strings, F(Object, String) scores 1 and F(String, String) scores 2, so the
                // second is called.
                score += values[i]->m_Class == parameter ? 1 : 0;
            }
            // Strictly greater, so on a tie the earlier candidate stays, which is the more derived
            // one. Unlike SelectByTypes, this raises no ambiguity exception.
            if (fits && score > bestScore)
            {
                chosen = method;
                bestScore = score;
            }
        }
        if (chosen == nullptr)
            VelmirBaseRaise(VelmirGetCorlibClass(kVelmirCorlibMissingMethodException),
                            ("Method '" + FullNameOf(Class()) + "." + wanted + "' not found.").c_str());
        if (arguments == nullptr && !values.empty())
            BaseRaiseArgumentNull("args");
        // InvokeWithObjects reads the length of its array, so missing arguments become an empty
        // array.
        VelmirArray* argumentArray =
            arguments != nullptr ? arguments : VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibObject), 0);
        // A target given along with a static method is dropped.
        return InvokeWithObjects(chosen, (chosen->flags & kVelmirMethodAttributeStatic) != 0 ? nullptr : target, argumentArray);
    }

    // Attributes.
    VelmirArray* GetCustomAttributes(bool inherit) { return ClassAttributes(Class(), nullptr, inherit); }
    VelmirArray* GetCustomAttributesOf(VelmirObject* attributeType, bool inherit)
    {
        return ClassAttributes(Class(), AttributeFilter(attributeType), inherit);
    }
    // Counts real attribute objects, so the matching attributes are constructed just to answer the
    // question, and an exception from one of them can surface here.
    bool IsDefined(VelmirObject* attributeType, bool inherit)
    {
        return VelmirArrayGetLength(GetCustomAttributesOf(attributeType, inherit)) > 0;
    }

    // Compares the descriptors, not the objects, so two Type objects for the same type are equal.
    // Any object that is no type gives false.
    bool Equals(VelmirObject* other)
    {
        return other != nullptr && VelmirTypeFromObject(other) != nullptr &&
               VelmirTypeEquals(m_Type, VelmirTypeFromObject(other));
    }
    // Hashes the object's identity, which agrees with Equals as long as equal descriptors share
    // one Type object.
    int32_t GetHashCode() { return BaseIdentityHash(this); }
    // Static, so the left side may be null: two nulls are equal, and null against a type is not.
    static bool OpEquality(VelmirObject* a, VelmirObject* b)
    {
        return a == b || (a != nullptr && static_cast<TypeMembers*>(a)->Equals(b));
    }
    static bool OpInequality(VelmirObject* a, VelmirObject* b) { return !OpEquality(a, b); }
};

// ---- MemberInfo kinds ----

struct MethodMembers : MethodObject
{
    // The members of this struct serve both MethodInfo and ConstructorInfo and run with the
    // managed object as `this`, so the struct must not add fields to MethodObject.
    VelmirString* GetName() { return Text(m_Method->name); }
    VelmirObject* GetDeclaringType() { return TypeOf(m_Method->klass); }
    bool GetIsStatic() { return (m_Method->flags & kVelmirMethodAttributeStatic) != 0; }
    bool GetIsPublic() { return Access(m_Method->flags) == kVelmirMethodAttributePublic; }
    bool GetIsPrivate() { return Access(m_Method->flags) == kVelmirMethodAttributePrivate; }
    bool GetIsFamily() { return Access(m_Method->flags) == kVelmirMethodAttributeFamily; }
    bool GetIsVirtual() { return (m_Method->flags & kVelmirMethodAttributeVirtual) != 0; }
    bool GetIsAbstract() { return (m_Method->flags & kVelmirMethodAttributeAbstract) != 0; }
    bool GetIsConstructor() { return IsConstructor(m_Method); }
    bool GetIsGenericMethodDefinition() { return m_Method->genericDefinition; }
    int32_t GetAttributes() { return static_cast<int32_t>(m_Method->flags); }
    VelmirObject* GetReturnType() { return TypeOf(m_Method->returnType); }
    // Makes a new ParameterInfo for each parameter. The array index and m_Position agree, and a
    // method without parameters gives an empty array.
    VelmirArray* GetParameters()
    {
        BaseObjectList objects;
        for (size_t i = 0; i < m_Method->parameters.size(); ++i)
        {
            auto* parameter = static_cast<ParameterObject*>(VelmirObjectNew(VelmirBase().classes.parameterInfo));
            if (parameter == nullptr)
                BaseRaiseInvalidOperation("Out of memory making a ParameterInfo.");
            parameter->m_Method = m_Method;
            parameter->m_Position = static_cast<int32_t>(i);
            objects.push_back(parameter);
        }
        return ArrayOf(VelmirBase().classes.parameterInfo, objects);
    }
    // Also registered on ConstructorInfo, where it runs the constructor on an object that exists
    // already. Construct is the form that makes a new one.
    VelmirObject* Invoke(VelmirObject* target, VelmirArray* arguments)
    {
        if (m_Method->genericDefinition)
            BaseRaiseInvalidOperation("Late bound operations cannot be performed on generic method definitions.");
        VelmirArray* values = arguments != nullptr ? arguments : VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibObject), 0);
        return InvokeWithObjects(m_Method, target, values);
    }
    // ConstructorInfo.Invoke(args): a new object with the constructor run.
    VelmirObject* Construct(VelmirArray* arguments)
    {
        VelmirClass* klass = m_Method->klass;
        // Checked before anything is allocated, as an object of an abstract class must not come
        // into being.
        if ((klass->flags & kVelmirTypeAttributeAbstract) != 0)
            VelmirBaseRaise(VelmirBase().classes.memberAccessException, "Cannot create an instance of an abstract class.");
        VelmirObject* object = VelmirObjectNew(klass);
        if (object == nullptr)
            BaseRaiseInvalidOperation("Cannot create the object.");
        VelmirArray* values = arguments != nullptr ? arguments : VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibObject), 0);
        // The constructor's result is ignored because the object itself is the answer. If the
        // constructor raises, the object is not handed out. For a value type the object is a box,
        // and InvokeWithObjects passes its content as the receiver.
        InvokeWithObjects(m_Method, object, values);
        return object;
    }
    // Passes no target, the form for static methods; the overload with a target binds one.
    VelmirDelegate* CreateDelegate(VelmirObject* delegateType)
    {
        return VelmirDelegateCreate(RequiredClass(delegateType, "delegateType"), nullptr, m_Method);
    }
    VelmirDelegate* CreateDelegateTarget(VelmirObject* delegateType, VelmirObject* target)
    {
        return VelmirDelegateCreate(RequiredClass(delegateType, "delegateType"), target, m_Method);
    }
    VelmirArray* GetCustomAttributes(bool inherit) { return MethodAttributes(m_Method, nullptr, inherit); }
    VelmirArray* GetCustomAttributesOf(VelmirObject* attributeType, bool inherit)
    {
        return MethodAttributes(m_Method, AttributeFilter(attributeType), inherit);
    }
    bool IsDefined(VelmirObject* attributeType, bool inherit)
    {
        return VelmirArrayGetLength(GetCustomAttributesOf(attributeType, inherit)) > 0;
    }
    // The return type appears with its short name, parameters with their full names: a method Find
    // that returns N.Item and takes an int by reference gives "Item Find(System.Int32&)". The "&"
    // is added here because FullNameOf sees only the class.
    VelmirString* ToString()
    {
        std::string text = m_Method->returnType->klass->name + " " + m_Method->name + "(";
        for (size_t i = 0; i < m_Method->parameters.size(); ++i)
        {
            if (i != 0)
                text += ", ";
            text += FullNameOf(m_Method->parameters[i].type->klass) + (m_Method->parameters[i].type->byRef ? "&" : "");
        }
        return Text(text + ")");
    }
    // The class comparison comes first because it makes the cast valid: only an object of the same
    // class is sure to have the MethodObject layout.
    bool Equals(VelmirObject* other)
    {
        return other != nullptr && other->m_Class == m_Class && static_cast<MethodObject*>(other)->m_Method == m_Method;
    }
    // Built from the same pointer that Equals compares, so equal objects have equal hashes. The
    // shift drops the low bits, which hardly differ between aligned addresses.
    int32_t GetHashCode() { return static_cast<int32_t>(reinterpret_cast<uintptr_t>(m_Method) >> 4); }
};

// Reads everything through the stored method and position and keeps no name or type of its own;
// like the other member structs it must not add fields.
struct ParameterMembers : ParameterObject
{
    VelmirObject* GetParameterType() { return TypeOf(m_Method->parameters[static_cast<size_t>(m_Position)].type); }
    VelmirString* GetName() { return Text(m_Method->parameters[static_cast<size_t>(m_Position)].name); }
    int32_t GetPosition() { return m_Position; }
    // Makes a new method object each time, so the result has to be compared with Equals and not by
    // reference.
    VelmirObject* GetMember() { return NewMethodObject(m_Method); }
};

// Works on the managed FieldInfo object in place. Reading and writing a value both go through
// Address, which holds all checks on the target.
struct FieldMembers : FieldObject
{
    VelmirString* GetName() { return Text(m_Field->name); }
    VelmirObject* GetFieldType() { return TypeOf(m_Field->type); }
    VelmirObject* GetDeclaringType() { return TypeOf(m_Field->parent); }
    int32_t GetAttributes() { return static_cast<int32_t>(m_Field->flags); }
    bool GetIsStatic() { return (m_Field->flags & kVelmirFieldAttributeStatic) != 0; }
    bool GetIsPublic() { return Access(m_Field->flags) == kVelmirFieldAttributePublic; }
    bool GetIsPrivate() { return Access(m_Field->flags) == kVelmirFieldAttributePrivate; }
    bool GetIsInitOnly() { return (m_Field->flags & kVelmirFieldAttributeInitOnly) != 0; }
    bool GetIsLiteral() { return (m_Field->flags & kVelmirFieldAttributeLiteral) != 0; }
    bool GetIsNotSerialized() { return (m_Field->flags & kVelmirFieldAttributeNotSerialized) != 0; }
    // Finds the storage of the field. A static field has an address of its own, and the target is
    // then ignored, even if it is null. For an instance field the offset counts from the start of
    // the object, header included.
    void* Address(VelmirObject* target)
    {
        if (m_Field->staticAddress != nullptr)
            return m_Field->staticAddress;
        if (target == nullptr)
            VelmirBaseRaise(VelmirBase().classes.targetException, "Non-static field requires a target.");
        // Must come before the pointer arithmetic: in an object of another class the offset would
        // point at unrelated memory.
        if (!VelmirClassIsSubclassOf(target->m_Class, m_Field->parent, true))
            BaseRaiseArgument(("Field '" + m_Field->name + "' defined on type '" + FullNameOf(m_Field->parent) +
                               "' is not a field on the target object which is of type '" + FullNameOf(target->m_Class) + "'.")
                                  .c_str());
        return reinterpret_cast<char*>(target) + m_Field->offset;
    }
    VelmirObject* GetValue(VelmirObject* target) { return BaseBox(BaseElementOf(m_Field->type), Address(target)); }
    void SetValue(VelmirObject* target, VelmirObject* value)
    {
        // A constant is refused before the target is looked at. Init-only fields are not refused
        // here.
        if ((m_Field->flags & kVelmirFieldAttributeLiteral) != 0)
            VelmirBaseRaise(VelmirBase().classes.fieldAccessException, "Cannot set a constant field.");
        BaseUnboxInto(BaseElementOf(m_Field->type), value, Address(target));
    }
    // The inherit argument has no effect, since a field overrides nothing.
    VelmirArray* GetCustomAttributes(bool) { return FieldAttributes(m_Field, nullptr); }
    VelmirArray* GetCustomAttributesOf(VelmirObject* attributeType, bool)
    {
        return FieldAttributes(m_Field, AttributeFilter(attributeType));
    }
    bool IsDefined(VelmirObject* attributeType, bool inherit)
    {
        return VelmirArrayGetLength(GetCustomAttributesOf(attributeType, inherit)) > 0;
    }
};

// A property has no storage of its own here; reading and writing are calls of its accessors
// through InvokeWithObjects, with the same checks on the target as a direct call.
struct PropertyMembers : PropertyObject
{
    VelmirString* GetName() { return Text(m_Property->name); }
    VelmirObject* GetDeclaringType() { return TypeOf(m_Property->parent); }
    VelmirObject* GetPropertyType()
    {
        if (m_Property->getter != nullptr)
            return TypeOf(m_Property->getter->returnType);
        const VelmirMethod* setter = m_Property->setter;
        // Without a getter the type comes from the setter's last parameter, the value, which
        // stands after any index parameters. A property with neither accessor gives null.
        return setter != nullptr && !setter->parameters.empty() ? TypeOf(setter->parameters.back().type) : nullptr;
    }
    bool GetCanRead() { return m_Property->getter != nullptr; }
    bool GetCanWrite() { return m_Property->setter != nullptr; }
    VelmirObject* GetGetMethod() { return NewMethodObject(m_Property->getter); }
    VelmirObject* GetSetMethod() { return NewMethodObject(m_Property->setter); }
    VelmirObject* GetValue(VelmirObject* target, VelmirArray* index)
    {
        if (m_Property->getter == nullptr)
            BaseRaiseArgument("Property get method not found.");
        return InvokeWithObjects(m_Property->getter, target,
                                 index != nullptr ? index : VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibObject), 0));
    }
    // The setter takes the index values first and the new value last: index {3} and value "x"
    // become the arguments {3, "x"}. They go into a new array, so the copy back in
    // InvokeWithObjects does not touch the caller's index array.
    void SetValue(VelmirObject* target, VelmirObject* value, VelmirArray* index)
    {
        if (m_Property->setter == nullptr)
            BaseRaiseArgument("Property set method not found.");
        BaseObjectList values = ObjectsOf(index);
        values.push_back(value);
        InvokeWithObjects(m_Property->setter, target, ArrayOf(VelmirGetCorlibClass(kVelmirCorlibObject), values));
    }
};

// Delegate members that need reflection objects.
struct DelegateReflection
{
    // A null method is refused here, but a null target is passed on. VelmirReflectionMethodOf
    // takes the metadata pointer out of the object.
    static VelmirDelegate* CreateDelegate(VelmirObject* type, VelmirObject* target, VelmirObject* method)
    {
        if (method == nullptr)
            BaseRaiseArgumentNull("method");
        return VelmirDelegateCreate(RequiredClass(type, "type"), target, VelmirReflectionMethodOf(method));
    }
    static VelmirDelegate* CreateStaticDelegate(VelmirObject* type, VelmirObject* method)
    {
        if (method == nullptr)
            BaseRaiseArgumentNull("method");
        const VelmirMethod* target = VelmirReflectionMethodOf(method);
        // This form has no target to give, so an instance method is refused before the delegate is
        // made.
        if (target != nullptr && (target->flags & kVelmirMethodAttributeStatic) == 0)
            BaseRaiseArgument("Delegate to an instance method cannot have null 'this'.", "method");
        return VelmirDelegateCreate(RequiredClass(type, "type"), nullptr, target);
    }
    // Binds by name to an instance method of the target, public or not; static methods are outside
    // the flags, and private ones count only if the target's own class declares them. A target is
    // therefore required.
    static VelmirDelegate* CreateDelegateByName(VelmirObject* type, VelmirObject* target, VelmirString* name)
    {
        if (target == nullptr)
            BaseRaiseArgumentNull("target");
        if (name == nullptr)
            BaseRaiseArgumentNull("method");
        VelmirClass* delegateClass = RequiredClass(type, "type");
        const VelmirMethod* invoke = VelmirDelegateTypeGetInvoke(delegateClass);
        std::string wanted = VelmirStringToUTF8(name);
        // The delegate's own parameter classes choose the overload. SelectByTypes accepts wider
        // parameters, so a delegate that takes Derived can bind to F(Base).
        std::vector<VelmirClass*> types;
        if (invoke != nullptr)
        {
            for (const VelmirParameter& parameter : invoke->parameters)
                types.push_back(parameter.type->klass);
        }
        // The flags passed to Named are 0, so the name has to match in case.
        const VelmirMethod* found = SelectByTypes(
            Named(VisibleMethods(target->m_Class, kVelmirBindingInstance | kVelmirBindingPublic | kVelmirBindingNonPublic, false),
                  wanted, 0),
            types);
        if (found == nullptr)
            BaseRaiseArgument(
                "Cannot bind to the target method because its signature is not compatible with that of the delegate type.");
        return VelmirDelegateCreate(delegateClass, target, found);
    }
    // The delegate comes in as an ordinary argument, so the null check has to be made here, before
    // m_Method is read.
    static VelmirObject* GetMethod(VelmirDelegate* self) { return NewMethodObject(NullCheck(self)->m_Method); }
    static VelmirObject* DynamicInvoke(VelmirDelegate* self, VelmirArray* arguments)
    {
        // Looks up Invoke on the delegate's own class and calls it with the delegate as target, so
        // the call takes the same path as any reflected method call, by-reference results
        // included.
        const VelmirMethod* invoke = VelmirDelegateTypeGetInvoke(NullCheck(self)->m_Class);
        if (invoke == nullptr)
            BaseRaiseInvalidOperation("The delegate has no Invoke method.");
        return InvokeWithObjects(invoke, self,
                                 arguments != nullptr ? arguments : VelmirArrayNew(VelmirGetCorlibClass(kVelmirCorlibObject), 0));
    }
};
} // namespace

// Entry to the name reader for the rest of the runtime. A null name, malformed text and an unknown
// type all give null; raising is left to the caller, as GetTypeThrow does.
VelmirClass* VelmirReflectionFindClass(const char* name)
{
    if (name == nullptr)
        return nullptr;
    TypeNameReader reader{std::string_view(name)};
    return reader.Read(false);
}

// A null attributeClass asks for all attributes. A null class gives a null array, while a class
// without matching attributes gives an empty one.
VelmirArray* VelmirReflectionClassAttributes(const VelmirClass* klass, const VelmirClass* attributeClass, bool inherit)
{
    return klass != nullptr ? ClassAttributes(klass, attributeClass, inherit) : nullptr;
}

// The same contract for methods; with inherit, the overridden methods of base classes are asked
// too.
VelmirArray* VelmirReflectionMethodAttributes(const VelmirMethod* method, const VelmirClass* attributeClass, bool inherit)
{
    return method != nullptr ? MethodAttributes(method, attributeClass, inherit) : nullptr;
}

std::string VelmirReflectionFullName(const VelmirClass* klass)
{
    return klass != nullptr ? FullNameOf(klass) : std::string();
}

// Calls FullNameOf and is called by it for each generic argument, so the arguments inside the
// brackets carry their own assemblies. The assembly at the end is that of the outermost type.
std::string VelmirReflectionAssemblyQualifiedName(const VelmirClass* klass)
{
    if (klass == nullptr)
        return std::string();
    const VelmirClass* owner = klass;
    // Arrays are unwrapped first, then a generic instance is replaced by its definition. For an
    // array of N.Box instances the assembly written is the one that holds N.Box, where Read will
    // look the name up.
    while (owner->shape == VelmirClassShape::Array)
        owner = owner->elementClass;
    if (owner->genericClass != nullptr)
        owner = owner->genericClass;
    // The version part is the same fixed text for every assembly. Reading the name back skips it,
    // so only the simple name has to be right.
    return FullNameOf(klass) + ", " + owner->image->assembly->name + ", Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
}

VelmirObject* VelmirReflectionMethodObject(const VelmirMethod* method)
{
    return NewMethodObject(method);
}

const VelmirMethod* VelmirReflectionMethodOf(const VelmirObject* methodInfo)
{
    const VelmirBaseClasses& c = VelmirBase().classes;
    // Accepts just the two classes made with the MethodObject layout. Any other object gives null,
    // because the cast below would read a foreign field.
    if (methodInfo == nullptr || (methodInfo->m_Class != c.methodInfo && methodInfo->m_Class != c.constructorInfo))
        return nullptr;
    return static_cast<const MethodObject*>(methodInfo)->m_Method;
}

// Runs in dependency order: classes first, then the descriptors made from them, then the methods
// whose signatures use those descriptors. The class pointers stored in `c` are what the object
// makers and raise calls above read at run time.
void VelmirBaseRegisterReflection(VelmirImage* image, VelmirBaseState& state)
{
    VelmirBaseClasses& c = state.classes;
    const char* reflection = "System.Reflection";
    // These descriptors are shared by the signatures below. They describe corlib classes, which
    // must therefore exist before this function runs.
    const VelmirType* voidType = BaseType(kVelmirCorlibVoid);
    const VelmirType* boolType = BaseType(kVelmirCorlibBoolean);
    const VelmirType* intType = BaseType(kVelmirCorlibInt32);
    const VelmirType* stringType = BaseType(kVelmirCorlibString);
    const VelmirType* objectType = BaseType(kVelmirCorlibObject);
    const VelmirType* typeType = BaseType(kVelmirCorlibType);
    const VelmirType* objectArray = BaseArrayType(VelmirGetCorlibClass(kVelmirCorlibObject));
    const VelmirType* typeArray = BaseArrayType(VelmirGetCorlibClass(kVelmirCorlibType));

    // Exceptions of reflection.
    VelmirClass* systemException = VelmirGetCorlibClass(kVelmirCorlibSystemException);
    // The exception classes add no fields, so each has exactly the size of VelmirException.
    c.typeLoadException = BaseAddClass(image, "System", "TypeLoadException", sizeof(VelmirException), systemException);
    c.ambiguousMatchException =
        BaseAddClass(image, reflection, "AmbiguousMatchException", sizeof(VelmirException), systemException);
    c.targetException = BaseAddClass(image, reflection, "TargetException", sizeof(VelmirException), systemException);
    // The wrapper of an exception raised by an invoked method (its inner exception), for code that looks through it.
    VelmirClass* targetInvocationException = BaseAddClass(image, reflection, "TargetInvocationException", sizeof(VelmirException),
                                                          VelmirGetCorlibClass(kVelmirCorlibException));
    // Taken from corlib and not added here. It has to be set before the next statement, which uses
    // it as the parent of FieldAccessException.
    c.memberAccessException = VelmirGetCorlibClass(kVelmirCorlibMemberAccessException);
    c.fieldAccessException =
        BaseAddClass(image, "System", "FieldAccessException", sizeof(VelmirException), c.memberAccessException);
    // The constants are above the largest positive int32_t, so the cast turns them into negative
    // numbers with the same bits.
    state.hresults[c.typeLoadException] = static_cast<int32_t>(0x80131522);
    state.hresults[c.ambiguousMatchException] = static_cast<int32_t>(0x8000211D);
    state.hresults[c.targetException] = static_cast<int32_t>(0x80131603);
    state.hresults[targetInvocationException] = static_cast<int32_t>(0x80131604);
    state.hresults[c.fieldAccessException] = static_cast<int32_t>(0x80131507);

    c.bindingFlags = VelmirImageAddClass(
        image, {.nameSpace = reflection, .name = "BindingFlags", .kind = kVelmirClassKindEnum, .flags = kBaseClassFlags});
    // Managed code combines these with OR and passes the sum as a plain number, for example
    // Instance and Public as 4 + 16 = 20. They must agree with the kVelmirBinding constants that
    // Visible tests.
    const std::pair<const char*, int64_t> bindingMembers[] = {
        {"Default", 0},     {"IgnoreCase", 1},  {"DeclaredOnly", 2},      {"Instance", 4},       {"Static", 8},
        {"Public", 16},     {"NonPublic", 32},  {"FlattenHierarchy", 64}, {"InvokeMethod", 256}, {"CreateInstance", 512},
        {"GetField", 1024}, {"SetField", 2048}, {"GetProperty", 4096},    {"SetProperty", 8192}};
    for (const auto& [name, value] : bindingMembers)
        VelmirEnumAddMember(c.bindingFlags, name, value);
    const VelmirType* bindingType = BaseType(c.bindingFlags);
    // Binder and ParameterModifier exist so that the long signatures of GetMethod and InvokeMember
    // can be declared; the methods behind them ignore those arguments.
    c.binder = BaseAddClass(image, reflection, "Binder", kVelmirObjectHeaderSize, nullptr,
                            kBaseClassFlags | kVelmirTypeAttributeAbstract);
    // A value type with one array reference, hence the size of a pointer.
    c.parameterModifier = VelmirImageAddClass(image, {.nameSpace = reflection,
                                                      .name = "ParameterModifier",
                                                      .kind = kVelmirClassKindValueType,
                                                      .size = sizeof(void*),
                                                      .flags = kBaseClassFlags});
    VelmirClassBuilder(c.parameterModifier)
        .Field("_byRef", BaseArrayType(VelmirGetCorlibClass(kVelmirCorlibBoolean)), 0, kVelmirFieldAttributePrivate);
    const VelmirType* binderType = BaseType(c.binder);
    const VelmirType* modifiersType = BaseArrayType(c.parameterModifier);

    // Parents are registered before the classes derived from them, since BaseAddClass takes the
    // parent's pointer.
    c.memberInfo = BaseAddClass(image, reflection, "MemberInfo", kVelmirObjectHeaderSize, nullptr,
                                kBaseClassFlags | kVelmirTypeAttributeAbstract);
    // Abstract, yet it already has the size of MethodObject, so MethodInfo and ConstructorInfo add
    // nothing to it.
    c.methodBase = BaseAddClass(image, reflection, "MethodBase", sizeof(MethodObject), c.memberInfo,
                                kBaseClassFlags | kVelmirTypeAttributeAbstract);
    c.methodInfo = BaseAddClass(image, reflection, "MethodInfo", sizeof(MethodObject), c.methodBase);
    c.constructorInfo = BaseAddClass(image, reflection, "ConstructorInfo", sizeof(MethodObject), c.methodBase);
    // The size has to be that of the C++ struct: VelmirObjectNew allocates by class, and
    // NewFieldObject then writes through a cast pointer.
    c.fieldInfo = BaseAddClass(image, reflection, "FieldInfo", sizeof(FieldObject), c.memberInfo);
    c.propertyInfo = BaseAddClass(image, reflection, "PropertyInfo", sizeof(PropertyObject), c.memberInfo);
    c.parameterInfo = BaseAddClass(image, reflection, "ParameterInfo", sizeof(ParameterObject));
    const VelmirType* methodInfoType = BaseType(c.methodInfo);

    // The Type class itself comes from corlib; this only adds members to it.
    VelmirClassBuilder type(VelmirGetCorlibClass(kVelmirCorlibType));
    using T = TypeMembers;
    // Overloads share one managed name and differ in their parameter lists, so several C++ methods
    // appear as "GetType" or "GetMethod". Properties refer to their accessor by its "get_" name,
    // so renaming an accessor means changing both entries.
    type.Method<&T::GetTypeByName>("GetType", typeType, {{stringType, "typeName"}}, kBaseStatic)
        .Method<&T::GetTypeThrow>("GetType", typeType, {{stringType, "typeName"}, {boolType, "throwOnError"}}, kBaseStatic)
        .Method<&T::GetTypeFromHandle>("GetTypeFromHandle", typeType, {{typeType, "handle"}}, kBaseStatic)
        .Method<&T::OpEquality>("op_Equality", boolType, {{typeType, "left"}, {typeType, "right"}},
                                kBaseStatic | kVelmirMethodAttributeSpecialName)
        .Method<&T::OpInequality>("op_Inequality", boolType, {{typeType, "left"}, {typeType, "right"}},
                                  kBaseStatic | kVelmirMethodAttributeSpecialName)
        .Method<&T::GetName>("get_Name", stringType, {}, kBaseVirtual)
        .Method<&T::GetNamespace>("get_Namespace", stringType, {}, kBaseVirtual)
        .Method<&T::GetFullName>("get_FullName", stringType, {}, kBaseVirtual)
        .Method<&T::GetAssemblyQualifiedName>("get_AssemblyQualifiedName", stringType, {}, kBaseVirtual)
        .Method<&T::ToString>("ToString", stringType, {}, kBaseVirtual)
        .Method<&T::Equals>("Equals", boolType, {{objectType, "o"}}, kBaseVirtual)
        .Method<&T::GetHashCode>("GetHashCode", intType, {}, kBaseVirtual)
        .Method<&T::GetBaseType>("get_BaseType", typeType, {}, kBaseVirtual)
        .Method<&T::GetDeclaringType>("get_DeclaringType", typeType, {}, kBaseVirtual)
        .Method<&T::GetIsPrimitive>("get_IsPrimitive", boolType, {})
        .Method<&T::GetIsValueType>("get_IsValueType", boolType, {})
        .Method<&T::GetIsInterface>("get_IsInterface", boolType, {})
        .Method<&T::GetIsAbstract>("get_IsAbstract", boolType, {})
        .Method<&T::GetIsSealed>("get_IsSealed", boolType, {})
        .Method<&T::GetIsClass>("get_IsClass", boolType, {})
        .Method<&T::GetIsEnum>("get_IsEnum", boolType, {})
        .Method<&T::GetIsArray>("get_IsArray", boolType, {})
        .Method<&T::GetIsPublic>("get_IsPublic", boolType, {})
        .Method<&T::GetIsSerializable>("get_IsSerializable", boolType, {})
        .Method<&T::GetIsGenericType>("get_IsGenericType", boolType, {}, kBaseVirtual)
        .Method<&T::GetIsGenericTypeDefinition>("get_IsGenericTypeDefinition", boolType, {}, kBaseVirtual)
        .Method<&T::IsAssignableFrom>("IsAssignableFrom", boolType, {{typeType, "c"}}, kBaseVirtual)
        .Method<&T::IsSubclassOf>("IsSubclassOf", boolType, {{typeType, "c"}}, kBaseVirtual)
        .Method<&T::IsInstanceOfType>("IsInstanceOfType", boolType, {{objectType, "o"}}, kBaseVirtual)
        .Method<&T::GetElementType>("GetElementType", typeType, {}, kBaseVirtual)
        .Method<&T::GetGenericArguments>("GetGenericArguments", typeArray, {}, kBaseVirtual)
        .Method<&T::GetGenericTypeDefinition>("GetGenericTypeDefinition", typeType, {}, kBaseVirtual)
        .Method<&T::MakeGenericType>("MakeGenericType", typeType, {{typeArray, "typeArguments"}}, kBaseVirtual)
        .Method<&T::MakeArrayType>("MakeArrayType", typeType, {}, kBaseVirtual)
        .Method<&T::GetInterfaces>("GetInterfaces", typeArray, {}, kBaseVirtual)
        .Method<&T::GetMethodByName>("GetMethod", methodInfoType, {{stringType, "name"}})
        .Method<&T::GetMethodFlags>("GetMethod", methodInfoType, {{stringType, "name"}, {bindingType, "bindingAttr"}})
        .Method<&T::GetMethodTypes>("GetMethod", methodInfoType, {{stringType, "name"}, {typeArray, "types"}})
        .Method<&T::GetMethodFull>("GetMethod", methodInfoType,
                                   {{stringType, "name"},
                                    {bindingType, "bindingAttr"},
                                    {binderType, "binder"},
                                    {typeArray, "types"},
                                    {modifiersType, "modifiers"}})
        .Method<&T::GetMethods>("GetMethods", BaseArrayType(c.methodInfo), {})
        .Method<&T::GetMethodsFlags>("GetMethods", BaseArrayType(c.methodInfo), {{bindingType, "bindingAttr"}}, kBaseVirtual)
        .Method<&T::GetConstructor>("GetConstructor", BaseType(c.constructorInfo), {{typeArray, "types"}})
        .Method<&T::GetConstructors>("GetConstructors", BaseArrayType(c.constructorInfo), {})
        .Method<&T::GetFieldByName>("GetField", BaseType(c.fieldInfo), {{stringType, "name"}})
        .Method<&T::GetFieldFlags>("GetField", BaseType(c.fieldInfo), {{stringType, "name"}, {bindingType, "bindingAttr"}},
                                   kBaseVirtual)
        .Method<&T::GetFields>("GetFields", BaseArrayType(c.fieldInfo), {})
        .Method<&T::GetFieldsFlags>("GetFields", BaseArrayType(c.fieldInfo), {{bindingType, "bindingAttr"}}, kBaseVirtual)
        .Method<&T::GetPropertyByName>("GetProperty", BaseType(c.propertyInfo), {{stringType, "name"}})
        .Method<&T::GetPropertyFlags>("GetProperty", BaseType(c.propertyInfo),
                                      {{stringType, "name"}, {bindingType, "bindingAttr"}})
        .Method<&T::GetProperties>("GetProperties", BaseArrayType(c.propertyInfo), {})
        .Method<&T::InvokeMember>("InvokeMember", objectType,
                                  {{stringType, "name"},
                                   {bindingType, "invokeAttr"},
                                   {binderType, "binder"},
                                   {objectType, "target"},
                                   {objectArray, "args"}},
                                  kBaseVirtual)
        .Method<&T::GetCustomAttributes>("GetCustomAttributes", objectArray, {{boolType, "inherit"}}, kBaseVirtual)
        .Method<&T::GetCustomAttributesOf>("GetCustomAttributes", objectArray,
                                           {{typeType, "attributeType"}, {boolType, "inherit"}}, kBaseVirtual)
        .Method<&T::IsDefined>("IsDefined", boolType, {{typeType, "attributeType"}, {boolType, "inherit"}}, kBaseVirtual)
        .Property("Name", "get_Name", nullptr)
        .Property("Namespace", "get_Namespace", nullptr)
        .Property("FullName", "get_FullName", nullptr)
        .Property("AssemblyQualifiedName", "get_AssemblyQualifiedName", nullptr)
        .Property("BaseType", "get_BaseType", nullptr)
        .Property("IsPrimitive", "get_IsPrimitive", nullptr)
        .Property("IsValueType", "get_IsValueType", nullptr)
        .Property("IsInterface", "get_IsInterface", nullptr)
        .Property("IsAbstract", "get_IsAbstract", nullptr);

    using M = MethodMembers;
    // Both classes have the layout of MethodObject, so one set of members can be registered twice.
    for (VelmirClass* klass : {c.methodInfo, c.constructorInfo})
    {
        VelmirClassBuilder builder(klass);
        // The metadata pointer is declared as a private IntPtr at its C++ offset, so the managed
        // field list accounts for the space it takes.
        builder
            .Field("_method", BaseType(kVelmirCorlibIntPtr), VelmirOffsetOf(&MethodObject::m_Method),
                   kVelmirFieldAttributePrivate)
            .Method<&M::GetName>("get_Name", stringType, {}, kBaseVirtual)
            .Method<&M::GetDeclaringType>("get_DeclaringType", typeType, {}, kBaseVirtual)
            .Method<&M::GetIsStatic>("get_IsStatic", boolType, {})
            .Method<&M::GetIsPublic>("get_IsPublic", boolType, {})
            .Method<&M::GetIsPrivate>("get_IsPrivate", boolType, {})
            .Method<&M::GetIsFamily>("get_IsFamily", boolType, {})
            .Method<&M::GetIsVirtual>("get_IsVirtual", boolType, {})
            .Method<&M::GetIsAbstract>("get_IsAbstract", boolType, {})
            .Method<&M::GetIsConstructor>("get_IsConstructor", boolType, {})
            .Method<&M::GetIsGenericMethodDefinition>("get_IsGenericMethodDefinition", boolType, {}, kBaseVirtual)
            .Method<&M::GetAttributes>("get_Attributes", intType, {}, kBaseVirtual)
            .Method<&M::GetParameters>("GetParameters", BaseArrayType(c.parameterInfo), {}, kBaseVirtual)
            .Method<&M::GetCustomAttributes>("GetCustomAttributes", objectArray, {{boolType, "inherit"}}, kBaseVirtual)
            .Method<&M::GetCustomAttributesOf>("GetCustomAttributes", objectArray,
                                               {{typeType, "attributeType"}, {boolType, "inherit"}}, kBaseVirtual)
            .Method<&M::IsDefined>("IsDefined", boolType, {{typeType, "attributeType"}, {boolType, "inherit"}}, kBaseVirtual)
            .Method<&M::ToString>("ToString", stringType, {}, kBaseVirtual)
            .Method<&M::Equals>("Equals", boolType, {{objectType, "obj"}}, kBaseVirtual)
            .Method<&M::GetHashCode>("GetHashCode", intType, {}, kBaseVirtual)
            .Method<&M::Invoke>("Invoke", objectType, {{objectType, "obj"}, {objectArray, "parameters"}}, kBaseVirtual)
            .Property("Name", "get_Name", nullptr)
            .Property("DeclaringType", "get_DeclaringType", nullptr)
            .Property("IsStatic", "get_IsStatic", nullptr);
        // Only a MethodInfo has a return type and can make delegates. A ConstructorInfo instead
        // gets a second Invoke without a target, which runs Construct and returns the new object.
        if (klass == c.methodInfo)
            builder.Method<&M::GetReturnType>("get_ReturnType", typeType, {}, kBaseVirtual)
                .Method<&M::CreateDelegate>("CreateDelegate", BaseType(c.delegate), {{typeType, "delegateType"}}, kBaseVirtual)
                .Method<&M::CreateDelegateTarget>("CreateDelegate", BaseType(c.delegate),
                                                  {{typeType, "delegateType"}, {objectType, "target"}}, kBaseVirtual)
                .Property("ReturnType", "get_ReturnType", nullptr);
        else
            builder.Method<&M::Construct>("Invoke", objectType, {{objectArray, "parameters"}}, kBaseVirtual);
    }

    using P = ParameterMembers;
    // Both C++ fields are declared with their offsets, the pointer as IntPtr and the position as
    // Int32. get_Member is typed as MemberInfo, which covers methods and constructors alike.
    VelmirClassBuilder(c.parameterInfo)
        .Field("_method", BaseType(kVelmirCorlibIntPtr), VelmirOffsetOf(&ParameterObject::m_Method), kVelmirFieldAttributePrivate)
        .Field("_position", intType, VelmirOffsetOf(&ParameterObject::m_Position), kVelmirFieldAttributePrivate)
        .Method<&P::GetParameterType>("get_ParameterType", typeType, {}, kBaseVirtual)
        .Method<&P::GetName>("get_Name", stringType, {}, kBaseVirtual)
        .Method<&P::GetPosition>("get_Position", intType, {}, kBaseVirtual)
        .Method<&P::GetMember>("get_Member", BaseType(c.memberInfo), {}, kBaseVirtual)
        .Property("ParameterType", "get_ParameterType", nullptr)
        .Property("Name", "get_Name", nullptr)
        .Property("Position", "get_Position", nullptr);

    using F = FieldMembers;
    // Both forms of GetCustomAttributes keep the inherit parameter in the signature, although the
    // field versions ignore it.
    VelmirClassBuilder(c.fieldInfo)
        .Field("_field", BaseType(kVelmirCorlibIntPtr), VelmirOffsetOf(&FieldObject::m_Field), kVelmirFieldAttributePrivate)
        .Method<&F::GetName>("get_Name", stringType, {}, kBaseVirtual)
        .Method<&F::GetFieldType>("get_FieldType", typeType, {}, kBaseVirtual)
        .Method<&F::GetDeclaringType>("get_DeclaringType", typeType, {}, kBaseVirtual)
        .Method<&F::GetAttributes>("get_Attributes", intType, {}, kBaseVirtual)
        .Method<&F::GetIsStatic>("get_IsStatic", boolType, {})
        .Method<&F::GetIsPublic>("get_IsPublic", boolType, {})
        .Method<&F::GetIsPrivate>("get_IsPrivate", boolType, {})
        .Method<&F::GetIsInitOnly>("get_IsInitOnly", boolType, {})
        .Method<&F::GetIsLiteral>("get_IsLiteral", boolType, {})
        .Method<&F::GetIsNotSerialized>("get_IsNotSerialized", boolType, {})
        .Method<&F::GetValue>("GetValue", objectType, {{objectType, "obj"}}, kBaseVirtual)
        .Method<&F::SetValue>("SetValue", voidType, {{objectType, "obj"}, {objectType, "value"}}, kBaseVirtual)
        .Method<&F::GetCustomAttributes>("GetCustomAttributes", objectArray, {{boolType, "inherit"}}, kBaseVirtual)
        .Method<&F::GetCustomAttributesOf>("GetCustomAttributes", objectArray,
                                           {{typeType, "attributeType"}, {boolType, "inherit"}}, kBaseVirtual)
        .Method<&F::IsDefined>("IsDefined", boolType, {{typeType, "attributeType"}, {boolType, "inherit"}}, kBaseVirtual)
        .Property("Name", "get_Name", nullptr)
        .Property("FieldType", "get_FieldType", nullptr);

    using R = PropertyMembers;
    // GetValue and SetValue are registered only with the index parameter; for a plain property
    // null can be passed there.
    VelmirClassBuilder(c.propertyInfo)
        .Field("_property", BaseType(kVelmirCorlibIntPtr), VelmirOffsetOf(&PropertyObject::m_Property),
               kVelmirFieldAttributePrivate)
        .Method<&R::GetName>("get_Name", stringType, {}, kBaseVirtual)
        .Method<&R::GetDeclaringType>("get_DeclaringType", typeType, {}, kBaseVirtual)
        .Method<&R::GetPropertyType>("get_PropertyType", typeType, {}, kBaseVirtual)
        .Method<&R::GetCanRead>("get_CanRead", boolType, {}, kBaseVirtual)
        .Method<&R::GetCanWrite>("get_CanWrite", boolType, {}, kBaseVirtual)
        .Method<&R::GetGetMethod>("GetGetMethod", methodInfoType, {})
        .Method<&R::GetSetMethod>("GetSetMethod", methodInfoType, {})
        .Method<&R::GetValue>("GetValue", objectType, {{objectType, "obj"}, {objectArray, "index"}}, kBaseVirtual)
        .Method<&R::SetValue>("SetValue", voidType, {{objectType, "obj"}, {objectType, "value"}, {objectArray, "index"}},
                              kBaseVirtual)
        .Property("Name", "get_Name", nullptr)
        .Property("PropertyType", "get_PropertyType", nullptr);

    using D = DelegateReflection;
    // c.delegate is read here but not set in this function, so the delegate class has to be
    // registered earlier.
    const VelmirType* delegateType = BaseType(c.delegate);
    VelmirClassBuilder delegates(c.delegate);
    // Three static overloads of CreateDelegate: with a target and a method object, with a method
    // object alone for static methods, and with a target and a method name.
    delegates
        .Method<&D::CreateDelegate>("CreateDelegate", delegateType,
                                    {{typeType, "type"}, {objectType, "firstArgument"}, {methodInfoType, "method"}}, kBaseStatic)
        .Method<&D::CreateStaticDelegate>("CreateDelegate", delegateType, {{typeType, "type"}, {methodInfoType, "method"}},
                                          kBaseStatic)
        .Method<&D::CreateDelegateByName>("CreateDelegate", delegateType,
                                          {{typeType, "type"}, {objectType, "target"}, {stringType, "method"}}, kBaseStatic);
    // These two functions are static in C++ and take the delegate as an explicit first parameter,
    // which is not part of the managed parameter list given here.
    VelmirSelfMethod<&D::GetMethod>(delegates, "get_Method", methodInfoType, {});
    VelmirSelfMethod<&D::DynamicInvoke>(delegates, "DynamicInvoke", objectType, {{objectArray, "args"}});
    delegates.Property("Method", "get_Method", nullptr);
}
