#pragma once

#include <winsock2.h>

#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

// The local end of tunnelled connections. Loading Castrel.dll has started Winsock.

// Owns a blocking socket. A receive that gets nothing for 30 s throws.
class Peer {
public:
    explicit Peer(SOCKET socket) : m_Socket(socket) {}
    Peer(Peer&& other) noexcept : m_Socket(std::exchange(other.m_Socket, INVALID_SOCKET)) {}
    ~Peer() { Close(); }

    static Peer ConnectTo(int port);

    bool Send(std::string_view bytes) const;

    // The next bytes; none when the connection has ended.
    std::string ReceiveSome() const;

    // Fewer than `size` only when the connection has ended.
    std::string Receive(size_t size) const;

    bool HasEnded() const { return ReceiveSome().empty(); }

    void Close();
    SOCKET Socket() const { return m_Socket; }

private:
    SOCKET m_Socket;
};

// Listens on a free port of 127.0.0.1.
class Listener {
public:
    explicit Listener(int backlog = SOMAXCONN);

    int Port() const { return m_Port; }

    // Whether a connection is there to accept within that time.
    bool GetsCaller(long milliseconds) const;

    // Throws after 30 s.
    Peer Accept() const;

private:
    Peer m_Listening;
    int m_Port;
};

// Serves each connection on a thread of its own. Its destructor waits for them all.
class LocalServer {
public:
    explicit LocalServer(std::function<void(Peer)> serve);

    int Port() const { return m_Listener.Port(); }

private:
    Listener m_Listener;
    std::jthread m_Acceptor;
};

// Sends on a non-blocking socket until it has taken nothing for a while, as when its peer does not
// read.
void Congest(SOCKET socket);

// Sends back what it gets, until the connection ends.
void Echo(Peer peer);
