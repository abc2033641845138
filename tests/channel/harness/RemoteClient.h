#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "tests/support/wtsapi32/Channels.h"

// A message of either kind of channel, spelled out apart from the library's own declarations.
struct Message {
    int32_t Word;  // A tunnel's command, or a command's opaque word.
    int32_t Id;
    int32_t Size;
    std::string Payload = {};

    std::string Bytes() const;
    bool operator==(const Message&) const = default;
};

std::ostream& operator<<(std::ostream& stream, const Message& message);

constexpr size_t kHeaderSize = 12;

Message Open(int32_t id);
Message Close(int32_t id);
Message Data(int32_t id, std::string_view payload);

std::string RandomBytes(size_t size, unsigned seed);

// The far end of a stand-in channel. One thread may write while another reads. A call that makes no
// progress for 30 s throws.
class RemoteClient {
public:
    // Offers the channel to the host.
    explicit RemoteClient(const std::string& name, standin::ChannelHooks hooks = {});

    // Both are false once the host has closed the channel.
    bool Write(std::string_view bytes);
    bool Send(const Message& message) { return Write(message.Bytes()); }

    // Both fail once the host has closed the channel and all it wrote has been read.
    bool Read(void* destination, size_t size);
    std::optional<Message> Receive();

    // Reads data messages until they have brought `size` bytes. Throws at one of another id.
    std::string ReceiveData(int32_t id, size_t size);

    // Waits until the host has read all that was written, so that the next write is read apart.
    void Flush() { FlushFileBuffers(m_Pipe.get()); }

    void Disconnect() { m_Pipe.reset(); }

private:
    UniqueHandle m_Pipe;
    UniqueHandle m_ReadDone{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    UniqueHandle m_WriteDone{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
};

// A running server on a channel of its own, and its client.
class HostedServer {
public:
    explicit HostedServer(int mode, int port = 0, standin::ChannelHooks hooks = {});
    ~HostedServer();

    const std::string Name;
    RemoteClient Client;
    int Id = 0;
};
