// Network scan run: the scan thread with its pool of probe workers, the slots that list the
// controllers found and show the progress, stopping and closing, and adding the ticked hosts
// as robots of an area.
#include "ui/dialogs/scan.h"

#include "core/caminhos.h"
#include "core/config.h"
#include "core/i18n.h"
#include "core/log.h"
#include "ui/dialogs/comum.h"
#include "ui/widgets.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTreeWidgetItem>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <set>
#include <string>

namespace ui::dialogs {

using core::config::json;
using core::i18n::t;
using core::scan::ResultadoScan;

void ScanDialog::_thread_scan(std::vector<QString> ips, bool detectar_nome, Sonda sonda) {
    // Addresses are taken by the workers in list order; finished probes queue up here in the
    // order they end. `cancelado` stops the workers from starting further probes.
    struct Fila {
        std::mutex m;
        std::condition_variable cv;
        std::size_t proximo = 0;
        bool cancelado = false;
        int ativos = 0;
        std::deque<std::optional<ResultadoScan>> prontos;
    } fila;

    // One worker: takes the next address until none is left or the scan stops.
    auto sondar_enderecos = [&] {
        for (;;) {
            std::size_t i;
            {
                std::lock_guard<std::mutex> l(fila.m);
                if (fila.cancelado || _stop || fila.proximo >= ips.size())
                    break;
                i = fila.proximo++;
            }
            std::optional<ResultadoScan> r;
            try {
                r = sonda(ips[i], detectar_nome);
            } catch (...) {
                // The probe absorbs network errors itself; anything else counts as no answer.
                core::log::warning(t("log.scan_erro", {{"erro", core::log::texto_excecao_atual()}}));
                r.reset();
            }
            std::lock_guard<std::mutex> l(fila.m);
            fila.prontos.push_back(std::move(r));
            fila.cv.notify_all();
        }
    };
    auto trabalhador = [&] {
        try {
            sondar_enderecos();
        } catch (...) {
        }
        std::lock_guard<std::mutex> l(fila.m);
        --fila.ativos;
        fila.cv.notify_all();
    };

    std::vector<std::thread> pool;
    try {
        const std::size_t n = std::min<std::size_t>(MAX_SONDAS, ips.size());
        for (std::size_t k = 0; k < n; ++k) {
            {
                std::lock_guard<std::mutex> l(fila.m);
                ++fila.ativos;
            }
            try {
                pool.emplace_back(trabalhador);
            } catch (...) {
                std::lock_guard<std::mutex> l(fila.m);
                --fila.ativos;
                throw;
            }
        }
    } catch (...) {
        // Fewer workers than asked: the scan goes on with those that started.
        core::log::exception(t("log.scan_erro", {{"erro", core::log::texto_excecao_atual()}}));
    }

    try {
        for (;;) {
            std::optional<ResultadoScan> r;
            {
                std::unique_lock<std::mutex> l(fila.m);
                fila.cv.wait(l, [&] { return !fila.prontos.empty() || fila.ativos == 0; });
                if (fila.prontos.empty())
                    break;  // every worker has ended and nothing is left to take
                if (_stop) {
                    // This result and every later one are dropped; waiting probes never start.
                    fila.cancelado = true;
                    break;
                }
                r = std::move(fila.prontos.front());
                fila.prontos.pop_front();
            }
            int feitos, total;
            {
                std::lock_guard<std::mutex> l(_lock);
                feitos = ++_feitos;
                total = _total;
            }
            if (r)
                emit _achou(*r);
            emit _progresso(feitos, total);
        }
    } catch (...) {
        core::log::exception(t("log.scan_erro", {{"erro", core::log::texto_excecao_atual()}}));
    }

    {
        std::lock_guard<std::mutex> l(fila.m);
        fila.cancelado = true;
    }
    // Probes already running end on their own; none is interrupted.
    for (std::thread& th : pool)
        th.join();
    emit _terminou();
}

void ScanDialog::_adicionar_resultado(const ResultadoScan& resultado) {
    // Only hosts that took the default FTP login are robots the backup can reach.
    if (resultado.porta21 != QStringLiteral("FTP OK"))
        return;
    _resultados.push_back(resultado);

    auto* item = new QTreeWidgetItem();
    item->setText(COL_IP, resultado.ip);
    item->setText(COL_NOME, resultado.auto_nome);
    item->setText(COL_P80, _rotulo_scan(resultado.porta80));
    item->setText(COL_P21, _rotulo_scan(resultado.porta21));
    item->setText(COL_CONF, _rotulo_scan(resultado.confianca));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(COL_IP, Qt::Unchecked);
    for (int c : {COL_NOME, COL_P80, COL_P21, COL_CONF})
        item->setTextAlignment(c, Qt::AlignCenter);
    tree->addTopLevelItem(item);
}

void ScanDialog::_atualizar_status(int feitos, int total) {
    lb_status->setText(QString::number(feitos) + u'/' + QString::number(total));
}

void ScanDialog::_finalizar() {
    // The scan thread sends this as its last act; it is returning now.
    if (_th_scan.joinable())
        _th_scan.join();
    _rodando = false;
    btn_scan->setEnabled(true);
    btn_stop->setEnabled(false);
    lb_status->setText(t("scan.encontrados", {{"n", static_cast<long long>(_resultados.size())}}));
    if (_descartar && !isVisible())
        deleteLater();
}

void ScanDialog::_descartar_quando_livre() {
    if (_th_scan.joinable()) {
        // _finalizar has not run yet: it runs later on this thread and deletes the dialog.
        _descartar = true;
        return;
    }
    delete this;
}

void ScanDialog::_parar() {
    _stop = true;
    lb_status->setText(t("scan.parando"));
}

void ScanDialog::_parar_e_juntar() {
    _stop = true;
    if (_th_scan.joinable())
        _th_scan.join();
}

void ScanDialog::closeEvent(QCloseEvent* event) {
    _stop = true;
    QDialog::closeEvent(event);  // rejects
}

void ScanDialog::reject() {
    // Escape and the Close button come here without a close event. The dialog closes at once:
    // the probes already running end on their own and the scan reports its end to the hidden
    // dialog, so the interface never waits for the network here.
    _stop = true;
    QDialog::reject();
}

void ScanDialog::_marcar_todos(bool marcado) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tree->topLevelItem(i)->setCheckState(COL_IP, marcado ? Qt::Checked : Qt::Unchecked);
}

void ScanDialog::_caixa(QMessageBox::Icon icone, const QString& titulo, const QString& texto) {
    ui::dialogs::_caixa(this, icone, titulo, texto);
}

namespace {

std::string str(const QString& s) { return core::config::utf8(s); }

json* primeira_area(json& cfg, const QString& nome) {
    auto areas = cfg.find("areas");
    if (areas == cfg.end() || !areas->is_array())
        return nullptr;
    for (json& area : *areas)
        if (area.is_object() && core::config::texto(area, "name") == nome)
            return &area;
    return nullptr;
}

bool algum_robo_com_ip(const json& cfg, const QString& ip) {
    const json* areas = core::config::membro(cfg, "areas");
    if (!areas || !areas->is_array())
        return false;
    for (const json& area : *areas) {
        const json* robos = core::config::membro(area, "robots");
        if (!robos || !robos->is_array())
            continue;
        for (const json& r : *robos)
            if (r.is_object() && core::config::texto(r, "ip") == ip)
                return true;
    }
    return false;
}

}  // namespace

void ScanDialog::_adicionar() try {
    std::vector<QTreeWidgetItem*> marcados;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* it = tree->topLevelItem(i); it->checkState(COL_IP) == Qt::Checked)
            marcados.push_back(it);
    if (marcados.empty()) {
        _caixa(QMessageBox::Warning, t("comum.aviso"), t("scan.marque_host"));
        return;
    }
    const QString area_nome = _aparar(cb_area->currentText());
    if (area_nome.isEmpty()) {
        _caixa(QMessageBox::Warning, t("comum.aviso"), t("scan.informe_area"));
        return;
    }

    int adicionados = 0;
    bool area_nova = false;
    QStringList recusados;  // names that cannot become a folder
    {
        auto trava = core::config::trava_dados();
        json& cfg = core::config::config();
        json* area = primeira_area(cfg, area_nome);
        if (!area && !core::caminhos::nome_seguro(area_nome)) {
            // A new area becomes a folder of the backup root.
            trava.unlock();
            _caixa(QMessageBox::Warning, t("comum.aviso"), t("robos.area_nome_invalido", {{"nome", area_nome}}));
            return;
        }

        // The robots to add, checked against the target area only: the same controller may
        // be a robot of several areas.
        json existentes = json::array();
        if (area)
            if (const json* r = core::config::membro(*area, "robots"); r && r->is_array())
                existentes = *r;
        std::set<QString> ips, nomes;
        for (const json& r : existentes) {
            ips.insert(core::config::texto(r, "ip"));
            nomes.insert(core::config::texto(r, "name"));
        }
        std::vector<std::pair<QString, QString>> novos;  // name, ip
        for (QTreeWidgetItem* it : marcados) {
            const QString ip = it->text(COL_IP);
            if (ips.count(ip))
                continue;
            QString nome = _aparar(it->text(COL_NOME));
            if (nome.isEmpty())
                nome = QString(ip).replace(u'.', u'_');
            if (nomes.count(nome)) {
                nome += u'_' + ip.section(u'.', -1);
                // Still taken (a robot of that name at another address): count on.
                const QString base = nome;
                for (int k = 2; nomes.count(nome); ++k)
                    nome = base + u'_' + QString::number(k);
            }
            if (!core::caminhos::nome_seguro(nome)) {
                recusados << nome;
                continue;
            }
            ips.insert(ip);
            nomes.insert(nome);
            novos.emplace_back(nome, ip);
        }

        if (!novos.empty()) {
            if (!area) {
                json& lista = cfg["areas"];
                if (!lista.is_array())
                    lista = json::array();
                lista.push_back(json{{"name", str(area_nome)}, {"robots", json::array()}});
                area = &lista.back();
                area_nova = true;
            }
            json& robos = (*area)["robots"];
            if (!robos.is_array())
                robos = json::array();
            for (const auto& [nome, ip] : novos) {
                // A password kept for an address no robot has any more belongs to no one here.
                if (!algum_robo_com_ip(cfg, ip))
                    core::config::senha_editada(ip);
                robos.push_back(json{{"name", str(nome)}, {"ip", str(ip)}, {"user", ""}, {"password", ""}});
                ++adicionados;
            }
        }
    }

    if (area_nova) {
        _preencher_areas();
        cb_area->setCurrentText(area_nome);
    }

    if (adicionados > 0) {
        // On failure the robots stay in memory and are written by the next successful save.
        if (!_salvar_config_ou_avisar(this)) {
            if (on_sem_gravar) {
                try {
                    on_sem_gravar();
                } catch (...) {
                    core::log::exception(t("log.scan_erro", {{"erro", core::log::texto_excecao_atual()}}));
                }
            }
            return;
        }
        if (on_add) {
            try {
                on_add();
            } catch (...) {
                core::log::exception(t("log.scan_erro", {{"erro", core::log::texto_excecao_atual()}}));
            }
        }
        _caixa(QMessageBox::Information, t("comum.pronto"),
               t("scan.adicionados", {{"n", adicionados}, {"area", area_nome}}));
    } else if (recusados.isEmpty()) {
        _caixa(QMessageBox::Information, t("comum.info"), t("scan.nenhum_novo"));
    }
    if (!recusados.isEmpty())
        _caixa(QMessageBox::Warning, t("comum.aviso"),
               t("scan.nomes_invalidos", {{"nomes", recusados.join(QStringLiteral(", "))}}));
} catch (...) {
    core::log::exception(t("log.scan_erro", {{"erro", core::log::texto_excecao_atual()}}));
}

}  // namespace ui::dialogs
