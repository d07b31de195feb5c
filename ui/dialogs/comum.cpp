/*
 * Shared building blocks for the dialogs: small widgets, the main layout, the address validator,
 * label and button texts, trimming, and message boxes. No helper keeps state of its own; texts are
 * looked up at each call, so a widget holds what was current when it was made. The heading and the
 * separator come back without a parent, so the caller must place them in a layout, while the
 * layout is set on the dialog at once. A failed configuration save is logged first and then shown
 * through _caixa.
 */
#include "ui/dialogs/comum.h"

#include "core/config.h"
#include "core/log.h"
#include "ui/theme.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace ui::dialogs {

using core::i18n::t;

QLabel* _titulo(const QString& texto, const QString& objeto) {
    auto* lb = new QLabel(texto);
    lb->setObjectName(objeto);
    return lb;
}

QString _rotulo_scan(const QString& valor) {
    for (const RotuloScan& r : ROTULOS_SCAN)
        if (valor == QLatin1String(r.bruto))
            return t(r.chave);
    return valor;
}

QFrame* _separador() {
    auto* linha = new QFrame();
    linha->setFrameShape(QFrame::HLine);
    linha->setFrameShadow(QFrame::Plain);
    linha->setFixedHeight(1);
    // Read at every call, so the line follows the colour table as it is now.
    linha->setStyleSheet(QStringLiteral("background: ") + theme::CORES["borda"] +
                         QStringLiteral("; border: none;"));
    return linha;
}

QVBoxLayout* _layout_dialogo(QDialog* dialogo, int espacamento) {
    auto* lay = new QVBoxLayout(dialogo);
    lay->setContentsMargins(16, 14, 16, 14);
    lay->setSpacing(espacamento);
    return lay;
}

QValidator* _validador_ip(QObject* parent) {
    // QRegularExpressionValidator matches the whole text, so no anchors are needed here.
    return new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(PADRAO_IP)), parent);
}

void _rotular_botoes(QDialogButtonBox* caixa) {
    // button() gives null for a standard button the box was not built with, so any mix of buttons
    // can be passed. Ok and Save get the same text and the same primary look.
    for (auto botao : {QDialogButtonBox::Ok, QDialogButtonBox::Save}) {
        if (QPushButton* b = caixa->button(botao)) {
            b->setText(t("comum.salvar"));
            b->setObjectName(QStringLiteral("primario"));
        }
    }
    if (QPushButton* b = caixa->button(QDialogButtonBox::Cancel))
        b->setText(t("comum.cancelar"));
    if (QPushButton* b = caixa->button(QDialogButtonBox::Close))
        b->setText(t("comum.fechar"));
}

QString _aparar(const QString& s) {
    auto branco = [](QChar c) {
        const char16_t u = c.unicode();
        return c.isSpace() || (u >= 0x1c && u <= 0x1f);
    };
    // For "  ab " (size 5) ini stops at 2 and fim at 4, so mid(2, 2) gives "ab". In an all-blank
    // text ini reaches fim, the second loop does not run and the result is empty.
    qsizetype ini = 0, fim = s.size();
    while (ini < fim && branco(s[ini]))
        ++ini;
    while (fim > ini && branco(s[fim - 1]))
        --fim;
    return s.mid(ini, fim - ini);
}

void _caixa(QWidget* pai, QMessageBox::Icon icone, const QString& titulo, const QString& texto) {
    QMessageBox caixa(icone, titulo, texto, QMessageBox::Ok, pai);
    caixa.setTextFormat(Qt::PlainText);
    caixa.exec();
}

bool _salvar_config_ou_avisar(QWidget* pai) {
    using core::i18n::t;
    try {
        core::config::salvar_config();
        return true;
    } catch (...) {
        const QString erro = core::log::texto_excecao_atual();
        core::log::error(t("log.salvar_config_falhou", {{"erro", erro}}));
        _caixa(pai, QMessageBox::Critical, t("comum.erro"), t("comum.erro_salvar_config", {{"erro", erro}}));
        return false;
    }
}

}  // namespace ui::dialogs
