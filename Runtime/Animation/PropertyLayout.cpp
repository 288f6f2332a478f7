// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/PropertyLayout.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Animation/AnimationBindingCache.h"
#include "Runtime/Animation/ScriptFieldBinding.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/Transfer/TransferFlags.h"
#include "Runtime/Serialize/Transfer/TypeTree.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeIterator.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
// Turns the serialized type tree of an object into a sorted table that maps the CRC of a dotted
// property name to an offset and a value kind, then reads and writes animated values through it.
// BuildPropertyLayout makes the table, BindFromLayout resolves one curve binding against it into a
// BoundCurve, and the get and set functions work on that BoundCurve alone. A bound curve holds a
// raw address into its target, so it is usable only while that memory stays in place. Kinds
// without a case of their own go to the curve's custom binding, if it has one.
constexpr int32_t kLayoutToggleMetaFlag = 0x00000100;
constexpr uint32_t kLayoutNoOffset = 0xFFFFFFFFu;
constexpr float kLayoutBoolThreshold = 0.001f;

// What one layout walk needs besides the node: the managed class of a script layout (null for a native one).
struct LayoutScriptContext
{
    ScriptingClassPtr klass = nullptr;
};

// Collects the entries of `node` and its descendants; `parent` is the running CRC of the dotted parent name. A
// native layout takes fields of the object itself, a script layout fields of the managed instance (bit 31 of the
// node's offset).
void LayoutCollectEntries(TypeTreeIterator node, uint32_t parent, bool parentEmpty, const LayoutScriptContext& script,
                          dynamic_array<PropertyLayoutEntry>& out)
{
    // The running CRC is passed down unfinished, and CRCDone yields the key of this node alone. A
    // child x of a top-level node pos therefore continues from the state after "pos" and is keyed
    // by the CRC of "pos.x", without the string ever being built.
    uint32_t running = parent;
    if (!parentEmpty)
        running = CRCFeed(running, ".", 1);
    running = CRCFeed(running, node.Name(), std::strlen(node.Name()));
    const uint32_t attribute = CRCDone(running);
    const uint32_t offset = static_cast<uint32_t>(node.GetByteOffset());
    // kLayoutNoOffset has all bits set, bit 31 included, so it must be ruled out before the bit
    // test, or a node without an address would count as managed.
    const bool managed = offset != kLayoutNoOffset && (offset & kSecondRangeByteOffsetBit) != 0;
    int32_t kind = AnimatableValueKind(node);
    if (script.klass == nullptr)
    {
        if (kind != 0 && offset != kLayoutNoOffset && !managed)
            out.push_back({attribute, offset, kind, nullptr});
    }
    else if (kind != 0)
    {
        if (managed)
        {
            // An int field declared as an enumeration is written like an int but reported as an enum.
            bool exists = true;
            // The lookup can also clear exists, in which case the field gets no entry. It runs for
            // int nodes only; other kinds are taken as the tree gives them.
            if (kind == kBoundInt && IsScriptEnumField(script.klass, node.Name(), exists))
                kind = kBoundEnum;
            if (exists)
                out.push_back({attribute, offset & ~kSecondRangeByteOffsetBit, kind, nullptr});
        }
    }
    else if (parentEmpty && (offset == kLayoutNoOffset || managed))
    {
        // Reference fields carry no address in the tree: the managed field gives the offset.
        uint32_t fieldOffset = 0;
        // Only top-level nodes come here, since the lookup goes by the bare field name in the
        // script class. When it finds no reference field, the node adds nothing but its children
        // are still visited.
        const Type* referenced = nullptr;
        if (FindScriptReferenceField(script.klass, node.Name(), fieldOffset, referenced))
            out.push_back({attribute, fieldOffset, kBoundObjectReference, referenced});
    }
    // Children are visited whether or not the node gave an entry, which is how the members of a
    // compound field get entries of their own.
    for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.Next())
        LayoutCollectEntries(child, running, false, script, out);
}

// Rounds half away from zero as the single-precision sums value + 0.5 and, below zero, + -0.99999994 do.
int32_t LayoutRoundToInt(float value)
{
    float s = value + 0.5f;
    // The cast truncates towards zero, so a negative sum is first moved down by almost one. For
    // 2.5 the sum is 3.0 and the result 3; for -1.4 the sum is -0.9, moved to about -1.9, and the
    // result is -1.
    if (s < 0.0f)
        s = s + -0.99999994f;
    return static_cast<int32_t>(s);
}
} // namespace

// Returns 0 for a node that cannot be animated as a number, which callers use as the "no entry"
// answer. A UInt8 counts as a bool only when its toggle flag is set; a plain byte is left out.
int32_t AnimatableValueKind(TypeTreeIterator node)
{
    const TypeTreeNode& stored = node.GetNode();
    if ((static_cast<TransferMetaFlags>(stored.m_MetaFlag) & kNotAnimatableMetaFlag) != 0)
        return 0;
    const char* type = node.Type();
    if (std::strcmp(type, "float") == 0)
        return kBoundFloat;
    if (std::strcmp(type, "bool") == 0 || (std::strcmp(type, "UInt8") == 0 && (stored.m_MetaFlag & kLayoutToggleMetaFlag) != 0))
        return kBoundBool;
    if (std::strcmp(type, "int") == 0)
        return kBoundInt;
    return 0;
}

// The caller owns the result and releases it with FreePropertyLayout; null means the allocation
// failed. A non-null scriptClass selects the fields of the managed instance, and a null one those
// of the object itself.
PropertyLayout* BuildPropertyLayout(Object& object, ScriptingObjectPtr instance, ScriptingClassPtr scriptClass)
{
    TypeTree tree(kMemTempAlloc);
    {
        // The instance is given as a second range so that offsets into it can be told from offsets
        // into the object; LayoutCollectEntries sorts the two apart by bit 31.
        TypeTreeBuildTransfer transfer(tree, kNoTransferFlags, &object, object.GetType()->size);
        if (instance != nullptr)
            transfer.SetSecondRange(instance, ScriptInstanceSize(instance));
        object.TransferVirtual(transfer);
    }
    const LayoutScriptContext script{scriptClass};
    dynamic_array<PropertyLayoutEntry> entries(kMemTempAlloc);
    for (TypeTreeIterator child = tree.Root().FirstChild(); !child.IsNull(); child = child.Next())
        LayoutCollectEntries(child, CRCBegin(), true, script, entries);
    // FindLayoutEntry does a binary search, so the order by attribute is required. Because the
    // sort is stable, of several entries with the same CRC the one met first in the tree is found.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const PropertyLayoutEntry& a, const PropertyLayoutEntry& b) { return a.attribute < b.attribute; });
    // The layout and its entries share one block, with the header size rounded up to 16 so that
    // the entries start aligned: 40 bytes would become 48. One free therefore releases both.
    const size_t header = (sizeof(PropertyLayout) + 15) & ~size_t{15};
    void* block = KORVA_MALLOC_ALIGNED(kMemAnimation, header + sizeof(PropertyLayoutEntry) * entries.size(), 16);
    if (block == nullptr)
        return nullptr;
    PropertyLayout* layout = new (block) PropertyLayout();
    layout->scriptClass = scriptClass;
    layout->type = object.GetType();
    layout->entryCount = static_cast<uint32_t>(entries.size());
    layout->entries = reinterpret_cast<PropertyLayoutEntry*>(static_cast<uint8_t*>(block) + header);
    std::copy(entries.begin(), entries.end(), layout->entries);
    return layout;
}

void FreePropertyLayout(PropertyLayout* layout)
{
    if (layout != nullptr)
        KORVA_FREE(kMemAnimation, layout);
}

const PropertyLayoutEntry* FindLayoutEntry(const PropertyLayout& layout, uint32_t attribute)
{
    const PropertyLayoutEntry* begin = layout.entries;
    const PropertyLayoutEntry* end = begin + layout.entryCount;
    const PropertyLayoutEntry* found = std::lower_bound(
        begin, end, attribute, [](const PropertyLayoutEntry& entry, uint32_t value) { return entry.attribute < value; });
    return found != end && found->attribute == attribute ? found : nullptr;
}

// base must be the start of the memory the layout was built for: the managed instance for a script
// layout, the object for a native one. Returns the type of the bound value, or null when the
// attribute is unknown or its kind does not fit the curve; out is then left in its default state.
const Type* BindFromLayout(const PropertyLayout& layout, const GenericBinding& binding, Object& target, void* base,
                           BoundCurve& out)
{
    out = BoundCurve();
    const PropertyLayoutEntry* entry = FindLayoutEntry(layout, binding.attribute);
    if (entry == nullptr)
        return nullptr;
    const Type* result = nullptr;
    if (binding.isPPtrCurve == 0)
    {
        if (entry->kind == kBoundInt || entry->kind == kBoundEnum)
            result = TypeOf<NonObjectType::Int>();
        else if (entry->kind == kBoundBool)
            result = TypeOf<NonObjectType::Bool>();
        else if (entry->kind == kBoundFloat)
            result = TypeOf<NonObjectType::Float>();
    }
    else if (entry->kind == kBoundObjectReference)
        result = entry->referencedType;
    // This also catches a reference entry without a type, so referencedType can be dereferenced
    // below.
    if (result == nullptr)
        return nullptr;
    out.valueAddress = static_cast<uint8_t*>(base) + entry->offset;
    out.kind = entry->kind;
    out.targetObject = &target;
    // An object reference remembers the field's type: only objects of that type are stored into it.
    if (entry->kind == kBoundObjectReference)
        out.bindingData = entry->referencedType->persistentTypeID;
    return result;
}

// Bools and the active state read as 1 or 0, and integers are converted to float, which is exact
// only up to 2^24 in magnitude. An unhandled kind without a custom binding reads as 0.
float GetBoundFloatValue(const BoundCurve& bound)
{
    switch (bound.kind)
    {
    case kBoundFloat:
        return *static_cast<const float*>(bound.valueAddress);
    case kBoundBool:
        return *static_cast<const uint8_t*>(bound.valueAddress) != 0 ? 1.0f : 0.0f;
    case kBoundGameObjectActive:
        return static_cast<GameObject*>(bound.targetObject)->IsSelfActive() ? 1.0f : 0.0f;
    case kBoundInt:
    case kBoundEnum:
        return static_cast<float>(*static_cast<const int32_t*>(bound.valueAddress));
    default:
        return bound.customBinding != nullptr ? bound.customBinding->GetFloatValue(bound) : 0.0f;
    }
}

// Returns true only when a value written directly to memory differs from the one before. The
// active state and custom bindings always answer false, so a caller cannot take false to mean that
// nothing was set.
bool SetBoundFloatValue(const BoundCurve& bound, float value)
{
    switch (bound.kind)
    {
    case kBoundBool:
    {
        uint8_t* stored = static_cast<uint8_t*>(bound.valueAddress);
        // Values from -0.001 to 0.001 count as false and anything beyond as true, so 0.5 and -1
        // both store 1. A NaN fails both comparisons and stores 0.
        const uint8_t next = value > kLayoutBoolThreshold || value < -kLayoutBoolThreshold ? 1 : 0;
        const bool changed = *stored != next;
        *stored = next;
        return changed;
    }
    case kBoundFloat:
    {
        float* stored = static_cast<float*>(bound.valueAddress);
        // The comparison is exact, without a tolerance. A NaN differs even from itself, so writing
        // one always reports a change.
        const bool changed = *stored != value;
        *stored = value;
        return changed;
    }
    case kBoundInt:
    case kBoundEnum:
    {
        int32_t* stored = static_cast<int32_t*>(bound.valueAddress);
        const int32_t next = LayoutRoundToInt(value);
        const bool changed = *stored != next;
        *stored = next;
        return changed;
    }
    case kBoundGameObjectActive:
        static_cast<GameObject*>(bound.targetObject)->SetActive(value > kLayoutBoolThreshold || value < -kLayoutBoolThreshold);
        return false;
    default:
        if (bound.customBinding != nullptr)
            bound.customBinding->SetFloatValue(bound, value);
        return false;
    }
}

InstanceID GetBoundPPtrValue(const BoundCurve& bound)
{
    if (bound.kind == kBoundObjectReference)
        return GetScriptReferenceValue(bound.valueAddress);
    return bound.customBinding != nullptr ? bound.customBinding->GetPPtrValue(bound) : 0;
}

bool SetBoundPPtrValue(const BoundCurve& bound, InstanceID value)
{
    if (bound.kind == kBoundObjectReference)
    {
        // A typed script field holds only objects of its type: anything else stores null and reports no change.
        const Type* fieldType = GetTypeRegistry().FindTypeByPersistentID(bound.bindingData);
        // The none ID and an ID that yields no object both leave object null. They skip the type
        // check and clear the field, with the result of that store returned.
        Object* object = value != kInstanceIDNone ? InstanceIDToObject(value) : nullptr;
        if (object != nullptr && (fieldType == nullptr || !object->GetType()->IsDerivedFrom(fieldType)))
        {
            SetScriptReferenceValue(bound.valueAddress, nullptr);
            return false;
        }
        return SetScriptReferenceValue(bound.valueAddress, object);
    }
    if (bound.customBinding != nullptr)
        bound.customBinding->SetPPtrValue(bound, value);
    return false;
}
