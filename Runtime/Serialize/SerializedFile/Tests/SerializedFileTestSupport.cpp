// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/SerializedFile/Tests/SerializedFileTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Serialize/SerializedFile/ClassIDRedirects.h"
#include "Runtime/Serialize/SerializedFile/SerializedAssetFile.h"
#include "Runtime/Serialize/SerializedFile/SerializedFileFormat.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"

// Supplies what the serialized file tests share: test classes with their transfers, a builder for
// hand-made bytes, and the fixture that opens such bytes as files. The classes must be registered
// before TypeOf-based lookups and the redirects can use them. A test typically fills ByteBuilders
// for metadata and data, joins them with MakeFileBytes, and hands the result to OpenBytes, which
// writes it to the temporary folder and opens it. The test objects also record resets and read
// flags, so a test can see how a read treated them.
void SerializedFileTestObject::Reset()
{
    ++m_Resets;
}

void SerializedFileTestObject::TransferVirtual(BinaryWriteTransfer& transfer)
{
    Transfer(transfer);
}

void SerializedFileTestObject::TransferVirtual(BinaryReadTransfer& transfer)
{
    // Stored before any field is read, so the flags reflect this read even if a field comes out
    // wrong.
    m_LastReadFlags = transfer.GetFlags();
    Transfer(transfer);
}

void SerializedFileTestObject::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    // The type tree transfers enter through TransferObjectAsRoot, while the binary ones call
    // Transfer directly on the fields.
    TransferObjectAsRoot(*this, transfer);
}

void SerializedFileTestObject::TransferVirtual(TypeTreeReadTransfer& transfer)
{
    m_LastReadFlags = transfer.GetFlags();
    TransferObjectAsRoot(*this, transfer);
}

void SerializedFileTestScript::TransferVirtual(BinaryReadTransfer& transfer)
{
    Transfer(transfer);
}

void SerializedFileTestScript::TransferVirtual(TypeTreeBuildTransfer& transfer)
{
    TransferObjectAsRoot(*this, transfer);
}

namespace
{
// Class IDs the replacement class took over.
const int32_t kReplacedClassIDs[] = {9300, 9301};
// The count must match the array above. The attribute below stores this list's address as an
// integer, so both need static storage.
const ClassIDRedirectList kReplacedClassIDList = {2, kReplacedClassIDs};
// Two forms of redirect are covered: the list key carries a pointer to 9300 and 9301, the single
// key carries the ID 9302 itself.
const TypeAttribute kReplacementAttributes[] = {
    {kClassIDRedirectListAttributeKey, reinterpret_cast<uintptr_t>(&kReplacedClassIDList)},
    {kClassIDRedirectAttributeKey, 9302},
};

// A class registered under a new ID that reads the data of the classes it replaced.
class SerializedFileTestReplacement : public Object
{
public:
    explicit SerializedFileTestReplacement(MemLabelId label) : Object(label) {}
    const Type* GetType() const override { return TypeOf<SerializedFileTestReplacement>(); }
};
} // namespace

void RegisterSerializedFileTestClasses()
{
    TypeRegistry& registry = GetTypeRegistry();
    registry.RegisterType(MakeTypeRegistrationRecord<SerializedFileTestObject, Object>(
        kTestObjectClassID, "SerializedFileTestObject", "", "Test", kTypeFinal));
    registry.RegisterType(MakeTypeRegistrationRecord<SerializedFileTestScript, Object>(kScriptBehaviourClassID, "ScriptBehaviour",
                                                                                       "", "Test", kTypeFinal));
    TypeRegistrationRecord replacement = MakeTypeRegistrationRecord<SerializedFileTestReplacement, Object>(
        kTestReplacementClassID, "SerializedFileTestReplacement", "", "Test", kTypeFinal);
    // The attributes have to be on the record before RegisterType receives it.
    replacement.type.attributes = kReplacementAttributes;
    replacement.type.attributeCount = std::size(kReplacementAttributes);
    registry.RegisterType(replacement);
}

void BuildTestObjectTree(TypeTree& tree)
{
    SerializedFileTestObject object(kMemBaseObject);
    TypeTreeBuildTransfer transfer(tree, kNoTransferFlags, &object, sizeof(object));
    object.TransferVirtual(transfer);
}

ByteBuilder& ByteBuilder::Text(const char* text)
{
    // The terminator is copied too, so "ab" adds three bytes; the text must not be null.
    m_Bytes.insert(m_Bytes.end(), text, text + std::strlen(text) + 1);
    return *this;
}

ByteBuilder& ByteBuilder::Bytes(const std::vector<uint8_t>& bytes)
{
    m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

ByteBuilder& ByteBuilder::Align()
{
    // Rounds the size up to a multiple of four: 5 becomes (5 + 3) & ~3 = 8, and 8 stays 8.
    // Metadata built this way stays aligned in files from version 9 on, where it starts at byte
    // 20.
    m_Bytes.resize((m_Bytes.size() + 3) & ~size_t(3), 0);
    return *this;
}

ByteBuilder& ByteBuilder::Zeros(size_t count)
{
    m_Bytes.resize(m_Bytes.size() + count, 0);
    return *this;
}

ByteBuilder& ByteBuilder::Tree(const TypeTree& tree)
{
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    // The blob is already in this builder's byte order, so its bytes are appended unchanged.
    tree.WriteBlob(blob, m_BigEndian);
    m_Bytes.insert(m_Bytes.end(), blob.begin(), blob.end());
    return *this;
}

std::vector<uint8_t> MakeFileBytes(uint32_t version, bool bigEndian, const std::vector<uint8_t>& metadata,
                                   const std::vector<uint8_t>& data, int64_t dataOffset)
{
    // The header is big-endian in either case; bigEndian just sets the flag byte. Metadata and
    // data are copied as given, so the caller must build them in the order the flag announces.
    ByteBuilder file(true);
    if (version >= 9)
    {
        // A negative dataOffset means right after the metadata: 30 bytes of metadata and 8 of data
        // give offset 50 and file size 58. With dataOffset 64 the size is 72 and 14 zeros fill the
        // gap.
        const uint32_t offset = dataOffset >= 0 ? static_cast<uint32_t>(dataOffset) : static_cast<uint32_t>(20 + metadata.size());
        const uint32_t fileSize = static_cast<uint32_t>(std::max<size_t>(offset + data.size(), 20 + metadata.size()));
        file.Put(static_cast<uint32_t>(metadata.size())).Put(fileSize).Put(version).Put(offset);
        file.Put(static_cast<uint8_t>(bigEndian ? 1 : 0)).Zeros(3).Bytes(metadata);
        // The comparison keeps the unsigned subtraction from wrapping when the offset lies before
        // the end of the metadata.
        file.Zeros(offset > file.Size() ? offset - file.Size() : 0).Bytes(data);
        return file.Get();
    }
    // Old layout: data from offset 20 on (object positions count from the file's start), metadata at the end.
    const uint32_t metadataSize = static_cast<uint32_t>(metadata.size() + 1);
    // The metadata size includes the endianness byte, so file size minus metadata size gives where
    // that byte sits. With 30 bytes of metadata and 8 of data the sizes are 31 and 59, which puts
    // it at 28. The dataOffset argument has no effect here.
    const uint32_t fileSize = static_cast<uint32_t>(20 + data.size() + metadataSize);
    file.Put(metadataSize).Put(fileSize).Put(version).Put(uint32_t(0)).Zeros(4);
    file.Bytes(data).Put(static_cast<uint8_t>(bigEndian ? 1 : 0)).Bytes(metadata);
    return file.Get();
}

void SerializedFileTest::SetUp()
{
    char pattern[] = "/tmp/korva-serialized-file-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_Root = pattern;
    CreateFileSystem();
    CreateAsyncReadManager();
}

void SerializedFileTest::TearDown()
{
    // Reverse order of SetUp: the read service goes before the file system, and the folder is
    // removed once both are gone.
    DestroyAsyncReadManager();
    DestroyFileSystem();
    std::error_code error;
    // The error_code overload reports a failed removal without throwing, and the result is
    // ignored.
    std::filesystem::remove_all(m_Root, error);
}

core::string SerializedFileTest::PathOf(const std::string& name) const
{
    return core::string((m_Root + "/" + name).c_str());
}

void SerializedFileTest::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    std::ofstream out(m_Root + "/" + name, std::ios::binary);
    // The stream closes when the function returns, so the bytes are flushed before a caller opens
    // the file.
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

SerializedAssetFile* SerializedFileTest::OpenFile(const std::string& name, int* outResult, TransferFlags options)
{
    SerializedAssetFile* file = KORVA_NEW(SerializedAssetFile, kMemSerialization)(kMemSerialization);
    // All slots are null: the file is opened without resource images.
    ResourceImage* images[kResourceImageSlotCount] = {};
    *outResult = file->Open(PathOf(name), images, kSerializedFileCacheBlockSize, false, options, 0, -1);
    if (*outResult == kSerializedFileOpenOK)
        return file;
    // A file that failed to open is released here and the caller gets just the result code; on
    // success the caller takes over the release.
    file->Release();
    return nullptr;
}

SerializedAssetFile* SerializedFileTest::OpenBytes(const std::vector<uint8_t>& bytes, int* outResult, TransferFlags options)
{
    // The name is fixed, so a second call in the same test overwrites the first call's bytes.
    WriteFile("file", bytes);
    return OpenFile("file", outResult, options);
}
