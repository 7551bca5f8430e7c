// The page's host, as the program is handed it: a canvas, the page's keyboard and its console
// panel.
#pragma once

#include "shared.h"

class WebHost final : public WindowHost {
public:
    // The statistics and the notices go on canvases of their own over the picture, at the
    // screen's size rather than the cells'.
    void PlotOverlay(const std::uint64_t* bits, std::int32_t pitch, std::int32_t width, std::int32_t height,
                     std::int32_t left, std::int32_t top, std::uint32_t ink, std::uint32_t paper) override;
    bool Output(OutputShape& shape) override;
    bool PictureIsOutput(bool whole) override;

protected:
    void OpenWindow(const DisplayRequest& request) override;
    void ProcessWindowMessages() override;
    void PauseMillis(std::int32_t milliseconds) override;
    void ShowFrame() override;
    void UpdateOutput() override;
};
