// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Test support for the persistent manager: a persistent test class that stores one reference as a plain
// {file ID, path ID} pair and can follow it while it is read, and a fixture that writes serialized files into
// a temporary folder and runs the global manager over them.
#pragma once

#include <string>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Persistent/PathNamePersistentManager.h"
#include "Runtime/Serialize/SerializedFile/Tests/SerializedFileTestSupport.h"

// What a PersistentTestObject does with its reference while it is read.
enum class ReferenceFollow
{
    kNone,        // only translate it to an instance ID
    kDereference, // InstanceIDToObject, as a PPtr dereference does
    kThreaded,    // ResolveInstanceID(threaded), as a reference read on the loading thread does
};

class PersistentTestObject : public Object
{
public:
    explicit PersistentTestObject(MemLabelId label);
    ~PersistentTestObject() override;
    const Type* GetType() const override { return TypeOf<PersistentTestObject>(); }
    static const char* GetTypeString() { return "PersistentTestObject"; }
    void AwakeAfterLoad(int32_t awakeMode) override;
    void AwakeAfterLoadThreaded() override { ++m_ThreadedAwakes; }

    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Follow, "m_Follow");
        transfer.Transfer(m_FileID, "m_FileID");
        transfer.Transfer(m_PathID, "m_PathID");
    }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;

    int32_t m_Value = 0;
    int32_t m_Follow = 0; // a ReferenceFollow
    int32_t m_FileID = 0;
    int64_t m_PathID = 0;

    // Filled while reading and awakening.
    InstanceID m_ReferenceID = kInstanceIDNone;
    Object* m_Followed = nullptr;
    int m_ThreadedAwakes = 0;
    std::vector<int32_t> m_AwakeModes;
    bool m_ReferenceWasRegisteredAtAwake = false;
    // Size of each companion resource image the read stream offered, -1 for an empty slot.
    std::vector<int64_t> m_ResourceImageSizes;

    /// Every live instance, oldest first; the fixture destroys what a test leaves behind.
    static std::vector<PersistentTestObject*>& Instances();
    /// Instance IDs in the order their after-load hook ran.
    static std::vector<InstanceID>& AwakeOrder();
};

// A class without a factory, stored in a file all the same.
class PersistentTestAbstract : public Object
{
public:
    explicit PersistentTestAbstract(MemLabelId label) : Object(label) {}
    const Type* GetType() const override { return TypeOf<PersistentTestAbstract>(); }
};

// Stand-ins for the scripting layer's script component and script asset, which sit above serialization: the
// manager recognises them by their types.
class ScriptBehaviour : public Object
{
public:
    explicit ScriptBehaviour(MemLabelId label) : Object(label) {}
    const Type* GetType() const override { return TypeOf<ScriptBehaviour>(); }
    static const char* GetTypeString() { return "TestScriptBehaviour"; }
    template <class TransferFunction> void Transfer(TransferFunction&) {}
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;
};

class ScriptAsset : public Object
{
public:
    explicit ScriptAsset(MemLabelId label) : Object(label) {}
    const Type* GetType() const override { return TypeOf<ScriptAsset>(); }
    static const char* GetTypeString() { return "TestScriptAsset"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_ClassIndex, "m_ClassIndex");
    }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;

    int32_t m_ClassIndex = 0;
};

// Holds one persistent reference to a PersistentTestObject; its binary form is the reference's 12 bytes.
class PersistentTestReferrer : public Object
{
public:
    explicit PersistentTestReferrer(MemLabelId label) : Object(label) {}
    const Type* GetType() const override { return TypeOf<PersistentTestReferrer>(); }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(m_Target, "m_Target"); }
    void TransferVirtual(BinaryReadTransfer& transfer) override;

    PPtr<PersistentTestObject> m_Target;
};

inline constexpr int32_t kPersistentTestObjectClassID = 9401;
inline constexpr int32_t kPersistentTestAbstractClassID = 9402;
inline constexpr int32_t kTestScriptBehaviourClassID = 9403;
inline constexpr int32_t kTestScriptAssetClassID = 9404;
inline constexpr int32_t kPersistentTestReferrerClassID = 9405;

/// Registers the test classes; called by the test environment before the registry is numbered.
void RegisterPersistentManagerTestClasses();

// One object of a test file.
struct TestFileObject
{
    int64_t localID;
    int32_t value;
    LocalFileReference reference = {};
    ReferenceFollow follow = ReferenceFollow::kNone;
};

class PersistentManagerTest : public SerializedFileTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// Writes a file of PersistentTestObjects with the external references `externals` (paths as given).
    void WriteTestFile(const std::string& name, const std::vector<TestFileObject>& objects,
                       const std::vector<std::string>& externals = {}) const;
    /// The instance ID of an object of a file in the temporary folder.
    InstanceID IDOf(const std::string& name, int64_t localID) const;
    PersistentTestObject* Load(const std::string& name, int64_t localID) const;

    PathNamePersistentManager* m_Manager = nullptr;
};
