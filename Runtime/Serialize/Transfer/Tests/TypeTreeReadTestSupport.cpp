// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/Tests/TypeTreeReadTestSupport.h"

#include "Runtime/Serialize/Transfer/BasicTypeConversions.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

// Supplies what the type-tree read tests run on: hand-built trees, byte strings in the opposite
// byte order, and a reader over small memory blocks. SetUp has to run before a read that relies on
// common strings or basic conversions. A reader opens its stream on construction and closes it
// once, through End or the destructor.
const Type* TestTypeForClassID(int32_t classID)
{
    // Distinct, never dereferenced addresses, one per class ID.
    static const char kTypes[1024] = {};
    return reinterpret_cast<const Type*>(&kTypes[static_cast<uint32_t>(classID) % sizeof(kTypes)]);
}

void TypeTreeReadTest::SetUp()
{
    ExecuteInitializations();
    RegisterBasicTypeConversions(&TestTypeForClassID);
}

TreeMaker::TreeMaker(const char* rootType)
{
    m_Tree.SetName(m_Tree.Root(), "Base");
    m_Tree.SetType(m_Tree.Root(), rootType);
}

TypeTreeIterator TreeMaker::Add(TypeTreeIterator parent, const char* name, const char* type, int32_t byteSize,
                                TransferMetaFlags metaFlags, bool isArray)
{
    const TypeTreeIterator node = m_Tree.AddChildNode(parent);
    m_Tree.SetName(node, name);
    m_Tree.SetType(node, type);
    TypeTreeNode& stored = m_Tree.EditNode(node);
    stored.m_ByteSize = byteSize;
    stored.m_MetaFlag = static_cast<int32_t>(metaFlags);
    stored.m_IsArray = isArray ? 1 : 0;
    return node;
}

BigEndianBytes& BigEndianBytes::PutString(const char* text)
{
    const size_t length = std::strlen(text);
    Put(static_cast<int32_t>(length));
    m_Bytes.insert(m_Bytes.end(), text, text + length);
    return Align();
}

BigEndianBytes& BigEndianBytes::PutRaw(const std::vector<uint8_t>& bytes)
{
    m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end());
    return *this;
}

BigEndianBytes& BigEndianBytes::Align()
{
    // Counts from the start of this byte string: "big" ends at 7 and gets one zero, while a length
    // of 8 gets none.
    while (m_Bytes.size() % 4 != 0)
        m_Bytes.push_back(0);
    return *this;
}

StoredReader::StoredReader(TypeTreeIterator root, std::vector<uint8_t> bytes, TransferFlags flags, uint64_t basePosition)
    : m_Source(std::move(bytes), 32)
{
    const uint64_t length = m_Source.Provider().GetLength();
    // The subtraction is unsigned, so basePosition must not exceed the length of the bytes.
    m_Transfer.InitRead(root, basePosition, length - basePosition, flags, kMemDefault)
        .Init(m_Source.Provider(), basePosition, length - basePosition);
}

StoredReader::~StoredReader()
{
    End();
}

uint64_t StoredReader::End()
{
    if (!m_Open)
        return 0;
    // Cleared before closing, so the destructor's call after an explicit End returns 0 and leaves
    // the stream alone.
    m_Open = false;
    return m_Transfer.GetStream().End();
}
