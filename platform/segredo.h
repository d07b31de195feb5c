#pragma once
// Protection of stored secrets under a key the platform keeps for the current user.
// Windows: DPAPI, "dpapi:<base64>". Elsewhere: libsodium secretbox under a per-user key held in
// the Secret Service, or in a user-only key file in the data folder when none answers in time,
// "sbx1:<base64 nonce+box>".
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace plataforma {

// The protected forms, as written: a tag, then canonical Base64 of at least so many bytes.
namespace forma {
inline constexpr const char* TAG_SBX = "sbx1:";
inline constexpr const char* TAG_DPAPI = "dpapi:";
// Nonce (24) and MAC (16) of crypto_secretbox, then at least one byte: an empty password is
// never protected.
inline constexpr std::size_t NONCE_SBX = 24;
inline constexpr std::size_t MAC_SBX = 16;
inline constexpr std::size_t MINIMO_SBX = NONCE_SBX + MAC_SBX + 1;
// A DPAPI blob's fixed fields (version, provider and master key GUIDs, flags, and the lengths
// and algorithm identifiers: 84 bytes), one block of its weakest cipher (8) and its shortest
// signature (SHA-1, 20), even with an empty description, salt and keys.
inline constexpr std::size_t MINIMO_DPAPI = 84 + 8 + 20;
}  // namespace forma

// True when `valor` has one of the protected forms (a plain password that merely begins with
// a tag is plain).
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
