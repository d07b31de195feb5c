#pragma once
// The program logger "backup_comau", its log file and the queue the window drains.
#include <QString>
#include <deque>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

namespace core::log {

// Prefixed: Windows headers define ERROR as a macro.
enum Nivel : int { NIVEL_DEBUG = 10, NIVEL_INFO = 20, NIVEL_WARNING = 30, NIVEL_ERROR = 40, NIVEL_CRITICAL = 50 };

// The log file could not be opened; `caminho` is the file as resolved.
struct ErroArquivoLog : std::system_error {
    ErroArquivoLog(int erro, const std::filesystem::path& arquivo);
    std::filesystem::path caminho;
};

// Takes level and file from config["log"]. Throws ErroArquivoLog when the file cannot be
// opened; the logger is then left without destinations.
void setup_log();

void debug(const QString& msg);
void info(const QString& msg);
void warning(const QString& msg);
void error(const QString& msg);
// ERROR with the trace of the exception being handled; call it inside a catch block.
void exception(const QString& msg);

int nivel();  // current threshold

// `texto` with each control character (C0, DEL, C1, U+2028, U+2029) written out as "\n", "\r",
// "\t", "\xNN" or "\u{NNNN}", so a value put into a message (a hand-edited robot name) cannot
// start a line of its own. Every entry's message and error texts pass through it.
QString escapar_controles(const QString& texto);

// The message of the exception being handled, "?" when it carries none; call it inside a catch.
QString texto_excecao_atual();

// Unbounded queue of whole entry texts; many producers, one consumer (the window).
class LogQueue {
public:
    void put(QString linha);
    std::optional<QString> get_nowait();
    bool empty() const;
private:
    mutable std::mutex mutex_;
    std::deque<QString> linhas_;
};
LogQueue& log_q();

}  // namespace core::log
