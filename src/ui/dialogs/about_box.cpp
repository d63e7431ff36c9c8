/*
 * Builds the About box's rich-text body from a fixed description, a version line and an optional
 * build line, then shows it through the prompts helper. The no-argument form feeds in the
 * compiled-in version and commit.
 */
#include "ui/dialogs/about_box.h"

#include "build_info.h"
#include "ui/widgets/prompts.h"

namespace corvalith::ui {

QString about_text()
{
    return about_text(QString::fromUtf8(build::VERSION), QString::fromUtf8(build::COMMIT));
}

QString about_text(const QString& version, const QString& commit)
{
    QString text = QStringLiteral("<h2>Corvalith</h2>"
                                  "<p>Offline P6 Schedule Quality Analyzer</p>"
                                  "<p>DCMA 14-Point + Schedule Quality + Phase Analyzer</p>"
                                  "<hr>"
                                  "<p>100% offline. Your schedule data never leaves this machine.</p>");
    // Version and commit are HTML-escaped because the box renders rich text, so a "<" in either
    // shows literally instead of opening a tag.
    text += QString("<p>Version %1</p>").arg(version.toHtmlEscaped());
    // Rich text has no relative font sizes: 12 px is 0.9 of the 13 px the style sheet gives every label.
    if (!commit.isEmpty())
        text += QString("<p style=\"color: #9CA3AF; font-size: 12px;\">Build: %1</p>").arg(commit.toHtmlEscaped());
    return text;
}

QMessageBox* show_about(QWidget* parent)
{
    return prompts::about(parent, QStringLiteral("About Corvalith"), about_text());
}

} // namespace corvalith::ui
