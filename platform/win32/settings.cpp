// The screen saver's settings: a dialog owned by the window the settings name, with a control
// for each of the table's rows for screen savers, and the choices kept in the registry for the
// user. A kept value that is missing, too long or of another kind reads as missing.
#include "shell.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cwctype>
#include <string>

#include <commctrl.h>

#include "host.h"
#include "text.h"

namespace {

constexpr wchar_t keyName[] = L"Software\\Noise Life";
// The dialog's resource holds its caption and buttons; the rows' controls are made here,
// numbered from firstControlId in the table's order, and a whole number's arrows from
// firstArrowsId on.
constexpr int dialogId = 100, firstControlId = 101, firstArrowsId = 201;

// Whole numbers and flags are kept as DWORDs, the rest as plain strings.
bool KeptAsNumber(const Setting& row) {
    return row.kind == Kind::Whole || row.kind == Kind::Flag;
}

// The kept value as the command line's text; false for one missing, too long or of another
// type. A string is read unexpanded and within its buffer, whatever it holds.
bool ReadKept(HKEY key, const Setting& row, std::string& text) {
    std::wstring name = Wide(row.keptAs);
    if (KeptAsNumber(row)) {
        DWORD value = 0, bytes = sizeof value;
        if (RegGetValueW(key, nullptr, name.c_str(), RRF_RT_REG_DWORD, nullptr, &value, &bytes) != ERROR_SUCCESS) return false;
        text = row.kind == Kind::Flag ? (value != 0 ? "1" : "0") : value == 0 && !row.word.empty() ? std::string(row.word) : std::to_string(value);
        return true;
    }
    wchar_t wide[64] = L"";
    DWORD bytes = sizeof wide;
    if (RegGetValueW(key, nullptr, name.c_str(), RRF_RT_REG_SZ | RRF_NOEXPAND, nullptr, wide, &bytes) != ERROR_SUCCESS)
        return false;
    wide[std::size(wide) - 1] = L'\0';
    text = Narrow(wide);
    return true;
}

void WriteKept(HKEY key, const Setting& row, const std::string& text) {
    std::wstring name = Wide(row.keptAs);
    if (KeptAsNumber(row)) {
        DWORD value = 0;  // the row's word, as 0
        std::from_chars(text.data(), text.data() + text.size(), value);
        RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        return;
    }
    std::wstring wide = Wide(text);
    RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                   static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
}

struct Dialog {
    SaverSettings* settings;
    bool (*acceptable)(const SaverSettings&);
};

// The rows the dialog shows, each with its index in the table and its control's id.
template <typename Each>
void ForEachShown(Each each) {
    auto table = SettingsTable();
    int id = firstControlId;
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].where & inScreenSavers) each(table[i], i, id++);
}

// The title with an access key: its first letter that no row before it took.
std::wstring Label(const Setting& row, std::wstring& taken) {
    std::wstring text = Wide(row.title);
    for (std::size_t i = 0; i < text.size(); ++i) {
        wchar_t letter = static_cast<wchar_t>(std::towlower(text[i]));
        if (!std::iswalpha(letter) || taken.find(letter) != std::wstring::npos) continue;
        taken += letter;
        text.insert(i, 1, L'&');
        break;
    }
    if (row.kind != Kind::Flag) text += (row.detail.empty() ? L"" : L", " + Wide(row.detail)) + L":";
    return text;
}

HWND MakeControl(HWND dialog, const wchar_t* kind, const std::wstring& text, DWORD style, RECT box, int id) {
    MapDialogRect(dialog, &box);
    HWND control = CreateWindowExW(kind == std::wstring(L"EDIT") ? WS_EX_CLIENTEDGE : 0, kind, text.c_str(),
                                   WS_CHILD | WS_VISIBLE | style, box.left, box.top, box.right - box.left,
                                   box.bottom - box.top, dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, SendMessageW(dialog, WM_GETFONT, 0, 0), FALSE);
    return control;
}

// A row a line, in dialog units: the label on the left and its control on the right, a flag
// a check box across; then the buttons, and the dialog sized to hold them.
void MakeControls(HWND dialog, const SaverSettings& settings) {
    std::wstring taken;
    int top = 7;
    HWND previous = HWND_TOP;
    ForEachShown([&](const Setting& row, std::size_t index, int id) {
        const std::string& text = settings.text[index];
        HWND control;
        if (row.kind == Kind::Flag) {
            control = MakeControl(dialog, L"BUTTON", Label(row, taken), BS_AUTOCHECKBOX | WS_TABSTOP, {7, top, 157, top + 10}, id);
            CheckDlgButton(dialog, id, text == "1" ? BST_CHECKED : BST_UNCHECKED);
        } else {
            HWND label = MakeControl(dialog, L"STATIC", Label(row, taken), SS_LEFT, {7, top + 2, 157, top + 10}, -1);
            SetWindowPos(label, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
            previous = label;
            if (!row.choices.empty()) {
                control = MakeControl(dialog, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP,
                                      {165, top, 245, top + 60}, id);
                for (std::size_t i = 0; i < row.choices.size(); ++i) {
                    SendMessageW(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(row.choices[i].label).c_str()));
                    if (text == row.choices[i].value) SendMessageW(control, CB_SETCURSEL, i, 0);
                }
                if (SendMessageW(control, CB_GETCURSEL, 0, 0) == CB_ERR) SendMessageW(control, CB_SETCURSEL, 0, 0);
            } else {
                control = MakeControl(dialog, L"EDIT", Wide(text),
                                      ES_AUTOHSCROLL | WS_TABSTOP | (row.kind == Kind::Whole && row.word.empty() ? ES_NUMBER : 0),
                                      {165, top, 245, top + 12}, id);
                if (row.kind == Kind::Whole) {
                    // Arrows beside the number, within its range; what is typed stays free, and
                    // is checked at OK.
                    HWND arrows = MakeControl(dialog, UPDOWN_CLASSW, L"",
                                              UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS | UDS_SETBUDDYINT,
                                              {0, 0, 0, 0}, firstArrowsId + (id - firstControlId));
                    SendMessageW(arrows, UDM_SETBUDDY, reinterpret_cast<WPARAM>(control), 0);
                    SendMessageW(arrows, UDM_SETRANGE32, static_cast<WPARAM>(row.low), static_cast<LPARAM>(row.high));
                    std::int64_t shown = 0;
                    std::from_chars(text.data(), text.data() + text.size(), shown);
                    if (shown >= row.low && shown <= row.high) SendMessageW(arrows, UDM_SETPOS32, 0, static_cast<LPARAM>(shown));
                    SetWindowTextW(control, Wide(text).c_str());  // as kept, even where out of range
                }
            }
        }
        // In the tab order, after what came before and before the buttons.
        SetWindowPos(control, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        previous = control;
        top += 16;
    });
    top += 8;
    for (auto [id, left] : {std::pair{IDOK, 141}, std::pair{IDCANCEL, 195}}) {
        RECT box{left, top, left + 50, top + 14};
        MapDialogRect(dialog, &box);
        SetWindowPos(GetDlgItem(dialog, id), previous, box.left, box.top, box.right - box.left, box.bottom - box.top, 0);
        previous = GetDlgItem(dialog, id);
    }
    RECT client{0, 0, 252, top + 21};
    MapDialogRect(dialog, &client);
    AdjustWindowRectEx(&client, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
    SetWindowPos(dialog, nullptr, 0, 0, client.right - client.left, client.bottom - client.top, SWP_NOMOVE | SWP_NOZORDER);
}

SaverSettings ChosenSettings(HWND dialog, const SaverSettings& shown) {
    SaverSettings chosen = shown;
    ForEachShown([&](const Setting& row, std::size_t index, int id) {
        std::string text;
        if (row.kind == Kind::Flag) {
            text.push_back(IsDlgButtonChecked(dialog, id) == BST_CHECKED ? '1' : '0');
        } else if (!row.choices.empty()) {
            LRESULT choice = SendDlgItemMessageW(dialog, id, CB_GETCURSEL, 0, 0);
            bool listed = choice >= 0 && static_cast<std::size_t>(choice) < row.choices.size();
            text = row.choices[listed ? static_cast<std::size_t>(choice) : 0].value;
        } else {
            wchar_t typed[64] = L"";
            GetDlgItemTextW(dialog, id, typed, static_cast<int>(std::size(typed)));
            text = Narrow(typed);
        }
        chosen.text[index] = std::move(text);
    });
    return chosen;
}

// The first row refused, by its control's id, and what it wants; 0 where none is.
int FirstRefused(const SaverSettings& chosen, std::wstring& said) {
    int refused = 0;
    ForEachShown([&](const Setting& row, std::size_t index, int id) {
        Settings scratch;
        if (refused != 0 || ApplySetting(row, chosen.text[index], scratch)) return;
        refused = id;
        said = Wide(row.title) + L" \u201C" + Wide(chosen.text[index]) + L"\u201D: give " + Wide(SettingHint(row)) + L".";
    });
    return refused;
}

INT_PTR CALLBACK DialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* state = reinterpret_cast<Dialog*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        MakeControls(dialog, *reinterpret_cast<Dialog*>(lParam)->settings);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            SaverSettings chosen = ChosenSettings(dialog, *state->settings);
            // A choice out of range keeps the dialog open, as a Windows dialog does, and is named,
            // with the keyboard on it and its text selected to be typed over.
            std::wstring said;
            if (int refused = FirstRefused(chosen, said); refused != 0 || !state->acceptable(chosen)) {
                MessageBoxW(dialog, said.empty() ? L"These settings cannot be kept." : said.c_str(), L"Noise Life",
                            MB_OK | MB_ICONWARNING);
                if (HWND field = refused != 0 ? GetDlgItem(dialog, refused) : nullptr) {
                    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(field), TRUE);
                    SendMessageW(field, EM_SETSEL, 0, -1);
                }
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

void Win32Host::Load(SaverSettings& settings) {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, keyName, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
    ForEachShown([&](const Setting& row, std::size_t index, int) {
        std::string text;
        if (ReadKept(key, row, text)) settings.text[index] = text;
    });
    RegCloseKey(key);
}

void Win32Host::Save(const SaverSettings& settings) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, keyName, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    ForEachShown([&](const Setting& row, std::size_t index, int) { WriteKept(key, row, settings.text[index]); });
    RegCloseKey(key);
}

bool Win32Host::Edit(std::uint64_t owner, SaverSettings& settings, bool (*acceptable)(const SaverSettings&)) {
    const INITCOMMONCONTROLSEX arrows{sizeof(INITCOMMONCONTROLSEX), ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&arrows);
    Dialog state{&settings, acceptable};
    HWND ownerWindow = owner != 0 && IsWindow(reinterpret_cast<HWND>(owner)) ? reinterpret_cast<HWND>(owner) : nullptr;
    INT_PTR answer = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(dialogId), ownerWindow, DialogProcedure,
                                     reinterpret_cast<LPARAM>(&state));
    return answer == IDOK;
}
