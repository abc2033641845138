#include "tests/channel/harness/HostWindow.h"

#include <stdexcept>
#include <utility>

#include "Castrel.h"

namespace {

// Waits only briefly: the wait does not end for a message that was sent before it began.
void HandleSentMessages()
{
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_SENDMESSAGE);
    MSG posted;
    PeekMessageA(&posted, nullptr, 0, 0, PM_REMOVE);
}

}  // namespace

HostWindow::HostWindow()
    : m_Window(CreateWindowA("STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr))
{
    SetWindowLongPtrA(m_Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrA(m_Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Procedure));
}

void HostWindow::DropUntil(const std::function<bool()>& done)
{
    while (!done()) {
        HandleSentMessages();
        m_Received.clear();
    }
}

Message HostWindow::Next(std::function<void()> inside)
{
    m_Inside = std::move(inside);
    for (const ULONGLONG start = GetTickCount64(); m_Received.empty(); HandleSentMessages()) {
        if (GetTickCount64() - start > 30'000) {
            throw std::runtime_error("no command came");
        }
    }
    Message next = std::move(m_Received.front());
    m_Received.pop_front();
    return next;
}

LRESULT HostWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_USER) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    auto& self = *reinterpret_cast<HostWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self.m_Inside) {
        std::exchange(self.m_Inside, {})();
    }
    const auto& header = *reinterpret_cast<const VcCommandHeader*>(wParam);
    Message& copy =
        self.m_Received.emplace_back(Message{header.Opaque, header.CommandId, header.DataSize});
    if (lParam) {
        copy.Payload = header.DataSize > 0
                           ? std::string(reinterpret_cast<const char*>(lParam), header.DataSize)
                           : "a pointer to no payload";
    }
    return 0;
}
