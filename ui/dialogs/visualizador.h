#pragma once
// Text viewer: a rich text under a heading, with one button to close it.
#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>

namespace ui::dialogs {

class TextoDialog : public QDialog {
    Q_OBJECT
public:
    using AbridorLink = std::function<void(const QUrl&)>;

    // `abrir_link` opens an outside link; by default the desktop's handler
    // (QDesktopServices::openUrl). Tests pass their own.
    TextoDialog(QWidget* parent, const QString& titulo, const QString& html,
                AbridorLink abrir_link = {});
};

}  // namespace ui::dialogs
