#pragma once
// Protection of stored secrets under a key the platform keeps for the current user.
// Windows: DPAPI, "dpapi:<base64>". Elsewhere: libsodium secretbox under a per-user key held in
// the Secret Service, or in a user-only key file in the data folder when none answers in time,
// "sbx1:<base64 nonce+box>".
#include <filesystem>
#include <optional>
#include <string>

namespace plataforma {

// True when `valor` carries one of the protected forms' tags.
bool protegido(const std::string& valor);
// Protected text of a non-empty plain text (UTF-8). Throws std::runtime_error on failure.
std::string proteger(const std::string& plano);
// Plain text of a protected value; none when it cannot be turned back (another user or
// machine, a locked keyring, damaged text).
std::optional<std::string> desproteger(const std::string& protegido);

// Where the key is looked for; tests point these elsewhere. The key file lives in `pasta`.
void configurar_chave(const std::filesystem::path& pasta, bool usar_secret_service, int limite_ms = 2000);
// Forgets the key held in memory, so the next call reads it again.
void esquecer_chave();
// The key file's folder when configurar_chave was never called (the program's data folder).
void definir_pasta_padrao(const std::filesystem::path& pasta);

}  // namespace plataforma
