// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Director/Core/AnimatedPropertyEvaluator.h"

#include <cstring>

#include "Platform/Velmir/VelmirMetadata.h"
#include "Platform/Velmir/VelmirObject.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"

namespace
{
// Every managed object starts with this header; value-type field offsets are reported including it.
constexpr int32_t kAnimatedPropertyObjectHeaderSize = 16;

// The instance field of that exact name in the class or a base, stopping before the classes whose fields are
// never animated.
VelmirField* AnimatedPropertyFindField(VelmirClass* klass, const char* name, size_t length)
{
    // Without the core classes both stop classes stay null, and the search runs up to the root
    // class.
    const CoreScriptingClasses* classes = GetCoreScriptingClassesPtr();
    const VelmirClass* behaviour = classes != nullptr ? classes->playableBehaviour : nullptr;
    const VelmirClass* scriptableObject = classes != nullptr ? classes->scriptableObject : nullptr;
    // The search starts at the most derived class, so a field there hides one of the same name in
    // a base.
    for (VelmirClass* current = klass; current != nullptr && current != behaviour && current != scriptableObject;
         current = VelmirClassGetParent(current))
    {
        // The iterator belongs to one class's field list and must start at null again for each
        // base.
        void* iterator = nullptr;
        while (VelmirField* field = VelmirClassGetFields(current, &iterator))
        {
            // A static field has no storage inside the object, so its offset would mean nothing
            // here.
            if ((VelmirFieldGetFlags(field) & kVelmirFieldAttributeStatic) != 0)
                continue;
            const char* fieldName = VelmirFieldGetName(field);
            // `name` points into the whole path and does not end at its part, so the lengths are
            // compared first and then just that many bytes.
            if (std::strlen(fieldName) == length && std::memcmp(fieldName, name, length) == 0)
                return field;
        }
    }
    return nullptr;
}
} // namespace

bool ResolveManagedFieldPath(const char* path, ScriptingObjectPtr object, ManagedFieldBinding* outBinding)
{
    if (path == nullptr || object == nullptr)
        return false;
    VelmirClass* klass = VelmirObjectGetClass(object);
    int32_t offset = 0;
    const VelmirField* field = nullptr;
    for (const char* part = path;; ++part)
    {
        const char* end = std::strchr(part, '.');
        const size_t length = end != nullptr ? static_cast<size_t>(end - part) : std::strlen(part);
        if (klass == nullptr)
            return false;
        field = AnimatedPropertyFindField(klass, part, length);
        if (field == nullptr)
            return false;
        offset += VelmirFieldGetOffset(field);
        // A nested field's offset counts a header that an embedded value does not have. With an
        // outer field at 24 and a nested one reported at 20, the result is 24 + 20 - 16 = 28.
        if (part != path)
            offset -= kAnimatedPropertyObjectHeaderSize;
        if (end == nullptr)
            break;
        klass = VelmirClassFromType(VelmirFieldGetType(field));
        // `part` now points at the dot, and the loop's increment steps over it to the next name.
        part = end;
    }
    const int32_t typeCode = VelmirTypeGetTypeCode(VelmirFieldGetType(field));
    // Only the last field's type is checked, and on failure `outBinding` is left unwritten.
    if (typeCode != kVelmirTypeBoolean && typeCode != kVelmirTypeSingle && typeCode != kVelmirTypeDouble)
        return false;
    *outBinding = ManagedFieldBinding{typeCode, offset, 0};
    return true;
}

AnimatedPropertyEvaluator* AnimatedPropertyEvaluator::Create(const AnimatedPropertyCurve* records, size_t count,
                                                             ScriptingObjectPtr object)
{
    // Null records give no evaluator, while a count of zero gives an empty one that the caller
    // must still free.
    if (records == nullptr)
        return nullptr;
    AnimatedPropertyEvaluator* evaluator = KORVA_NEW(AnimatedPropertyEvaluator, kMemAnimation)();
    for (size_t i = 0; i < count; ++i)
        evaluator->Bind(records[i], object);
    return evaluator;
}

AnimatedPropertyEvaluator::~AnimatedPropertyEvaluator()
{
    for (AnimatedPropertyEntry* entry : m_Entries)
        KORVA_DELETE(entry, kMemAnimation);
}

bool AnimatedPropertyEvaluator::Bind(const AnimatedPropertyCurve& record, ScriptingObjectPtr object)
{
    // Left uninitialised on purpose of order: it is read only after the path has resolved and
    // filled it.
    ManagedFieldBinding binding;
    if (object == nullptr || record.m_Curve == nullptr || !ResolveManagedFieldPath(record.m_Attribute, object, &binding))
        return false;
    AnimatedPropertyEntry* entry = KORVA_NEW(AnimatedPropertyEntry, kMemAnimation)(*record.m_Curve);
    entry->m_Binding = binding;
    m_Entries.push_back(entry);
    return true;
}

void AnimatedPropertyEvaluator::Evaluate(ScriptingObjectPtr object, float time)
{
    if (object == nullptr)
        return;
    // The offsets were taken from the class of the object given to Bind and include the header, so
    // `object` must share that layout and they are added to its very start.
    unsigned char* base = reinterpret_cast<unsigned char*>(object);
    for (AnimatedPropertyEntry* entry : m_Entries)
    {
        const AnimationCurve& curve = entry->m_Curve;
        // A single key is a constant: no evaluation.
        const float value = curve.GetKeyCount() == 1 ? curve.m_Curve[0].value : curve.Evaluate(time);
        unsigned char* address = base + entry->m_Binding.m_Offset;
        switch (entry->m_Binding.m_TypeCode)
        {
        case kVelmirTypeSingle:
            std::memcpy(address, &value, sizeof(float));
            break;
        case kVelmirTypeDouble:
        {
            // The value is widened first, because a double field needs all eight bytes in double
            // format.
            const double wide = value;
            std::memcpy(address, &wide, sizeof(double));
            break;
        }
        // Any value further than 0.001 from zero is true: 0.5 and -1 store 1, while 0.001 itself
        // and NaN store 0.
        case kVelmirTypeBoolean:
            *address = value > 0.001f || value < -0.001f ? 1 : 0;
            break;
        default:
            break;
        }
    }
}

void DestroyAnimatedPropertyEvaluator(IAnimatedPropertyEvaluator* evaluator)
{
    // The label must match the one Create allocates with; the virtual destructor then frees the
    // entries.
    KORVA_DELETE(evaluator, kMemAnimation);
}
