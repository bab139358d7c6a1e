// The language server's standard input and output, as the platform has them (host_posix_lsp.cpp,
// host_windows_lsp.cpp, parts of the host): bytes as they come, never translated, as every
// Content-Length counts them.
#ifndef MML2VOZ_LSP_STDIO_H
#define MML2VOZ_LSP_STDIO_H

#include <cstddef>
#include <optional>
#include <string>

namespace mml2voz {
namespace lsp {
namespace stdio {

// Before the first message: a client that has gone is a failed write, not a signal.
void prepare();
// Reads what standard input holds, up to `size` bytes, waiting for some: how many were read, 0
// at the end of the input; nothing where the read failed, with the system's `reason`.
std::optional<std::size_t> read_input(char* into, std::size_t size, std::string& reason);
// Writes all of it to standard output; false where that fails, with the system's `reason`.
bool write_output(const char* data, std::size_t size, std::string& reason);
// Whether standard input holds bytes that can be read at once.
bool input_waiting();

}  // namespace stdio
}  // namespace lsp
}  // namespace mml2voz

#endif
