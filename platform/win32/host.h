// The native Windows host, as the program is handed it: a window of its own or a screen
// saver's, and the screen saver's settings kept in the registry.
#pragma once

#include "shared.h"

// Whether this is a window program (the window program, the screen saver), which Windows
// starts with no console.
bool WindowProgram();

class Win32Host final : public WindowHost, private SaverSettingsKeeper {
public:
    SaverSettingsKeeper* SaverSettingsKept() override { return this; }
    ClipboardText* Clipboard() override;
    bool Output(OutputShape& shape) override;
    bool PictureIsOutput(bool whole) override;
    // The console program says it on standard error, as the desktop does. The window program
    // and the screen saver have no console to be seen on: a refusal at start comes in a
    // message box, and trouble while running is left to the window's notice (both still go
    // to a standard error that was handed over, a pipe or a file).
    bool Say(std::string_view text, Saying kind) override;

protected:
    void OpenWindow(const DisplayRequest& request) override;
    void ProcessWindowMessages() override;
    void PauseMillis(std::int32_t milliseconds) override;
    void ShowFrame() override;
    void UpdateOutput() override;

private:
    void Load(SaverSettings& settings) override;
    void Save(const SaverSettings& settings) override;
    bool Edit(std::uint64_t owner, SaverSettings& settings, bool (*acceptable)(const SaverSettings&)) override;
};
