#pragma once
// What the program's trees share (checkable tree, row delegate, status colours), the
// program's pictures (window icon, maker's logo) and the windows' smallest size.
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QString>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <array>
#include <filesystem>
#include <functional>
#include <optional>

#include "core/backup.h"
#include "ui/theme.h"

namespace ui::widgets {

// Smallest row height, in pixels, of every tree with a DelegadoLinha.
inline constexpr int ALTURA_LINHA = 26;

// Row delegate installed on every tree (made with the tree as its parent). Rows are at least
// ALTURA_LINHA high; while the parent ArvoreMarcavel is locked it refuses editor events, so no
// tick changes.
class DelegadoLinha : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit DelegadoLinha(QObject* parent = nullptr);
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

// Tree in which a left press anywhere on a checkable row toggles its column-0 tick, unless
// the tree is locked. The branch area beside a row takes the row's background brush.
class ArvoreMarcavel : public QTreeWidget {
    Q_OBJECT
public:
    explicit ArvoreMarcavel(QWidget* parent = nullptr);

    // Locked: no click or key changes a tick. Per tree; only the tree's owner changes it.
    bool travada = false;

protected:
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    friend struct ArvoreMarcavelTeste;
    // True when `ponto` (viewport coordinates) lies on the check box of the row under it.
    bool _sobre_indicador(const QPoint& ponto) const;
};

// Takes every row out of `arvore` in one step and deletes them on a later turn of the event loop
// (or with the tree): a tree rebuilt from a long list does not also spend its turn freeing the
// old rows.
void esvaziar(QTreeWidget* arvore);

// Row colours of one backup status value (background first, text second).
struct EstiloStatus {
    const char* status;
    const char* fundo;
    const char* texto;
};
inline constexpr std::array<EstiloStatus, 4> ESTILO_STATUS{{
    {core::backup::STATUS_INICIADO, theme::valor_cor("info_bg").data(), theme::valor_cor("marca_escura").data()},
    {core::backup::STATUS_CONCLUIDO, theme::valor_cor("ok_bg").data(), theme::valor_cor("ok").data()},
    {core::backup::STATUS_INCOMPLETO, theme::valor_cor("aviso_bg").data(), theme::valor_cor("aviso").data()},
    {core::backup::STATUS_ERRO, theme::valor_cor("erro_bg").data(), theme::valor_cor("erro").data()},
}};
// The entry of a status value, or nullptr for any other text.
const EstiloStatus* estilo_status(const QString& status);

// Sets (or, for a colour not given, clears) the background and text colours of columns
// 0 .. colunas-1 of `item`; later columns are left alone. Colours are texts QColor reads.
void pintar_linha(QTreeWidgetItem* item, int colunas, const std::optional<QString>& fundo = std::nullopt,
                  const std::optional<QString>& texto = std::nullopt);

// The window icon: "robot.ico" beside the program, else in the data folder, drawn and written
// there when missing. Empty when that write fails.
QIcon icone_app();
// The maker's logo: the first of "logo_pendral.png", "logopendral.png" beside the program
// that loads; nothing when none does.
std::optional<QPixmap> carregar_logo();

// The same look-ups with the places given: the path of "robot.ico" beside the program, the data
// folder (asked only when that file is missing), and the path of a shipped file by name.
QIcon icone_app_em(const std::filesystem::path& icone_ao_lado,
                   const std::function<std::filesystem::path()>& pasta_dados);
std::optional<QPixmap> carregar_logo_em(const std::function<std::filesystem::path(const QString&)>& ao_lado);

// From now on the smallest size of the window `janela` is what its layout needs, and never less
// than `piso`: a language with longer texts raises it, a shorter one lets it come down again.
// With wrapping texts, the height is the one the layout needs at that smallest width. It never
// passes area_util: on a small or scaled screen the window stays within it.
void minimo_pelo_layout(QWidget* janela, QSize piso);

// A frameless scroll area around `conteudo` that asks its layout for the room the content asks
// (at its smallest width, with its wrapped texts): where the screen has that room nothing changes; on a screen
// too small for the window the area gives way first and scrolls, in either direction, so no
// control inside is ever drawn smaller than it needs. The area itself is no Tab stop.
QScrollArea* rolagem_se_faltar_espaco(QWidget* conteudo);

// From now on `arvore` is never laid out lower than its header and `linhas` rows: the list is
// what a tab is for, so where height is short the parts around it give way first.
void altura_em_linhas(QTreeView* arvore, int linhas);

// Shows `texto` in `rotulo` at once, but tells assistive tools of the change at most once a turn
// of the event loop: a count that thousands of robots move in one turn would otherwise send a
// notice each, and with a screen reader listening every notice is a message on its bus.
void texto_avisado_por_turno(QLabel* rotulo, const QString& texto);

// The largest size, in the window's own pixels, that the top-level window `janela` may take on
// the screen it opens on: the screen's available area less the window manager's frame (the
// frame of a window already shown when its own is not known yet).
QSize area_util(const QWidget* janela);

// From now on every top-level window of the application opens at a size that fits area_util,
// minimum included, with its title bar on the screen. Once per application; later calls do
// nothing.
void manter_janelas_na_tela();

}  // namespace ui::widgets
