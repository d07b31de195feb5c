#include "ui/falha_inicio.h"

#include "core/caminhos.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/log.h"
#include "platform/segredo.h"
#include "platform/texto_erro.h"
#include "ui/traducao_qt.h"

#include <QApplication>
#include <QMessageBox>
#include <QStringList>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace ui::falha_inicio {

using core::i18n::N_;
using core::i18n::t;

namespace fs = std::filesystem;

namespace {

QString caminho_config() {
    try {
        return core::caminhos::para_qstring(core::config::caminho_config());
    } catch (...) {
        return QStringLiteral("config.json");
    }
}

// The key store answers when a password can be protected now.
bool chave_disponivel() {
    try {
        plataforma::proteger("quorvex");
        return true;
    } catch (...) {
        return false;
    }
}

// The platform Qt is asked for: a -platform argument, else QT_QPA_PLATFORM; empty for Qt's default.
QString plataforma_pedida(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "-platform" || a == "--platform")
            return QString::fromLocal8Bit(argv[i + 1]);
    }
    return qEnvironmentVariable("QT_QPA_PLATFORM");
}

// The configured language when the configuration got that far, else the system's.
void carregar_idioma_conhecido() {
    std::optional<QString> idioma;
    {
        auto trava = core::config::trava_dados();
        const core::config::json* v = core::config::membro(core::config::config(), "idioma");
        if (v && v->is_string() && !v->get_ref<const std::string&>().empty())
            idioma = QString::fromStdString(v->get<std::string>());
    }
    core::i18n::carregar(idioma ? *idioma : core::i18n::detectar_idioma_sistema());
}

// Why a file or folder at `p` could not be opened or made, in the operator's language: the
// system's texts come in English (the C runtime's) or in the system's language, whatever the
// interface language. The path is looked at now, as it stood when the step failed; the text is
// made when the box is shown, once the language is known. Only a reason the catalogues lack
// keeps the system's text.
std::function<QString()> motivo(const fs::path& p, const std::error_code& ec) {
    const char* chave = nullptr;
    fs::path caminho;
    std::error_code ig;
    // A file where a folder of the path must be (the data folder itself, or one above it).
    fs::path parcial;
    for (const fs::path& parte : p) {
        parcial /= parte;
        if (parcial == p)
            break;
        if (parcial != parcial.root_path() && fs::exists(parcial, ig) && !fs::is_directory(parcial, ig)) {
            chave = N_("inicio.det_nao_e_pasta");
            caminho = parcial;
            break;
        }
    }
    if (!chave) {
        // Made as a folder (the data folder) or opened as a file (the log): a file stands there,
        // or a folder.
        const auto tipo = fs::status(p, ig).type();
        if (ec == std::errc::not_a_directory || ec == std::errc::file_exists) {
            if (tipo != fs::file_type::not_found && tipo != fs::file_type::directory) {
                chave = N_("inicio.det_nao_e_pasta");
                caminho = p;
            }
        } else if (tipo == fs::file_type::directory) {
            chave = N_("inicio.det_e_pasta");
            caminho = p;
        } else if (!p.parent_path().empty() && !fs::exists(p.parent_path(), ig)) {
            chave = N_("inicio.det_sem_pasta");
            caminho = p.parent_path();
        }
    }
    if (!chave) {
        caminho = p;
        if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
            chave = N_("inicio.det_sem_permissao");
        else if (ec == std::errc::read_only_file_system)
            chave = N_("inicio.det_somente_leitura");
        else if (ec == std::errc::no_space_on_device)
            chave = N_("inicio.det_disco_cheio");
    }
    if (!chave) {
        const QString sistema = QString::fromStdString(plataforma::texto_erro(ec));
        return [sistema] { return sistema; };
    }
    const QString texto_caminho = core::caminhos::para_qstring(caminho);
    return [chave, texto_caminho] { return t(chave, {{"caminho", texto_caminho}}); };
}

}  // namespace

Falha classificar(Etapa etapa, const std::exception_ptr& erro) {
    Falha f;
    f.config = caminho_config();
    f.arquivo = f.config;
    try {
        std::rethrow_exception(erro);
    } catch (const core::config::ErroConfig& e) {
        f.erro = QString::fromUtf8(e.what());
        // Sorted before the language is loaded; looked up once the box is shown.
        f.traduzir = [e] { return e.texto(); };
        f.tipo = Tipo::config_invalida;
    } catch (const core::log::ErroArquivoLog& e) {
        f.erro = QString::fromUtf8(e.what());
        f.tipo = Tipo::log;
        f.arquivo = core::caminhos::para_qstring(e.caminho);
        f.traduzir = motivo(e.caminho, e.code());
    } catch (const std::filesystem::filesystem_error& e) {
        f.erro = QString::fromUtf8(e.what());
        if (etapa == Etapa::config) {
            f.tipo = Tipo::config_nao_gravada;
            if (!e.path1().empty()) {
                f.arquivo = core::caminhos::para_qstring(e.path1());
                f.traduzir = motivo(e.path1(), e.code());
            }
        }
    } catch (const std::exception& e) {
        f.erro = QString::fromUtf8(e.what());
        // The configuration step protects passwords when it saves; ask the key store itself
        // rather than read the error's wording.
        if (etapa == Etapa::config && !chave_disponivel())
            f.tipo = Tipo::sem_chave;
    } catch (...) {
        f.erro = QStringLiteral("unexpected error during start-up");
        f.traduzir = [] { return t("inicio.det_inesperado"); };
    }
    return f;
}

QString erro_no_idioma(const Falha& f) {
    if (f.traduzir) {
        const QString s = f.traduzir();
        if (!s.isEmpty())
            return s;
    }
    return f.erro;
}

QString titulo() { return t("inicio.titulo"); }

QString texto(const Falha& f) {
    QString s;
    switch (f.tipo) {
    case Tipo::config_invalida:
        s = t("inicio.config_invalida", {{"arquivo", f.arquivo}, {"erro", erro_no_idioma(f)}});
        break;
    case Tipo::config_nao_gravada:
        s = t("inicio.config_nao_gravada", {{"arquivo", f.arquivo}, {"erro", erro_no_idioma(f)}});
        break;
    case Tipo::sem_chave:
        s = t("inicio.sem_chave", {{"arquivo", f.arquivo}, {"erro", erro_no_idioma(f)}});
        break;
    case Tipo::log:
        s = t("inicio.log", {{"arquivo", f.arquivo}, {"config", f.config}, {"erro", erro_no_idioma(f)}});
        break;
    case Tipo::outra:
        s = t("inicio.outra", {{"arquivo", f.arquivo}, {"erro", erro_no_idioma(f)}});
        break;
    }
    // No catalogue beside the program: at least the error itself, which names the file.
    if (s.startsWith(QLatin1String("inicio.")))
        s = erro_no_idioma(f);
    return s;
}

bool tela_disponivel(int argc, char** argv) {
    const QString pedida = plataforma_pedida(argc, argv).split(QLatin1Char(';')).first();
    const QString nome = pedida.section(QLatin1Char(':'), 0, 0).trimmed().toLower();
    if (nome == QLatin1String("offscreen") || nome == QLatin1String("minimal"))
        return false;
#ifdef _WIN32
    return true;
#else
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#endif
}

void mostrar(const Falha& falha) {
    const QString tit = titulo();
    QMessageBox caixa(QMessageBox::Critical, tit.startsWith(QLatin1String("inicio.")) ? QStringLiteral("Quorvex") : tit,
                      texto(falha), QMessageBox::Ok);
    caixa.setTextFormat(Qt::PlainText);  // paths and error texts, never markup
    caixa.setTextInteractionFlags(Qt::TextSelectableByMouse);
    caixa.exec();
}

void avisar(int argc, char** argv, Etapa etapa, const std::exception_ptr& erro) noexcept {
    try {
        if (!tela_disponivel(argc, argv))
            return;
        const Falha falha = classificar(etapa, erro);
        if (etapa == Etapa::config || etapa == Etapa::idioma)
            carregar_idioma_conhecido();

        std::unique_ptr<QApplication> app;
        static int argc_caixa = 1;
        static char nome[] = "quorvex";
        static char* argv_caixa[] = {nome, nullptr};
        if (!QCoreApplication::instance()) {
#ifndef _WIN32
            // Qt ends the process when it cannot reach the display it was given: let it fall
            // back to no display at all, and then show nothing.
            QString lista = plataforma_pedida(argc, argv);
            if (lista.isEmpty())
                lista = QStringLiteral("xcb;wayland");
            qputenv("QT_QPA_PLATFORM", (lista + QStringLiteral(";offscreen")).toLocal8Bit());
#endif
            app = std::make_unique<QApplication>(argc_caixa, argv_caixa);
            if (QGuiApplication::platformName() == QLatin1String("offscreen"))
                return;
        }
        ui::traducao_qt::aplicar(core::i18n::idioma_atual());
        mostrar(falha);
    } catch (...) {
        // The line on standard error stays the report.
    }
}

}  // namespace ui::falha_inicio
