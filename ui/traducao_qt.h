#pragma once
// Qt's own texts (standard buttons, the file chooser, input boxes) in the interface language,
// from Qt's translation files shipped in "translations/" beside the program.
#include <QString>

namespace ui::traducao_qt {

// Folder of the shipped files, beside the program.
inline constexpr const char* PASTA = "translations";

// Qt's translation file of a language code ("qtbase_pt_BR.qm"), empty for English and for a
// language without one.
QString arquivo_de(const QString& idioma);

// Replaces the Qt translation in force with that of `idioma`; English (or a missing file)
// leaves Qt's own English. Needs the application object; interface thread only. True when a
// translation is now installed.
bool aplicar(const QString& idioma);
// The same from another folder (tests).
bool aplicar_de(const QString& idioma, const QString& pasta);

}  // namespace ui::traducao_qt
