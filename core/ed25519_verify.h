#pragma once
// Detached Ed25519 signature check (pure Ed25519: no context string, no prehash).
// Cofactorless equation [S]B = R + [h]A; non-canonical A and R and S >= L are refused, points of
// small order are not. Holds only constants; safe on any thread.
#include <QByteArray>

namespace core::ed25519_verify {

// public_key: 32 bytes; signature: R (32 bytes) then S (32 bytes, little-endian).
// Every malformed input gives false; never throws.
bool verify(const QByteArray& public_key, const QByteArray& message, const QByteArray& signature) noexcept;

}  // namespace core::ed25519_verify
