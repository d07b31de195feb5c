#pragma once
// A start-up that cannot go on: the line on standard error is all a console user gets, and a
// graphical program on Windows has no console. This module tells the operator in a message box,
// naming the file and what to do, whenever a display can show one.
#include <QString>

#include <exception>
#include <functional>

namespace ui::falha_inicio {

// The step of the start-up that failed.
enum class Etapa { config, idioma, log, resto };

enum class Tipo {
    config_invalida,     // config.json unreadable or not a JSON object
    config_nao_gravada,  // a new or migrated config.json could not be written
    sem_chave,           // no key to protect the passwords with
    log,                 // the log file cannot be opened
    outra,
};

struct Falha {
    Tipo tipo = Tipo::outra;
    QString arquivo;  // the file the operator has to look at
    QString config;   // config.json, where the log file is named
    QString erro;     // the error's own text, as on standard error (English)
    // The same in the language current when it is called; empty when the error has no text in
    // the catalogues (the system's and the libraries' own texts).
    std::function<QString()> traduzir;
};

// The error's text for the box: in the current language when it has one, else `erro`.
QString erro_no_idioma(const Falha& falha);

// Sorts out the error `erro` raised at `etapa`. Never throws.
Falha classificar(Etapa etapa, const std::exception_ptr& erro);

// The box's title and text, in the current language.
QString titulo();
QString texto(const Falha& falha);

// Whether a box can be shown at all: never on the offscreen or minimal platform (QT_QPA_PLATFORM
// or a -platform argument); on Linux only with DISPLAY or WAYLAND_DISPLAY set.
bool tela_disponivel(int argc, char** argv);

// Shows the box and returns once the operator has closed it. Needs the application object.
void mostrar(const Falha& falha);

// All of the above for the start-up's last step: when a display is available, loads the
// configured language (else the system's) if the failure came before it, makes an application
// object of its own if none exists, and shows the box. Never throws.
void avisar(int argc, char** argv, Etapa etapa, const std::exception_ptr& erro) noexcept;

}  // namespace ui::falha_inicio
