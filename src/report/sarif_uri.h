#pragma once
// Relative paths as SARIF artifact URIs. A path is a valid URI reference as it stands when
// it holds only characters a URI path may carry; any other byte (space, '%', '#', '?',
// ':', control characters, every byte of a non-ASCII character) is percent-encoded so
// that consumers that check the log's URIs accept it.

#include <string>
#include <string_view>

namespace vestigo {

/// `path` with every byte outside unreserved, sub-delims, '@' and '/' written as "%XX"
/// (upper-case hex). Paths of ordinary characters come back unchanged.
std::string path_to_uri_reference(std::string_view path);

}  // namespace vestigo
