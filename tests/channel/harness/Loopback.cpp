#include "tests/channel/harness/Loopback.h"

#include <chrono>
#include <future>
#include <list>
#include <stdexcept>

namespace {

sockaddr_in LoopbackAddress(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

bool BecomesReadable(SOCKET socket, long milliseconds)
{
    fd_set readable{1, {socket}};
    timeval patience{milliseconds / 1000, milliseconds % 1000 * 1000};
    return select(0, &readable, nullptr, nullptr, &patience) == 1;
}

void WaitUntilReadable(SOCKET socket)
{
    if (!BecomesReadable(socket, 30'000)) {
        throw std::runtime_error("the socket stands still");
    }
}

}  // namespace

Peer Peer::ConnectTo(int port)
{
    Peer peer(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    const sockaddr_in address = LoopbackAddress(port);
    if (connect(peer.m_Socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        throw std::runtime_error("cannot connect");
    }
    return peer;
}

bool Peer::Send(std::string_view bytes) const
{
    const int size = static_cast<int>(bytes.size());
    return send(m_Socket, bytes.data(), size, 0) == size;
}

std::string Peer::ReceiveSome() const
{
    WaitUntilReadable(m_Socket);
    char buffer[64 * 1024];
    const int count = recv(m_Socket, buffer, sizeof buffer, 0);
    return {buffer, count > 0 ? static_cast<size_t>(count) : 0};
}

std::string Peer::Receive(size_t size) const
{
    std::string bytes;
    while (bytes.size() < size) {
        const std::string more = ReceiveSome();
        if (more.empty()) {
            break;
        }
        bytes += more;
    }
    return bytes;
}

void Peer::Close()
{
    if (m_Socket != INVALID_SOCKET) {
        closesocket(std::exchange(m_Socket, INVALID_SOCKET));
    }
}

Listener::Listener(int backlog) : m_Listening(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP))
{
    sockaddr_in address = LoopbackAddress(0);
    auto* name = reinterpret_cast<sockaddr*>(&address);
    int size = sizeof address;
    const SOCKET listening = m_Listening.Socket();
    if (bind(listening, name, size) != 0 || listen(listening, backlog) != 0 ||
        getsockname(listening, name, &size) != 0) {
        throw std::runtime_error("cannot listen");
    }
    m_Port = ntohs(address.sin_port);
}

bool Listener::GetsCaller(long milliseconds) const
{
    return BecomesReadable(m_Listening.Socket(), milliseconds);
}

Peer Listener::Accept() const
{
    WaitUntilReadable(m_Listening.Socket());
    return Peer(accept(m_Listening.Socket(), nullptr, nullptr));
}

LocalServer::LocalServer(std::function<void(Peer)> serve)
    : m_Acceptor([this, serve = std::move(serve)](const std::stop_token& stop) {
          std::list<std::future<void>> connections;
          while (!stop.stop_requested()) {
              connections.remove_if([](const auto& connection) {
                  return connection.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
              });
              if (m_Listener.GetsCaller(20)) {
                  connections.push_back(std::async(std::launch::async, serve, m_Listener.Accept()));
              }
          }
      })
{}

void Congest(SOCKET socket)
{
    const std::string filler(size_t{1} << 20, 'x');
    timeval patience{0, 250'000};
    for (fd_set writable{1, {socket}}; select(0, nullptr, &writable, nullptr, &patience) == 1;) {
        send(socket, filler.data(), static_cast<int>(filler.size()), 0);
    }
}

void Echo(Peer peer)
{
    for (std::string bytes; !(bytes = peer.ReceiveSome()).empty() && peer.Send(bytes);) {
    }
}
