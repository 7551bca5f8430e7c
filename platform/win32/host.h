// The native Windows host, as the program is handed it: a window of its own or a screen
// saver's, and the screen saver's settings kept in the registry.
#pragma once

#include "shared.h"

class Win32Host final : public WindowHost, private SaverSettingsKeeper {
public:
    SaverSettingsKeeper* SaverSettingsKept() override { return this; }
    ClipboardText* Clipboard() override;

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
