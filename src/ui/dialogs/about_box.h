#pragma once

#include <QString>

class QMessageBox;
class QWidget;

// The About box: what the program is, that it works offline, and which build this is.
namespace corvalith::ui {

// The box's rich text for this build.
QString about_text();
// The same for any version and commit identifier; the build line is left out without an identifier.
QString about_text(const QString& version, const QString& commit);

// Opens the About box titled "About Corvalith" and returns it at once (null while a prompts::Script answers).
QMessageBox* show_about(QWidget* parent);

} // namespace corvalith::ui
