#pragma once
// The small pieces of HTTP and URL text that web requests build and read:
// percent-encoding, file: URLs of plain paths, URL-encoded forms, header names
// and header lines.

#include <string>
#include <string_view>

namespace Engine::HttpText {

// Whether `url` starts with a scheme ("https:", "file:"); a plain path has none.
bool HasScheme(std::string_view url);
// The file: URL of a plain path, made absolute; every byte but unreserved ones and "/" percent-encoded.
std::string FileUrlOf(std::string_view path);
// Appends `text` as application/x-www-form-urlencoded: unreserved bytes as they are, space as "+".
void AppendFormEncoded(std::string& out, std::string_view text);

// Whether `name` is an HTTP token, as a header name must be.
bool IsHeaderName(std::string_view name);
// Header names compare without letter case: engine/platform/AsciiCase.h.
// `text` without the spaces and tabs around it (and a line's CR LF at the end).
std::string_view Trimmed(std::string_view text);

}  // namespace Engine::HttpText
