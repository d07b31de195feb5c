#pragma once
// The running executable, usable before any Qt application object exists.
#include <filesystem>

namespace plataforma {
// Absolute path of the running executable, links resolved.
std::filesystem::path caminho_executavel();
// The user's home folder.
std::filesystem::path pasta_pessoal();
}
