#pragma once
// Output of the system's ipconfig command, for the local network prefix.
#include <optional>
#include <string>

namespace plataforma {
// Standard output of ipconfig run by its absolute system path (no shell, no console window,
// bounded wait), decoded from the OEM code page. None when the command is missing, fails,
// exits non-zero or does not end in time; always none where the system has no ipconfig.
std::optional<std::u16string> saida_ipconfig();
}
