#pragma once
// Update dialog: offers a newer version and, on request, downloads its package into a folder
// the operator picks. Nothing downloaded is installed, run or opened; the operator may only
// open the folder that holds it. Installed by the Linux package, the dialog shows the package
// manager's command instead of a download.
//
// The download thread is owned by the dialog: closing asks it to stop and the dialog stays open
// until it has ended; destroying the dialog cancels it and joins it, so it never reports to a
// dialog that is gone.
#include "core/atualizacao.h"
#include "ui/thread_qt.h"

#include <QDialog>
#include <QString>
#include <QUrl>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTextBrowser;

namespace ui::dialogs {

class AtualizacaoDialog : public QDialog {
    Q_OBJECT
public:
    // The package download (core::atualizacao::baixar); called on the download thread only.
    using Baixar = std::function<std::filesystem::path(
        const core::atualizacao::InfoAtualizacao& info, const std::filesystem::path& pasta,
        const core::atualizacao::Progresso& progresso, const core::atualizacao::Cancelar& cancelar)>;
    // Hands a web page or a folder to the desktop (QDesktopServices::openUrl).
    using AbrirUrl = std::function<bool(const QUrl& url)>;

    AtualizacaoDialog(QWidget* parent, const core::atualizacao::InfoAtualizacao& info);
    ~AtualizacaoDialog() override;

    // Replaceable by tests (a local server, a recorder instead of the desktop); change them only
    // while no download runs.
    Baixar baixar;
    AbrirUrl abrir_url;

    // ---- state ----
    core::atualizacao::InfoAtualizacao info;
    std::optional<QString> caminho;  // the file saved by the last successful download
    std::atomic<bool> _cancelar{false};
    bool _baixando = false;  // from the folder choice to _fim_download
    bool pelo_apt = false;

    // ---- widgets ----
    QLabel* lb_resumo = nullptr;
    QTextBrowser* txt_notas = nullptr;
    QFrame* quadro_apt = nullptr;       // only in the package case
    QLineEdit* e_comando = nullptr;     // only in the package case
    QPushButton* btn_copiar = nullptr;  // only in the package case
    QProgressBar* barra = nullptr;
    QLabel* lb_estado = nullptr;
    QPushButton* btn_pagina = nullptr;
    QPushButton* btn_baixar = nullptr;
    QPushButton* btn_fechar = nullptr;
    QString _pasta;  // folder of the current download

    QFrame* _quadro_apt();
    static QString _pasta_padrao();

public slots:
    void _copiar_comando_apt();
    void _iniciar_download();
    void _atualizar_progresso(qint64 feito, qint64 total);
    void _fim_download(const QString& caminho, const QString& erro);
    void _avisar_baixado(const QString& caminho);
    void reject() override;

signals:
    void _progresso(qint64 feito, qint64 total);
    void _terminou(const QString& caminho, const QString& erro);

private:
    // Body of the download thread: runs `baixar` and emits _terminou exactly once, last.
    void _thread_download();
    void _juntar();
    ui::ThreadQt _th_download;  // runs Qt Network, so a Qt thread
};

}  // namespace ui::dialogs
