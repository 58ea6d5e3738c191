// The "Migrar al web" buttons of the users, herds, feeds and recipes screens
// run the web-edition upload, which lives with the cloud exchanges; the
// shell connects it here. Until then a click says the screen is not
// available.
#pragma once
#include <functional>

class QWidget;

namespace pellavo::ui {
class WaitFrame;
}

namespace pellavo::feeds {

enum class EnvioWeb { Operarios, Rodeos, Alimentos, Recetas };
using MigrarWeb = std::function<void(EnvioWeb, ui::WaitFrame& frEspere, QWidget* screen)>;

void setMigrarWeb(MigrarWeb run);
// Runs the upload of the group on the screen's wait frame.
void migrarWeb(EnvioWeb group, ui::WaitFrame& frEspere, QWidget* screen);

}  // namespace pellavo::feeds
