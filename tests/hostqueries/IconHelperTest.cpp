#define CINTERFACE
#include <windows.h>

#include <gmock/gmock.h>
#include <shobjidl.h>

#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "Castrel.h"
#include "tests/hostqueries/FakeComObject.h"
#include "tests/hostqueries/LookupPatch.h"
#include "tests/support/Files.h"
#include "tests/support/ImportPatch.h"

namespace {

using testing::ElementsAre;
using testing::FieldsAre;
using testing::IsEmpty;

// A helper ties its thread to a COM apartment for good, which no other test should inherit.
template <typename Function>
void OnOwnThread(Function function)
{
    std::thread(function).join();
}

TEST(Icons, TheRealShellFindsAFileByItsUtf8Name)
{
    const TempFolder folder;
    const std::filesystem::path file = folder.Path() / L"Grüße 日本.txt";
    WriteWholeFile(file, "text");
    const std::u8string utf8 = file.u8string();
    const std::string path(utf8.begin(), utf8.end());
    const int size = static_cast<int>(path.size());

    OnOwnThread([&] {
        const IconHelper* helper = CreateIconHelperObject(48, 48);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_FALSE);
        EXPECT_TRUE(DeleteObject(GetIcon(helper, path.c_str(), size)));
        EXPECT_EQ(GetIcon(helper, path.c_str(), size - 1), nullptr) << "no such file";
    });
}

struct ImageRequest {
    LONG Width;
    LONG Height;
    SIIGBF Flags;
};

std::vector<std::wstring> g_names;
std::vector<ImageRequest> g_requests;
HBITMAP g_image;
FakeComObject<IShellItemImageFactory> g_imageFactory;

HRESULT FakeItemMaker(const wchar_t* name, IBindCtx*, REFIID, void** out)
{
    g_names.emplace_back(name);
    return g_imageFactory.HandOut(out);
}

HRESULT FakeGetImage(IShellItemImageFactory*, SIZE size, SIIGBF flags, HBITMAP* out)
{
    g_requests.push_back({size.cx, size.cy, flags});
    if (!g_image) {
        return E_FAIL;
    }
    *out = g_image;
    return S_OK;
}

class IconsFromAFakeShell : public testing::Test {
protected:
    IconsFromAFakeShell()
    {
        g_names.clear();
        g_requests.clear();
        g_image = reinterpret_cast<HBITMAP>(0x1234);
        g_imageFactory.Methods.GetImage = FakeGetImage;
        LookupPatch::Replace("SHCreateItemFromParsingName", FakeItemMaker);
    }
    ~IconsFromAFakeShell() override { EXPECT_EQ(g_comReferences, 0); }

    static const IconHelper* MakeHelper(int width = 32, int height = 32)
    {
        const IconHelper* helper = nullptr;
        OnOwnThread([&] { helper = CreateIconHelperObject(width, height); });
        EXPECT_NE(helper, nullptr);
        return helper;
    }

private:
    LookupPatch m_Lookups;
};

TEST_F(IconsFromAFakeShell, AskForOneKindOfImageAtEachHelpersOwnSize)
{
    const IconHelper* helper = MakeHelper(300, -7);
    EXPECT_EQ(GetIcon(MakeHelper(16, 24), "a", 1), g_image);
    EXPECT_EQ(GetThumbnail(helper, "a", 1), g_image);
    EXPECT_THAT(g_requests, ElementsAre(FieldsAre(16, 24, SIIGBF_ICONONLY),
                                        FieldsAre(300, -7, SIIGBF_THUMBNAILONLY)));

    g_image = nullptr;
    EXPECT_EQ(GetThumbnail(helper, "a", 1), nullptr);
}

TEST_F(IconsFromAFakeShell, NameTheItemByExactlyTheCountedBytes)
{
    const IconHelper* helper = MakeHelper();
    for (const int count : {0, 2, 3, 4}) {
        GetIcon(helper, "abc", count);
    }
    GetIcon(helper, "\xF0\x9F\x8E\xA5", 4);
    GetIcon(helper, "a\xFF", 2);
    EXPECT_THAT(g_names, ElementsAre(L"", L"ab", L"abc", L"abc", L"\U0001F3A5", L"a\uFFFD"));
}

TEST_F(IconsFromAFakeShell, AreNullForBadArguments)
{
    const IconHelper* helper = MakeHelper();
    for (const auto get : {GetIcon, GetThumbnail}) {
        EXPECT_EQ(get(nullptr, "a", 1), nullptr);
        EXPECT_EQ(get(helper, nullptr, 1), nullptr);
        for (const int count : {-1, INT_MIN, 1'073'741'823, INT_MAX}) {
            EXPECT_EQ(get(helper, "a", count), nullptr) << count;
        }
    }
    EXPECT_THAT(g_names, IsEmpty());
}

TEST_F(IconsFromAFakeShell, AreNullWithoutTheShellOrItsItemMaker)
{
    {
        const ImportPatch noShell(
            "LoadLibraryA", +[](const char*) -> HMODULE { return nullptr; });
        EXPECT_EQ(GetIcon(MakeHelper(), "a", 1), nullptr);
    }
    LookupPatch::Hide("SHCreateItemFromParsingName");
    EXPECT_EQ(GetIcon(MakeHelper(), "a", 1), nullptr);
}

}  // namespace
