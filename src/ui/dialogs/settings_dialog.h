#pragma once

#include <QDialog>
#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

#include "common/doc.h"

class QAbstractSpinBox;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QTabWidget;
class QWidget;

// The settings editor: every threshold group, the DCMA weights with their presets, the report sections, snapshot
// retention, sharing and branding, in eight tabs under a bar of saved profiles. It edits a copy of the document;
// only OK writes settings.json (the two secrets go to the credential store). Saving or deleting a profile or a weight
// preset and choosing a logo act on disk at once, whatever the dialog's outcome.
namespace corvalith::ui {

class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    // Opens on `settings`, or on the stored document when none is given.
    explicit SettingsDialog(QWidget* parent = nullptr, std::optional<Doc> settings = std::nullopt);

    // The document saved on OK; the one the dialog was opened with until then (or after Cancel).
    const Doc& get_settings() const { return _saved; }
    // Every field read back: the eight edited groups laid over the opened document's, its `ui` group copied, no
    // recent-files list.
    Doc collect() const;
    // Fills every field from `settings`, as on opening.
    void fill(const Doc& settings);

    // The profile bar and the weight presets.
    void load_profile();
    void save_profile();
    void delete_profile();
    void apply_weight_preset();
    void save_weight_preset();
    void delete_weight_preset();
    // Branding.
    void choose_logo();
    void clear_logo();
    void pick_color();
    void reset_defaults();

    // Checks every field, saves and closes; a bad value is named at its field and nothing is saved.
    void accept() override;

    QTabWidget* tabs() const { return _tabs; }
    QComboBox* profile_box() const { return _profiles; }
    QComboBox* weight_preset_box() const { return _presets; }
    // The input of a setting: a spin box, a check box or a text field; null when the dialog has none.
    QWidget* input(const QString& group, const QString& key) const;
    // The message under an input; hidden while its value is good.
    QLabel* field_error(const QString& group, const QString& key) const;
    QLabel* logo_label() const { return _logo_label; }
    QLabel* logo_preview() const { return _logo_preview; }
    QFrame* color_swatch() const { return _swatch; }
    const QString& accent_color() const { return _accent; }
    const QString& logo_path() const { return _logo; }
    // Where the sharing secrets are kept in this session, as the Sharing tab says it.
    QLabel* credential_note() const { return _credential_note; }

private:
    QWidget* _build_profile_bar();
    QWidget* _threshold_tab(const char* group);
    QWidget* _weights_tab();
    QWidget* _reports_tab();
    QWidget* _snapshots_tab();
    QWidget* _sharing_tab();
    QWidget* _branding_tab();
    QWidget* _checked(const QString& group, const QString& key, QWidget* field);
    void _reload_profiles();
    void _reload_presets(const QString& select = {});
    void _show_logo(const QString& path);
    void _show_accent(const QString& color);
    bool _validate();

    Doc _opened;
    Doc _saved;
    QHash<QString, QWidget*> _inputs; // "{group}.{key}" -> input
    QHash<QString, QLabel*> _errors;  // "{group}.{key}" -> the message under it
    QStringList _checked_keys;        // inputs with a message line, in the order of the tabs
    QString _logo;
    QString _accent = QStringLiteral("#1e2229");
    QTabWidget* _tabs = nullptr;
    QComboBox* _profiles = nullptr;
    QComboBox* _presets = nullptr;
    QLabel* _logo_label = nullptr;
    QLabel* _logo_preview = nullptr;
    QFrame* _swatch = nullptr;
    QLabel* _credential_note = nullptr;
};

} // namespace corvalith::ui
