// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
// Analytics messages and their one-line JSON envelope. An event writes its members into a JSON writer; the
// envelope wraps them as {"type":"<prefix>.<name>.v<version>","msg":{...}} (or {"type":"<name>",...members} for
// version 0) in compact JSON. The text is stored one event a line on disk and posted unchanged, so it never holds
// a line break (U+2028 and U+2029 are written escaped as well).
// Threads: an event and its parameter writer belong to the thread that made them.
#pragma once

#include <cstdint>

#include "Runtime/Serialize/Json/JsonWriteTransfer.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace CloudWebService
{
class CloudServiceEvent
{
public:
    /// Copies the name.
    CloudServiceEvent(const char* eventName, int32_t eventFlags);
    virtual ~CloudServiceEvent() = default;
    CloudServiceEvent(const CloudServiceEvent&) = delete;
    CloudServiceEvent& operator=(const CloudServiceEvent&) = delete;

    /// Writes the event's members into the writer's current object; the base writes "ts".
    virtual void TransferMembers(JsonWriteTransfer& writer);

    core::string name;
    int32_t flags;           // dispatch flags (close / archive the container after this event)
    uint64_t ts = 0;         // milliseconds since the epoch, stamped by the sender
    core::string paramsName; // member the parameters nest under; empty = parameters as direct members
};

// An event with a parameter object its owner fills through `params`.
class CloudServiceEventWithParam : public CloudServiceEvent
{
public:
    CloudServiceEventWithParam(const char* eventName, int32_t eventFlags);

    /// The parameters (when any) nested under paramsName, which moves them out (written once), or copied in as
    /// direct members after those already there (the envelope's "type" stays); then "ts".
    void TransferMembers(JsonWriteTransfer& writer) override;

    JsonWriteTransfer params;
};

// One file of a folder the dispatcher failed to delete.
struct DataErrorFileResult
{
    core::string name;
    int32_t result = 0;
    int32_t locked = 0;

    static const char* GetTypeString() { return "DataErrorFileResult"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferString(name, "name");
        transfer.Transfer(result, "result");
        transfer.Transfer(locked, "locked");
    }
};

// The error the dispatcher reports when an archive folder cannot be deleted: "error", flags 1.
class DataErrorEvent : public CloudServiceEvent
{
public:
    DataErrorEvent();
    /// "ts", "name":"delete_failed", "custom_params":{"path","folder","files":[{"name","result","locked"}...]}.
    void TransferMembers(JsonWriteTransfer& writer) override;

    core::string path;
    core::string folder;
    dynamic_array<DataErrorFileResult> files;
};

/// Serialises one event into `output` (replaced) as one line of compact JSON; see the file comment.
void WriteEventEnvelope(CloudServiceEvent& event, core::string& output, uint32_t version, const char* prefix);
/// Writes a member `memberName` holding an object the event's members fill.
void TransferEventMembers(JsonWriteTransfer& writer, CloudServiceEvent& event, const char* memberName,
                          TransferMetaFlags metaFlags);
/// Writes a 64-bit member: a number, or 16 hexadecimal digits under kHex64MetaFlag.
void TransferUInt64(JsonWriteTransfer& writer, uint64_t value, const char* memberName, TransferMetaFlags metaFlags);
} // namespace CloudWebService
