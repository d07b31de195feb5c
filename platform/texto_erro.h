#pragma once
// The operating system's text for an error, in UTF-8 on every platform. Windows gives its
// messages in the ANSI code page through the narrow calls (ec.message(), strerror), Linux in the
// locale's charset: every text shown or logged is converted here, where it is made.
#include <string>
#include <system_error>

namespace plataforma {

// System category (std's or Asio's): the system's message for the code (Windows: the Win32 or
// WSA code); generic category: the C runtime's errno text; any other category: its message as it
// is. No trailing line end, spaces or final period.
std::string texto_erro(const std::error_code& ec);

// The C runtime's text for an errno value.
std::string texto_errno(int e);

#ifdef _WIN32
// The system's text for a GetLastError or WSA code.
std::string texto_win32(unsigned long codigo);
#endif

}  // namespace plataforma
