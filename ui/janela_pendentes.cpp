// Slots of the main window whose behaviour is added later: robot list editing, robot list
// files, the network scan, the settings dialog, the update check and the about box. Each one
// is wired to its button or menu entry already and does nothing visible yet.
#include "ui/janela.h"

namespace ui::janela {

}  // namespace ui::janela
