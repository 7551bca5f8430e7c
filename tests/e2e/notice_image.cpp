// The notice as the program draws a text, for the Windows tests to hold a window's pixels
// against: apart from the tests' own sources, whose Program is the process under test.
#include "notice_image.h"

#include "app.h"
#include "fake_platform.h"

NoticeImage DrawnNotice(const std::string& text, std::int32_t width, std::int32_t height) {
    ResetFake();
    fake.width = width, fake.height = height;
    fake.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    Notice notice;
    notice.Show(text, fake.clock);
    notice.Draw(fake, height);
    return NoticeImage{fake.overlay, fake.overlayLeft, fake.overlayTop, fake.overlayWidth, fake.overlayHeight};
}
