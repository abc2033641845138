// What does a file look like in the shell?
#include <windows.h>

#include <shobjidl.h>
#include <wrl/client.h>

#include <climits>
#include <memory>
#include <new>

#include "Castrel.h"
#include "hostqueries/FindExport.h"

namespace {

// The converted name and its terminator must have a size in bytes that fits an int.
constexpr int kMaxPathBytes = INT_MAX / sizeof(wchar_t) - 1;

// Null when the count is out of range or memory is short. A failed conversion gives "".
std::unique_ptr<wchar_t[]> ToWideName(const char* path, int byteCount)
{
    if (!path || byteCount < 0 || byteCount > kMaxPathBytes) {
        return nullptr;
    }
    // A byte of UTF-8 yields at most one unit, so the last unit stays zero.
    std::unique_ptr<wchar_t[]> name(new (std::nothrow) wchar_t[byteCount + 1]());
    if (name) {
        MultiByteToWideChar(CP_UTF8, 0, path, byteCount, name.get(), byteCount);
    }
    return name;
}

}  // namespace

// Never changes and is never freed, so any thread may use it at any time. For the same reason
// neither its COM initialisation nor its load of the shell is ever undone.
struct IconHelper {
    IconHelper(int width, int height) : m_Width(width), m_Height(height)
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        m_ShellModule = LoadLibraryA("shell32.dll");
        m_pItemMaker = FindExport<ItemMaker>(m_ShellModule, "SHCreateItemFromParsingName");
    }

    HBITMAP GetIconImage(const char* path, int byteCount) const
    {
        return LoadShellImage(path, byteCount, SIIGBF_ICONONLY);
    }

    HBITMAP GetThumbnailImage(const char* path, int byteCount) const
    {
        return LoadShellImage(path, byteCount, SIIGBF_THUMBNAILONLY);
    }

private:
    using ItemMaker = decltype(SHCreateItemFromParsingName);

    HBITMAP LoadShellImage(const char* path, int byteCount, SIIGBF flag) const
    {
        const auto name = ToWideName(path, byteCount);
        if (!name || !m_pItemMaker) {
            return nullptr;
        }
        Microsoft::WRL::ComPtr<IShellItemImageFactory> factory;
        if (FAILED(m_pItemMaker(name.get(), nullptr, IID_PPV_ARGS(factory.GetAddressOf())))) {
            return nullptr;
        }
        HBITMAP bitmap = nullptr;
        factory->GetImage(SIZE{m_Width, m_Height}, flag, &bitmap);
        return bitmap;
    }

    int m_Width;
    int m_Height;
    HMODULE m_ShellModule = nullptr;
    ItemMaker* m_pItemMaker = nullptr;
};

IconHelper* CreateIconHelperObject(int width, int height)
{
    return new (std::nothrow) IconHelper(width, height);
}

HBITMAP GetIcon(const IconHelper* helper, const char* path, int byteCount)
{
    return helper ? helper->GetIconImage(path, byteCount) : nullptr;
}

HBITMAP GetThumbnail(const IconHelper* helper, const char* path, int byteCount)
{
    return helper ? helper->GetThumbnailImage(path, byteCount) : nullptr;
}
