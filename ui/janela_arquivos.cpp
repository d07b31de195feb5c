// The Robots tab's robot list file commands: import (read a file, then review it in the
// import dialog) and export (write the configured areas to a file).
#include "ui/janela.h"

#include "core/bls.h"
#include "core/caminhos.h"
#include "core/i18n.h"
#include "core/log.h"
#include "ui/dialogs/importar.h"

#include <QFileDialog>

#include <exception>
#include <filesystem>
#include <system_error>

namespace ui::janela {

using core::config::json;
using core::i18n::t;

namespace {

// The data folder as the file dialogs' start; empty (the dialog's own choice) when it cannot
// be made.
QString pasta_dados() {
    try {
        return core::caminhos::para_qstring(core::config::dir_dados());
    } catch (...) {
        core::log::warning(t("log.bls_erro", {{"erro", core::log::texto_excecao_atual()}}));
        return QString();
    }
}

// The last component of a path, extension included.
QString nome_arquivo(const QString& caminho) {
    return core::caminhos::para_qstring(core::caminhos::para_path(caminho).filename());
}

// ".bls" is appended when the last component has no extension: no point, or its last point
// is the component's first or last character.
QString com_extensao(const QString& caminho) {
    const QString nome = nome_arquivo(caminho);
    const qsizetype ponto = nome.lastIndexOf(u'.');
    if (ponto > 0 && ponto < nome.size() - 1)
        return caminho;
    return caminho + QStringLiteral(".bls");
}

// The save chooser adds ".bls" itself to a name typed without it, so its overwrite question is
// asked for the file that is really written.
QString escolher_destino(QWidget* pai, const QString& titulo, const QString& proposto, const QString& filtro) {
    QFileDialog dlg(pai, titulo, proposto, filtro);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setFileMode(QFileDialog::AnyFile);
    dlg.setDefaultSuffix(QStringLiteral("bls"));
    if (dlg.exec() != QDialog::Accepted)
        return QString();
    const QStringList escolhidos = dlg.selectedFiles();
    return escolhidos.isEmpty() ? QString() : escolhidos.first();
}

}  // namespace

void MainWindow::_importar_bls() try {
    // One operation at a time: no import while a backup runs, and nothing is said.
    if (_ocupado)
        return;

    const QString titulo = t("robos.abrir_bls");
    const QString filtro = t("robos.filtro_bls");
    const QString pasta = pasta_dados();
    const QString caminho = escolher_bls_abrir ? escolher_bls_abrir(this, titulo, pasta, filtro)
                                               : QFileDialog::getOpenFileName(this, titulo, pasta, filtro);
    if (caminho.isEmpty())
        return;

    core::bls::Leitura leitura;
    try {
        leitura = core::bls::ler_bls(core::caminhos::para_path(caminho));
    } catch (const core::bls::BlsInvalido& e) {
        _caixa(QMessageBox::Warning, t("robos.arquivo_invalido"), e.texto());
        return;
    } catch (const std::system_error&) {
        _caixa(QMessageBox::Critical, t("comum.erro"),
               t("robos.erro_ler_arquivo", {{"erro", core::log::texto_excecao_atual()}}));
        return;
    } catch (...) {
        const QString erro = core::log::texto_excecao_atual();
        core::log::exception(t("log.bls_erro", {{"erro", erro}}));
        _caixa(QMessageBox::Critical, t("comum.erro"), t("robos.erro_ler_arquivo", {{"erro", erro}}));
        return;
    }

    const QString arquivo = nome_arquivo(caminho);
    std::size_t n_robos = 0;
    for (const auto& a : leitura.areas)
        n_robos += a.robots.size();
    core::log::info(t("log.bls_lido", {{"arquivo", arquivo},
                                       {"areas", leitura.areas.size()},
                                       {"robos", n_robos},
                                       {"ignoradas", leitura.ignoradas.size()}}));

    // A new dialog for each file; it runs no thread, so it can go once it has closed.
    ui::dialogs::ImportarBlsDialog dlg(this, std::move(leitura.areas), arquivo, std::move(leitura.ignoradas),
                                       [this] { _apos_mudanca_cadastro(); });
    dlg.exec();
} catch (...) {
    core::log::exception(t("log.bls_erro", {{"erro", core::log::texto_excecao_atual()}}));
}

void MainWindow::_exportar_bls() try {
    // No busy test: the export only reads the robot list, also while a backup runs.
    json areas = json::array();
    {
        auto trava = core::config::trava_dados();
        if (const json* a = core::config::membro(core::config::config(), "areas"); a && a->is_array())
            areas = *a;
    }
    bool algum_robo = false;
    for (const json& area : areas)
        if (const json* r = core::config::membro(area, "robots"); r && r->is_array() && !r->empty())
            algum_robo = true;
    if (!algum_robo) {
        _caixa(QMessageBox::Information, t("comum.info"), t("bls.erro_nada_exportar"));
        return;
    }

    const QString titulo = t("robos.salvar_bls");
    const QString filtro = t("robos.filtro_bls");
    QString proposto = pasta_dados();
    proposto = proposto.isEmpty() ? QStringLiteral("robos.bls")
                                  : core::caminhos::para_qstring(core::caminhos::para_path(proposto) / "robos.bls");
    const QString escolhido = escolher_bls_salvar ? escolher_bls_salvar(this, titulo, proposto, filtro)
                                                  : escolher_destino(this, titulo, proposto, filtro);
    if (escolhido.isEmpty())
        return;
    const QString caminho = com_extensao(escolhido);
    // A name the chooser confirmed without its final extension ("out.", ".bls"): the file
    // written is another one, so its replacement is asked here.
    if (caminho != escolhido) {
        std::error_code ec;
        if (std::filesystem::exists(core::caminhos::para_path(caminho), ec)) {
            QMessageBox caixa(QMessageBox::Question, titulo,
                              t("robos.substituir_arquivo", {{"arquivo", nome_arquivo(caminho)}}),
                              QMessageBox::Yes | QMessageBox::No, this);
            caixa.setTextFormat(Qt::PlainText);
            caixa.setDefaultButton(QMessageBox::No);
            if (caixa.exec() != QMessageBox::Yes)
                return;
        }
    }

    core::bls::Contagem contagem;
    try {
        contagem = core::bls::gravar_bls(core::caminhos::para_path(caminho), areas);
    } catch (const core::bls::BlsInvalido& e) {
        _caixa(QMessageBox::Information, t("comum.info"), e.texto());
        return;
    } catch (const std::system_error&) {
        _caixa(QMessageBox::Critical, t("comum.erro"),
               t("robos.erro_gravar_arquivo", {{"erro", core::log::texto_excecao_atual()}}));
        return;
    } catch (...) {
        const QString erro = core::log::texto_excecao_atual();
        core::log::exception(t("log.bls_erro", {{"erro", erro}}));
        _caixa(QMessageBox::Critical, t("comum.erro"), t("robos.erro_gravar_arquivo", {{"erro", erro}}));
        return;
    }

    const QString arquivo = nome_arquivo(caminho);
    core::log::info(
        t("log.bls_gravado", {{"arquivo", arquivo}, {"areas", contagem.n_areas}, {"robos", contagem.n_robos}}));
    _caixa(QMessageBox::Information, t("comum.info"),
           t("robos.bls_exportado", {{"arquivo", arquivo}, {"areas", contagem.n_areas}, {"robos", contagem.n_robos}}));
} catch (...) {
    core::log::exception(t("log.bls_erro", {{"erro", core::log::texto_excecao_atual()}}));
}

}  // namespace ui::janela
