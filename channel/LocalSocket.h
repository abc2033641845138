#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "channel/Lock.h"
#include "diagnostics/UniqueHandle.h"

// The TCP socket of one tunnelled connection. After Connect, one thread may read while another
// writes. Any thread may close it at any time, which fails the waiting calls and all later ones.
//
// Winsock forbids closing a socket during another call on it, gives a closed socket's value to the
// next new one, and has no way to wake a blocked select, connect or send. So no Winsock call here
// blocks, each is made under a lock that keeps Close out, and the waiting is done on events.
class LocalSocket {
public:
    // Null, with the reason in WSAGetLastError, when no socket is to be had.
    static std::shared_ptr<LocalSocket> Create(int family, int type, int protocol);

    ~LocalSocket() { Close(); }

    bool Connect(const sockaddr* address, int addressSize);

    // Waits for bytes and takes up to `capacity` of them. 0 with a positive count; -1 when the peer
    // has closed its end or the socket has failed.
    int ReadDataFromSocket(char* destination, int capacity, uint32_t* count);

    // Waits until the socket has taken all the bytes. Their count, or -1.
    int WriteDataToSocket(const char* data, int length);

    void Close();
    bool IsClosed() const { return m_Socket == INVALID_SOCKET; }

    // For log lines.
    int Value() const { return static_cast<int>(m_Socket); }

private:
    // Makes one Winsock call, which gives true for success. 0, or the error code.
    template <typename Function>
    int Call(Function function);

    // Starts one overlapped send or receive and waits for it. Its count of bytes; 0 when it failed.
    template <typename Function>
    DWORD Transfer(const UniqueHandle& done, Function start);

    Lock m_Lock;  // Shared by the calls on the socket, exclusive for closing it.
    std::atomic<SOCKET> m_Socket = INVALID_SOCKET;
    UniqueHandle m_ConnectDone;  // Also set by Close.
    UniqueHandle m_ReceiveDone;
    UniqueHandle m_SendDone;
    std::atomic<int> m_Pending = 0;  // Transfers; changed under a shared hold of the lock.
    CONDITION_VARIABLE m_TransferEnded = CONDITION_VARIABLE_INIT;
};
