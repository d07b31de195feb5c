#pragma once
// About box: the maker's logo on a banner, product name and version, the about text and an
// optional status line.
#include <QDialog>
#include <QString>

namespace ui::dialogs {

class SobreDialog : public QDialog {
    Q_OBJECT
public:
    // An empty `status` shows no status line (and no separator above it).
    explicit SobreDialog(QWidget* parent, const QString& status = QString());
};

}  // namespace ui::dialogs
