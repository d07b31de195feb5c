#pragma once
// Robot list import: a review of the areas and robots read from a robot list file, where the
// operator ticks the new robots, renames areas in place and imports the ticked ones.
// Nothing in the configuration changes until the import button is pressed.
#include "core/bls.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <optional>
#include <set>
#include <vector>

class QTreeWidgetItem;

namespace ui::widgets {
class ArvoreMarcavel;
}

namespace ui::dialogs {

class ImportarBlsDialog : public QDialog {
    Q_OBJECT
public:
    using OnAdd = std::function<void()>;

    // `areas` as the reader gives them; `arquivo` the file's name for the summary;
    // `ignoradas` the lines the reader did not use.
    ImportarBlsDialog(QWidget* parent, std::vector<core::bls::Area> areas, const QString& arquivo = QString(),
                      std::optional<std::vector<QString>> ignoradas = std::nullopt, OnAdd on_add = {});

    OnAdd on_add;
    ui::widgets::ArvoreMarcavel* tree = nullptr;

    // Every robot address of every configured area (exact texts), read afresh on each call.
    static std::set<QString> _ips_cadastrados();

    void _preencher();
    void _atualizar_situacao_area(QTreeWidgetItem* pai);
    std::vector<QTreeWidgetItem*> _filhos_marcaveis(QTreeWidgetItem* pai);
    void _sincronizar_area(QTreeWidgetItem* pai);
    void _aplicar_na_area(QTreeWidgetItem* pai, Qt::CheckState estado);

protected:
    // A double click that renames an area leaves the ticks as they were before its presses.
    bool eventFilter(QObject* objeto, QEvent* evento) override;

public slots:
    void _on_item_alterado(QTreeWidgetItem* item, int coluna);
    void _marcar_todos(bool marcado);
    void _importar();

private:
    // A message box with this dialog as parent; names from the file are shown as plain text.
    void _caixa(QMessageBox::Icon icone, const QString& titulo, const QString& texto);

    const std::vector<core::bls::Area> _areas;  // read once, never changed
    bool _propagando = false;

    // The ticks of an area row and its robots when a press on it began a click.
    struct TicksAntes {
        QTreeWidgetItem* pai = nullptr;
        QElapsedTimer desde;
        std::vector<Qt::CheckState> estados;  // the area's, then each robot's
    };
    std::optional<TicksAntes> _antes_do_clique;
};

}  // namespace ui::dialogs
