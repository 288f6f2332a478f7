// SPDX-License-Identifier: LicenseRef-Korva-Proprietary
#include "Modules/CloudWebServices/Public/CloudServiceEvent.h"

#include "Runtime/Utilities/TextUtilities.h"

namespace CloudWebService
{
namespace
{
// Lets the writer's member step run an event's member writer as the body of a nested object.
struct CloudEventMembersBody
{
    // Not owned: the body lives on the stack for the length of one Transfer call.
    CloudServiceEvent* event;
    static const char* GetTypeString() { return "CloudServiceEvent"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer) { event->TransferMembers(transfer); }
};

struct CloudErrorCustomParams
{
    // Not owned. The members are read straight from the event, so it must outlive the write.
    DataErrorEvent* event;
    static const char* GetTypeString() { return "custom_params"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferString(event->path, "path");
        transfer.TransferString(event->folder, "folder");
        transfer.TransferArray(event->files, "files");
    }
};

// Compact JSON already escapes control characters; U+2028 and U+2029 are line breaks to some readers of the
// posted text, so they are escaped too (they can only occur inside strings, where the escape means the same).
void CloudEscapeLineSeparators(core::string& text)
{
    // In UTF-8 the two separators are E2 80 A8 and E2 80 A9, so the scan looks for the shared two
    // bytes and then decides by the third.
    const char* data = text.c_str();
    const size_t size = text.size();
    core::string escaped;
    // End of the input already moved to the output. A match sets it to at least 3, so 0 after the
    // loop means that nothing was found and the text can stay as it is.
    size_t copied = 0;
    // Adding to i, not subtracting from size, keeps the three-byte look-ahead in bounds and avoids
    // wrap-around for texts shorter than two bytes.
    for (size_t i = 0; i + 2 < size; ++i)
    {
        if (static_cast<unsigned char>(data[i]) != 0xE2 || static_cast<unsigned char>(data[i + 1]) != 0x80)
            continue;
        const unsigned char last = static_cast<unsigned char>(data[i + 2]);
        if (last != 0xA8 && last != 0xA9)
            continue;
        // For "a", E2 80 A8, "b" the match is at i = 1: "a" and the escape are appended, copied
        // becomes 4, and the "b" follows after the loop.
        escaped.append(data + copied, i - copied);
        escaped.append(last == 0xA8 ? "\\u2028" : "\\u2029");
        copied = i + 3;
        // Together with the loop's own increment this steps over all three bytes.
        i += 2;
    }
    if (copied == 0)
        return;
    escaped.append(data + copied, size - copied);
    text = std::move(escaped);
}
} // namespace

CloudServiceEvent::CloudServiceEvent(const char* eventName, int32_t eventFlags) : name(eventName), flags(eventFlags) {}

void CloudServiceEvent::TransferMembers(JsonWriteTransfer& writer)
{
    TransferUInt64(writer, ts, "ts", kNoMetaFlags);
}

CloudServiceEventWithParam::CloudServiceEventWithParam(const char* eventName, int32_t eventFlags)
    : CloudServiceEvent(eventName, eventFlags), params(0)
{
}

void CloudServiceEventWithParam::TransferMembers(JsonWriteTransfer& writer)
{
    // Without parameters no member is written, not even an empty object under paramsName.
    if (params.RootHasMembers())
    {
        if (!paramsName.empty())
            writer.AppendRootOf(params, paramsName.c_str());
        else
            writer.AppendRootMembersOf(params);
    }
    CloudServiceEvent::TransferMembers(writer);
}

DataErrorEvent::DataErrorEvent() : CloudServiceEvent("error", 1)
{
    // The array starts with two default entries, so both are written even if nobody fills them.
    files.resize_initialized(2, DataErrorFileResult());
}

void DataErrorEvent::TransferMembers(JsonWriteTransfer& writer)
{
    CloudServiceEvent::TransferMembers(writer);
    // This becomes the "name" member of the message; the event's own name, "error", goes into the
    // envelope's type.
    core::string errorName("delete_failed");
    writer.TransferString(errorName, "name");
    CloudErrorCustomParams custom{this};
    writer.Transfer(custom, "custom_params");
}

void TransferEventMembers(JsonWriteTransfer& writer, CloudServiceEvent& event, const char* memberName,
                          TransferMetaFlags metaFlags)
{
    CloudEventMembersBody body{&event};
    // The body calls TransferMembers virtually, so the derived event's members are written inside
    // the nested object.
    writer.Transfer(body, memberName, metaFlags);
}

void TransferUInt64(JsonWriteTransfer& writer, uint64_t value, const char* memberName, TransferMetaFlags metaFlags)
{
    writer.Transfer(value, memberName, metaFlags);
}

void WriteEventEnvelope(CloudServiceEvent& event, core::string& output, uint32_t version, const char* prefix)
{
    JsonWriteTransfer writer(0);
    if (version != 0)
    {
        // For an event "error" at version 2, prefix "app" gives "app.error.v2" and a null or empty
        // prefix gives "error.v2".
        core::string type = prefix != nullptr && prefix[0] != '\0' ? Format("%s.%s.v%u", prefix, event.name.c_str(), version)
                                                                   : Format("%s.v%u", event.name.c_str(), version);
        writer.TransferString(type, "type");
        TransferEventMembers(writer, event, "msg", kNoMetaFlags);
    }
    else
    {
        core::string type = event.name;
        writer.TransferString(type, "type");
        event.TransferMembers(writer);
    }
    writer.OutputToString(output, 0);
    // Runs on the finished text, so it covers names and parameters from every source.
    CloudEscapeLineSeparators(output);
}
} // namespace CloudWebService
