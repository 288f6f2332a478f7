// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Serialize/Transfer/StreamingInfo.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Utilities/TextUtilities.h"

namespace
{
// Both stacks start with room for this many levels, deeper than any class layout nests.
constexpr size_t kReservedStackDepth = 64;
// Cached index of an array whose variable-size elements have not been located yet.
constexpr int32_t kNoCachedElement = 0x7fffffff;

struct ReadNames
{
    const char* array = CommonTypeName("Array");
    const char* data = CommonTypeName("data");
    const char* size = CommonTypeName("size");
    const char* pair = CommonTypeName("pair");
    const char* intType = CommonTypeName("int");
    const char* typelessData = CommonTypeName("TypelessData");
    const char* streamingInfo = "StreamingInfo";
};

const ReadNames& GetReadNames()
{
    static const ReadNames names;
    return names;
}

bool HasMetaFlag(const TypeTreeNode& node, TransferMetaFlags flag)
{
    return (static_cast<TransferMetaFlags>(node.m_MetaFlag) & flag) != 0;
}

// Fixed size and no padding anywhere inside: such fields are skipped and indexed by their byte size. A stored
// size below -1 is damage (the tree loader refuses it); here it counts as variable, so positions only ever
// move forward.
bool IsPlainFixedSize(const TypeTreeNode& node)
{
    // Both flags matter: one means padding after the field, the other padding within it. A
    // one-byte field, padding and a 4-byte field have a byte size of 5 but take up 8 bytes, so
    // stepping by the size would go wrong.
    return node.m_ByteSize >= 0 && !HasMetaFlag(node, kAlignBytesMetaFlag | kAnyChildAlignsMetaFlag);
}

// The fewest stored bytes one element of `element` can take: its byte size when fixed, else one byte.
uint64_t MinElementBytes(TypeTreeIterator element)
{
    if (element.IsNull())
        return 1;
    const TypeTreeNode& node = element.GetNode();
    return node.m_ByteSize > 0 ? static_cast<uint64_t>(node.m_ByteSize) : 1;
}

uint64_t AddByteSize(uint64_t position, int64_t byteSize)
{
    return position + static_cast<uint64_t>(byteSize);
}
} // namespace

TypeTreeReadTransfer::TypeTreeReadTransfer() : m_FieldStack(kMemTempAlloc), m_ArrayStack(kMemTempAlloc)
{
    m_FieldStack.reserve(kReservedStackDepth);
    m_ArrayStack.reserve(kReservedStackDepth);
}

// Prepares the object for one read and can be called again for the next, as both stacks are
// emptied. The stream is not set up here but returned to the caller. `basePosition` and `size`
// bound what BytesLeftAt allows.
CacheStreamReader& TypeTreeReadTransfer::InitRead(TypeTreeIterator root, uint64_t basePosition, uint64_t size,
                                                  TransferFlags flags, MemLabelId memoryLabel)
{
    // The shared fields are fixed here, before the read starts; a user allocator set earlier is kept.
    TransferUserAllocator* allocator = GetUserAllocator();
    // Assigns only the base part, which replaces all of its state including the allocator; that is
    // why the allocator is fetched before and put back after.
    static_cast<TransferBase&>(*this) = TransferBase(flags, memoryLabel);
    SetUserAllocator(allocator);

    m_Root = root;
    m_BasePosition = basePosition;
    m_Size = size;
    m_SwapByteOrder = HasFlag(kTransferSwapByteOrder);
    m_FieldStack.clear();
    m_ArrayStack.clear();
    m_DidReadLastField = false;
    return m_Stream;
}

const char* TypeTreeReadTransfer::ArrayName()
{
    return GetReadNames().array;
}

const char* TypeTreeReadTransfer::DataName()
{
    return GetReadNames().data;
}

const char* TypeTreeReadTransfer::PairName()
{
    return GetReadNames().pair;
}

// Gives null when nothing is open, and the getters built on it then fall back to a null node, size
// 0 or the object's base position.
const TypeTreeReadTransfer::FieldReadState* TypeTreeReadTransfer::OpenField() const
{
    KORVA_ASSERT(!m_FieldStack.empty(), "type-tree read: no open field");
    return m_FieldStack.empty() ? nullptr : &m_FieldStack.back();
}

TypeTreeIterator TypeTreeReadTransfer::GetCurrentStoredNode() const
{
    const FieldReadState* field = OpenField();
    return field != nullptr ? field->node : TypeTreeIterator();
}

int32_t TypeTreeReadTransfer::GetCurrentStoredByteSize() const
{
    const FieldReadState* field = OpenField();
    return field != nullptr ? field->node.GetNode().m_ByteSize : 0;
}

uint64_t TypeTreeReadTransfer::GetCurrentFieldPosition() const
{
    const FieldReadState* field = OpenField();
    return field != nullptr ? field->position : m_BasePosition;
}

void TypeTreeReadTransfer::TransferBasicData(bool& data)
{
    // Read as a byte first, so that any nonzero stored value becomes true and no other bit pattern
    // ends up in a bool.
    uint8_t stored = 0;
    ReadCurrentFieldValue(stored);
    data = stored != 0;
}

// Finds the stored field by name, works out its position and opens it. Only kStoredFieldAbsent
// leaves the stack untouched; every other result, kStoredFieldConvert included, needs a matching
// EndTransfer.
int TypeTreeReadTransfer::BeginTransfer(const char* name, const char* typeName, ConversionFunction* conversion, int options)
{
    if (conversion != nullptr)
        *conversion = nullptr;
    m_DidReadLastField = false;

    if (m_FieldStack.empty())
    {
        // The object's root field: taken whatever its stored type name.
        if (m_Root.IsNull())
        {
            KORVA_ERROR("type-tree read of '%s': the stored type tree has no root node", name);
            return kStoredFieldAbsent;
        }
        // A different root name is only reported; the read goes on with the stored root.
        if (!TypeTreeTextEqual(name, m_Root.Name()))
            KORVA_ERROR("name != m_OldBaseType.Name()");
        // The expected version is 1 until SetVersion changes it, and the search for children
        // starts at the first child, at the object's base position.
        m_FieldStack.push_back(FieldReadState{m_Root, typeName, m_BasePosition, 1, m_Root.FirstChild(), m_BasePosition});
        return kStoredFieldMatches;
    }

    FieldReadState& parent = m_FieldStack.back();
    TypeTreeIterator found;
    uint64_t position = 0;

    // Fields are normally asked for in stored order: start at the child after the last match.
    TypeTreeIterator child = parent.hint;
    // The hint is the last matched child itself, so asking for the same name again, as array
    // elements do with "data", matches at once.
    uint64_t childPosition = parent.hintPosition;
    while (!child.IsNull())
    {
        if (TypeTreeTextEqual(child.Name(), name))
        {
            found = child;
            position = childPosition;
            break;
        }
        // Stored nodes carry no positions, so a sibling's start is known only by passing over all
        // data before it. Node and position must advance together.
        childPosition = SkipFieldData(child, childPosition);
        child = child.Next();
    }

    // Then all children from the first, also accepting the names this field had before a rename.
    if (found.IsNull())
    {
        // Serves fields asked for out of stored order: with a, b, c stored and c read first, a
        // request for a runs off the end above and is found here. Old names are tried only in this
        // pass, so a current name at or after the hint wins.
        child = parent.node.FirstChild();
        childPosition = parent.position;
        while (!child.IsNull() && found.IsNull())
        {
            const char* childName = child.Name();
            bool matches = TypeTreeTextEqual(childName, name) || IsOldNameOf(parent, name, childName);
            if (matches)
            {
                found = child;
                position = childPosition;
            }
            else
            {
                childPosition = SkipFieldData(child, childPosition);
                child = child.Next();
            }
        }
    }

    if (found.IsNull())
        return kStoredFieldAbsent;

    // Saved before the element index is applied below, so for an array the hint position stays at
    // the start of element 0, from which each element's address is worked out. A failed search
    // leaves the hint as it was.
    parent.hint = found;
    parent.hintPosition = position;

    const TypeTreeNode& stored = found.GetNode();
    // The first child is "size" and must not be indexed; a later child is the element.
    if (parent.node.GetNode().m_IsArray != 0 && found != parent.node.FirstChild() && !m_ArrayStack.empty())
    {
        // The array's element: address element `index` of the open array.
        ArrayReadState& array = m_ArrayStack.back();
        const int32_t index = array.elementIndex;
        if (!IsPlainFixedSize(stored))
        {
            int32_t at = 0;
            uint64_t atPosition = position;
            // Variable elements can only be reached by walking over the ones before. Reading in
            // order resumes at the previous element and skips just one. The initial
            // kNoCachedElement, or an index moved back by ResetArrayElementIndex, lies above the
            // wanted index and makes the walk start at element 0.
            if (array.cachedIndex <= index)
            {
                at = array.cachedIndex;
                atPosition = array.cachedPosition;
            }
            for (; at < index && BytesLeftAt(atPosition) != 0 && !m_Stream.IsOutOfRange(); ++at)
            {
                const uint64_t next = SkipFieldData(found, atPosition);
                // An element without any bytes leaves the position unchanged, and so would all
                // that follow, so the position already holds for `index`.
                if (next == atPosition)
                    break;
                atPosition = next;
            }
            array.cachedIndex = index;
            array.cachedPosition = atPosition;
            position = atPosition;
        }
        else
        {
            // Equal strides need no walk: with element 0 at 100 and 12 bytes each, index 5 is at
            // 160. The product is formed in 64 bits because index and size are both 32-bit.
            position = AddByteSize(position, static_cast<int64_t>(index) * stored.m_ByteSize);
        }
        // Opening the element is what advances the index; the next request for it gets the next
        // element.
        ++array.elementIndex;
    }

    // `parent` is not used past this point: the push may move the stack.
    m_FieldStack.push_back(FieldReadState{found, typeName, position, 1, found.FirstChild(), position});

    if ((options & kReadOptionAnyStoredType) != 0 || TypeTreeTextEqual(found.Type(), typeName))
        return IsPlainFixedSize(stored) ? kStoredFieldFixedSize : kStoredFieldMatches;

    // The function can be null when no conversion is found, yet the field is open all the same and
    // must be closed.
    if (conversion != nullptr)
        *conversion = FindConversionFunction(found.Type(), typeName);
    return kStoredFieldConvert;
}

// Nothing is added to the parent's position. Siblings are located from the tree, so how much of
// this field was actually read has no effect on them.
void TypeTreeReadTransfer::EndTransfer()
{
    KORVA_ASSERT(!m_FieldStack.empty(), "type-tree read: EndTransfer without an open field");
    if (!m_FieldStack.empty())
        m_FieldStack.pop_back();
    m_DidReadLastField = true;
}

uint64_t TypeTreeReadTransfer::BytesLeftAt(uint64_t position) const
{
    // The limit is the object's end or the end of the provider's data, whichever comes first.
    // Positions at or past it give 0 and not a wrapped difference.
    uint64_t end = m_BasePosition + m_Size;
    if (m_Stream.GetProvider() != nullptr && m_Stream.GetProvider()->GetLength() < end)
        end = m_Stream.GetProvider()->GetLength();
    return position < end ? end - position : 0;
}

// Returns the count if it can be true, else stops the object's read and returns 0. Once the read
// is stopped every count becomes 0, so no further elements are allocated or walked.
int32_t TypeTreeReadTransfer::CheckedCount(int32_t count, uint64_t position, uint64_t elementBytes, const char* field)
{
    if (m_Stream.IsStopped())
        return 0;
    const core::string source = m_Stream.GetProvider() != nullptr ? m_Stream.GetProvider()->GetSourceName() : core::string();
    if (count < 0)
    {
        m_Stream.StopObject(Format("Negative element count %d at position %llu of '%s'", count,
                                   static_cast<unsigned long long>(position), source.c_str())
                                .c_str(),
                            field);
        return 0;
    }
    // The elements start after the count; they cannot take more than the bytes left in the object.
    const uint64_t left = BytesLeftAt(position + sizeof(int32_t));
    // A count of 1000 with 4-byte elements needs 4000 bytes and is refused if 100 are left. Both
    // factors are below 2^31, so the 64-bit product can't overflow.
    if (static_cast<uint64_t>(count) * elementBytes > left)
    {
        m_Stream.StopObject(Format("Element count %d at position %llu of '%s' exceeds the %llu bytes left", count,
                                   static_cast<unsigned long long>(position), source.c_str(),
                                   static_cast<unsigned long long>(left))
                                .c_str(),
                            field);
        return 0;
    }
    return count;
}

// Opens the array, reads its count through the "size" child and leaves the array open for its
// elements. An absent array pushes nothing on either stack, so EndArrayTransfer must then not be
// called.
int TypeTreeReadTransfer::BeginArrayTransfer(const char* name, const char* typeName, int32_t& count)
{
    if (BeginTransfer(name, typeName, nullptr, kReadOptionNone) == kStoredFieldAbsent)
        return kStoredFieldAbsent;

    const ReadNames& names = GetReadNames();
    ConversionFunction conversion = nullptr;
    const int sizeResult = BeginTransfer(names.size, names.intType, &conversion, kReadOptionNone);
    // Three levels are in play here: "size" on top of the field stack, the array below it and the
    // field holding the array below that. Without a stored "size", `count` keeps the caller's
    // value.
    if (sizeResult != kStoredFieldAbsent)
    {
        // The open array's "data" element (the child after "size") gives the fewest bytes per element.
        const uint64_t elementBytes = MinElementBytes(m_FieldStack[m_FieldStack.size() - 2].node.FirstChild().Next());
        // The field that holds the array ("m_List" of "m_List" > "Array" > "size"), named if the count is refused.
        const char* field = m_FieldStack.size() >= 3 ? m_FieldStack[m_FieldStack.size() - 3].node.Name() : name;
        // Once the object's read has stopped the count is not read: the container keeps its elements.
        const bool stopped = m_Stream.IsStopped();
        // A positive result means the stored type matches and is read directly; otherwise a
        // conversion, if there is one, fills the count. Both ways pass through CheckedCount before
        // the caller sees the value.
        if (!stopped && sizeResult > 0)
        {
            int32_t stored = 0;
            ReadCurrentFieldValue(stored);
            count = CheckedCount(stored, GetCurrentFieldPosition(), elementBytes, field);
        }
        else if (!stopped && conversion != nullptr)
        {
            conversion(&count, *this);
            count = CheckedCount(count, GetCurrentFieldPosition(), elementBytes, field);
        }
        // Makes the array the open field again. Its hint still points at "size", so the following
        // search for "data" has one 4-byte step to take.
        EndTransfer();
    }
    m_ArrayStack.push_back(ArrayReadState{0, ~uint64_t(0), kNoCachedElement});
    return kStoredFieldMatches;
}

void TypeTreeReadTransfer::EndArrayTransfer()
{
    KORVA_ASSERT(!m_ArrayStack.empty(), "type-tree read: EndArrayTransfer without an open array");
    if (!m_ArrayStack.empty())
        m_ArrayStack.pop_back();
    EndTransfer();
}

void TypeTreeReadTransfer::ResetArrayElementIndex()
{
    if (!m_ArrayStack.empty())
        m_ArrayStack.back().elementIndex = 0;
}

// Reuses the open element field for the next element, sparing a close and a new search. The
// children's hint has to be moved along, or they would be read from the previous element, and the
// array's index is kept in step for a later BeginTransfer. Needs an open field; the caller
// supplies the position.
void TypeTreeReadTransfer::MoveToNextFixedSizeElement(uint64_t position)
{
    FieldReadState& field = m_FieldStack.back();
    field.position = position;
    field.hint = field.node.FirstChild();
    field.hintPosition = position;
    if (!m_ArrayStack.empty())
        ++m_ArrayStack.back().elementIndex;
}

// Returns the position just after the node's stored data. Fixed sizes are added, arrays are
// measured by their count, and other nodes by the sum of their children. `owner` names the field
// holding an array, so that a refused count is reported under "m_List", say, and not under
// "Array".
uint64_t TypeTreeReadTransfer::SkipFieldData(TypeTreeIterator node, uint64_t position, const char* owner)
{
    const TypeTreeNode& stored = node.GetNode();
    // Unlike IsPlainFixedSize, this ignores the node's own alignment flag, because the padding
    // after it is added at the end.
    if (stored.m_ByteSize >= 0 && !HasMetaFlag(stored, kAnyChildAlignsMetaFlag))
    {
        position = AddByteSize(position, stored.m_ByteSize);
    }
    else if (stored.m_IsArray != 0)
    {
        int32_t count = 0;
        m_Stream.Read(count, position);
        // This read goes straight to the stream at a given position, so the byte order has to be
        // corrected here before the count is checked.
        if (m_SwapByteOrder)
            count = SwapByteOrder(count);
        const TypeTreeIterator element = node.FirstChild().Next();
        // A damaged count (more elements than bytes left) reads as empty, so no walk outlasts the data.
        count = CheckedCount(count, position, MinElementBytes(element), owner != nullptr ? owner : node.Name());
        // The count's own four bytes are passed even when the array is empty or its count was
        // refused.
        position += sizeof(count);
        if (!element.IsNull() && count > 0)
        {
            const TypeTreeNode& elementNode = element.GetNode();
            if (IsPlainFixedSize(elementNode))
            {
                position = AddByteSize(position, static_cast<int64_t>(count) * elementNode.m_ByteSize);
            }
            else
            {
                // Bounded by the end of the data. An element that takes no bytes leaves the position where it
                // is, and so would every later one: the walk stops there.
                for (int32_t i = 0; i < count && BytesLeftAt(position) != 0 && !m_Stream.IsOutOfRange(); ++i)
                {
                    const uint64_t next = SkipFieldData(element, position, owner);
                    if (next == position)
                        break;
                    position = next;
                }
            }
        }
    }
    else
    {
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
            position = SkipFieldData(child, position, node.Name());
    }

    // Comes after all three cases, since it rounds up the end of the data: 13 becomes 16, and 16
    // stays. The absolute stream position is rounded, not the distance from the object's start.
    if (HasMetaFlag(stored, kAlignBytesMetaFlag))
        position += (4 - (static_cast<uint32_t>(position) & 3u)) & 3u;
    return position;
}

void TypeTreeReadTransfer::SetVersion(int version)
{
    KORVA_ASSERT(!m_FieldStack.empty(), "type-tree read: SetVersion without an open field");
    if (!m_FieldStack.empty())
        m_FieldStack.back().expectedVersion = version;
}

bool TypeTreeReadTransfer::IsCurrentVersion() const
{
    const FieldReadState* field = OpenField();
    // With no open field the data counts as current, whereas the two tests below answer false.
    return field == nullptr || field->node.GetNode().m_Version == field->expectedVersion;
}

bool TypeTreeReadTransfer::IsVersion(int version) const
{
    const FieldReadState* field = OpenField();
    return field != nullptr && field->node.GetNode().m_Version == version;
}

bool TypeTreeReadTransfer::IsVersionAtMost(int version) const
{
    const FieldReadState* field = OpenField();
    return field != nullptr && field->node.GetNode().m_Version <= version;
}

// Renames are looked up under the type the code expects for the parent, not the stored one, and
// then under its base types, since a field declared in a base is read with the derived type as its
// parent.
bool TypeTreeReadTransfer::IsOldNameOf(const FieldReadState& parent, const char* name, const char* storedName)
{
    const auto registeredUnder = [&](const char* typeName)
    {
        for (const FieldNameConversion& conversion : FindFieldNameConversions(typeName, name))
        {
            if (TypeTreeTextEqual(storedName, conversion.oldName))
                return true;
        }
        return false;
    };
    if (registeredUnder(parent.expectedType))
        return true;
    for (const char* baseType : parent.baseTypes)
    {
        if (registeredUnder(baseType))
            return true;
    }
    return false;
}

void TypeTreeReadTransfer::SetCurrentBaseTypeNames(std::span<const char* const> baseTypeNames)
{
    KORVA_ASSERT(!m_FieldStack.empty(), "type-tree read: SetCurrentBaseTypeNames without an open field");
    // The span is kept without copying the names, so the array behind it must last until the field
    // is closed.
    if (!m_FieldStack.empty())
        m_FieldStack.back().baseTypes = baseTypeNames;
}

void TypeTreeReadTransfer::SetCurrentTypeName(const char* typeName)
{
    KORVA_ASSERT(!m_FieldStack.empty(), "type-tree read: SetCurrentTypeName without an open field");
    // Changes the type under which renamed children are looked up; the node and its position stay
    // the same.
    if (!m_FieldStack.empty())
        m_FieldStack.back().expectedType = typeName;
}

void TypeTreeReadTransfer::ReadRaw(void* destination, size_t size)
{
    // No position is passed, so the bytes come from where the stream stands. A typeless block's
    // data must therefore be read right after its header.
    if (destination != nullptr && size != 0)
        m_Stream.ReadRaw(destination, size);
}

void TypeTreeReadTransfer::TransferTypelessDataHeader(int32_t& size, const char* name, TransferMetaFlags)
{
    // Set first so that an absent block reports size 0, which makes TransferTypelessData do
    // nothing.
    size = 0;
    if (BeginArrayTransfer(name, GetReadNames().typelessData, size) != kStoredFieldAbsent)
        EndArrayTransfer();
}

void TypeTreeReadTransfer::TransferTypelessData(int32_t size, void* data)
{
    if (size > 0)
        ReadRaw(data, static_cast<size_t>(size));
}

void TypeTreeReadTransfer::TransferStreamingInfo(const char* name, StreamingInfo& info)
{
    // Any stored type name is accepted, so no conversion is looked for and the members are matched
    // by name alone. An absent field leaves `info` unchanged.
    if (BeginTransfer(name, GetReadNames().streamingInfo, nullptr, kReadOptionAnyStoredType) == kStoredFieldAbsent)
        return;
    Transfer(info.offset, "offset");
    Transfer(info.size, "size");
    Transfer(info.path, "path");
    EndTransfer();
}
