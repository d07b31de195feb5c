#pragma once
// Robot list files (".bls"): a tolerant reader and a strict writer.
#include <QString>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <vector>

namespace core::bls {

using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

inline constexpr const char* MARCA_INICIO = "COMAU_LIST_START";
inline constexpr const char* MARCA_FIM = "END_COMAU_LIST";
// Largest file the reader takes: a list of 10,000 robots is under 1 MB.
inline constexpr std::uintmax_t MAX_BYTES = 16 * 1024 * 1024;
// Area of the robot lines that come before any named area line, when no file name gives one.
inline constexpr const char* AREA_PADRAO = "Importado";

// A robot as the reader gives it: only name and address.
struct Robo {
    QString name;
    QString ip;
};
struct Area {
    QString name;
    std::vector<Robo> robots;  // never empty in a reader's result
};

// Invalid robot list, or nothing to export. The message is already translated, ready to show.
struct BlsInvalido : std::invalid_argument {
    explicit BlsInvalido(const QString& texto) : std::invalid_argument(texto.toStdString()) {}
    QString texto() const { return QString::fromUtf8(what()); }
};

struct Leitura {
    std::vector<Area> areas;
    std::vector<QString> ignoradas;  // stripped texts of the lines not used, in file order
};

struct Gerado {
    QString texto;  // LF line ends
    int n_areas = 0;
    int n_robos = 0;
};

struct Contagem {
    int n_areas = 0;
    int n_robos = 0;
};

// Reads a file; robots before any area line go to an area named after the file (without its
// last extension). Throws fs::filesystem_error when the file cannot be read, BlsInvalido when
// it is larger than MAX_BYTES (before reading it) or yields no robot.
Leitura ler_bls(const fs::path& caminho);
Leitura parsear_bls(const QString& texto, const QString& area_padrao = QString::fromUtf8(AREA_PADRAO));

// `areas` is a list of area records as in config["areas"] (name, robots[{name, ip, ...}]).
// Only robots whose ip passes core::endereco::ip_valido are written; empty areas are left out.
// Throws BlsInvalido when nothing is left to write.
Gerado gerar_bls(const json& areas);
// Writes through "<caminho>.part" and a replacing rename. BlsInvalido is thrown before anything
// is touched; fs::filesystem_error when writing or renaming fails (the target stays as it was
// and the ".part" file is removed).
Contagem gravar_bls(const fs::path& caminho, const json& areas);
Contagem gravar_bls(const fs::path& caminho, const std::vector<Area>& areas);

// The reader's areas as config records ({"name", "robots": [{"name", "ip"}]}).
json para_json(const std::vector<Area>& areas);

// A name the writer can put on a robot or area line: no ">", no outer white space, no leading
// "+", "#" or ";". May be empty. (Not the path-component check of core::caminhos.)
QString nome_seguro(const QString& nome);
// Python's str.splitlines() and str.strip() sets, as the file format uses them.
std::vector<QString> dividir_linhas(const QString& texto);
QString aparar(const QString& s);

}  // namespace core::bls
