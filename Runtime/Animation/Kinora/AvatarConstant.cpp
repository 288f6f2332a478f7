// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Runtime/Animation/Kinora/AvatarConstant.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "Runtime/Animation/Kinora/RuntimeAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/Transfer/BinaryReadTransfer.h"
#include "Runtime/Serialize/Transfer/BinaryWriteTransfer.h"
#include "Runtime/Serialize/Transfer/FieldNameConversionRegistry.h"
#include "Runtime/Serialize/Transfer/TypeTreeBuildTransfer.h"
#include "Runtime/Serialize/Transfer/TypeTreeReadTransfer.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace kinora
{
namespace
{
template <class T> void AvatarDefaultFill(T* elements, size_t count)
{
    if constexpr (std::is_same_v<T, Node>)
        std::memset(elements, 0xFF, sizeof(Node) * count);
    else
        for (size_t i = 0; i < count; ++i)
            new (&elements[i]) T();
}

/// The avatar's owner sets its runtime allocator as the user allocator of every reading or writing transfer of
/// the constant (the type-tree build allocates nothing).
RuntimeBaseAllocator* AvatarAllocator(TransferBase& transfer)
{
    return static_cast<RuntimeBaseAllocator*>(transfer.GetUserAllocator());
}

/// A count and an OffsetPtr presented as a container to the transfers' array code; resizing allocates a new
/// default-filled array from the constant's allocator (the old one stays with the allocator's blocks).
template <class T> class AvatarBlobVector
{
public:
    using value_type = T;

    AvatarBlobVector(uint32_t& count, OffsetPtr<T>& data, RuntimeBaseAllocator* allocator)
        : m_Count(count), m_Data(data), m_Allocator(allocator)
    {
    }
    size_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    const T* data() const { return m_Data.Get(); }
    T* begin() { return m_Data.Get(); }
    T* end() { return m_Data.Get() + m_Count; }

    bool Resize(size_t count)
    {
        T* elements = nullptr;
        if (count != 0)
        {
            if (m_Allocator == nullptr)
                return false;
            elements = static_cast<T*>(m_Allocator->Allocate(sizeof(T) * count, alignof(T)));
            if (elements == nullptr)
                return false;
            AvatarDefaultFill(elements, count);
        }
        m_Data.Set(elements);
        m_Count = static_cast<uint32_t>(count);
        return true;
    }

private:
    uint32_t& m_Count;
    OffsetPtr<T>& m_Data;
    RuntimeBaseAllocator* m_Allocator;
};

/// A fixed-capacity array stored inline ("staticvector"): written as its capacity and every element; read
/// through a temporary of the stored count (bounded by the reader like any array), of which at most the
/// capacity is kept, so stored surplus is skipped and the stream stays in step.
template <class T, size_t Capacity> class AvatarStaticVector
{
public:
    using value_type = T;

    explicit AvatarStaticVector(T (&elements)[Capacity]) : m_Elements(elements) {}
    size_t size() const { return m_Stored != nullptr ? m_Stored->size() : Capacity; }
    bool empty() const { return size() == 0; }
    const T* data() const { return m_Stored != nullptr ? m_Stored->data() : m_Elements; }
    T* begin() { return m_Stored != nullptr ? m_Stored->data() : m_Elements; }
    T* end() { return begin() + size(); }

    bool Resize(size_t count)
    {
        m_Read.resize_initialized(count, T(), true);
        m_Stored = &m_Read;
        return m_Read.size() == count;
    }
    /// After a read: keeps the first elements up to the capacity; answers the stored count (-1 when none was read).
    int32_t Keep()
    {
        if (m_Stored == nullptr)
            return -1;
        const size_t kept = std::min(m_Read.size(), Capacity);
        std::copy_n(m_Read.data(), kept, m_Elements);
        return static_cast<int32_t>(m_Read.size());
    }

private:
    T (&m_Elements)[Capacity];
    dynamic_array<T> m_Read{kMemTempAlloc};
    dynamic_array<T>* m_Stored = nullptr;
};

template <class T, size_t Capacity> bool ResizeForBinaryRead(AvatarStaticVector<T, Capacity>& container, size_t count)
{
    return container.Resize(count);
}
template <class T, size_t Capacity> T* WritableElements(AvatarStaticVector<T, Capacity>& container)
{
    return container.begin();
}

template <class T> bool ResizeForBinaryRead(AvatarBlobVector<T>& container, size_t count)
{
    return container.Resize(count);
}
template <class T> T* WritableElements(AvatarBlobVector<T>& container)
{
    return container.begin();
}
} // namespace
} // namespace kinora

template <class T>
struct SerializeTraits<kinora::AvatarBlobVector<T>> : SequenceSerializeTraits<kinora::AvatarBlobVector<T>, kNoMetaFlags>
{
    static const char* GetTypeString() { return "vector"; }
};

template <class T, size_t Capacity>
struct SerializeTraits<kinora::AvatarStaticVector<T, Capacity>>
    : SequenceSerializeTraits<kinora::AvatarStaticVector<T, Capacity>, kNoMetaFlags>
{
    static const char* GetTypeString() { return "staticvector"; }
};

namespace kinora
{
namespace
{
/// A "float3" (x, y, z) or "float4" (x, y, z, w) node over a four-lane value, flagged 0x200000.
template <int Lanes> struct AvatarVector
{
    float4& value;
    static const char* GetTypeString() { return Lanes == 3 ? "float3" : "float4"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        transfer.Transfer(value.z, "z");
        if constexpr (Lanes == 4)
            transfer.Transfer(value.w, "w");
    }
};

template <class TransferFunction> void AvatarTransferFloat3(TransferFunction& transfer, float4& value, const char* name)
{
    AvatarVector<3> field{value};
    transfer.Transfer(field, name, kFlowStyleMetaFlag);
}

template <class TransferFunction> void AvatarTransferFloat4(TransferFunction& transfer, float4& value, const char* name)
{
    AvatarVector<4> field{value};
    transfer.Transfer(field, name, kFlowStyleMetaFlag);
}

/// The stored form of an xform: t three floats, q four, s three.
struct AvatarXform
{
    xform& x;
    static const char* GetTypeString() { return "xform"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        AvatarTransferFloat3(transfer, x.t, "t");
        AvatarTransferFloat4(transfer, x.q, "q");
        AvatarTransferFloat3(transfer, x.s, "s");
    }
};

template <class TransferFunction> void AvatarTransferXform(TransferFunction& transfer, xform& x, const char* name)
{
    AvatarXform field{x};
    transfer.Transfer(field, name);
}

template <class TransferFunction, class T>
void AvatarTransferVector(TransferFunction& transfer, uint32_t& count, OffsetPtr<T>& data, const char* name)
{
    AvatarBlobVector<T> vector(count, data, AvatarAllocator(transfer));
    transfer.Transfer(vector, name);
}

/// Answers the stored element count of a read (-1 when the field was not read).
template <class TransferFunction, class T, size_t Capacity>
int32_t AvatarTransferStaticVector(TransferFunction& transfer, T (&elements)[Capacity], const char* name)
{
    AvatarStaticVector<T, Capacity> vector(elements);
    transfer.Transfer(vector, name);
    return vector.Keep();
}

/// The stored version of the open record, for the fix-ups of older data (1, 2, or 3 for anything newer).
template <class TransferFunction> int AvatarStoredVersion(TransferFunction& transfer)
{
    return transfer.IsVersionAtMost(1) ? 1 : transfer.IsVersionAtMost(2) ? 2 : 3;
}

struct AvatarLimit
{
    Limit& limit;
    static const char* GetTypeString() { return "Limit"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        AvatarTransferFloat3(transfer, limit.m_Min, "m_Min");
        AvatarTransferFloat3(transfer, limit.m_Max, "m_Max");
    }
};

struct AvatarSkeleton;
struct AvatarSkeletonPose;
struct AvatarHuman;
struct AvatarHand;

template <class Record> Record* AvatarNewRecord(RuntimeBaseAllocator& allocator)
{
    void* memory = allocator.Allocate(sizeof(Record), alignof(Record) < 8 ? 8 : alignof(Record));
    return memory == nullptr ? nullptr : new (memory) Record();
}

/// An "OffsetPtr" node whose "data" child is the target: stored inline with no null marker. The target is
/// allocated with its defaults when null, on write and on read (on a type-tree read only when the field is stored).
template <class Field, class Record> struct AvatarOffsetPtr
{
    OffsetPtr<Record>& pointer;
    static const char* GetTypeString() { return "OffsetPtr"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        if (pointer.IsNull())
        {
            if constexpr (TransferFunction::IsBuildingTypeTree())
            {
                // The description is the same for a null pointer: describe a default target.
                Record target;
                Field field{target};
                transfer.Transfer(field, "data");
                return;
            }
            RuntimeBaseAllocator* allocator = AvatarAllocator(transfer);
            Record* target = allocator != nullptr ? AvatarNewRecord<Record>(*allocator) : nullptr;
            if (target == nullptr)
            {
                KORVA_ERROR("No memory for a '%s' of the avatar constant", Field::GetTypeString());
                return;
            }
            pointer.Set(target);
        }
        Field field{*pointer.Get()};
        transfer.Transfer(field, "data");
    }
};

template <class Field, class TransferFunction, class Record>
void AvatarTransferTarget(TransferFunction& transfer, OffsetPtr<Record>& pointer, const char* name)
{
    AvatarOffsetPtr<Field, Record> field{pointer};
    transfer.Transfer(field, name);
}

struct AvatarSkeleton
{
    Skeleton& s;
    static const char* GetTypeString() { return "Skeleton"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        AvatarTransferVector(transfer, s.m_NodeCount, s.m_Node, "m_Node");
        if constexpr (TransferFunction::IsReading())
        {
            // m_ID carries its own count; the node array must stay at least as long as the count they share.
            const uint32_t nodeCount = s.m_NodeCount;
            OffsetPtr<Node> nodes;
            nodes.Set(s.m_Node.Get());
            AvatarTransferVector(transfer, s.m_NodeCount, s.m_ID, "m_ID");
            if (s.m_NodeCount > nodeCount)
            {
                uint32_t grownCount = nodeCount;
                AvatarBlobVector<Node> grown(grownCount, s.m_Node, AvatarAllocator(transfer));
                if (grown.Resize(s.m_NodeCount) && nodeCount != 0)
                    std::memcpy(s.m_Node.Get(), nodes.Get(), sizeof(Node) * nodeCount);
                if (s.m_Node.IsNull())
                    s.m_NodeCount = 0;
            }
        }
        else
            AvatarTransferVector(transfer, s.m_NodeCount, s.m_ID, "m_ID");
        AvatarTransferVector(transfer, s.m_AxesCount, s.m_AxesArray, "m_AxesArray");
    }
};

struct AvatarSkeletonPose
{
    SkeletonPose& p;
    static const char* GetTypeString() { return "SkeletonPose"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        AvatarTransferVector(transfer, p.m_Count, p.m_X, "m_X");
    }
};

struct AvatarHand
{
    Hand& h;
    static const char* GetTypeString() { return "Hand"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        AvatarTransferStaticVector(transfer, h.m_HandBoneIndex, "m_HandBoneIndex");
    }
};

struct AvatarHuman
{
    Human& h;
    static const char* GetTypeString() { return "Human"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kHumanVersion);
        AvatarTransferXform(transfer, h.m_RootX, "m_RootX");
        AvatarTransferTarget<AvatarSkeleton>(transfer, h.m_Skeleton, "m_Skeleton");
        AvatarTransferTarget<AvatarSkeletonPose>(transfer, h.m_SkeletonPose, "m_SkeletonPose");
        AvatarTransferTarget<AvatarHand>(transfer, h.m_LeftHand, "m_LeftHand");
        AvatarTransferTarget<AvatarHand>(transfer, h.m_RightHand, "m_RightHand");
        const int32_t storedBones = AvatarTransferStaticVector(transfer, h.m_HumanBoneIndex, "m_HumanBoneIndex");
        AvatarTransferStaticVector(transfer, h.m_HumanBoneMass, "m_HumanBoneMass");
        transfer.Transfer(h.m_Scale, "m_Scale");
        transfer.Transfer(h.m_ArmTwist, "m_ArmTwist");
        transfer.Transfer(h.m_ForeArmTwist, "m_ForeArmTwist");
        transfer.Transfer(h.m_UpperLegTwist, "m_UpperLegTwist");
        transfer.Transfer(h.m_LegTwist, "m_LegTwist");
        transfer.Transfer(h.m_ArmStretch, "m_ArmStretch");
        transfer.Transfer(h.m_LegStretch, "m_LegStretch");
        transfer.Transfer(h.m_FeetSpacing, "m_FeetSpacing");
        AvatarTransferBool(transfer, h.m_HasLeftHand, "m_HasLeftHand");
        AvatarTransferBool(transfer, h.m_HasRightHand, "m_HasRightHand");
        AvatarTransferBool(transfer, h.m_HasTDoF, "m_HasTDoF");
        transfer.Align();
        if constexpr (TransferFunction::IsReadingTypeTree())
            if (storedBones >= 0)
                UpgradeStoredHuman(h, AvatarStoredVersion(transfer), storedBones);
    }
    template <class TransferFunction> static void AvatarTransferBool(TransferFunction& transfer, uint8_t& flag, const char* name)
    {
        bool value = flag != 0;
        transfer.Transfer(value, name);
        flag = value ? 1 : 0;
    }
};

bool AvatarCopyCountedArray(RuntimeBaseAllocator& allocator, uint32_t count, uint32_t& outCount, OffsetPtr<int32_t>& outArray,
                            int32_t fill)
{
    int32_t* entries = nullptr;
    if (count != 0)
    {
        entries = static_cast<int32_t*>(allocator.Allocate(sizeof(int32_t) * count, 4));
        if (entries == nullptr)
            return false;
        std::fill_n(entries, count, fill);
    }
    outArray.Set(entries);
    outCount = count;
    return true;
}
} // namespace
} // namespace kinora

template <> struct SerializeTraits<kinora::Node>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "Node"; }
    template <class TransferFunction> static void Transfer(kinora::Node& node, TransferFunction& transfer)
    {
        transfer.Transfer(node.m_ParentId, "m_ParentId");
        transfer.Transfer(node.m_AxesId, "m_AxesId");
    }
};

template <> struct SerializeTraits<kinora::Axes>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "Axes"; }
    template <class TransferFunction> static void Transfer(kinora::Axes& axes, TransferFunction& transfer)
    {
        kinora::AvatarTransferFloat4(transfer, axes.m_PreQ, "m_PreQ");
        kinora::AvatarTransferFloat4(transfer, axes.m_PostQ, "m_PostQ");
        kinora::AvatarTransferFloat3(transfer, axes.m_Sgn, "m_Sgn");
        kinora::AvatarLimit limit{axes.m_Limit};
        transfer.Transfer(limit, "m_Limit");
        transfer.Transfer(axes.m_Length, "m_Length");
        transfer.Transfer(axes.m_Type, "m_Type");
    }
};

template <> struct SerializeTraits<kinora::xform>
{
    static constexpr bool kIsBasicType = false;
    static const char* GetTypeString() { return "xform"; }
    template <class TransferFunction> static void Transfer(kinora::xform& x, TransferFunction& transfer)
    {
        kinora::AvatarXform field{x};
        field.Transfer(transfer);
    }
};

namespace kinora
{
template <class TransferFunction> void AvatarConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kAvatarConstantVersion);
    AvatarTransferTarget<AvatarSkeleton>(transfer, m_AvatarSkeleton, "m_AvatarSkeleton");
    AvatarTransferTarget<AvatarSkeletonPose>(transfer, m_AvatarSkeletonPose, "m_AvatarSkeletonPose");
    AvatarTransferTarget<AvatarSkeletonPose>(transfer, m_DefaultPose, "m_DefaultPose");
    AvatarTransferVector(transfer, m_SkeletonNameIDCount, m_SkeletonNameIDArray, "m_SkeletonNameIDArray");
    AvatarTransferTarget<AvatarHuman>(transfer, m_Human, "m_Human");
    AvatarTransferVector(transfer, m_HumanSkeletonIndexCount, m_HumanSkeletonIndexArray, "m_HumanSkeletonIndexArray");
    AvatarTransferVector(transfer, m_HumanSkeletonReverseIndexCount, m_HumanSkeletonReverseIndexArray,
                         "m_HumanSkeletonReverseIndexArray");
    transfer.Transfer(m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
    AvatarTransferXform(transfer, m_RootMotionBoneX, "m_RootMotionBoneX");
    AvatarTransferTarget<AvatarSkeleton>(transfer, m_RootMotionSkeleton, "m_RootMotionSkeleton");
    AvatarTransferTarget<AvatarSkeletonPose>(transfer, m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose");
    AvatarTransferVector(transfer, m_RootMotionSkeletonIndexCount, m_RootMotionSkeletonIndexArray,
                         "m_RootMotionSkeletonIndexArray");
    transfer.Align();
    if constexpr (TransferFunction::IsReadingTypeTree())
    {
        RuntimeBaseAllocator* allocator = AvatarAllocator(transfer);
        if (allocator != nullptr && !UpgradeStoredAvatarConstant(*this, AvatarStoredVersion(transfer), *allocator))
            KORVA_ERROR("No memory to upgrade a stored avatar constant of version %d", AvatarStoredVersion(transfer));
    }
}

template void AvatarConstant::Transfer(BinaryReadTransfer&);
template void AvatarConstant::Transfer(BinaryWriteTransfer&);
template void AvatarConstant::Transfer(TypeTreeBuildTransfer&);
template void AvatarConstant::Transfer(TypeTreeReadTransfer&);

AvatarConstant* AllocAvatarConstant(RuntimeBaseAllocator& allocator)
{
    return AvatarNewRecord<AvatarConstant>(allocator);
}

void RegisterAvatarConstantFieldNames()
{
    RegisterFieldNameConversion("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterFieldNameConversion("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
}

void UpgradeStoredHuman(Human& human, int storedVersion, int storedBoneCount)
{
    if (storedVersion > 1 || storedBoneCount > kHumanBoneCount - 1)
        return;
    for (int slot = kHumanBoneCount - 1; slot > kUpperChest; --slot)
        human.m_HumanBoneIndex[slot] = human.m_HumanBoneIndex[slot - 1];
    human.m_HumanBoneIndex[kUpperChest] = -1;
}

bool UpgradeStoredAvatarConstant(AvatarConstant& constant, int storedVersion, RuntimeBaseAllocator& allocator)
{
    const Skeleton* avatarSkeleton = constant.m_AvatarSkeleton.Get();
    if (storedVersion <= 1 && constant.m_RootMotionBoneIndex != -1 && avatarSkeleton != nullptr)
    {
        Skeleton* skeleton = AllocSkeleton(avatarSkeleton->m_NodeCount, avatarSkeleton->m_AxesCount, allocator);
        if (skeleton == nullptr)
            return false;
        CopySkeletonContents(*avatarSkeleton, *skeleton);
        SkeletonPose* pose = AllocSkeletonPose(*skeleton, allocator);
        if (pose == nullptr)
            return false;
        if (const SkeletonPose* avatarPose = constant.m_AvatarSkeletonPose.Get())
            CopySkeletonPosePrefix(*avatarPose, *pose);
        constant.m_RootMotionSkeleton.Set(skeleton);
        constant.m_RootMotionSkeletonPose.Set(pose);
        if (!AvatarCopyCountedArray(allocator, avatarSkeleton->m_NodeCount, constant.m_RootMotionSkeletonIndexCount,
                                    constant.m_RootMotionSkeletonIndexArray, 0))
            return false;
        for (uint32_t i = 0; i < avatarSkeleton->m_NodeCount; ++i)
            constant.m_RootMotionSkeletonIndexArray[i] = static_cast<int32_t>(i);
    }
    const Human* human = constant.m_Human.Get();
    const Skeleton* humanSkeleton = human != nullptr ? human->m_Skeleton.Get() : nullptr;
    if (storedVersion <= 2 && humanSkeleton != nullptr && humanSkeleton->m_NodeCount != 0)
    {
        const uint32_t avatarNodes = avatarSkeleton != nullptr ? avatarSkeleton->m_NodeCount : 0;
        if (!AvatarCopyCountedArray(allocator, avatarNodes, constant.m_HumanSkeletonReverseIndexCount,
                                    constant.m_HumanSkeletonReverseIndexArray, -1))
            return false;
        const uint32_t mapped = std::min(humanSkeleton->m_NodeCount, constant.m_HumanSkeletonIndexCount);
        for (uint32_t i = 0; i < mapped; ++i)
        {
            const int32_t k = constant.m_HumanSkeletonIndexArray[i];
            // Entries outside the avatar skeleton have no reverse slot.
            if (k >= 0 && static_cast<uint32_t>(k) < avatarNodes)
                constant.m_HumanSkeletonReverseIndexArray[k] = static_cast<int32_t>(i);
        }
    }
    return true;
}
} // namespace kinora
