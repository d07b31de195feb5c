/*
 * Finds the executable through procfs and the home folder through the environment, then the user
 * database; both throw when nothing is found.
 */
#include "platform/programa.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <vector>

namespace plataforma {

std::filesystem::path caminho_executavel() {
    // /proc/self/exe is the kernel's own record of the running image, links already resolved.
    std::error_code ec;
    std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        throw std::filesystem::filesystem_error("cannot find the running executable", "/proc/self/exe", ec);
    return p;
}

std::filesystem::path pasta_pessoal() {
    // An empty HOME counts as unset.
    if (const char* h = std::getenv("HOME"); h && *h)
        return std::filesystem::path(h);
    long tam = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it has no limit to tell; the buffer is then 16384 bytes.
    std::vector<char> buf(tam > 0 ? static_cast<size_t>(tam) : 16384);
    passwd pw{};
    passwd* res = nullptr;
    // A user without an entry gives 0 with res null. pw_dir points into buf, so the path copies it
    // before returning.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &res) == 0 && res && res->pw_dir)
        return std::filesystem::path(res->pw_dir);
    throw std::runtime_error("cannot find the home folder");
}

}  // namespace plataforma
