#include "channel/LocalSocket.h"

#include <mutex>
#include <new>
#include <shared_mutex>

template <typename Function>
int LocalSocket::Call(Function function)
{
    const std::shared_lock lock(m_Lock);
    if (IsClosed()) {
        return WSAENOTSOCK;
    }
    return function() ? 0 : WSAGetLastError();
}

std::shared_ptr<LocalSocket> LocalSocket::Create(int family, int type, int protocol)
{
    int error = WSAENOBUFS;
    try {
        auto made = std::make_shared<LocalSocket>();
        made->m_NetworkEvent.reset(WSACreateEvent());
        made->m_SendDone.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
        if (made->m_NetworkEvent && made->m_SendDone) {
            made->m_Socket = socket(family, type, protocol);
            if (!made->IsClosed()) {
                return made;
            }
            error = WSAGetLastError();
        }
    } catch (const std::bad_alloc&) {
        // As with the events: reported as Winsock's own lack of memory.
    }
    WSASetLastError(error);
    return nullptr;
}

bool LocalSocket::Connect(const sockaddr* address, int addressSize)
{
    // Asking for events also makes the socket non-blocking.
    const int error = Call([&] {
        constexpr long kEvents = FD_CONNECT | FD_READ | FD_CLOSE;
        return WSAEventSelect(m_Socket, m_NetworkEvent.get(), kEvents) == 0 &&
               connect(m_Socket, address, addressSize) == 0;
    });
    if (error != WSAEWOULDBLOCK) {
        return error == 0;
    }
    for (WSANETWORKEVENTS events{}; AwaitNetworkEvents(events);) {
        if (events.lNetworkEvents & FD_CONNECT) {
            return events.iErrorCode[FD_CONNECT_BIT] == 0;
        }
    }
    return false;
}

int LocalSocket::ReadDataFromSocket(char* destination, int capacity, uint32_t* count)
{
    for (WSANETWORKEVENTS events{};;) {
        // Each event is reported once, so the socket is read until it runs dry.
        if (m_MayBeReadable) {
            int received = 0;
            const int error = Call([&] {
                received = recv(m_Socket, destination, capacity, 0);
                return received != SOCKET_ERROR;
            });
            if (received > 0) {
                *count = received;
                return 0;
            }
            if (error != WSAEWOULDBLOCK) {
                return -1;
            }
            m_MayBeReadable = false;
        }
        if (!AwaitNetworkEvents(events)) {
            return -1;
        }
    }
}

int LocalSocket::WriteDataToSocket(const char* data, int length)
{
    for (int sent = 0; sent < length;) {
        const DWORD count = Send(data + sent, length - sent);
        if (count == 0) {
            return -1;
        }
        sent += static_cast<int>(count);
    }
    return length;
}

void LocalSocket::Close()
{
    const std::scoped_lock lock(m_Lock);
    if (!IsClosed()) {
        const SOCKET closing = m_Socket.exchange(INVALID_SOCKET);
        // Ends a pending send, which sets its event.
        CancelIoEx(reinterpret_cast<HANDLE>(closing), nullptr);
        closesocket(closing);
        WSASetEvent(m_NetworkEvent.get());
    }
}

bool LocalSocket::AwaitNetworkEvents(WSANETWORKEVENTS& events)
{
    const auto collect = [&] {
        return WSAEnumNetworkEvents(m_Socket, m_NetworkEvent.get(), &events) == 0;
    };
    if (WaitForSingleObject(m_NetworkEvent.get(), INFINITE) != WAIT_OBJECT_0 ||
        Call(collect) != 0) {
        return false;
    }
    m_MayBeReadable |= (events.lNetworkEvents & (FD_READ | FD_CLOSE)) != 0;
    return true;
}

// How many of the bytes one overlapped send took; 0 when it failed.
DWORD LocalSocket::Send(const char* data, int length)
{
    WSABUF buffer{static_cast<ULONG>(length), const_cast<char*>(data)};
    WSAOVERLAPPED request{};
    request.hEvent = m_SendDone.get();

    DWORD count = 0;
    int error =
        Call([&] { return WSASend(m_Socket, &buffer, 1, &count, 0, &request, nullptr) == 0; });
    if (error == WSA_IO_PENDING) {
        // The event may still be set from a send that completed at once.
        do {
            WaitForSingleObject(request.hEvent, INFINITE);
        } while (!HasOverlappedIoCompleted(&request));
        DWORD flags = 0;
        error =
            Call([&] { return WSAGetOverlappedResult(m_Socket, &request, &count, FALSE, &flags); });
    }
    return error == 0 ? count : 0;
}
