#include "channel/CommandChannel.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "channel/CommandNames.h"
#include "diagnostics/DebugLog.h"

namespace {

static_assert(sizeof(VcCommandHeader) == 12);

constexpr int32_t kMaxSentPayload = std::numeric_limits<int32_t>::max() - sizeof(VcCommandHeader);
constexpr size_t kFirstPayloadBlock = size_t{64} * 1024;

// The size is only the client's word, so the block doubles as the bytes really arrive.
bool ReadPayload(VirtualChannelObj& server, size_t size, std::vector<char>& payload)
{
    while (payload.size() < size) {
        const size_t arrived = payload.size();
        const size_t grown = std::min(size, std::max(kFirstPayloadBlock, 2 * arrived));
        try {
            payload.reserve(grown);
        } catch (const std::bad_alloc&) {
            DebugLog("NetworkServer: (ReadCommandFromClient) Error is allocating memory #1");
            return false;
        }
        payload.resize(grown);
        uint32_t count = 0;
        if (ReadFileWrapper(server, &payload[arrived], grown - arrived, &count) != 0) {
            return false;
        }
    }
    return true;
}

bool RelayCommand(VirtualChannelObj& server)
{
    VcCommandHeader header{};
    std::vector<char> payload;
    uint32_t count = 0;
    if (ReadFileWrapper(server, &header, sizeof header, &count) != 0 ||
        !ReadPayload(server, std::max(header.DataSize, 0), payload)) {
        return false;
    }
    if (!IsQuietCommand(header.CommandId)) {
        DebugLog("NetworkServer: Received Command from Client - %s (data size = %d)",
                 GetCommandName(header.CommandId), header.DataSize);
    }
    SendMessageA(server.WindowHandle, WM_USER, reinterpret_cast<WPARAM>(&header),
                 payload.empty() ? 0 : reinterpret_cast<LPARAM>(payload.data()));
    return true;
}

}  // namespace

int ReadCommandFromClient(VirtualChannelObj& server)
{
    if (!server.ChannelFileHandle) {
        DebugLog("NetworkServer: (ReadCommandFromClient)Error in VC Handle");
        return -1;
    }
    while (RelayCommand(server)) {
    }
    return -1;
}

int WriteCommandToClient(VirtualChannelObj& server, VcCommandHeader header, const void* payload)
{
    const bool inRange = header.DataSize >= 0 && header.DataSize <= kMaxSentPayload;
    if (inRange && header.DataSize > 0 && !payload) {
        return -1;
    }
    const uint32_t size = sizeof header + header.DataSize;
    const std::unique_ptr<char[]> message(inRange ? new (std::nothrow) char[size] : nullptr);
    if (!message) {
        DebugLog("NetworkServer: Memory allocation error in SendVCCommand");
        return -1;
    }
    std::memcpy(message.get(), &header, sizeof header);
    std::copy_n(static_cast<const char*>(payload), header.DataSize, message.get() + sizeof header);

    const char* name = GetCommandName(header.CommandId);
    if (const unsigned error = WriteToChannel(server, message.get(), size)) {
        DebugLog("NetworkServer: Failure in Sending command %s(datasize=%d);err id:%u", name,
                 header.DataSize, error);
        return -1;
    }
    if (!IsQuietCommand(header.CommandId)) {
        DebugLog("NetworkServer: Success in Sending command %s(datasize=%d)", name,
                 header.DataSize);
    }
    return 0;
}
