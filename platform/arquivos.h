#pragma once
// Putting a finished file in place of another in one step.
#include <filesystem>

namespace plataforma {

// Makes `novo` (a complete file, in the same folder) durable and renames it over `alvo`, which
// may exist. On failure `alvo` is left as it was and std::filesystem::filesystem_error is thrown;
// `novo` is left for the caller to remove.
void substituir_arquivo(const std::filesystem::path& novo, const std::filesystem::path& alvo);

}  // namespace plataforma
