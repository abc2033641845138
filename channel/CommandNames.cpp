#include "channel/CommandNames.h"

#include <algorithm>

namespace {

struct Command {
    int32_t Id;
    const char* Name;
};

constexpr Command kCommands[] = {
    {1, "CLIENT_LOADURL"},
    {2, "CLIENT_REFRESH"},
    {3, "CLIENT_FORWARD"},
    {4, "CLIENT_BACK"},
    {5, "CLIENT_STOP"},
    {6, "CLIENT_SETBOOKMARK"},
    {7, "CLIENT_GETBOOKMARK"},
    {8, "CLIENT_GETHISTORY"},
    {9, "CLIENT_SCROLL"},
    {10, "CLIENT_ZOOM"},
    {11, "CLIENT_SHOWAPP"},
    {12, "CLIENT_HIDEAPP"},
    {13, "CLIENT_GETSNAPSHOT"},
    {14, "CLIENT_SHOWKEYBOARD"},
    {15, "CLIENT_HIDEKEYBOARD"},
    {16, "CLIENT_FILEEXPLORE"},
    {17, "CLIENT_GETICON"},
    {20, "CLIENT_INIT"},
    {21, "CLIENT_GETACTIVEWIN"},
    {22, "CLIENT_SHOWWINDOW"},
    {23, "CLIENT_GETSTARTMENU"},
    {24, "CLIENT_LAUNCHAPP"},
    {25, "CLIENT_SEARCHFILE"},
    {32, "CLIENT_DELBOOKMARK"},
    {33, "CLIENT_GETCAPABILITIES"},
    {34, "CLIENT_CANCELSEARCH"},
    {35, "CLIENT_LOGOFF"},
    {36, "CLIENT_SHUTDOWN"},
    {37, "CLIENT_RESTART"},
    {38, "CLIENT_GETMRULIST"},
    {40, "CLIENT_STARTKINETRA"},
    {41, "CLIENT_STOPTKINETRA"},
    {42, "CLIENT_SEEKKINETRA"},
    {4096, "SERVER_INIT_CLIENT"},
    {4097, "SERVER_DESTROY_CLIENT"},
    {4098, "SERVER_CURRENT_URL"},
    {4099, "SERVER_PROGRESS"},
    {4100, "SERVER_PAGE_INFO"},
    {4101, "SERVER_PAGE_TITLE"},
    {4102, "SERVER_NEWWINRECT"},
};

// The keyboard's coming and going, and progress.
constexpr int32_t kQuietCommands[] = {14, 15, 4099};

}  // namespace

const char* GetCommandName(int32_t id)
{
    for (const Command& command : kCommands) {
        if (command.Id == id) {
            return command.Name;
        }
    }
    return "Unknown Command Id";
}

bool IsQuietCommand(int32_t id)
{
    return std::ranges::count(kQuietCommands, id) > 0;
}
