/* Run inside a Remote Desktop session. Answers each command on the channel "COMMAND" with its own
 * payload, and carries the connections of the channel "TUNNEL" to a local port, until the client
 * says goodbye.
 *
 *     channel_host [PORT]
 */
#include <stdio.h>
#include <stdlib.h>

#include "Castrel.h"

enum { kClientLogoff = 35, kServerPageInfo = 4100 };

static int g_commandServer;

static void PrintLine(char* line)
{
    puts(line);
}

static LRESULT CALLBACK HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_USER) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    /* The header and the payload are valid until this function returns. */
    const VcCommandHeader* command = (const VcCommandHeader*)wParam;
    const void* payload = (const void*)lParam;
    if (command->CommandId == kClientLogoff) {
        /* Destroying the server from here would take ten seconds. */
        PostQuitMessage(0);
    } else {
        const VcCommandHeader answer = {command->Opaque, kServerPageInfo,
                                        payload ? command->DataSize : 0};
        SendVCCommand(g_commandServer, &answer, payload, 0);
    }
    return 0;
}

int main(int argc, char** argv)
{
    const int port = argc > 1 ? atoi(argv[1]) : 8080;
    SetDebugHandler(PrintLine);

    const WNDCLASSA windowClass = {.lpfnWndProc = HandleMessage, .lpszClassName = "ChannelHost"};
    RegisterClassA(&windowClass);
    HWND window = CreateWindowA("ChannelHost", "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, NULL, NULL);

    /* Both get the port: the process has only one, and the later call sets it. */
    int tunnelServer = 0;
    const BOOL running =
        InitializeNetworkServer("TUNNEL", CASTREL_TUNNEL_CHANNEL, port, &tunnelServer) == 0 &&
        InitializeNetworkServer("COMMAND", CASTREL_COMMAND_CHANNEL, port, &g_commandServer) == 0;
    if (running) {
        SetWindowHandle(g_commandServer, window);
        for (MSG message; GetMessageA(&message, NULL, 0, 0) > 0;) {
            DispatchMessageA(&message);
        }
    } else {
        puts("No channel. Is this a Remote Desktop session whose client has both channels?");
    }

    /* The window first, so that no delivery is left waiting for this thread. */
    DestroyWindow(window);
    DestroyNetworkServer(g_commandServer);
    DestroyNetworkServer(tunnelServer);
    SetDebugHandler(NULL);
    return running ? EXIT_SUCCESS : EXIT_FAILURE;
}
