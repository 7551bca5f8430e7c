// Writes the files the build makes from the table of settings:
//
//   settings_files xscreensaver FILE     xscreensaver's settings file
#include <cstdio>
#include <cstring>
#include <string>

#include "settings.h"

int main(int argc, char** argv) {
    if (argc != 3 || std::strcmp(argv[1], "xscreensaver") != 0) {
        std::fputs("usage: settings_files xscreensaver FILE\n", stderr);
        return 2;
    }
    std::string text = XScreenSaverFile();
    std::FILE* file = std::fopen(argv[2], "wb");
    if (file == nullptr || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
