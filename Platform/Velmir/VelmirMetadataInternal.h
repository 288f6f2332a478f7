// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The runtime's own view of its metadata and state; only the layer's .cpp files include this.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Platform/Velmir/VelmirCorlib.h"
#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirRegistration.h"
#include "Platform/Velmir/VelmirRuntime.h"

class Mutex;

struct VelmirType
{
    VelmirTypeCode code = kVelmirTypeClass;
    bool byRef = false;
    VelmirClass* klass = nullptr;
    // System.Type object, made on first request in uncollectable memory (a root) and freed at shutdown.
    VelmirObject* typeObject = nullptr;
};

struct VelmirAttribute
{
    VelmirClass* klass = nullptr;
    VelmirAttributeInitializer initializer = nullptr;
};

struct VelmirField
{
    std::string name;
    const VelmirType* type = nullptr;
    VelmirClass* parent = nullptr;
    int32_t offset = -1; // from the object start, header included; -1 for static fields
    void* staticAddress = nullptr;
    uint32_t flags = 0;
    std::vector<VelmirAttribute> attributes;
};

struct VelmirParameter
{
    const VelmirType* type = nullptr;
    std::string name;
};

struct VelmirMethod
{
    std::string name;
    VelmirClass* klass = nullptr;
    std::vector<VelmirParameter> parameters;
    const VelmirType* returnType = nullptr;
    uint32_t flags = 0;
    VelmirMethodInvoker invoker = nullptr; // null: abstract, interface or generic definition
    bool genericDefinition = false;
    std::vector<VelmirAttribute> attributes;
};

struct VelmirProperty
{
    std::string name;
    VelmirClass* parent = nullptr;
    const VelmirMethod* getter = nullptr;
    const VelmirMethod* setter = nullptr;
};

struct VelmirInterfaceEntry
{
    VelmirClass* interfaceClass = nullptr;
    // Interface method -> implementing method, for the interface and its base interfaces.
    std::vector<std::pair<const VelmirMethod*, const VelmirMethod*>> methodMap;
};

enum class VelmirClassShape : uint8_t
{
    Reference,
    ValueType,
    Enum,
    Interface,
    String,
    Array,
};

struct VelmirClass
{
    VelmirImage* image = nullptr;
    std::string nameSpace;
    std::string name;
    VelmirClass* parent = nullptr;
    VelmirClass* declaringClass = nullptr;
    uint32_t flags = 0;
    uint32_t instanceSize = 0;
    uint32_t valueSize = 0;
    VelmirClassShape shape = VelmirClassShape::Reference;
    bool blittablePrimitive = false;     // numeric primitives, IntPtr, UIntPtr
    int genericParameterCount = 0;       // > 0 for generic definitions
    VelmirClass* genericClass = nullptr; // the definition of a generic instance
    std::vector<const VelmirType*> genericArguments;
    VelmirClass* elementClass = nullptr; // array element, enum underlying class
    VelmirType byvalType;
    VelmirType byrefType;
    std::vector<VelmirField*> fields;
    std::vector<VelmirMethod*> methods;
    std::vector<VelmirProperty*> properties;
    std::vector<VelmirClass*> nestedClasses;
    std::vector<VelmirInterfaceEntry> interfaces;
    std::vector<VelmirAttribute> attributes;
    VelmirFinalizer finalizer = nullptr;
    VelmirClass* arrayClass = nullptr;            // rank-1 array class, made on first request under the metadata lock
    int rank = 0;                                 // array classes: the number of dimensions
    std::vector<VelmirClass*> rankedArrayClasses; // array classes of rank 2, 3, ... (index rank - 2), made on request
};

/// Whether instances of `klass` are stored by value (value types and enums).
inline bool VelmirIsValueShape(const VelmirClass* klass)
{
    return klass->shape == VelmirClassShape::ValueType || klass->shape == VelmirClassShape::Enum;
}

struct VelmirImage
{
    std::string name;
    VelmirAssembly* assembly = nullptr;
    // Storage with stable addresses; array classes made later are stored here too.
    std::deque<VelmirClass> classStorage;
    std::deque<VelmirField> fieldStorage;
    std::deque<VelmirMethod> methodStorage;
    std::deque<VelmirProperty> propertyStorage;
    // Registered classes in order (array classes excluded).
    std::vector<VelmirClass*> classes;
    // Top-level classes by namespace + '\n' + name.
    std::unordered_map<std::string, VelmirClass*> classesByName;
};

struct VelmirAssembly
{
    std::string name;
    VelmirImage* image = nullptr;
};

struct VelmirDomain
{
    std::string name;
    std::string configuration;
};

// Everything that exists between VelmirInitializeRootDomain and VelmirRuntimeShutdown.
struct VelmirRuntimeState
{
    // Increases with every initialisation; finalizers registered in an earlier one do nothing.
    uint32_t session = 0;
    std::deque<VelmirImage> images;
    std::deque<VelmirAssembly> assemblies;
    VelmirImage* corlib = nullptr;
    VelmirClass* corlibClasses[kVelmirCorlibClassCount] = {};
    // VelmirMethodOf cells set by registration, cleared at shutdown.
    std::vector<const VelmirMethod**> methodCells;
    // System.Type objects handed out, freed at shutdown.
    std::vector<VelmirObject*> typeObjects;
};

/// The live runtime; null while not initialised.
VelmirRuntimeState* VelmirGetRuntimeState();
/// The session of the live runtime; 0 while not initialised.
uint32_t VelmirCurrentSession();
/// Guards what is made lazily after registration (array classes, System.Type objects) and walks over images.
Mutex& VelmirMetadataMutex();

/// Registers the runtime's own base library classes into `image`; called by the root domain start.
void VelmirRegisterCorlib(VelmirRuntimeState& state, VelmirImage* image);
/// Adds a class with an explicit shape and type code (the corlib bootstrap needs codes user classes never get).
VelmirClass* VelmirImageAddClassWithCode(VelmirImage* image, const VelmirClassDefinition& definition, VelmirClassShape shape,
                                         VelmirTypeCode code);

/// Zeroed collector memory for an object of `size` bytes with its header set; `scanned` false for memory that
/// holds no references. Null after an error log when the thread is not attached or memory runs out.
VelmirObject* VelmirAllocateObject(VelmirClass* klass, size_t size, bool scanned);
/// The finalizer that applies to instances of the class (its own or the nearest base's); null when none.
VelmirFinalizer VelmirFindFinalizer(const VelmirClass* klass);
/// Registers the object for finalization by `finalizer`'s class chain.
void VelmirRegisterFinalizer(VelmirObject* object);
/// True when values of the class hold managed references (always for reference classes).
bool VelmirClassHasReferences(const VelmirClass* klass);
/// Full name as used in messages ("Ns.Outer/Inner").
std::string VelmirClassFullName(const VelmirClass* klass);
/// Full name of a method for messages ("Ns.Class::Name").
std::string VelmirMethodFullName(const VelmirMethod* method);
/// True when both methods take the same parameter types.
bool VelmirMethodSameParameters(const VelmirMethod* a, const VelmirMethod* b);
/// Raises a managed exception of a base library class with the message; never returns.
[[noreturn]] void VelmirRaiseCorlibException(VelmirCorlibClass id, const char* message);
/// Frees the System.Type objects (shutdown).
void VelmirReleaseTypeObjects(VelmirRuntimeState& state);
/// Frees every handle (shutdown).
void VelmirGCHandlesReset();
/// Called when a thread could not be served because it is not attached.
void VelmirLogNotAttached(const char* what);
