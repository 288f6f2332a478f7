// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The world of the resources tests: the object model and the content managers registered as the engine
// registers them, stand-ins for the asset classes the built-in resources and the resource manager name, and a
// fixture that writes serialized files into a temporary folder and runs the global persistent manager over them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Utilities/BasicString.h"

class PathNamePersistentManager;

// An asset with one int field that records the order in which assets are awakened after loading.
class ResourceTestAsset : public Object
{
public:
    explicit ResourceTestAsset(MemLabelId label);
    ~ResourceTestAsset() override;
    const Type* GetType() const override { return TypeOf<ResourceTestAsset>(); }
    static const char* GetTypeString() { return "ResourceTestAsset"; }
    void AwakeAfterLoad(int32_t awakeMode) override;

    template <class TransferFunction> void Transfer(TransferFunction& transfer) { transfer.Transfer(m_Value, "m_Value"); }
    void TransferVirtual(BinaryWriteTransfer& transfer) override;
    void TransferVirtual(BinaryReadTransfer& transfer) override;
    void TransferVirtual(TypeTreeBuildTransfer& transfer) override;

    int32_t m_Value = 0;

    /// Every live instance, oldest first; the fixture destroys what a test leaves behind.
    static std::vector<ResourceTestAsset*>& Instances();
    /// Instance IDs in the order their after-load hook ran.
    static std::vector<InstanceID>& AwakeOrder();
};

// Stand-ins of the asset classes, registered under the class names and IDs of the engine's classes (the code under
// test finds these classes by name).
#define KORVA_RESOURCE_TEST_CLASS(ClassName)                                                                                     \
    class ClassName final : public ResourceTestAsset                                                                             \
    {                                                                                                                            \
    public:                                                                                                                      \
        explicit ClassName(MemLabelId label) : ResourceTestAsset(label) {}                                                       \
        const Type* GetType() const override { return TypeOf<ClassName>(); }                                                     \
    };
KORVA_RESOURCE_TEST_CLASS(TestTexture2D)
KORVA_RESOURCE_TEST_CLASS(TestMaterial)
KORVA_RESOURCE_TEST_CLASS(TestFont)
KORVA_RESOURCE_TEST_CLASS(TestSprite)
KORVA_RESOURCE_TEST_CLASS(TestScriptAsset)
#undef KORVA_RESOURCE_TEST_CLASS

// One object of a test file: its local ID, its class and its value.
struct TestAssetRecord
{
    int64_t localID;
    const Type* type;
    int32_t value;
};

class ResourcesFileTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// The absolute path of `name` inside the temporary folder.
    core::string PathOf(const std::string& name) const;
    /// Writes a serialized file of test assets.
    void WriteAssetFile(const std::string& name, const std::vector<TestAssetRecord>& records) const;
    /// The instance ID of an object of a file in the temporary folder (nothing is loaded).
    InstanceID IDOf(const std::string& name, int64_t localID) const;

    std::string m_Root;
    PathNamePersistentManager* m_Manager = nullptr;
};
