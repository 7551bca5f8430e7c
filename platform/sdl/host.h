// The SDL2 host (X11 and Wayland), as the program is handed it.
#pragma once

#include "shared.h"

class SdlHost final : public WindowHost {
public:
    ClipboardText* Clipboard() override;
    bool Output(OutputShape& shape) override;
    bool PictureIsOutput(bool whole) override;

protected:
    void OpenWindow(const DisplayRequest& request) override;
    void ProcessWindowMessages() override;
    void PauseMillis(std::int32_t milliseconds) override;
    void ShowFrame() override;
    bool FrameLost() override;
    void UpdateOutput() override;
};
