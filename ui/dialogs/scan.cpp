// Network scan dialog: construction, the range fields, the area selector and the start of a
// scan. The scan run, its slots and the adding of robots are in scan_execucao.cpp.
#include "ui/dialogs/scan.h"

#include "core/config.h"
#include "core/i18n.h"
#include "core/log.h"
#include "ui/dialogs/comum.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

#include <algorithm>

namespace ui::dialogs {

using core::config::json;
using core::i18n::t;

namespace {

bool so_digitos(const QString& s) {
    if (s.isEmpty())
        return false;
    for (const QChar c : s)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// One part of an address as a whole number in decimal: an optional sign, then digits only.
// Any length is accepted: the digits are kept as text without leading zeros.
struct Numero {
    bool negativo = false;
    QString digitos;  // "0" for zero

    QString texto() const { return (negativo ? QStringLiteral("-") : QString()) + digitos; }
    // The value, held within a bound well past every limit the range check tests.
    long long valor() const {
        const long long v = digitos.size() > 6 ? 10000000LL : digitos.toLongLong();
        return negativo ? -v : v;
    }
};

std::optional<Numero> ler_numero(const QString& parte) {
    QString s = parte;
    bool negativo = false;
    if (!s.isEmpty() && (s[0] == u'+' || s[0] == u'-')) {
        negativo = s[0] == u'-';
        s.remove(0, 1);
    }
    if (!so_digitos(s))
        return std::nullopt;
    qsizetype i = 0;
    while (i + 1 < s.size() && s[i] == u'0')
        ++i;
    Numero n;
    n.digitos = s.mid(i);
    n.negativo = negativo && n.digitos != QStringLiteral("0");
    return n;
}

// The four numbers of an address field, or none when it is not four such numbers.
std::optional<std::vector<Numero>> ler_endereco(const QString& campo) {
    const QStringList partes = _aparar(campo).split(u'.');
    if (partes.size() != 4)
        return std::nullopt;
    std::vector<Numero> r;
    for (const QString& p : partes) {
        auto n = ler_numero(p);
        if (!n)
            return std::nullopt;
        r.push_back(*n);
    }
    return r;
}

}  // namespace

ScanDialog::ScanDialog(QWidget* parent, OnAdd on_add_) : QDialog(parent) {
    qRegisterMetaType<core::scan::ResultadoScan>();

    setWindowTitle(t("scan.titulo_janela"));
    resize(760, 500);
    on_add = std::move(on_add_);
    sonda = [](const QString& ip, bool detectar_nome) { return core::scan::check_host(ip, detectar_nome); };
    _stop = false;
    _resultados.clear();
    _total = 0;
    _feitos = 0;

    auto* lay = _layout_dialogo(this);
    lay->addWidget(_titulo(t("scan.titulo")));
    // Below the heading, the rows scroll where the screen is too small for them: a row pressed
    // narrower than it needs draws its fields over one another.
    auto* conteudo = new QWidget;
    auto* lay_conteudo = new QVBoxLayout(conteudo);
    lay_conteudo->setContentsMargins(0, 0, 0, 0);
    lay_conteudo->setSpacing(lay->spacing());

    // Asked on every opening, also when a saved range is shown.
    const QString prefix = core::scan::detectar_prefix_vlan();

    QValidator* validador = _validador_ip(this);

    QString inicio = prefix + QStringLiteral(".1");
    QString fim = prefix + QStringLiteral(".254");
    {
        auto trava = core::config::trava_dados();
        const json& cfg = core::config::config();
        inicio = core::config::texto(cfg, "scan_last_start", inicio);
        fim = core::config::texto(cfg, "scan_last_end", fim);
    }

    auto* linha = new QHBoxLayout();
    linha->setSpacing(6);
    e_start = new QLineEdit(inicio);
    e_end = new QLineEdit(fim);
    for (QLineEdit* e : {e_start, e_end}) {
        e->setValidator(validador);
        e->setFixedWidth(120);
    }
    connect(e_start, &QLineEdit::textEdited, this, &ScanDialog::_sincronizar_fim);

    btn_scan = new QPushButton(t("scan.escanear"));
    btn_scan->setObjectName(QStringLiteral("primario"));
    connect(btn_scan, &QPushButton::clicked, this, &ScanDialog::_iniciar);
    btn_stop = new QPushButton(t("scan.parar"));
    btn_stop->setEnabled(false);
    connect(btn_stop, &QPushButton::clicked, this, &ScanDialog::_parar);
    chk_nome = new QCheckBox(t("scan.identificar_nome"));
    chk_nome->setChecked(true);
    chk_nome->setToolTip(t("scan.identificar_nome_dica"));
    lb_status = new QLabel(t("scan.pronto"));
    lb_status->setObjectName(QStringLiteral("legenda"));

    linha->addWidget(new QLabel(t("scan.ip_inicial")));
    linha->addWidget(e_start);
    linha->addWidget(new QLabel(t("scan.ate")));
    linha->addWidget(e_end);
    linha->addWidget(btn_scan);
    linha->addWidget(btn_stop);
    linha->addWidget(chk_nome);
    linha->addStretch(1);
    linha->addWidget(lb_status);
    lay_conteudo->addLayout(linha);

    tree = new ui::widgets::ArvoreMarcavel();
    tree->setColumnCount(5);
    tree->setHeaderLabels(
        {t("scan.col_ip"), t("scan.col_nome"), t("scan.col_p80"), t("scan.col_p21"), t("scan.col_confianca")});
    tree->setRootIsDecorated(false);
    tree->setAlternatingRowColors(true);
    tree->setSelectionMode(QTreeWidget::NoSelection);
    tree->setFocusPolicy(Qt::NoFocus);
    QHeaderView* cab = tree->header();
    cab->setStretchLastSection(false);
    cab->setSectionResizeMode(COL_IP, QHeaderView::Stretch);
    for (int c : {COL_NOME, COL_P80, COL_P21, COL_CONF})
        cab->setSectionResizeMode(c, QHeaderView::Interactive);
    tree->setColumnWidth(COL_NOME, 110);
    tree->setColumnWidth(COL_P80, 90);
    tree->setColumnWidth(COL_P21, 90);
    tree->setColumnWidth(COL_CONF, 120);
    for (int c : {COL_NOME, COL_P80, COL_P21, COL_CONF})
        tree->headerItem()->setTextAlignment(c, Qt::AlignCenter);
    tree->setItemDelegate(new ui::widgets::DelegadoLinha(tree));
    lay_conteudo->addWidget(tree, 1);

    auto* baixo = new QHBoxLayout();
    baixo->setSpacing(6);
    cb_area = new QComboBox();
    cb_area->setEditable(true);
    cb_area->setMinimumWidth(180);
    // An area name longer than the box reads from its start, not from where the cursor ends.
    connect(cb_area, &QComboBox::currentIndexChanged, this, [this] {
        if (cb_area->lineEdit())
            cb_area->lineEdit()->setCursorPosition(0);
    });
    _preencher_areas();

    auto* btn_todos = new QPushButton(t("scan.marcar_todos"));
    connect(btn_todos, &QPushButton::clicked, this, [this] { _marcar_todos(true); });
    auto* btn_nenhum = new QPushButton(t("scan.desmarcar"));
    connect(btn_nenhum, &QPushButton::clicked, this, [this] { _marcar_todos(false); });
    auto* btn_add = new QPushButton(t("scan.adicionar_selecionados"));
    btn_add->setObjectName(QStringLiteral("primario"));
    connect(btn_add, &QPushButton::clicked, this, &ScanDialog::_adicionar);
    auto* btn_fechar = new QPushButton(t("comum.fechar"));
    connect(btn_fechar, &QPushButton::clicked, this, &ScanDialog::reject);

    baixo->addWidget(new QLabel(t("scan.adicionar_area")));
    baixo->addWidget(cb_area);
    baixo->addWidget(btn_todos);
    baixo->addWidget(btn_nenhum);
    baixo->addStretch(1);
    baixo->addWidget(btn_add);
    baixo->addWidget(btn_fechar);
    lay_conteudo->addLayout(baixo);
    lay->addWidget(ui::widgets::rolagem_se_faltar_espaco(conteudo), 1);
    ui::widgets::minimo_pelo_layout(this, QSize(0, 0));

    connect(this, &ScanDialog::_achou, this, &ScanDialog::_adicionar_resultado);
    connect(this, &ScanDialog::_progresso, this, &ScanDialog::_atualizar_status);
    connect(this, &ScanDialog::_terminou, this, &ScanDialog::_finalizar);
}

ScanDialog::~ScanDialog() { _parar_e_juntar(); }

void ScanDialog::_sincronizar_fim(const QString& texto) {
    const QStringList ini = _aparar(texto).split(u'.');
    if (ini.size() != 4 || !std::all_of(ini.begin(), ini.end(), so_digitos))
        return;
    const QStringList fim = _aparar(e_end->text()).split(u'.');
    if (fim.size() != 4)
        return;
    const QString novo = QStringList(ini.mid(0, 3)).join(u'.') + u'.' + fim[3];
    if (novo != e_end->text())
        e_end->setText(novo);
}

void ScanDialog::_preencher_areas() {
    QStringList nomes;
    {
        auto trava = core::config::trava_dados();
        if (const json* areas = core::config::membro(core::config::config(), "areas"); areas && areas->is_array())
            for (const json& area : *areas)
                if (area.is_object())
                    nomes << core::config::texto(area, "name");
    }
    cb_area->clear();
    cb_area->addItems(nomes);
    if (!nomes.isEmpty())
        cb_area->setCurrentIndex(0);
}

void ScanDialog::_iniciar() try {
    if (_rodando)
        return;

    const auto inicio = ler_endereco(e_start->text());
    const auto fim = ler_endereco(e_end->text());
    if (!inicio || !fim) {
        _caixa(QMessageBox::Warning, t("comum.erro"), t("scan.ip_invalido"));
        return;
    }
    const long long s = (*inicio)[3].valor();
    const long long e = (*fim)[3].valor();
    if (s > e || s < 0 || e > 255) {
        _caixa(QMessageBox::Warning, t("comum.erro"), t("scan.faixa_invalida"));
        return;
    }

    // The range as the operator wrote it, for the next opening.
    {
        auto trava = core::config::trava_dados();
        json& cfg = core::config::config();
        cfg["scan_last_start"] = core::config::utf8(_aparar(e_start->text()));
        cfg["scan_last_end"] = core::config::utf8(_aparar(e_end->text()));
    }
    // On failure no scan starts; the range stays in memory for the next successful save.
    if (!_salvar_config_ou_avisar(this))
        return;

    // The previous scan has ended (_finalizar ran); reap its thread.
    if (_th_scan.joinable())
        _th_scan.join();

    _resultados.clear();
    tree->clear();
    _stop = false;
    {
        std::lock_guard<std::mutex> l(_lock);
        _total = static_cast<int>(e - s + 1);
        _feitos = 0;
    }
    btn_scan->setEnabled(false);
    btn_stop->setEnabled(true);
    lb_status->setText(t("scan.escaneando"));

    const QString base = (*inicio)[0].texto() + u'.' + (*inicio)[1].texto() + u'.' + (*inicio)[2].texto();
    std::vector<QString> ips;
    for (long long x = s; x <= e; ++x)
        ips.push_back(base + u'.' + QString::number(x));
    const bool detectar_nome = chk_nome->isChecked();

    _rodando = true;
    try {
        _th_scan = std::thread(&ScanDialog::_thread_scan, this, std::move(ips), detectar_nome, sonda);
    } catch (...) {
        core::log::exception(t("log.scan_erro", {{"erro", core::log::texto_excecao_atual()}}));
        _finalizar();
    }
} catch (...) {
    core::log::exception(t("log.scan_erro", {{"erro", core::log::texto_excecao_atual()}}));
}

}  // namespace ui::dialogs
