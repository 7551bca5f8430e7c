// The screen saver's settings: a dialog owned by the window the settings name, and the
// choices kept in the registry for the user. Values of the wrong kind read as missing.
#include "shell.h"

#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform.h"

namespace {

constexpr wchar_t keyName[] = L"Software\\Noise Life";
constexpr int dialogId = 100, cellSizeId = 101, speedId = 102, noiseId = 103, coloursId = 104, statisticsId = 105;
// The colours' names on the command line, and as the list shows them.
constexpr const char* colourNames[] = {"classic", "age", "fade"};
constexpr const wchar_t* colourLabels[] = {L"White on black", L"Coloured by age", L"Fading trails"};

template <std::size_t size>
void ReadNumber(HKEY key, const wchar_t* name, char (&text)[size]) {
    DWORD value = 0, bytes = sizeof value;
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_DWORD, nullptr, &value, &bytes) != ERROR_SUCCESS) return;
    *std::to_chars(text, text + size - 1, value).ptr = '\0';
}

template <std::size_t size>
void ReadText(HKEY key, const wchar_t* name, char (&text)[size]) {
    wchar_t wide[size] = L"";
    DWORD bytes = sizeof wide;
    if (RegGetValueW(key, nullptr, name, RRF_RT_REG_SZ, nullptr, wide, &bytes) != ERROR_SUCCESS) return;
    char narrow[size];
    if (WideCharToMultiByte(CP_UTF8, 0, wide, -1, narrow, size, nullptr, nullptr) == 0) return;
    std::memcpy(text, narrow, size);
}

void WriteNumber(HKEY key, const wchar_t* name, const char* text) {
    DWORD value = 0;
    std::from_chars(text, text + std::strlen(text), value);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

void WriteText(HKEY key, const wchar_t* name, const char* text) {
    wchar_t wide[64];
    int characters = MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, 64);
    if (characters == 0) return;
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide), static_cast<DWORD>(characters * sizeof *wide));
}

struct Dialog {
    SaverSettings* settings;
    bool (*acceptable)(const SaverSettings&);
};

void ShowSettings(HWND dialog, const SaverSettings& settings) {
    SetDlgItemTextA(dialog, cellSizeId, settings.cellSize);
    SetDlgItemTextA(dialog, speedId, settings.speed);
    SetDlgItemTextA(dialog, noiseId, settings.noise);
    HWND list = GetDlgItem(dialog, coloursId);
    for (int i = 0; i < 3; ++i) {
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(colourLabels[i]));
        if (std::strcmp(settings.colours, colourNames[i]) == 0) SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
    }
    if (SendMessageW(list, CB_GETCURSEL, 0, 0) == CB_ERR) SendMessageW(list, CB_SETCURSEL, 0, 0);
    CheckDlgButton(dialog, statisticsId, settings.statistics ? BST_CHECKED : BST_UNCHECKED);
}

SaverSettings ChosenSettings(HWND dialog) {
    SaverSettings chosen;
    GetDlgItemTextA(dialog, cellSizeId, chosen.cellSize, sizeof chosen.cellSize);
    GetDlgItemTextA(dialog, speedId, chosen.speed, sizeof chosen.speed);
    GetDlgItemTextA(dialog, noiseId, chosen.noise, sizeof chosen.noise);
    LRESULT colour = SendDlgItemMessageW(dialog, coloursId, CB_GETCURSEL, 0, 0);
    std::snprintf(chosen.colours, sizeof chosen.colours, "%s", colourNames[colour >= 0 && colour < 3 ? colour : 0]);
    chosen.statistics = IsDlgButtonChecked(dialog, statisticsId) == BST_CHECKED;
    return chosen;
}

INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<Dialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        ShowSettings(dialog, *reinterpret_cast<Dialog*>(lParam)->settings);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            SaverSettings chosen = ChosenSettings(dialog);
            // A choice out of range keeps the dialog open, as a Windows dialog does.
            if (!state->acceptable(chosen)) {
                MessageBoxW(dialog,
                            L"Cell size goes from 1 to 16 pixels, speed from 1 to 240 generations a second, and noise "
                            L"from 0 to 0.5, as a fraction such as 1/150 or a decimal such as 0.005.",
                            L"Noise Life", MB_OK | MB_ICONWARNING);
                return TRUE;
            }
            *state->settings = chosen;
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

}  // namespace

void LoadSaverSettings(SaverSettings& settings) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyName, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
    ReadNumber(key, L"Cell size", settings.cellSize);
    ReadNumber(key, L"Speed", settings.speed);
    ReadText(key, L"Noise", settings.noise);
    ReadText(key, L"Colors", settings.colours);
    char statistics[8] = "";
    ReadNumber(key, L"Statistics", statistics);
    if (*statistics != '\0') settings.statistics = std::strcmp(statistics, "0") != 0;
    RegCloseKey(key);
}

void SaveSaverSettings(const SaverSettings& settings) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, keyName, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    WriteNumber(key, L"Cell size", settings.cellSize);
    WriteNumber(key, L"Speed", settings.speed);
    WriteText(key, L"Noise", settings.noise);
    WriteText(key, L"Colors", settings.colours);
    WriteNumber(key, L"Statistics", settings.statistics ? "1" : "0");
    RegCloseKey(key);
}

bool EditSaverSettings(std::uint64_t owner, SaverSettings& settings, bool (*acceptable)(const SaverSettings&)) {
    Dialog state{&settings, acceptable};
    HWND ownerWindow = owner != 0 && IsWindow(reinterpret_cast<HWND>(owner)) ? reinterpret_cast<HWND>(owner) : nullptr;
    INT_PTR answer = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(dialogId), ownerWindow, DialogProcedure,
                                     reinterpret_cast<LPARAM>(&state));
    return answer == IDOK;
}
