// Pattern files as the collections ship them, compressed with gzip (.rle.gz): told apart by
// their first two bytes, whatever the file is called.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

bool IsGzip(std::string_view bytes);

// The text a gzip stream holds, expanded only up to `most` bytes (checked as it expands, so
// that a small file that would expand to gigabytes costs no more than `most`): false, with
// why not, for a stream that is damaged, cut short or larger than that, or where this build
// reads no gzip.
bool Gunzip(std::string_view bytes, std::size_t most, std::string& text, std::string& why);

// A file's bytes as the pattern readers take them: expanded where it is gzip, else as they
// are. False, with why not, as Gunzip says.
bool ExpandIfGzip(std::string& bytes, std::size_t most, std::string& why);
