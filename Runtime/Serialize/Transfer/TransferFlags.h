// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// The two option words of serialization: the transfer flags, fixed for one transfer, and the meta flags that
// every field carries into its type-tree node. The values are stored in files and must not change.
#pragma once

#include <cstdint>

using TransferFlags = uint32_t;
using TransferMetaFlags = uint32_t;

// Transfer flags: one word per transfer, the bits independent.
inline constexpr TransferFlags kNoTransferFlags = 0;
// References are written and read as file references through the persistent manager, not as instance IDs.
inline constexpr TransferFlags kTransferFileReferences = 0x1;
// JSON reading and writing leave out fields whose meta flags hold kJsonExcludedMetaFlag.
inline constexpr TransferFlags kTransferJsonOmitExcluded = 0x2;
// Object duplication: the script-object serializer skips its serialization callbacks.
inline constexpr TransferFlags kTransferSkipScriptCallbacks = 0x80;
// ORed into every serialized file's options; carried only.
inline constexpr TransferFlags kTransferSerializedFileOption = 0x100;
// The stored data is big-endian: the type-tree read swaps every value it reads.
inline constexpr TransferFlags kTransferSwapByteOrder = 0x200;
// A type-tree build run to compare stored types; also the unused-asset collection's remap passes. Carried.
inline constexpr TransferFlags kTransferTypeComparison = 0x2000;
// Object duplication: the game object leaves out its component list, transforms their parent and children,
// components their game-object link.
inline constexpr TransferFlags kTransferSkipHierarchyLinks = 0x4000;
// The read runs on the loading thread: references resolve through the table of objects being loaded.
inline constexpr TransferFlags kTransferOnLoadingThread = 0x800000;
// The object comes from a built-in resource file.
inline constexpr TransferFlags kTransferBuiltinResource = 0x1000000;
// The remap passes of the collection of unreferenced assets.
inline constexpr TransferFlags kTransferUnusedAssetCollection = 0x2000000;
// The read pass of object duplication; carried.
inline constexpr TransferFlags kTransferDuplicateRead = 0x10000000;

// The exact words object duplication runs its three passes with.
inline constexpr TransferFlags kDuplicateWriteFlags = kTransferSkipHierarchyLinks;
inline constexpr TransferFlags kDuplicateRemapFlags = kTransferSkipHierarchyLinks | kTransferSkipScriptCallbacks;
inline constexpr TransferFlags kDuplicateReadFlags =
    kTransferDuplicateRead | kTransferSkipHierarchyLinks | kTransferSkipScriptCallbacks;

// Meta flags: one word per field. Values marked "stored" are written into type trees and never acted on.
inline constexpr TransferMetaFlags kNoMetaFlags = 0;
inline constexpr TransferMetaFlags kHiddenMetaFlag = 0x1;       // stored
inline constexpr TransferMetaFlags kNotEditableMetaFlag = 0x10; // stored
// On a reference: the unused-asset collector follows the referenced object.
inline constexpr TransferMetaFlags kStrongReferenceMetaFlag = 0x40;
// A boolean kept in a byte (JSON writes true / false).
inline constexpr TransferMetaFlags kBoolByteMetaFlag = 0x100;
// Align the stream to 4 bytes after this field.
inline constexpr TransferMetaFlags kAlignBytesMetaFlag = 0x4000;
// A descendant of this field carries kAlignBytesMetaFlag.
inline constexpr TransferMetaFlags kAnyChildAlignsMetaFlag = 0x8000;
// Left out of JSON when the transfer flags hold kTransferJsonOmitExcluded.
inline constexpr TransferMetaFlags kJsonExcludedMetaFlag = 0x80000;
// Small vectors, quaternions and colours: written on one line by text forms. Stored.
inline constexpr TransferMetaFlags kFlowStyleMetaFlag = 0x200000;
// The bits of a bit mask (a layer mask's "m_Bits"). Stored.
inline constexpr TransferMetaFlags kBitMaskMetaFlag = 0x400000;
// A field that animation does not bind (the property layout leaves it out); with kHiddenMetaFlag on both sub-fields
// of a reference. Stored.
inline constexpr TransferMetaFlags kNotAnimatableMetaFlag = 0x800000;
// The text of a text asset. Stored.
inline constexpr TransferMetaFlags kAssetTextMetaFlag = 0x4000000;
// A 64-bit integer that JSON writes as 16 hexadecimal digits.
inline constexpr TransferMetaFlags kHex64MetaFlag = 0x1000000;
// A managed character field. Stored.
inline constexpr TransferMetaFlags kManagedCharMetaFlag = 0x2000000;
// Both sub-fields of a reference, "m_FileID" and "m_PathID".
inline constexpr TransferMetaFlags kReferenceFieldMetaFlags = kNotAnimatableMetaFlag | kHiddenMetaFlag;
