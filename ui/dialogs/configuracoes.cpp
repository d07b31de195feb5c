/*
 * Settings dialog: it shows a copy of the configuration in its fields and writes it back only on
 * Save. The constructor builds the widgets and then has _carregar fill them, with limite forcing
 * stored limits into the spin boxes' ranges. _salvar changes the shared configuration in memory,
 * saves it to disk, and puts the old values back if that fails. Access to the configuration here
 * is made under the data lock, which is released before any message box opens.
 */
#include "ui/dialogs/configuracoes.h"

#include "core/i18n.h"
#include "core/log.h"
#include "ui/dialogs/comum.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

namespace ui::dialogs {

using core::config::json;
using core::i18n::t;

namespace {

// Defaults of the limits when the configuration has none.
constexpr int COPIAS_PADRAO = 10;
constexpr int TIMEOUT_PADRAO = 30;
constexpr int CONCORRENTE_PADRAO = 3;

// The configuration values this dialog writes; on a failed save they go back as they were.
constexpr std::array<const char*, 5> CHAVES{"ftp_default_user", "ftp_default_password", "backup", "atualizacao",
                                            "idioma"};

// A sub-record of the configuration; one that is absent or not a record is made an empty one.
json& registro(json& cfg, const char* chave) {
    // Indexing inserts a null under an absent key, which the test below turns into an empty
    // record. A value of another type is replaced and lost, so _salvar takes its copies before
    // calling this. The reference points into cfg and must be used while the lock is held.
    json& r = cfg[chave];
    if (!r.is_object())
        r = json::object();
    return r;
}

}  // namespace

// Reads a stored limit of any JSON type as an int between minimo and maximo. Null, unreadable
// text, NaN and other types give padrao, which is returned without clamping, so it must already
// lie in the range. With the timeout's 30, 5 and 600, the text "700" gives 600 and "7.5" gives 30.
int ConfigDialog::limite(const json* valor, int padrao, int minimo, int maximo) {
    auto limitar = [&](long long n) { return static_cast<int>(std::clamp<long long>(n, minimo, maximo)); };
    if (!valor)
        return padrao;
    if (valor->is_boolean())
        return limitar(valor->get<bool>() ? 1 : 0);
    // Tested before the signed case because is_number_integer is also true for unsigned values.
    // Capping at maximo comes before the conversion: 18446744073709551615 would otherwise become
    // -1 and end at the minimum instead of the maximum. This needs a maximo that is not negative.
    if (valor->is_number_unsigned())
        return limitar(static_cast<long long>(std::min<unsigned long long>(valor->get<unsigned long long>(), maximo)));
    if (valor->is_number_integer())
        return limitar(valor->get<long long>());
    if (valor->is_number_float()) {
        // The fraction is dropped toward zero, so 12.9 gives 12. NaN has to leave before the
        // clamp, which would let it through to an undefined conversion to int; infinities clamp to
        // the nearest limit.
        const double d = std::trunc(valor->get<double>());
        if (std::isnan(d))
            return padrao;
        return static_cast<int>(std::clamp<double>(d, minimo, maximo));
    }
    if (valor->is_string()) {
        const QString s = _aparar(QString::fromStdString(valor->get_ref<const std::string&>()));
        qsizetype i = 0;
        bool negativo = false;
        if (i < s.size() && (s[i] == u'+' || s[i] == u'-'))
            negativo = s[i++] == u'-';
        // Empty text and a lone sign hold no digits and count as unreadable, not as zero.
        if (i == s.size())
            return padrao;
        long long n = 0;
        for (; i < s.size(); ++i) {
            const char16_t c = s[i].unicode();
            if (c < u'0' || c > u'9')
                return padrao;
            // With n held at 1,000,000,000 the next step reaches at most 10,000,000,009, which
            // long long holds. The loop still runs to the end, so a letter after a long row of
            // digits gives padrao.
            n = std::min<long long>(n * 10 + (c - u'0'), 1'000'000'000LL);  // saturates, stays in range
        }
        return limitar(negativo ? -n : n);
    }
    return padrao;
}

bool ConfigDialog::verdadeiro(const json& valor) { return core::config::verdadeiro(valor); }

ConfigDialog::ConfigDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(t("cfg.titulo"));
    setMinimumWidth(520);

    auto* lay = _layout_dialogo(this, 12);
    lay->addWidget(_titulo(t("cfg.titulo")));
    // The groups scroll only on a screen too small for the whole dialog.
    auto* grupos = new QWidget;
    auto* lay_grupos = new QVBoxLayout(grupos);
    lay_grupos->setContentsMargins(0, 0, 0, 0);
    lay_grupos->setSpacing(12);

    auto* g_cred = new QGroupBox(t("cfg.grupo_credenciais"));
    auto* form = new QFormLayout(g_cred);
    e_user = new QLineEdit();
    e_pass = new QLineEdit();
    e_pass->setEchoMode(QLineEdit::Password);
    form->addRow(t("cfg.usuario"), e_user);
    form->addRow(t("cfg.senha"), e_pass);
    lay_grupos->addWidget(g_cred);

    auto* g_dest = new QGroupBox(t("cfg.grupo_destino"));
    auto* h_dest = new QHBoxLayout(g_dest);
    e_destino = new QLineEdit();
    auto* btn_procurar = new QPushButton(t("cfg.procurar"));
    connect(btn_procurar, &QPushButton::clicked, this, &ConfigDialog::_escolher_destino);
    h_dest->addWidget(e_destino);
    h_dest->addWidget(btn_procurar);
    lay_grupos->addWidget(g_dest);

    auto* g_idioma = new QGroupBox(t("cfg.grupo_idioma"));
    auto* h_idioma = new QHBoxLayout(g_idioma);
    cb_idioma = new QComboBox();
    // Each item carries its language code as data. _carregar selects by that code and _salvar
    // stores it, so the order of the list matters only for the first item, the fallback for an
    // unknown code.
    for (const core::i18n::Idioma& idioma : core::i18n::IDIOMAS)
        cb_idioma->addItem(QString::fromUtf8(idioma.nome), QString::fromUtf8(idioma.codigo));
    cb_idioma->setMinimumWidth(180);
    auto* dica = new QLabel(t("cfg.idioma_dica"));
    dica->setObjectName(QStringLiteral("legenda"));
    dica->setWordWrap(true);
    h_idioma->addWidget(cb_idioma);
    h_idioma->addWidget(dica, 1);
    lay_grupos->addWidget(g_idioma);

    auto* g_atu = new QGroupBox(t("cfg.grupo_atualizacoes"));
    auto* v_atu = new QVBoxLayout(g_atu);
    chk_atualizar = new QCheckBox(t("cfg.verificar_ao_iniciar"));
    chk_atualizar->setToolTip(t("cfg.verificar_ao_iniciar_dica"));
    v_atu->addWidget(chk_atualizar);
    lay_grupos->addWidget(g_atu);

    auto* g_lim = new QGroupBox(t("cfg.grupo_limites"));
    auto* grade = new QGridLayout(g_lim);
    grade->setHorizontalSpacing(14);
    // These three ranges repeat the bounds _carregar passes to limite. Change both together:
    // setValue silently clips a value outside the spin box's range, and the next Save would store
    // the clipped one.
    sp_copias = new QSpinBox();
    sp_copias->setRange(1, 999);
    sp_timeout = new QSpinBox();
    sp_timeout->setRange(5, 600);
    sp_timeout->setSuffix(QStringLiteral(" s"));
    sp_concorrente = new QSpinBox();
    sp_concorrente->setRange(1, 32);
    grade->addWidget(new QLabel(t("cfg.max_copias")), 0, 0);
    grade->addWidget(sp_copias, 0, 1);
    grade->addWidget(new QLabel(t("cfg.timeout")), 0, 2);
    grade->addWidget(sp_timeout, 0, 3);
    grade->addWidget(new QLabel(t("cfg.simultaneos")), 1, 0);
    grade->addWidget(sp_concorrente, 1, 1);
    grade->setColumnStretch(4, 1);
    lay_grupos->addWidget(g_lim);
    lay->addWidget(widgets::rolagem_se_faltar_espaco(grupos), 1);

    auto* botoes = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel);
    _rotular_botoes(botoes);
    // Save goes to _salvar and not straight to accept(), so the dialog can stay open when the
    // folder is missing or the save fails.
    connect(botoes, &QDialogButtonBox::accepted, this, &ConfigDialog::_salvar);
    connect(botoes, &QDialogButtonBox::rejected, this, &QDialog::reject);
    lay->addWidget(botoes);
    widgets::minimo_pelo_layout(this, QSize(520, 0));

    // Comes last because it writes to the input widgets, which must all exist by then.
    _carregar();
}

// Copies the values out under the lock and fills the widgets after releasing it.
void ConfigDialog::_carregar() {
    namespace cfg = core::config;
    QString usuario, senha, destino, idioma;
    int copias, timeout, concorrente;
    bool atualizar = true;
    {
        // Held for as long as pointers into the configuration (backup, atu, v) are in use; only
        // plain copies leave this block.
        auto trava = cfg::trava_dados();
        const json& c = cfg::config();
        // Stands in for a backup record that is absent or not an object, so the reads below need
        // no second path and the limits fall to 10, 30 and 3. Being static, it outlives the
        // pointer to it.
        static const json vazio = json::object();
        const json* backup = cfg::membro(c, "backup");
        if (!backup || !backup->is_object())
            backup = &vazio;
        usuario = cfg::texto(c, "ftp_default_user");
        senha = cfg::texto(c, "ftp_default_password");
        destino = cfg::texto(*backup, "destino");
        copias = limite(cfg::membro(*backup, "max_copies"), COPIAS_PADRAO, 1, 999);
        timeout = limite(cfg::membro(*backup, "timeout_segundos"), TIMEOUT_PADRAO, 5, 600);
        concorrente = limite(cfg::membro(*backup, "max_concurrent"), CONCORRENTE_PADRAO, 1, 32);
        // The box stays ticked unless a stored value says otherwise; a missing record, or one that
        // is not an object, counts as no value.
        if (const json* atu = cfg::membro(c, "atualizacao"); atu && atu->is_object())
            if (const json* v = cfg::membro(*atu, "verificar_ao_iniciar"))
                atualizar = verdadeiro(*v);
        idioma = cfg::texto(c, "idioma");  // absent or not a text: no item has it
    }
    e_user->setText(usuario);
    e_pass->setText(senha);
    e_destino->setText(destino);
    sp_copias->setValue(copias);
    sp_timeout->setValue(timeout);
    sp_concorrente->setValue(concorrente);
    chk_atualizar->setChecked(atualizar);
    // An empty or unknown code selects the first language, and a later Save then stores that one.
    const int i = idioma.isEmpty() ? -1 : cb_idioma->findData(idioma);
    cb_idioma->setCurrentIndex(i < 0 ? 0 : i);
}

// Changes only the field; the configuration waits for _salvar. A cancelled picker returns an empty
// text and the field keeps what it had.
void ConfigDialog::_escolher_destino() {
    const QString pasta = QFileDialog::getExistingDirectory(this, t("cfg.pasta_backup"), e_destino->text());
    if (!pasta.isEmpty())
        e_destino->setText(QDir::toNativeSeparators(pasta));
}

// The order matters: check the folder, copy the old values, change the configuration, save it, and
// close only on success.
void ConfigDialog::_salvar() {
    namespace cfg = core::config;
    const QString destino = _aparar(e_destino->text());
    if (destino.isEmpty()) {
        QMessageBox::warning(this, t("comum.aviso"), t("cfg.informe_destino"));
        return;
    }
    const std::string usuario = _aparar(e_user->text()).toStdString();
    const std::string senha = _aparar(e_pass->text()).toStdString();
    const std::string idioma = cb_idioma->currentData().toString().toStdString();

    // An empty entry means the key was absent, which is not the same as a stored null. Whole
    // records are copied, so members that registro discards come back too.
    std::array<std::optional<json>, CHAVES.size()> antes;
    bool senha_mudou = false;
    {
        auto trava = cfg::trava_dados();
        json& c = cfg::config();
        for (std::size_t i = 0; i < CHAVES.size(); ++i)
            if (const json* v = cfg::membro(c, CHAVES[i]))
                antes[i] = *v;
        // Compared here because the next lines overwrite the stored password.
        senha_mudou = cfg::texto(c, "ftp_default_password").toStdString() != senha;

        c["ftp_default_user"] = usuario;
        c["ftp_default_password"] = senha;
        // A new record gets its members in this order; an existing one keeps its own order
        // and its other members.
        json& backup = registro(c, "backup");
        backup["destino"] = destino.toStdString();
        backup["max_copies"] = sp_copias->value();
        backup["timeout_segundos"] = sp_timeout->value();
        backup["max_concurrent"] = sp_concorrente->value();
        registro(c, "atualizacao")["verificar_ao_iniciar"] = chk_atualizar->isChecked();
        c["idioma"] = idioma;
    }

    try {
        // Runs with the lock released, so other threads can already see the new values before they
        // are on disk.
        cfg::salvar_config();
    } catch (...) {
        const QString erro = core::log::texto_excecao_atual();
        // Nothing was saved: the configuration goes back to what it was, so Cancel still
        // leaves it unchanged, and the dialog stays open with what was typed.
        {
            auto trava = cfg::trava_dados();
            json& c = cfg::config();
            for (std::size_t i = 0; i < CHAVES.size(); ++i) {
                // A key that did not exist before is erased rather than left with a value. Only
                // the keys in CHAVES are touched, so a change made elsewhere to another key in the
                // meantime survives.
                if (antes[i])
                    c[CHAVES[i]] = std::move(*antes[i]);
                else
                    c.erase(CHAVES[i]);
            }
        }
        core::log::error(t("log.salvar_config_falhou", {{"erro", erro}}));
        QMessageBox caixa(QMessageBox::Critical, t("comum.erro"), t("cfg.erro_salvar", {{"erro", erro}}),
                          QMessageBox::Ok, this);
        caixa.setTextFormat(Qt::PlainText);
        caixa.exec();
        return;
    }
    // Only once the new password is on disk: until then the store keeps writing back a
    // protected one it could not read here.
    if (senha_mudou)
        cfg::senha_editada(QString());
    // Reached only after a successful save; the earlier returns leave the dialog open.
    accept();
}

}  // namespace ui::dialogs
