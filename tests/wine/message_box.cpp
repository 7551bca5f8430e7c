// Reads the message box the program shows, as a user would, from another Windows process:
//
//   message_box      waits for the program's message box, prints its text and presses OK
// Status 0 when there was one; what failed on stderr.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>

static int Fail(const char* what) {
    std::fprintf(stderr, "message_box: %s\n", what);
    return 1;
}

// The text of the box's message: the one static control whose text is not empty (the icon's
// is).
static BOOL CALLBACK FindText(HWND child, LPARAM found) {
    wchar_t kind[32] = {};
    GetClassNameW(child, kind, 32);
    if (lstrcmpiW(kind, L"Static") != 0 || GetWindowTextLengthW(child) == 0) return TRUE;
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(child)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(child, text.data(), static_cast<int>(text.size()))));
    *reinterpret_cast<std::wstring*>(found) = text;
    return FALSE;
}

int main() {
    HWND box = nullptr;
    for (int i = 0; i < 3000 && box == nullptr; ++i, Sleep(10)) box = FindWindowW(L"#32770", L"Noise Life");
    if (box == nullptr) return Fail("no message box of the program's");
    std::wstring text;
    EnumChildWindows(box, FindText, reinterpret_cast<LPARAM>(&text));
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), length, nullptr, nullptr);
    std::printf("%s\n", utf8.c_str());
    std::fflush(stdout);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    return 0;
}
