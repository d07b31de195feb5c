#pragma once
// Robot editor: name, address and, when they differ from the common ones, FTP user and
// password. It only reads the record it is given and leaves its results for the caller.
#include "core/config.h"

#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;

namespace ui::dialogs {

class RoboEditDialog : public QDialog {
    Q_OBJECT
public:
    // `robo`: a copy of the record to edit; null or an empty object means a new robot.
    RoboEditDialog(QWidget* parent, const QString& titulo,
                   const core::config::json& robo = core::config::json());

    QLineEdit* e_nome = nullptr;
    QLineEdit* e_ip = nullptr;
    QLineEdit* e_user = nullptr;
    QLineEdit* e_pass = nullptr;

    // Results, read by the caller only after exec() returned Accepted.
    QString nome;
    QString ip;
    QString usuario;
    // No value: the password field still holds what it opened with, keep the stored one.
    std::optional<QString> senha;

public slots:
    void _confirmar();

private:
    QString _senha_original;
};

}  // namespace ui::dialogs
