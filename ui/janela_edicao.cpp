// Robot list editing from the Robots tab (new area, new robot, rename or edit, removal) and
// the about box launch.
#include "ui/janela.h"

#include "core/caminhos.h"
#include "core/i18n.h"
#include "ui/dialogs/comum.h"
#include "ui/dialogs/robo_edit.h"
#include "ui/dialogs/sobre.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

#include <string>

namespace ui::janela {

using core::config::json;
using core::i18n::t;

namespace {

// A Yes/No question; the text is shown as plain text, since it carries names from outside.
bool perguntar(QWidget* parent, const QString& titulo, const QString& texto) {
    QMessageBox caixa(QMessageBox::Question, titulo, texto, QMessageBox::Yes | QMessageBox::No, parent);
    caixa.setTextFormat(Qt::PlainText);
    caixa.setDefaultButton(QMessageBox::No);
    return caixa.exec() == QMessageBox::Yes;
}

// The list under `chave` of a record, made an empty list when absent (or not a list, which
// every reader counts as empty).
json& lista(json& registro, const char* chave) {
    json& v = registro[chave];
    if (!v.is_array())
        v = json::array();
    return v;
}

bool algum_robo_com(json& cfg, const char* chave, const std::string& valor) {
    bool achou = false;
    core::config::cada_robo(cfg, [&](json&, json& r) {
        auto it = r.find(chave);
        if (it != r.end() && it->is_string() && it->get_ref<const std::string&>() == valor)
            achou = true;
    });
    return achou;
}

std::string str(const QString& s) { return s.toStdString(); }

}  // namespace

void MainWindow::_nova_area() {
    bool ok = false;
    const QString resposta = QInputDialog::getText(this, t("robos.nova_area"), t("robos.nova_area_pergunta"),
                                                   QLineEdit::Normal, QString(), &ok);
    const QString nome = ui::dialogs::_aparar(resposta);
    if (!ok || nome.isEmpty())
        return;
    {
        auto trava = core::config::trava_dados();
        if (!_area_por_nome(nome)) {
            // The name becomes the area's backup folder.
            if (core::caminhos::nome_seguro(nome)) {
                json& cfg = core::config::config();
                lista(cfg, "areas").push_back(json{{"name", str(nome)}, {"robots", json::array()}});
                trava.unlock();
                _apos_mudanca_cadastro();
                return;
            }
            trava.unlock();
            _caixa(QMessageBox::Warning, t("comum.aviso"), t("robos.area_nome_invalido", {{"nome", nome}}));
            return;
        }
    }
    _caixa(QMessageBox::Warning, t("comum.aviso"), t("robos.area_existe", {{"nome", nome}}));
}

void MainWindow::_novo_robo() {
    const auto [area_nome, robo_nome] = _selecao_robos();
    Q_UNUSED(robo_nome);
    bool existe = false;
    if (area_nome && !area_nome->isEmpty()) {
        auto trava = core::config::trava_dados();
        existe = _area_por_nome(*area_nome) != nullptr;
    }
    if (!existe) {
        _caixa(QMessageBox::Warning, t("comum.aviso"), t("robos.selecione_area"));
        return;
    }

    ui::dialogs::RoboEditDialog dlg(this, t("robos.novo_robo"));
    if (dlg.exec() != QDialog::Accepted)
        return;

    {
        auto trava = core::config::trava_dados();
        json& cfg = core::config::config();
        if (algum_robo_com(cfg, "ip", str(dlg.ip))) {
            trava.unlock();
            _caixa(QMessageBox::Warning, t("comum.aviso"), t("robos.ip_ja_cadastrado", {{"ip", dlg.ip}}));
            return;
        }
        // Other windows cannot run while the editor is open, but the area is looked up again
        // rather than held across the modal loop.
        json* area = _area_por_nome(*area_nome);
        if (!area) {
            trava.unlock();
            _caixa(QMessageBox::Warning, t("comum.aviso"), t("robos.selecione_area"));
            return;
        }
        lista(*area, "robots")
            .push_back(json{{"name", str(dlg.nome)},
                            {"ip", str(dlg.ip)},
                            {"user", str(dlg.usuario)},
                            {"password", str(dlg.senha.value_or(QString()))}});
        // The address is new to the list: nothing kept for it belongs to this robot.
        core::config::senha_editada(dlg.ip);
    }
    _apos_mudanca_cadastro();
}

void MainWindow::_editar_selecionado() {
    const auto [area_nome, robo_nome] = _selecao_robos();
    if (!area_nome) {
        _caixa(QMessageBox::Warning, t("comum.aviso"), t("robos.selecione_area_ou_robo"));
        return;
    }

    if (!robo_nome) {
        // Area row: rename.
        {
            auto trava = core::config::trava_dados();
            if (!_area_por_nome(*area_nome))
                return;
        }
        bool ok = false;
        const QString resposta = QInputDialog::getText(this, t("robos.ctx_editar_area"),
                                                       t("robos.editar_area_pergunta"), QLineEdit::Normal,
                                                       *area_nome, &ok);
        const QString novo = ui::dialogs::_aparar(resposta);
        if (!ok || novo.isEmpty() || novo == *area_nome)
            return;
        QString aviso;
        {
            auto trava = core::config::trava_dados();
            json* area = _area_por_nome(*area_nome);
            if (!area)
                return;
            if (_area_por_nome(novo)) {
                aviso = t("robos.area_existe", {{"nome", novo}});
            } else if (!core::caminhos::nome_seguro(novo)) {
                aviso = t("robos.area_nome_invalido", {{"nome", novo}});
            } else {
                (*area)["name"] = str(novo);
            }
        }
        if (!aviso.isEmpty()) {
            _caixa(QMessageBox::Warning, t("comum.aviso"), aviso);
            return;
        }
        _apos_mudanca_cadastro();
        return;
    }

    // Robot row: edit the first robot of the area with that name. The dialog gets a copy; the
    // record is found again after it closes, since a backup may rename it meanwhile (then it is
    // found by its address).
    json copia;
    std::string ip_antes;
    {
        auto trava = core::config::trava_dados();
        json* area = _area_por_nome(*area_nome);
        if (!area)
            return;
        json* robo = nullptr;
        if (auto robos = area->find("robots"); robos != area->end() && robos->is_array())
            for (json& r : *robos)
                if (r.is_object() && core::config::texto(r, "name") == *robo_nome) {
                    robo = &r;
                    break;
                }
        if (!robo)
            return;
        copia = *robo;
        ip_antes = str(core::config::texto(*robo, "ip"));
    }

    ui::dialogs::RoboEditDialog dlg(this, t("robos.ctx_editar_robo"), copia);
    if (dlg.exec() != QDialog::Accepted)
        return;

    {
        auto trava = core::config::trava_dados();
        json& cfg = core::config::config();
        json* area = _area_por_nome(*area_nome);
        json* robo = nullptr;
        if (area) {
            if (auto robos = area->find("robots"); robos != area->end() && robos->is_array()) {
                for (json& r : *robos)
                    if (r.is_object() && core::config::texto(r, "name") == *robo_nome &&
                        str(core::config::texto(r, "ip")) == ip_antes) {
                        robo = &r;
                        break;
                    }
                if (!robo)
                    for (json& r : *robos)
                        if (r.is_object() && str(core::config::texto(r, "ip")) == ip_antes) {
                            robo = &r;
                            break;
                        }
            }
        }
        if (!robo)
            return;
        if (dlg.nome != core::config::texto(*robo, "name") && algum_robo_com(cfg, "name", str(dlg.nome))) {
            trava.unlock();
            _caixa(QMessageBox::Warning, t("comum.aviso"), t("robos.nome_duplicado", {{"nome", dlg.nome}}));
            return;
        }
        (*robo)["name"] = str(dlg.nome);
        (*robo)["ip"] = str(dlg.ip);
        (*robo)["user"] = str(dlg.usuario);
        if (dlg.senha) {
            (*robo)["password"] = str(*dlg.senha);
            core::config::senha_editada(dlg.ip);
        } else if (str(dlg.ip) != ip_antes) {
            core::config::senha_mudou_de_ip(QString::fromStdString(ip_antes), dlg.ip);
        }
    }
    _apos_mudanca_cadastro();
}

void MainWindow::_remover_selecionado() {
    const auto [area_nome, robo_nome] = _selecao_robos();
    if (!area_nome) {
        _caixa(QMessageBox::Warning, t("comum.aviso"), t("robos.selecione_area_ou_robo"));
        return;
    }
    long long n = 0;
    {
        auto trava = core::config::trava_dados();
        json* area = _area_por_nome(*area_nome);
        if (!area)
            return;
        if (auto robos = area->find("robots"); robos != area->end() && robos->is_array())
            n = static_cast<long long>(robos->size());
    }

    if (!robo_nome) {
        if (!perguntar(this, t("robos.ctx_remover_area"),
                       t("robos.remover_area_pergunta", {{"nome", *area_nome}, {"n", n}})))
            return;
        auto trava = core::config::trava_dados();
        json& cfg = core::config::config();
        json restantes = json::array();
        for (json& area : lista(cfg, "areas"))
            if (!(area.is_object() && core::config::texto(area, "name") == *area_nome))
                restantes.push_back(std::move(area));
        cfg["areas"] = std::move(restantes);
    } else {
        if (!perguntar(this, t("robos.ctx_remover_robo"), t("robos.remover_robo_pergunta", {{"nome", *robo_nome}})))
            return;
        auto trava = core::config::trava_dados();
        json* area = _area_por_nome(*area_nome);
        auto robos = area ? area->find("robots") : json::iterator();
        if (area && robos != area->end() && robos->is_array()) {
            json restantes = json::array();
            for (json& r : *robos)
                if (!(r.is_object() && core::config::texto(r, "name") == *robo_nome))
                    restantes.push_back(std::move(r));
            *robos = std::move(restantes);
        }
    }
    _apos_mudanca_cadastro();
}

void MainWindow::_mostrar_sobre() {
    long long n_areas = 0, n_robos = 0;
    QString destino = QStringLiteral("?");
    {
        auto trava = core::config::trava_dados();
        const json& cfg = core::config::config();
        if (const json* areas = core::config::membro(cfg, "areas"); areas && areas->is_array()) {
            n_areas = static_cast<long long>(areas->size());
            for (const json& area : *areas)
                if (const json* robos = core::config::membro(area, "robots"); robos && robos->is_array())
                    n_robos += static_cast<long long>(robos->size());
        }
        if (const json* backup = core::config::membro(cfg, "backup"))
            destino = core::config::texto(*backup, "destino", destino);
    }
    const QString estado = _ocupado ? t("sobre.ocupado") : t("sobre.ocioso");
    const QString status =
        t("sobre.estado", {{"estado", estado}, {"areas", n_areas}, {"robos", n_robos}, {"destino", destino}});
    ui::dialogs::SobreDialog dlg(this, status);
    dlg.exec();
}

}  // namespace ui::janela
