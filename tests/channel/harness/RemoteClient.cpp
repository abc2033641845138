#include "tests/channel/harness/RemoteClient.h"

#include <algorithm>
#include <atomic>
#include <ostream>
#include <random>
#include <stdexcept>

#include "Castrel.h"

namespace {

std::atomic<int> g_channels;

// The count of a read or write that has been started; nothing when it failed.
std::optional<DWORD> Finish(HANDLE pipe, OVERLAPPED& request, BOOL started)
{
    if (!started && GetLastError() != ERROR_IO_PENDING) {
        return std::nullopt;
    }
    DWORD count = 0;
    if (!started && WaitForSingleObject(request.hEvent, 30'000) != WAIT_OBJECT_0) {
        CancelIoEx(pipe, &request);
        GetOverlappedResult(pipe, &request, &count, TRUE);
        throw std::runtime_error("the channel stands still");
    }
    return GetOverlappedResult(pipe, &request, &count, TRUE) ? std::optional(count) : std::nullopt;
}

}  // namespace

std::string Message::Bytes() const
{
    const int32_t header[] = {Word, Id, Size};
    return std::string(reinterpret_cast<const char*>(header), kHeaderSize) + Payload;
}

std::ostream& operator<<(std::ostream& stream, const Message& message)
{
    return stream << '{' << message.Word << ", " << message.Id << ", " << message.Size << ", \""
                  << message.Payload.substr(0, 40) << "\"}";
}

Message Open(int32_t id)
{
    return {1, id, 0};
}

Message Close(int32_t id)
{
    return {2, id, 0};
}

Message Data(int32_t id, std::string_view payload)
{
    return {3, id, static_cast<int32_t>(payload.size()), std::string(payload)};
}

std::string RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    std::ranges::generate(bytes, [&] { return static_cast<char>(random()); });
    return bytes;
}

RemoteClient::RemoteClient(const std::string& name, standin::ChannelHooks hooks)
    : m_Pipe(standin::OfferChannel(name, std::move(hooks)))
{}

bool RemoteClient::Write(std::string_view bytes)
{
    OVERLAPPED request{};
    request.hEvent = m_WriteDone.get();
    const BOOL started = WriteFile(m_Pipe.get(), bytes.data(), bytes.size(), nullptr, &request);
    return Finish(m_Pipe.get(), request, started).has_value();
}

bool RemoteClient::Read(void* destination, size_t size)
{
    for (size_t done = 0; done < size;) {
        OVERLAPPED request{};
        request.hEvent = m_ReadDone.get();
        const BOOL started = ReadFile(m_Pipe.get(), static_cast<char*>(destination) + done,
                                      size - done, nullptr, &request);
        const auto count = Finish(m_Pipe.get(), request, started);
        if (!count) {
            return false;
        }
        done += *count;
    }
    return true;
}

std::optional<Message> RemoteClient::Receive()
{
    int32_t header[3];
    if (!Read(header, kHeaderSize)) {
        return std::nullopt;
    }
    Message message{header[0], header[1], header[2], std::string(header[2], '\0')};
    if (!Read(message.Payload.data(), message.Size)) {
        return std::nullopt;
    }
    return message;
}

std::string RemoteClient::ReceiveData(int32_t id, size_t size)
{
    std::string bytes;
    while (bytes.size() < size) {
        const Message message = Receive().value();
        if (message != Data(id, message.Payload)) {
            throw std::runtime_error("not data of connection " + std::to_string(id));
        }
        bytes += message.Payload;
    }
    return bytes;
}

HostedServer::HostedServer(int mode, int port, standin::ChannelHooks hooks)
    : Name("CH" + std::to_string(++g_channels)), Client(Name, std::move(hooks))
{
    if (InitializeNetworkServer(Name.c_str(), mode, port, &Id) != 0) {
        throw std::runtime_error("the server did not start");
    }
}

HostedServer::~HostedServer()
{
    DestroyNetworkServer(Id);
}
