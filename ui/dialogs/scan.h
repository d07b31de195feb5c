#pragma once
// Network scan: probes a range of addresses for robot controllers on a pool of workers and
// adds the ticked ones as robots of an area.
//
// The scan thread and its pool are owned by the dialog. Every way of closing it (its button,
// Escape, the window's close button) asks the scan to stop and closes at once, without waiting
// for the probes still running; the hidden dialog then takes the scan's last reports. Its
// destruction stops the scan and joins it, so no worker ever outlives the dialog it reports to.
#include "core/scan.h"

#include <QDialog>
#include <QMessageBox>
#include <QMetaType>
#include <QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QCheckBox;
class QCloseEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ui::widgets {
class ArvoreMarcavel;
}

namespace ui::dialogs {

class ScanDialog : public QDialog {
    Q_OBJECT
public:
    using OnAdd = std::function<void()>;
    // The probe of one address (core::scan::check_host); called on the pool's workers only.
    using Sonda = std::function<std::optional<core::scan::ResultadoScan>(const QString& ip, bool detectar_nome)>;

    // Number of probes that run at once.
    static constexpr int MAX_SONDAS = 30;

    explicit ScanDialog(QWidget* parent, OnAdd on_add = {});
    ~ScanDialog() override;

    OnAdd on_add;
    // Called instead of on_add when robots were added in memory but the save failed (the
    // box has been shown): the owner shows what is in memory.
    OnAdd on_sem_gravar;
    // Replaceable by tests (fake hosts on their own ports); change it only while no scan runs.
    Sonda sonda;

    // ---- widgets ----
    QLineEdit* e_start = nullptr;
    QLineEdit* e_end = nullptr;
    QPushButton* btn_scan = nullptr;
    QPushButton* btn_stop = nullptr;
    QCheckBox* chk_nome = nullptr;
    QLabel* lb_status = nullptr;
    ui::widgets::ArvoreMarcavel* tree = nullptr;
    QComboBox* cb_area = nullptr;

    // ---- state ----
    std::atomic<bool> _stop{false};
    std::mutex _lock;  // guards _feitos and _total
    int _total = 0;
    int _feitos = 0;
    std::vector<core::scan::ResultadoScan> _resultados;  // the rows listed, in arrival order

    // True while a scan thread exists that has not been joined yet.
    bool _executando() const { return _th_scan.joinable(); }
    // For the owner once the dialog has closed: deletes it now when no scan thread is left,
    // else once the end of that scan has been handled.
    void _descartar_quando_livre();

public slots:
    void _sincronizar_fim(const QString& texto);
    void _preencher_areas();
    void _iniciar();
    void _adicionar_resultado(const core::scan::ResultadoScan& resultado);
    void _atualizar_status(int feitos, int total);
    void _finalizar();
    void _parar();
    void _marcar_todos(bool marcado);
    void _adicionar();
    void reject() override;

signals:
    void _achou(const core::scan::ResultadoScan& resultado);
    void _progresso(int feitos, int total);
    void _terminou();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Body of the scan thread: every address goes to the pool at once; results are taken in
    // the order the probes finish. Emits _terminou last, whatever happened.
    void _thread_scan(std::vector<QString> ips, bool detectar_nome, Sonda sonda);
    // Sets the stop flag and waits for the scan thread (and so its pool) to end.
    void _parar_e_juntar();
    // A message box with this dialog as parent; its text may carry outside names, so it is
    // shown as plain text.
    void _caixa(QMessageBox::Icon icone, const QString& titulo, const QString& texto);

    bool _rodando = false;  // from _iniciar until _finalizar
    bool _descartar = false;  // delete the closed dialog when its scan has ended
    std::thread _th_scan;
};

}  // namespace ui::dialogs

Q_DECLARE_METATYPE(core::scan::ResultadoScan)
