#pragma once
// The operating system's text for an error, in UTF-8 on every platform. Windows gives its
// messages in the ANSI code page through the narrow calls (ec.message(), strerror), Linux in the
// locale's charset: every text shown or logged is converted here, where it is made.
#include <filesystem>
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

// "<the system's reason> [<path>] [<path2>]" in UTF-8, rebuilt from the code and paths of e:
// libstdc++'s what() appends ec.message() and narrow paths, both in the ANSI code page on Windows
// (and for std::system_category there it is strerror of a Windows code, another error's text).
std::string texto_erro(const std::filesystem::filesystem_error& e);

// A filesystem_error whose what() is already that UTF-8 text; `motivo`, when given, stands for
// the system's reason (a text Qt made from the system's, for example).
class ErroArquivo : public std::filesystem::filesystem_error {
public:
    ErroArquivo(std::error_code ec, const std::filesystem::path& p1, const std::filesystem::path& p2 = {});
    ErroArquivo(const std::string& motivo, std::error_code ec, const std::filesystem::path& p1,
                 const std::filesystem::path& p2 = {});
    const char* what() const noexcept override { return texto_.c_str(); }

private:
    std::string texto_;
};

}  // namespace plataforma
