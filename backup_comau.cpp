// Quorvex: backs up robot controllers over FTP. Entry point and start-up sequence.
#include "core/config.h"
#include "core/i18n.h"
#include "core/log.h"
#include "platform/identidade.h"
#include "ui/falha_inicio.h"
#include "ui/janela.h"
#include "ui/theme.h"
#include "ui/traducao_qt.h"

#include <QApplication>

#include <cstdio>
#include <exception>
#include <optional>

namespace {

// The configured language as text; a value of another type is taken in its text form.
std::optional<QString> idioma_configurado() {
    using core::config::json;
    auto trava = core::config::trava_dados();
    const json* v = core::config::membro(core::config::config(), "idioma");
    if (!v || v->is_null())
        return std::nullopt;
    if (v->is_string())
        return QString::fromStdString(v->get<std::string>());
    return QString::fromStdString(v->dump());
}

void identidade_windows() noexcept {
    plataforma::definir_app_user_model_id(L"Pendral.Quorvex");
}

using ui::falha_inicio::Etapa;

int executar(int argc, char** argv, Etapa& etapa) {
    core::config::carregar_config();
    etapa = Etapa::idioma;
    core::i18n::carregar(idioma_configurado());
    etapa = Etapa::log;
    core::log::setup_log();
    etapa = Etapa::resto;
    for (const QString& aviso : core::config::avisos_carregamento())
        core::log::info(aviso);
    for (const QString& alerta : core::config::alertas_carregamento())
        core::log::warning(alerta);
    identidade_windows();

    QApplication app(argc, argv);
    QApplication::setDesktopFileName(QString::fromUtf8(core::config::NOME_PACOTE));
    QApplication::setApplicationName(QStringLiteral("Quorvex"));
    QApplication::setOrganizationName(QStringLiteral("Pendral Zaduredor"));
    QApplication::setQuitOnLastWindowClosed(false);
    ui::theme::aplicar(app);
    ui::traducao_qt::aplicar(core::i18n::idioma_atual());

    ui::janela::MainWindow janela;
    janela.show();
    core::log::info(core::i18n::t("log.app_iniciado"));
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // mingw-w64 runs thread_local destructors after the thread's storage is freed: Qt's per-thread
    // PCRE JIT stack would then crash every worker thread that matched a pattern as it ends.
    qputenv("QT_ENABLE_REGEXP_JIT", "0");
#endif
    Etapa etapa = Etapa::config;
    try {
        return executar(argc, argv, etapa);
    } catch (...) {
        const std::exception_ptr erro = std::current_exception();
        try {
            throw;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Quorvex: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "Quorvex: unexpected error during start-up\n");
        }
        // A graphical program on Windows has no console for that line: also a box, when it can show.
        ui::falha_inicio::avisar(argc, argv, etapa, erro);
    }
    return 1;
}
