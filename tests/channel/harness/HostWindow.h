#pragma once

#include <windows.h>

#include <deque>
#include <functional>

#include "tests/channel/harness/RemoteClient.h"

// A window that takes a server's commands. It belongs to the thread that makes it, which handles
// them only inside the calls below.
class HostWindow {
public:
    HostWindow();
    ~HostWindow() { DestroyWindow(m_Window); }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    HWND Handle() const { return m_Window; }

    // Takes and drops commands until `done` says so, which is asked every few milliseconds.
    void DropUntil(const std::function<bool()>& done);

    // Waits for a command and gives a copy of it; throws after 30 s. `inside` runs within the
    // window procedure, before the copy is made.
    Message Next(std::function<void()> inside = {});

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_Window;
    std::function<void()> m_Inside;
    std::deque<Message> m_Received;
};
