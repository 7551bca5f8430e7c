// The page's host, as the program is handed it: a canvas, the page's keyboard and its console
// panel.
#pragma once

#include "shared.h"

class WebHost final : public WindowHost {
protected:
    void OpenWindow(const DisplayRequest& request) override;
    void ProcessWindowMessages() override;
    void PauseMillis(std::int32_t milliseconds) override;
    void ShowFrame() override;
    void UpdateOutput() override;
};
