// Stands in for the screen saver settings of Windows: makes a window, runs the screen saver
// with /c: and the window's handle, finds the settings dialog it opens, owned by that window,
// and either fills in the choices and presses OK, or types other ones and presses Cancel;
// then checks what the registry holds for the user. With "bad", it looks for the numbers'
// arrows and their ranges, types a speed out of range and presses OK: the message must name
// the field, which must then have the keyboard; then Cancel.
//
//   settings_host SCREEN_SAVER ok CELL SPEED NOISE COLOURS STATISTICS
//   settings_host SCREEN_SAVER cancel        the registry as it was before
//   settings_host SCREEN_SAVER bad           the registry as it was before too
//   settings_host forget                     removes what the registry holds
// Status 0 when all of that held; what failed on stderr.
#include "screen_saver_host.h"

#include <commctrl.h>

#include <cstring>
#include <cwchar>
#include <tuple>

const char* const hostName = "settings_host";

static const wchar_t keyName[] = L"Software\\Noise Life";

// The registry's values, as one line: "Cell size=8 Speed=30 Noise=0.01 Colors=age Statistics=1".
static std::string Kept() {
    std::string kept;
    for (const wchar_t* name : {L"Cell size", L"Speed", L"Statistics"}) {
        DWORD value = 0, bytes = sizeof value;
        if (RegGetValueW(HKEY_CURRENT_USER, keyName, name, RRF_RT_REG_DWORD, nullptr, &value, &bytes) == ERROR_SUCCESS)
            kept += std::to_string(value);
        kept += " ";
    }
    for (const wchar_t* name : {L"Noise", L"Colors"}) {
        char text[64] = "";
        DWORD bytes = sizeof text;
        if (RegGetValueA(HKEY_CURRENT_USER, "Software\\Noise Life", name == std::wstring(L"Noise") ? "Noise" : "Colors",
                         RRF_RT_REG_SZ | RRF_NOEXPAND, nullptr, text, &bytes) == ERROR_SUCCESS)
            kept += text;
        kept += " ";
    }
    return kept;
}

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "forget") == 0) {
        LSTATUS status = RegDeleteKeyW(HKEY_CURRENT_USER, keyName);
        return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? 0 : Fail("the settings could not be removed");
    }
    bool ok = argc == 8 && std::strcmp(argv[2], "ok") == 0;
    bool bad = argc == 3 && std::strcmp(argv[2], "bad") == 0;
    if (!ok && !bad && !(argc == 3 && std::strcmp(argv[2], "cancel") == 0))
        return Fail("usage: settings_host SCREEN_SAVER ok CELL SPEED NOISE COLOURS STATISTICS | cancel | bad | forget");
    const std::string before = Kept();
    HWND owner = MakeWindow(0, WS_OVERLAPPEDWINDOW, 0, 0, 400, 300);
    if (owner == nullptr) return Fail("no window");
    Pump(200);

    PROCESS_INFORMATION process{};
    if (!StartScreenSaver(argv[1], "/c:" + std::to_string(reinterpret_cast<UINT_PTR>(owner)), process))
        return Fail("the screen saver did not start");
    HWND dialog = nullptr;
    for (int i = 0; i < 1500 && dialog == nullptr; ++i) {
        Pump(10);
        dialog = FindWindowW(L"#32770", L"Noise Life settings");
    }
    if (dialog == nullptr) return Fail("no settings dialog");
    if (GetWindow(dialog, GW_OWNER) != owner) return Fail("the dialog is not owned by the window it was given");
    Pump(200);

    if (bad) {
        // Arrows beside the cell size (101) and the speed (102), within their ranges.
        for (auto [arrowsId, low, high] : {std::tuple{201, 1, 16}, std::tuple{202, 1, 240}}) {
            HWND arrows = GetDlgItem(dialog, arrowsId);
            wchar_t kind[32] = L"";
            if (arrows != nullptr) GetClassNameW(arrows, kind, 32);
            if (std::wcscmp(kind, L"msctls_updown32") != 0) return Fail("a number has no arrows");
            // The range as the answer itself: another process's pointers would not reach it.
            LRESULT range = SendMessageW(arrows, UDM_GETRANGE, 0, 0);
            int shownLow = static_cast<short>(HIWORD(range)), shownHigh = static_cast<short>(LOWORD(range));
            if (shownLow != low || shownHigh != high) {
                std::fprintf(stderr, "%s: arrows %d from %d to %d\n", hostName, arrowsId, shownLow, shownHigh);
                return Fail("a number's arrows go beyond its range");
            }
        }
        SetDlgItemTextA(dialog, 102, "999");
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        HWND box = nullptr;
        for (int i = 0; i < 500 && box == nullptr; ++i) {
            Pump(10);
            box = FindWindowW(L"#32770", L"Noise Life");
        }
        if (box == nullptr) return Fail("a speed of 999 was not refused");
        wchar_t said[256] = L"";
        GetDlgItemTextW(box, 0xFFFF, said, 256);  // a message box's text
        if (std::wcsstr(said, L"Speed") == nullptr || std::wcsstr(said, L"999") == nullptr) {
            std::fprintf(stderr, "%s: the refusal says \"%ls\"\n", hostName, said);
            return Fail("the refusal does not name the field and its value");
        }
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        for (int i = 0; i < 300 && IsWindow(box); ++i) Pump(10);
        GUITHREADINFO focus{};
        focus.cbSize = sizeof focus;
        HWND focused = nullptr;
        for (int i = 0; i < 300 && focused != GetDlgItem(dialog, 102); ++i) {
            Pump(10);
            if (GetGUIThreadInfo(GetWindowThreadProcessId(dialog, nullptr), &focus)) focused = focus.hwndFocus;
        }
        if (focused != GetDlgItem(dialog, 102)) return Fail("the refused field does not have the keyboard");
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        for (int i = 0; i < 500 && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT; ++i) Pump(10);
        if (int status = EndedWithStatusZero(process, "the screen saver did not end after the dialog"); status != 0) return status;
        if (Kept() != before) return Fail("a refused choice was kept");
        DestroyWindow(owner);
        return 0;
    }

    // The choices, as a user would make them: typed, picked from the list, ticked.
    const char* typed[] = {ok ? argv[3] : "2", ok ? argv[4] : "7", ok ? argv[5] : "0.3"};
    for (int i = 0; i < 3; ++i) SetDlgItemTextA(dialog, 101 + i, typed[i]);
    const char* colours = ok ? argv[6] : "age";
    int colour = std::strcmp(colours, "age") == 0 ? 1 : std::strcmp(colours, "fade") == 0 ? 2 : 0;
    // The density (104), the rule (105) and the edges (106) stay at their defaults.
    SendDlgItemMessageW(dialog, 107, CB_SETCURSEL, static_cast<WPARAM>(colour), 0);
    SendDlgItemMessageW(dialog, 108, BM_SETCHECK, ok && std::strcmp(argv[7], "1") == 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    int button = ok ? IDOK : IDCANCEL;
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
    // Ending the dialog gives the owner back the keyboard, which this thread must answer.
    for (int i = 0; i < 500 && WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT; ++i) Pump(10);
    if (int status = EndedWithStatusZero(process, "the screen saver did not end after the dialog"); status != 0) return status;

    std::string expected = ok ? std::string(argv[3]) + " " + argv[4] + " " + argv[7] + " " + argv[5] + " " + argv[6] + " " : before;
    if (Kept() != expected) {
        std::fprintf(stderr, "%s: the registry holds \"%s\", not \"%s\"\n", hostName, Kept().c_str(), expected.c_str());
        return 1;
    }
    DestroyWindow(owner);
    return 0;
}
