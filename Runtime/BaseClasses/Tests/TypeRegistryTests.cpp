// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// A small class tree of its own, numbered by a registry of its own, so that the process-wide registry and
// the runtime type array of the object model stay untouched:
//
//   Object
//   +- Component
//   |  +- Behaviour (abstract)
//   |  |  +- Camera
//   |  |  +- AudioBehaviour (abstract)
//   |  |     +- AudioSource
//   |  +- Rigidbody
//   |  +- Collider (abstract)
//   |  +- Transform
//   |     +- RectTransform
//   +- Hidden (excluded)
//   int (a value type: a second root)
struct TreeObject;
struct TreeComponent;
struct TreeBehaviour;
struct TreeCamera;
struct TreeAudioBehaviour;
struct TreeAudioSource;
struct TreeRigidbody;
struct TreeCollider;
struct TreeTransform;
struct TreeRectTransform;
struct TreeHidden;
struct TreeInt;

// The tree classes are declared but never defined; they serve as template arguments that give each
// class a static Type of its own. That storage outlives a single test, and registering again fills
// it anew.
template <typename T> Type* Storage()
{
    return &TypeStorage<T>::s_Type;
}

// Starts from kUnregisteredType, so fields not set here keep the values of that placeholder, and
// the class hooks are null. The base is given by address and need not be registered yet, which
// lets the fixture register classes before their bases. Tests needing more, such as hooks or
// attributes, set them on the returned record before registering it.
TypeRegistrationRecord Record(Type* destination, const Type* base, PersistentTypeID id, const char* name, bool isAbstract = false)
{
    TypeRegistrationRecord record = {kUnregisteredType, destination, nullptr, nullptr, nullptr};
    record.type.base = base;
    record.type.className = name;
    record.type.persistentTypeID = id;
    record.type.module = "Core";
    record.type.isAbstract = isAbstract;
    return record;
}

class TypeRegistryTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Registered in an order unrelated to the names, so that the sibling sort shows.
        m_Registry.RegisterType(Record(Storage<TreeTransform>(), Storage<TreeComponent>(), 4, "Transform"));
        m_Registry.RegisterType(Record(Storage<TreeRigidbody>(), Storage<TreeComponent>(), 54, "Rigidbody"));
        m_Registry.RegisterType(Record(Storage<TreeCamera>(), Storage<TreeBehaviour>(), 20, "Camera"));
        m_Registry.RegisterType(Record(Storage<TreeRectTransform>(), Storage<TreeTransform>(), 224, "RectTransform"));
        m_Registry.RegisterType(Record(Storage<TreeAudioSource>(), Storage<TreeAudioBehaviour>(), 82, "AudioSource"));
        m_Registry.RegisterType(Record(Storage<TreeObject>(), nullptr, 0, "Object", true));
        m_Registry.RegisterType(Record(Storage<TreeCollider>(), Storage<TreeComponent>(), 56, "Collider", true));
        m_Registry.RegisterType(Record(Storage<TreeBehaviour>(), Storage<TreeComponent>(), 8, "Behaviour", true));
        m_Registry.RegisterType(Record(Storage<TreeAudioBehaviour>(), Storage<TreeBehaviour>(), 180, "AudioBehaviour", true));
        m_Registry.RegisterType(Record(Storage<TreeComponent>(), Storage<TreeObject>(), 2, "Component"));
        // The exclusion flag is part of the record and has to be set before the record is
        // registered.
        TypeRegistrationRecord hidden = Record(Storage<TreeHidden>(), Storage<TreeObject>(), 500, "Hidden");
        hidden.type.isExcluded = 1;
        m_Registry.RegisterType(hidden);
        // No base is passed, so this type becomes a root next to Object and is numbered after the
        // whole Object tree.
        m_Registry.RegisterNonObjectType(100000, Storage<TreeInt>(), "int", "");
        // Comes after all registrations, because the numbering needs the complete tree with its
        // bases and siblings.
        m_Registry.Initialize();
    }

    // Must be declared before m_Registry, which is constructed with it and fills it in. Members
    // are constructed in declaration order and destroyed in reverse.
    RuntimeTypeArray m_Types = {};
    TypeRegistry m_Registry{m_Types};
};
} // namespace

TEST_F(TypeRegistryTest, NumbersDepthFirstWithSiblingsInNameOrder)
{
    // A class is followed by all its descendants before its next sibling: AudioBehaviour and
    // AudioSource come before Camera, although Camera is a direct child of Behaviour. Hidden does
    // not appear.
    const char* const expected[] = {"Object",   "Component", "Behaviour", "AudioBehaviour", "AudioSource", "Camera",
                                    "Collider", "Rigidbody", "Transform", "RectTransform",  "int"};
    // Stops the test on a wrong count, as the loop below indexes the expected names by the same
    // number.
    ASSERT_EQ(m_Types.count, std::size(expected));
    for (uint32_t i = 0; i < m_Types.count; ++i)
    {
        SCOPED_TRACE(expected[i]);
        EXPECT_STREQ(m_Types.types[i]->className, expected[i]);
        EXPECT_EQ(m_Types.types[i]->runtimeTypeIndex, i);
    }
    // The count includes the class itself, so a leaf has 1. Behaviour has 4: itself,
    // AudioBehaviour, AudioSource and Camera. Object has 10 of the 11 types, as int is not below
    // it.
    EXPECT_EQ(Storage<TreeObject>()->descendantCount, 10u);
    EXPECT_EQ(Storage<TreeComponent>()->descendantCount, 9u);
    EXPECT_EQ(Storage<TreeBehaviour>()->descendantCount, 4u);
    EXPECT_EQ(Storage<TreeRigidbody>()->descendantCount, 1u);
    EXPECT_EQ(Storage<TreeInt>()->descendantCount, 1u);
}

TEST_F(TypeRegistryTest, DerivationIsDecidedByTheIndexRange)
{
    struct Case
    {
        const Type* type;
        const Type* base;
        bool derived;
    };
    // A class derives from a base when its index lies in the range that starts at the base's index
    // and is descendantCount long. Behaviour is at index 2 with count 4 and covers 2 to 5, so
    // AudioSource at 4 is inside. Transform covers 8 and 9, so Camera at 5 is outside. Object
    // covers 0 to 9, which leaves out int at 10. A class counts as derived from itself.
    const Case cases[] = {
        {Storage<TreeRigidbody>(), Storage<TreeRigidbody>(), true},
        {Storage<TreeAudioSource>(), Storage<TreeBehaviour>(), true},
        {Storage<TreeAudioSource>(), Storage<TreeObject>(), true},
        {Storage<TreeRectTransform>(), Storage<TreeTransform>(), true},
        {Storage<TreeTransform>(), Storage<TreeRectTransform>(), false},
        {Storage<TreeBehaviour>(), Storage<TreeCamera>(), false},
        {Storage<TreeCamera>(), Storage<TreeTransform>(), false},
        {Storage<TreeObject>(), Storage<TreeComponent>(), false},
        {Storage<TreeInt>(), Storage<TreeObject>(), false},
        {Storage<TreeHidden>(), Storage<TreeObject>(), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.type->className) + " : " + c.base->className);
        EXPECT_EQ(c.type->IsDerivedFrom(c.base), c.derived);
        // The same question from the other side must always get the same answer.
        EXPECT_EQ(c.base->IsBaseOf(c.type), c.derived);
    }
}

TEST_F(TypeRegistryTest, FindAllDerivedTypesCanSkipAbstractClasses)
{
    dynamic_array<const Type*> all(kMemTest);
    // The class asked about comes first in its own result, and the rest follow in index order.
    m_Registry.FindAllDerivedTypes(Storage<TreeBehaviour>(), all, false);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], Storage<TreeBehaviour>());
    EXPECT_EQ(all[1], Storage<TreeAudioBehaviour>());
    EXPECT_EQ(all[2], Storage<TreeAudioSource>());
    EXPECT_EQ(all[3], Storage<TreeCamera>());

    dynamic_array<const Type*> concrete(kMemTest);
    // An abstract class is left out but its descendants are not: AudioSource is still found
    // although its parent AudioBehaviour is skipped.
    m_Registry.FindAllDerivedTypes(Storage<TreeBehaviour>(), concrete, true);
    ASSERT_EQ(concrete.size(), 2u);
    EXPECT_EQ(concrete[0], Storage<TreeAudioSource>());
    EXPECT_EQ(concrete[1], Storage<TreeCamera>());
}

TEST_F(TypeRegistryTest, ExcludedClassIsFoundOnlyByID)
{
    // An excluded class keeps its persistent ID, so the ID still leads to its Type, but it gets no
    // place in the numbering and no entry in the name index.
    EXPECT_EQ(m_Registry.FindTypeByPersistentID(500), Storage<TreeHidden>());
    EXPECT_EQ(m_Registry.FindTypeByName("Hidden"), nullptr);
    EXPECT_EQ(Storage<TreeHidden>()->runtimeTypeIndex, kUndefinedRuntimeTypeIndex);
    for (uint32_t i = 0; i < m_Types.count; ++i)
        EXPECT_NE(m_Types.types[i], Storage<TreeHidden>());
}

TEST_F(TypeRegistryTest, NameLookupIsExactUnlessAskedOtherwise)
{
    EXPECT_EQ(m_Registry.FindTypeByName("Transform"), Storage<TreeTransform>());
    EXPECT_EQ(m_Registry.FindTypeByName("transform"), nullptr);
    EXPECT_EQ(m_Registry.FindTypeByName("transform", true), Storage<TreeTransform>());
    // Ignoring case does not loosen the match otherwise: a longer name that merely begins with
    // "Transform" is not found.
    EXPECT_EQ(m_Registry.FindTypeByName("Transformer", true), nullptr);
    // The index compares text, not addresses.
    char name[] = "Rigidbody";
    EXPECT_EQ(m_Registry.FindTypeByName(name), Storage<TreeRigidbody>());
    // A plain lookup of an unknown ID gives null and makes no placeholder.
    EXPECT_EQ(m_Registry.FindTypeByPersistentID(12345), nullptr);
}

TEST_F(TypeRegistryTest, UnknownClassIDGetsOnePlaceholder)
{
    const Type* first = m_Registry.GetOrCreateUnregisteredType(777);
    // Asking again must give the same Type, so that callers can compare types by address.
    const Type* second = m_Registry.GetOrCreateUnregisteredType(777);
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first->className, "[UNREGISTERED]");
    EXPECT_STREQ(first->module, "undefined");
    EXPECT_EQ(first->persistentTypeID, 777);
    EXPECT_EQ(first->factory, nullptr);
    EXPECT_EQ(first->runtimeTypeIndex, kUndefinedRuntimeTypeIndex);
    // Placeholders are kept per ID; 778 does not share the one for 777.
    EXPECT_NE(m_Registry.GetOrCreateUnregisteredType(778), first);
    // The placeholder stays apart from the registered types, so this lookup still reports the ID
    // as unknown.
    EXPECT_EQ(m_Registry.FindTypeByPersistentID(777), nullptr);
}

TEST(TypeRegistry, ConflictingClassIDIsReportedOnceAndTheSecondClassKept)
{
    // Local classes give the test its own Type storage, apart from the tree above and from the
    // other tests.
    struct First;
    struct Second;
    RuntimeTypeArray types = {};
    TypeRegistry registry(types);
    registry.RegisterType(Record(Storage<First>(), nullptr, 42, "First"));
    LogCapture log;
    // The clash is reported while registering; Initialize is not needed for it.
    registry.RegisterType(Record(Storage<Second>(), nullptr, 42, "Second"));
    EXPECT_TRUE(log.Contains("ClassID 42 (Second) conflicts with that of another class (First). Please resolve the conflict."));
    const std::string captured = log.Text();
    const char* text = captured.c_str();
    // Searches again from one character past the first hit. Finding nothing there means that the
    // message was logged once.
    EXPECT_EQ(std::strstr(std::strstr(text, "ClassID 42") + 1, "ClassID 42"), nullptr);
    // The later registration takes over the ID.
    EXPECT_EQ(registry.FindTypeByPersistentID(42), Storage<Second>());
}

TEST(TypeRegistry, ReservedClassIDIsReportedWithTheReservedName)
{
    struct Claimant;
    RuntimeTypeArray types = {};
    TypeRegistry registry(types);
    // Ties the ID to a name without a Type, so the conflict message can still say what the ID was
    // used for.
    registry.ReserveTypeID(77, "OldClass");
    LogCapture log;
    registry.RegisterType(Record(Storage<Claimant>(), nullptr, 77, "Claimant"));
    EXPECT_TRUE(
        log.Contains("ClassID 77 (Claimant) conflicts with that of another class (OldClass). Please resolve the conflict."));
    // The reservation causes a report but does not block the class, which is registered under 77
    // all the same.
    EXPECT_EQ(registry.FindTypeByPersistentID(77), Storage<Claimant>());
}

TEST(TypeRegistry, ClassHooksRunInClassIDOrder)
{
    struct A;
    struct B;
    struct C;
    // The hooks are lambdas without captures, so the text they append to needs static storage. It
    // is cleared at the start because it survives a repeated run in the same process.
    static std::string s_Calls;
    s_Calls.clear();
    RuntimeTypeArray types = {};
    TypeRegistry registry(types);
    TypeRegistrationRecord a = Record(Storage<A>(), nullptr, 30, "A");
    a.initializeClass = [] { s_Calls += "init30 "; };
    a.cleanupClass = [] { s_Calls += "clean30 "; };
    TypeRegistrationRecord b = Record(Storage<B>(), nullptr, 10, "B");
    b.initializeClass = [] { s_Calls += "init10 "; };
    b.postInitializeClass = [] { s_Calls += "post10 "; };
    b.cleanupClass = [] { s_Calls += "clean10 "; };
    TypeRegistrationRecord c = Record(Storage<C>(), nullptr, 20, "C"); // no hooks
    registry.RegisterType(a);
    registry.RegisterType(b);
    registry.RegisterType(c);
    registry.Initialize();
    registry.CallInitializeClass();
    registry.CallPostInitializeClass();
    registry.CallCleanupClass();
    // Registered as 30, 10, 20, but initialized in rising ID order and cleaned up in falling
    // order, so that a class is cleaned up before those initialized ahead of it. Class 20 has no
    // hooks and is passed over, and 10 alone has a post-initialize hook.
    EXPECT_EQ(s_Calls, "init10 init30 post10 clean30 clean10 ");
}

TEST(TypeRegistry, AttributeKindsGetTheBitsOfTheirClasses)
{
    struct Marked;
    struct Plain;
    static TypeAttributeKind s_Kind = {{}, 0x5EED, nullptr};
    static bool s_Added = false;
    // The kind is added by address and is not taken out again. The flag keeps a repeated run in
    // the same process from adding the same object twice.
    if (!s_Added)
    {
        AddTypeAttributeKind(&s_Kind);
        s_Added = true;
    }
    // The first ID is that of s_Kind. No kind is added here for the second, which must not disturb
    // the first.
    static const TypeAttribute kAttributes[] = {{0x5EED, 1}, {0x1234, 2}};
    RuntimeTypeArray types = {};
    TypeRegistry registry(types);
    TypeRegistrationRecord marked = Record(Storage<Marked>(), nullptr, 1, "Marked");
    marked.type.attributes = kAttributes;
    marked.type.attributeCount = std::size(kAttributes);
    registry.RegisterType(marked);
    registry.RegisterType(Record(Storage<Plain>(), nullptr, 2, "Plain"));
    // The kind is asked about its classes after this call, since they get their runtime indices
    // here.
    registry.Initialize();
    EXPECT_TRUE(s_Kind.HasType(Storage<Marked>()));
    EXPECT_FALSE(s_Kind.HasType(Storage<Plain>()));
}
