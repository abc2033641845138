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

template <typename Function>
DWORD LocalSocket::Transfer(const UniqueHandle& done, Function start)
{
    WSAOVERLAPPED request{};
    request.hEvent = done.get();
    DWORD count = 0;
    int error = Call([&] {
        const bool complete = start(&count, &request) == 0;
        m_Pending += !complete && WSAGetLastError() == WSA_IO_PENDING ? 1 : 0;
        return complete;
    });
    if (error == WSA_IO_PENDING) {
        // The event may still be set from a transfer that completed at once.
        do {
            WaitForSingleObject(request.hEvent, INFINITE);
        } while (!HasOverlappedIoCompleted(&request));
        DWORD flags = 0;
        error =
            Call([&] { return WSAGetOverlappedResult(m_Socket, &request, &count, FALSE, &flags); });

        const std::shared_lock lock(m_Lock);
        --m_Pending;
        WakeConditionVariable(&m_TransferEnded);
    }
    return error == 0 ? count : 0;
}

std::shared_ptr<LocalSocket> LocalSocket::Create(int family, int type, int protocol)
{
    int error = WSAENOBUFS;
    try {
        auto made = std::make_shared<LocalSocket>();
        made->m_ConnectDone.reset(WSACreateEvent());
        made->m_ReceiveDone.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
        made->m_SendDone.reset(CreateEventA(nullptr, FALSE, FALSE, nullptr));
        if (made->m_ConnectDone && made->m_ReceiveDone && made->m_SendDone) {
            made->m_Socket = socket(family, type, protocol);
            if (!made->IsClosed()) {
                // Or a program that the host starts would keep the connection open after Close.
                SetHandleInformation(reinterpret_cast<HANDLE>(made->m_Socket.load()),
                                     HANDLE_FLAG_INHERIT, 0);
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
    // Asking for the event also keeps the connect from blocking.
    const int error = Call([&] {
        return WSAEventSelect(m_Socket, m_ConnectDone.get(), FD_CONNECT) == 0 &&
               connect(m_Socket, address, addressSize) == 0;
    });
    if (error != WSAEWOULDBLOCK) {
        return error == 0;
    }
    WSANETWORKEVENTS events{};
    while (!(events.lNetworkEvents & FD_CONNECT)) {
        WaitForSingleObject(m_ConnectDone.get(), INFINITE);
        if (Call([&] {
                return WSAEnumNetworkEvents(m_Socket, m_ConnectDone.get(), &events) == 0;
            })) {
            return false;
        }
    }
    return events.iErrorCode[FD_CONNECT_BIT] == 0;
}

int LocalSocket::ReadDataFromSocket(char* destination, int capacity, uint32_t* count)
{
    WSABUF buffer{static_cast<ULONG>(capacity), destination};
    DWORD flags = 0;
    *count = Transfer(m_ReceiveDone, [&](DWORD* received, WSAOVERLAPPED* request) {
        return WSARecv(m_Socket, &buffer, 1, received, &flags, request, nullptr);
    });
    return *count > 0 ? 0 : -1;
}

int LocalSocket::WriteDataToSocket(const char* data, int length)
{
    for (int done = 0; done < length;) {
        WSABUF buffer{static_cast<ULONG>(length - done), const_cast<char*>(data + done)};
        const DWORD count = Transfer(m_SendDone, [&](DWORD* sent, WSAOVERLAPPED* request) {
            return WSASend(m_Socket, &buffer, 1, sent, 0, request, nullptr);
        });
        if (count == 0) {
            return -1;
        }
        done += static_cast<int>(count);
    }
    return length;
}

void LocalSocket::Close()
{
    constexpr int kMostTries = 100;
    constexpr DWORD kMillisecondsPerTry = 10;

    const std::scoped_lock lock(m_Lock);
    if (IsClosed()) {
        return;
    }
    const SOCKET closing = m_Socket.exchange(INVALID_SOCKET);
    // A transfer that the system is serving at this moment can escape being cancelled, and go on
    // with whatever socket has the value by then. So the value is kept until they have ended.
    for (int tries = 0; m_Pending > 0 && tries < kMostTries; ++tries) {
        CancelIoEx(reinterpret_cast<HANDLE>(closing), nullptr);
        m_Lock.Await(m_TransferEnded, kMillisecondsPerTry);
    }
    closesocket(closing);
    WSASetEvent(m_ConnectDone.get());
}
