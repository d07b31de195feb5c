#pragma once
// The main window: Backup, Robots and Log tabs, menus, header, status bar, the runs it drives
// through the backup engine, the language switch at run time and the tray.
//
// Its methods are split by group over ui/janela*.cpp: janela.cpp (frame), janela_backup.cpp
// (backup tree, runs, schedule, stop, pruning), janela_robos.cpp (robots tab),
// janela_menus.cpp (menus, language), janela_log.cpp (log tab), janela_tray.cpp (tray,
// closing, exit), janela_edicao.cpp (area and robot editing, about box), janela_arquivos.cpp
// (robot list files), janela_scan.cpp (network scan), janela_config.cpp (settings) and
// janela_atualizacao.cpp (update check).
#include "core/atualizacao.h"
#include "core/backup.h"
#include "core/config.h"
#include "ui/thread_qt.h"

#include <QIcon>
#include <QMainWindow>
#include <QMessageBox>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class QAction;
class QActionGroup;
class QCloseEvent;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPoint;
class QProgressBar;
class QPushButton;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace ui::widgets {
class ArvoreMarcavel;
}

namespace ui::janela {

// Columns of the backup tree only (the robots tree uses 0 and 1, the dialogs their own).
inline constexpr int COL_NOME = 0;  // name, with the tick box
inline constexpr int COL_IP = 1;
inline constexpr int COL_STATUS = 2;

// Rows that the backup and robots lists keep room for, however small the screen.
inline constexpr int LINHAS_VISIVEIS = 5;

// The pace, in ms, at which the log tab takes the lines waiting in the log queue.
inline constexpr int INTERVALO_LOG_MS = 150;

// The help text: "instrucoes.html" with {cor} filled (HTML).
QString _instrucoes();

// An update record, or none, as it travels through a queued connection.
using InfoOpcional = std::optional<core::atualizacao::InfoAtualizacao>;

// Through this holder the batch, schedule and pruning threads report to the window. It lives
// on the interface thread, so its signals reach the window's slots queued.
class SinaisBackup : public QObject {
    Q_OBJECT
public:
    SinaisBackup() = default;

signals:
    void progresso(int feitos, int total);
    void status(const QString& nome, const QString& ip, const QString& status);
    void mensagem(const QString& msg);
    void lote_fim();
    void agenda_fim();
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // What the window calls outside itself for a run and an exit. Tests replace parts of it
    // (a port map for scripted peers, a short schedule step, no real quit); set it while idle.
    struct Ganchos {
        std::function<void(const std::vector<core::backup::ItemLote>&, const core::backup::ProgressCb&,
                           const core::backup::StatusCb&)>
            backup_selecionados;
        std::function<void(const core::backup::ProgressCb&, const core::backup::StatusCb&)> backup_todos;
        std::function<void()> limpar_backups;
        // One step of the schedule's wait (mins x 60 steps between runs).
        std::chrono::milliseconds passo_espera{1000};
        // Ends the event loop (QCoreApplication::quit).
        std::function<void()> encerrar;
        // A tray balloon (QSystemTrayIcon::showMessage).
        std::function<void(QSystemTrayIcon*, const QString& titulo, const QString& texto, const QIcon& icone,
                           int ms)>
            balao;
    };
    static Ganchos ganchos_padrao();

    MainWindow();
    ~MainWindow() override;

    Ganchos ganchos;

    // The update check that _verificar_atualizacoes runs on its thread; empty means
    // core::atualizacao::verificar (the build's update host). Tests point it at a local
    // server; set it while no check runs.
    std::function<InfoOpcional()> verificar_atualizacao;

    // ---- state (the window's other parts and the tests read it) ----
    QIcon _icone;
    QSystemTrayIcon* _tray = nullptr;
    bool _ocupado = false;
    bool _saindo = false;
    std::unordered_map<QString, QTreeWidgetItem*> _itens_por_ip;
    std::map<QString, QString> _status_por_ip;
    // The ticked rows among _itens_por_ip, kept as ticks change, so that a status or colour
    // change of a row costs the same whatever the number of robots.
    std::unordered_set<QTreeWidgetItem*> _linhas_marcadas;
    // Rows visited by full counts of the ticks (a rebuild, "tick all"); tests read it.
    long long _linhas_contadas = 0;
    bool _verificando_atualizacao = false;
    InfoOpcional _atualizacao_pendente;
    std::unique_ptr<SinaisBackup> sinais;

    // ---- header and tabs ----
    QLabel* lb_subtitulo = nullptr;
    QTabWidget* abas = nullptr;
    QTimer* _timer_log = nullptr;

    // ---- menus ----
    QMenu* _menu_ajustes = nullptr;
    QAction* _acao_cfg = nullptr;
    QMenu* _menu_idioma = nullptr;
    QActionGroup* _grupo_idioma = nullptr;
    std::map<QString, QAction*> _acoes_idioma;
    QAction* _acao_sair = nullptr;
    QMenu* _menu_ajuda = nullptr;
    QAction* _acao_inst = nullptr;
    QAction* _acao_atu = nullptr;
    QAction* _acao_sobre = nullptr;

    // ---- backup tab ----
    QLabel* lb_h1_backup = nullptr;
    QLabel* lb_selecao = nullptr;
    ui::widgets::ArvoreMarcavel* arvore_backup = nullptr;
    QLabel* lb_painel_status = nullptr;
    QPlainTextEdit* txt_status = nullptr;
    QPushButton* btn_marcar_todos = nullptr;
    QPushButton* btn_limpar_selecao = nullptr;
    QPushButton* btn_limpar_backups = nullptr;
    QPushButton* btn_agendar = nullptr;
    QPushButton* btn_parar = nullptr;
    QPushButton* btn_iniciar = nullptr;
    QProgressBar* progresso = nullptr;
    QLabel* lb_progresso = nullptr;

    // ---- robots tab ----
    QLabel* lb_h1_robos = nullptr;
    QPushButton* btn_refresh = nullptr;
    QTreeWidget* arvore_robos = nullptr;
    QPushButton* btn_nova_area = nullptr;
    QPushButton* btn_novo_robo = nullptr;
    QPushButton* btn_editar = nullptr;
    QPushButton* btn_remover = nullptr;
    QPushButton* btn_bls = nullptr;
    QPushButton* btn_exportar_bls = nullptr;
    QPushButton* btn_scan = nullptr;

    // ---- robot list files (janela_arquivos.cpp) ----
    // The file choosers of the import and the export, called with the window, the caption, the
    // start path and the name filter; they return the chosen path or an empty text. Empty
    // means QFileDialog::getOpenFileName / getSaveFileName; tests answer them without a dialog.
    using EscolhaArquivo = std::function<QString(QWidget* parent, const QString& titulo, const QString& caminho,
                                                 const QString& filtro)>;
    EscolhaArquivo escolher_bls_abrir;
    EscolhaArquivo escolher_bls_salvar;

    // ---- log tab ----
    QLabel* lb_h1_log = nullptr;
    QPushButton* btn_limpar_log = nullptr;
    QPlainTextEdit* txt_log = nullptr;

    // ---- frame, menus, language (janela.cpp, janela_menus.cpp) ----
    void _montar_menu();
    void _marcar_idioma_atual();
    void _aplicar_idioma(const QString& codigo);
    QFrame* _montar_header();
    QLabel* _h1(const QString& texto);
    void _atualizar_barra_status();

    // ---- backup tab (janela_backup.cpp) ----
    QWidget* _montar_aba_backup();
    void _recarregar_arvore_backup(bool preservar = true);
    std::vector<core::backup::ItemLote> _robos_marcados();
    void _marcar_todos(bool marcado);
    void _atualizar_selecao();  // label and Start button from the kept count
    void _recontar_selecao();   // counts the ticks of every row again
    void _on_linha_backup_alterada(QTreeWidgetItem* item, int coluna);
    void _definir_ocupado(bool ocupado);
    void _escrever_status(const QString& msg);
    void _on_progresso(int feitos, int total);
    void _on_status_robo(const QString& nome, const QString& ip, const QString& status);
    void _pintar_status(QTreeWidgetItem* item, const QString& status);
    void _iniciar_backup();
    void _thread_backup(std::vector<core::backup::ItemLote> robos);  // batch thread
    void _on_lote_fim();
    void _aplicar_resultados();
    void _executar_limpeza();
    void _agendar();
    void _thread_agenda(int mins);  // schedule thread
    void _on_agenda_fim();
    void _parar();

    // ---- robots tab (janela_robos.cpp) ----
    QWidget* _montar_aba_robos();
    void _recarregar_arvore_robos();
    std::pair<std::optional<QString>, std::optional<QString>> _selecao_robos();
    // The live area record named `nome`, or nullptr. The caller holds core::config::trava_dados().
    core::config::json* _area_por_nome(const QString& nome);
    void _apos_mudanca_cadastro();
    void _menu_contexto_robos(const QPoint& pos);

    // ---- robot list editing, files, scan, settings, updates, about ----
    void _nova_area();
    void _novo_robo();
    void _editar_selecionado();
    void _remover_selecionado();
    void _abrir_scan();
    void _importar_bls();
    void _exportar_bls();
    void _abrir_config();
    void _verificar_atualizacoes(bool manual);
    void _on_atualizacao(const InfoOpcional& info, const QString& erro, bool manual, bool grave = true);
    void _oferecer_atualizacao(const core::atualizacao::InfoAtualizacao& info);
    void _mostrar_sobre();

    // ---- log tab (janela_log.cpp) ----
    QWidget* _montar_aba_log();
    void _drenar_log();

    // ---- re-translation, tray, exit (janela_menus.cpp, janela_tray.cpp) ----
    void _retraduzir();
    void restaurar_da_bandeja();
    bool _minimizar_para_bandeja();
    void sair_completo();

signals:
    void _atualizacao_pronta(const ui::janela::InfoOpcional& info, const QString& erro, bool manual, bool grave);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // A copy of the configured areas, read under the data mutex: each area's name and its
    // robots in configuration order (an entry that is not a record gives empty texts). Without
    // `credenciais` the robots' user and password stay empty (the trees show neither).
    struct AreaVista {
        QString nome;
        std::vector<core::backup::Robo> robos;
    };
    static std::vector<AreaVista> _areas_config(bool credenciais = true);
    // The robots in display order: lower-cased name, by code point, stable.
    static std::vector<core::backup::Robo> _ordenados(std::vector<core::backup::Robo> robos);
    // The configured areas with each one's robots in display order. The two trees are filled
    // from one such copy when both are rebuilt at once (a long list is read and sorted once).
    static std::vector<AreaVista> _areas_exibidas();
    void _preencher_arvore_backup(const std::vector<AreaVista>& areas, bool preservar);
    void _preencher_arvore_robos(const std::vector<AreaVista>& areas);

    // A message box with the window as parent whose text is shown as plain text (it may carry
    // names, paths or error texts from outside).
    void _caixa(QMessageBox::Icon icone, const QString& titulo, const QString& texto);

    // Background threads, owned here and joined before the window goes. A pruning thread is
    // kept with a flag it raises when done, so finished ones can be joined at the next click.
    struct Limpeza {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> fim;
    };
    std::thread _th_lote;
    std::thread _th_agenda;
    std::list<Limpeza> _limpezas;
    ui::ThreadQt _th_atualizacao;  // the update check: runs Qt Network, so a Qt thread
    void _juntar_execucoes();     // joins the batch and schedule threads of an ended run
    // What every end of the program does first (the full exit, and an event loop that ends
    // without it, as at the end of a Windows session): no further robot starts, the transfers
    // under way are cut (their runs stay partial), the log view and the tray icon stop.
    void _encerrar_trabalho();
    void _juntar_limpezas(bool todas);
    void _juntar_threads();
};

}  // namespace ui::janela

namespace ui {
using janela::MainWindow;
using janela::SinaisBackup;
}  // namespace ui

Q_DECLARE_METATYPE(ui::janela::InfoOpcional)
