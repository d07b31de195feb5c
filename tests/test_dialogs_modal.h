#pragma once
// Scripted answers to modal windows for widget tests: each step waits for the active modal
// widget it expects and acts on it. Nothing hangs: after the bound every modal still open is
// closed and the script counts as overrun.
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <ostream>
#include <vector>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace teste_modal {

struct Caixa {
    QString titulo;
    QString texto;
    QMessageBox::Icon icone = QMessageBox::NoIcon;
};

class Roteiro : public QObject {
public:
    // A step gets the active modal widget and returns true once it has dealt with it; false
    // means "not the widget I wait for yet".
    using Passo = std::function<bool(QWidget*)>;

    explicit Roteiro(int limite_ms = 8000) : limite_ms_(limite_ms) {}

    Roteiro& passo(Passo p) {
        passos_.push_back(std::move(p));
        return *this;
    }

    // Waits for a message box, records it and presses `botao` (or its escape button).
    Roteiro& responder(QMessageBox::StandardButton botao = QMessageBox::NoButton) {
        return passo([this, botao](QWidget* w) {
            auto* mb = qobject_cast<QMessageBox*>(w);
            if (!mb || mb == ultimo_)
                return false;
            ultimo_ = mb;
            caixas.push_back({mb->windowTitle(), mb->text(), mb->icon()});
            QAbstractButton* b = botao == QMessageBox::NoButton ? nullptr : mb->button(botao);
            if (!b)
                b = mb->escapeButton() ? mb->escapeButton() : mb->defaultButton();
            if (b)
                b->click();
            else
                mb->close();
            return true;
        });
    }

    // Starts polling; call right before the code that opens the first modal window.
    void armar() {
        relogio_.start();
        agendar();
    }

    bool completo() const { return indice_ == passos_.size(); }
    bool estourou() const { return estourou_; }

    std::vector<Caixa> caixas;

private:
    void agendar() { QTimer::singleShot(10, this, [this] { sondar(); }); }

    void sondar() {
        if (relogio_.elapsed() > limite_ms_) {
            if (QApplication::activeModalWidget())
                estourou_ = true;
            for (int i = 0; i < 20 && QApplication::activeModalWidget(); ++i) {
                QWidget* w = QApplication::activeModalWidget();
                if (auto* d = qobject_cast<QDialog*>(w))
                    d->reject();
                else
                    w->close();
                QApplication::processEvents();
            }
            return;
        }
        // The next poll is queued before the step runs, so a step that opens a nested event
        // loop (a click that shows a box) is still followed. Polling goes on after the last
        // step, so a modal window that stays open is still closed at the bound.
        agendar();
        if (completo())
            return;
        if (QWidget* w = QApplication::activeModalWidget()) {
            // Taken before it runs: a step that opens a nested loop lets the next steps run
            // meanwhile. A step that answers false has run no loop and is simply retried.
            const std::size_t i = indice_++;
            if (!passos_[i](w))
                indice_ = i;
        }
    }

    int limite_ms_;
    QElapsedTimer relogio_;
    std::vector<Passo> passos_;
    std::size_t indice_ = 0;
    bool estourou_ = false;
    QPointer<QMessageBox> ultimo_;
};

}  // namespace teste_modal
