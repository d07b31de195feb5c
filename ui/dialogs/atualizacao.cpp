#include "ui/dialogs/atualizacao.h"

#include "core/caminhos.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/versao.h"
#include "ui/dialogs/comum.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <system_error>

namespace ui::dialogs {

namespace atu = core::atualizacao;
using core::caminhos::para_path;
using core::caminhos::para_qstring;
using core::i18n::t;

namespace {

// The widest a message box may grow on `caixa`'s screen: the limit QMessageBox sets itself
// (its whole screen on a small one, else the screen less 480 pixels and at most 1000).
int largura_maxima_caixa(const QMessageBox& caixa) {
    const QScreen* tela = caixa.screen();
    if (!tela)
        return 0;
    const int w = tela->availableGeometry().width();
    return w <= 1024 ? w : std::min(w - 480, 1000);
}

// Bytes as MiB with one digit after a point, whatever the interface language.
QString mib(qint64 bytes) { return QString::number(static_cast<double>(bytes) / 1048576.0, 'f', 1); }

}  // namespace

AtualizacaoDialog::AtualizacaoDialog(QWidget* parent, const atu::InfoAtualizacao& info_) : QDialog(parent) {
    setWindowTitle(t("atu.titulo"));
    setMinimumWidth(520);
    info = info_;
    caminho.reset();
    _cancelar = false;
    _baixando = false;
    pelo_apt = core::config::pelo_apt();
    baixar = [](const atu::InfoAtualizacao& i, const std::filesystem::path& pasta, const atu::Progresso& p,
                const atu::Cancelar& c) { return atu::baixar(i, pasta, p, c); };
    abrir_url = [](const QUrl& url) { return QDesktopServices::openUrl(url); };

    auto* lay = _layout_dialogo(this);
    lay->addWidget(_titulo(t("atu.titulo")));

    // The version comes from the server: shown as plain text.
    lb_resumo = new QLabel(t("atu.resumo", {{"atual", QString::fromUtf8(core::versao::VERSAO)},
                                             {"nova", info.versao.isEmpty() ? QStringLiteral("?") : info.versao}}));
    lb_resumo->setTextFormat(Qt::PlainText);
    lb_resumo->setWordWrap(true);
    lay->addWidget(lb_resumo);

    txt_notas = new QTextBrowser();
    txt_notas->setOpenExternalLinks(true);
    txt_notas->setMarkdown(info.notas.isEmpty() ? t("atu.sem_notas") : info.notas);
    lay->addWidget(txt_notas, 1);

    if (pelo_apt)
        lay->addWidget(_quadro_apt());

    barra = new QProgressBar();
    barra->hide();
    lay->addWidget(barra);

    lb_estado = new QLabel();
    lb_estado->setObjectName(QStringLiteral("legenda"));
    lb_estado->setTextFormat(Qt::PlainText);  // may carry a path
    lb_estado->setWordWrap(true);
    lay->addWidget(lb_estado);

    auto* rodape = new QHBoxLayout();
    rodape->setSpacing(6);
    btn_pagina = new QPushButton(t("atu.ver_pagina"));
    rodape->addWidget(btn_pagina);
    rodape->addStretch(1);
    btn_baixar = new QPushButton(t("atu.baixar"));
    btn_baixar->setObjectName(QStringLiteral("primario"));
    rodape->addWidget(btn_baixar);
    btn_fechar = new QPushButton(pelo_apt ? t("comum.fechar") : t("atu.depois"));
    rodape->addWidget(btn_fechar);
    lay->addLayout(rodape);
    // Enter downloads (closes, with the package manager); it never opens the browser.
    btn_pagina->setAutoDefault(false);
    (pelo_apt ? btn_fechar : btn_baixar)->setDefault(true);

    connect(btn_pagina, &QPushButton::clicked, this, [this] {
        if (abrir_url)
            abrir_url(QUrl(info.url_pagina));
    });
    connect(btn_baixar, &QPushButton::clicked, this, &AtualizacaoDialog::_iniciar_download);
    btn_baixar->setVisible(!pelo_apt);
    connect(btn_fechar, &QPushButton::clicked, this, &AtualizacaoDialog::reject);

    connect(this, &AtualizacaoDialog::_progresso, this, &AtualizacaoDialog::_atualizar_progresso);
    connect(this, &AtualizacaoDialog::_terminou, this, &AtualizacaoDialog::_fim_download);
}

AtualizacaoDialog::~AtualizacaoDialog() {
    // A download still running stops before its next block (its partial file is removed).
    _cancelar = true;
    _juntar();
}

void AtualizacaoDialog::_juntar() {
    if (_th_download.joinable())
        _th_download.join();
}

QFrame* AtualizacaoDialog::_quadro_apt() {
    quadro_apt = new QFrame();
    quadro_apt->setFrameShape(QFrame::StyledPanel);
    auto* lay = new QVBoxLayout(quadro_apt);
    lay->setContentsMargins(10, 8, 10, 8);
    lay->setSpacing(6);

    auto* dica = new QLabel(t("atu.apt_dica"));
    dica->setTextFormat(Qt::RichText);
    dica->setWordWrap(true);
    lay->addWidget(dica);

    auto* linha = new QHBoxLayout();
    e_comando = new QLineEdit(QString::fromUtf8(atu::COMANDO_APT));
    e_comando->setReadOnly(true);
    e_comando->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    linha->addWidget(e_comando, 1);
    btn_copiar = new QPushButton(t("atu.apt_copiar"));
    connect(btn_copiar, &QPushButton::clicked, this, &AtualizacaoDialog::_copiar_comando_apt);
    linha->addWidget(btn_copiar);
    lay->addLayout(linha);
    return quadro_apt;
}

void AtualizacaoDialog::_copiar_comando_apt() {
    if (QClipboard* area = QGuiApplication::clipboard())
        area->setText(QString::fromUtf8(atu::COMANDO_APT));
    lb_estado->setText(t("atu.apt_copiado"));
}

QString AtualizacaoDialog::_pasta_padrao() {
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

void AtualizacaoDialog::_iniciar_download() {
    if (_baixando)
        return;
    const QString pasta = QFileDialog::getExistingDirectory(this, t("atu.onde_salvar"), _pasta_padrao());
    if (pasta.isEmpty())
        return;

    _juntar();  // a previous download has reported its end already
    _pasta = pasta;
    _baixando = true;
    _cancelar = false;
    btn_baixar->setEnabled(false);
    btn_fechar->setText(t("comum.cancelar"));
    barra->setRange(0, 0);
    barra->show();
    lb_estado->setText(t("atu.baixando"));

    try {
        _th_download = ui::ThreadQt([this] { _thread_download(); });
    } catch (const std::system_error&) {
        // No thread: report it as a failed download, the dialog stays usable.
        core::log::exception(t("log.atu_thread_download"));
        _fim_download(QString(), t("atu.erro_download", {{"erro", core::log::texto_excecao_atual()}}));
    }
}

void AtualizacaoDialog::_thread_download() {
    QString salvo;
    QString erro;
    try {
        const std::filesystem::path p = baixar(
            info, para_path(_pasta), [this](std::int64_t feito, std::int64_t total) { emit _progresso(feito, total); },
            [this] { return _cancelar.load(); });
        salvo = para_qstring(p);
    } catch (const atu::Cancelado&) {
        // both texts empty: cancelled
    } catch (const atu::ErroAtualizacao& e) {
        erro = e.texto();
    } catch (...) {
        core::log::exception(t("log.atu_download_falhou"));
        erro = t("atu.erro_download", {{"erro", core::log::texto_excecao_atual()}});
    }
    if (salvo.isEmpty() && erro.isEmpty() && !_cancelar.load())
        erro = t("atu.erro_download", {{"erro", QStringLiteral("?")}});  // never read as a cancel
    emit _terminou(salvo, erro);
}

void AtualizacaoDialog::_atualizar_progresso(qint64 feito, qint64 total) {
    if (total != 0) {
        barra->setRange(0, 100);
        const double parte = static_cast<double>(feito) / static_cast<double>(total) * 100.0;
        barra->setValue(std::clamp(static_cast<int>(parte), 0, 100));
        lb_estado->setText(t("atu.progresso_total", {{"feito", mib(feito)}, {"total", mib(total)}}));
    } else {
        lb_estado->setText(t("atu.progresso", {{"feito", mib(feito)}}));
    }
}

void AtualizacaoDialog::_fim_download(const QString& caminho_salvo, const QString& erro) {
    _juntar();  // _terminou is the thread's last act
    _baixando = false;
    barra->hide();
    btn_fechar->setText(t("atu.depois"));
    btn_baixar->setEnabled(true);

    if (!erro.isEmpty()) {
        lb_estado->clear();
        QMessageBox caixa(QMessageBox::Critical, t("atu.janela"), erro, QMessageBox::Ok, this);
        caixa.setTextFormat(Qt::PlainText);
        caixa.exec();
        return;
    }
    if (caminho_salvo.isEmpty()) {
        lb_estado->setText(t("atu.cancelado"));
        return;
    }
    caminho = caminho_salvo;
    lb_estado->setText(t("atu.salvo_em", {{"caminho", QDir::toNativeSeparators(caminho_salvo)}}));
    _avisar_baixado(caminho_salvo);
}

void AtualizacaoDialog::_avisar_baixado(const QString& caminho_salvo) {
    QMessageBox caixa(this);
    caixa.setWindowTitle(t("atu.janela"));
    caixa.setIcon(QMessageBox::Information);
    caixa.setTextFormat(Qt::PlainText);
    caixa.setText(t("atu.baixado_titulo", {{"versao", info.versao}}));
    caixa.setInformativeText(t("atu.baixado_texto", {{"caminho", QDir::toNativeSeparators(caminho_salvo)}}));
    // The path is outside text: the informative label does not follow setTextFormat.
    if (auto* lb = caixa.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        lb->setTextFormat(Qt::PlainText);
    QPushButton* btn_abrir = caixa.addButton(t("atu.abrir_pasta"), QMessageBox::ActionRole);
    QPushButton* fechar = caixa.addButton(t("comum.fechar"), QMessageBox::RejectRole);
    caixa.setEscapeButton(fechar);
    // The box wraps its informative text at a width of its own choosing, which broke the path
    // after "C:" though a wider box would hold it. Its lines stay whole when the box can grow
    // to hold them; a path wider than any box on the screen still wraps, as the box wraps it.
    if (auto* lb = caixa.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        lb->setWordWrap(false);
        if (caixa.layout() && caixa.layout()->totalMinimumSize().width() > largura_maxima_caixa(caixa))
            lb->setWordWrap(true);
    }
    caixa.exec();
    // The folder, never the file: nothing downloaded is opened.
    if (caixa.clickedButton() == btn_abrir && abrir_url)
        abrir_url(QUrl::fromLocalFile(QFileInfo(caminho_salvo).absolutePath()));
}

void AtualizacaoDialog::reject() {
    // Every way of closing comes here (the button, Escape, the window's close button through
    // QDialog::closeEvent). A running download is only asked to stop.
    if (_baixando) {
        _cancelar = true;
        lb_estado->setText(t("atu.cancelando"));
        return;
    }
    QDialog::reject();
}

}  // namespace ui::dialogs
