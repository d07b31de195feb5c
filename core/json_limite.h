#pragma once
// JSON from outside the program (config.json, the language catalogues, the update manifest),
// read under bounds: one value for the whole text, nesting no deeper than PROFUNDIDADE_MAXIMA,
// every number kept exactly. The nesting is checked by a flat scan of the bytes before the
// parser builds anything, so no recursive code (copies, dumps) ever meets a deep value.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace core::json_limite {

// Far above what the program writes (config.json nests five levels, a catalogue two).
inline constexpr int PROFUNDIDADE_MAXIMA = 64;

struct Falha {
    std::size_t byte = 0;   // 1-based position of the fault in the text; 0 when none is known
    std::string descricao;  // fixed text and positions only, never any of the input
};

// Parses `texto` as exactly one JSON value (white space around it only). A byte-order mark, a
// NUL byte, nesting deeper than PROFUNDIDADE_MAXIMA, an integer beyond 64 bits, a number a
// double cannot hold (overflow, or a non-zero value that reads as zero) and every fault of the
// JSON library give none, with the fault in `falha` when given. Never throws but for memory.
std::optional<nlohmann::ordered_json> analisar(std::string_view texto, Falha* falha = nullptr);

}  // namespace core::json_limite
