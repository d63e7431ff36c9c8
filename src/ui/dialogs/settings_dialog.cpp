/*
 * Shows and edits the application settings document in tabs: threshold groups, DCMA weights,
 * report switches, snapshot limits, sharing and branding. Each input is registered under a
 * "group.key" name, so fill() can push a settings document into the widgets and collect() can read
 * them back by the same names. The opened document comes from the caller or from the settings
 * store, and is replaced by the defaults when it is not an object. collect() starts every group
 * from that opened document, so stored keys the dialog does not show are carried over. OK runs
 * _validate(), which marks refused fields and brings the first one to the front, then saves and
 * closes; profiles and weight presets only refill the widgets.
 */
#include "ui/dialogs/settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "common/numbers.h"
#include "config/credentials.h"
#include "config/settings.h"
#include "config/settings_fields.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/theme.h"

namespace corvalith::ui {

namespace {

using config::FieldKind;
using config::SettingsField;

// Placeholder item for an empty profile list; the combo is disabled while it shows, and
// load_profile and delete_profile check isEnabled, so this text is never used as a profile name.
const QString NO_PROFILES = QStringLiteral("— no saved profiles —");
// Label text while _logo is empty; _show_logo switches to it, in the secondary color, whenever it
// gets an empty path.
const QString NO_LOGO = QStringLiteral("(no logo selected)");
// Accent that fill() shows when the stored accent_color text does not parse as a QColor, for
// example when it is missing and text_of gives an empty string.
const QString DEFAULT_ACCENT = QStringLiteral("#1e2229");
// Height shared by every button made by bar_button, in the profile bar, the preset row and the
// branding rows.
constexpr int BAR_BUTTON_HEIGHT = 28;
// Applied in spin_box and to the snapshot and port spin boxes built by hand.
constexpr int INPUT_MIN_WIDTH = 110; // spin boxes and combo boxes

// The report switches in their order on the Reports tab.
const std::pair<const char*, const char*> REPORT_SWITCHES[] = {
    {"include_glossary", "Include explainer guide"},
    {"include_manpower", "Include manpower section"},
    {"include_cost", "Include cost section"},
    {"include_gantt", "Include Gantt section"},
    {"include_comparison", "Include comparison (when baseline loaded)"},
    {"include_trend", "Include trend (when 2+ revisions)"},
    {"include_annotations", "Include activity notes"},
    {"excel_use_images", "Excel: use PNG chart images (LibreOffice compatible)"},
};

// The sharing text fields: key, label, placeholder, masked.
struct TextField {
    // Both the input's key under "sharing" and the key written into the stored document.
    const char* key;
    const char* label;
    const char* placeholder;
    // A masked field gets password echo mode in add_text; it is still stored as plain text by
    // collect.
    bool masked;
};
// Put first on the Sharing tab, above a separator; problem_with checks it as an https address.
const TextField WEBHOOK_FIELD = {"slack_webhook_url",
                                 "Slack webhook URL:", "https://hooks.slack.com/services/T0000/B0000/XXXXXXXX", true};
// The mail fields are split around the port so the SMTP port spin box sits between the host and
// the username in the form. fill() lists all six text fields by address and collect() reads
// MAIL_FIELDS_BEFORE_PORT[0] by index, so a field added here must be added there too.
const TextField MAIL_FIELDS_BEFORE_PORT[] = {
    {"email_smtp_host", "SMTP host:", "smtp.example.com", false},
};
// Read in a loop by collect(), but by index in fill().
const TextField MAIL_FIELDS_AFTER_PORT[] = {
    {"email_smtp_user", "SMTP username:", "you@example.com", false},
    {"email_smtp_password", "SMTP password:", "", true},
    {"email_from", "From address:", "scheduling@example.com", false},
    {"email_to_default", "Default recipients:", "project-team@example.com", false},
};

// Group name to field table. These entries drive, in this order, the first three tabs, fill() and
// collect(). The constructor titles a group by comparing it with "dcma" and "sq", and titles
// anything else "Manpower".
const std::pair<const char*, const std::vector<SettingsField>*> THRESHOLD_GROUPS[] = {
    {"dcma", &config::DCMA_FIELDS},
    {"sq", &config::SQ_FIELDS},
    {"manpower", &config::MANPOWER_FIELDS},
};

// The single key form used by _inputs, _errors and _checked_keys: "sharing" and "email_from" give
// "sharing.email_from". _validate takes back the part after the first dot with QString::section.
QString key_of(const QString& group, const QString& key)
{
    return group + QLatin1Char('.') + key;
}

// Anything but a string (missing, null, a number) gives an empty QString, so the line edit shows
// blank instead of a converted value.
QString text_of(const Doc& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// A stored switch: missing, null or empty text gives `fallback`; otherwise whether the value is "something" (a true
// flag, a non-zero number, a non-empty text or list).
bool switch_of(const Doc& value, bool fallback)
{
    // Empty text counts as missing: "" with fallback true gives true, which keeps report sections
    // on when the stored value was blanked.
    if (value.is_null() || (value.is_string() && value.get<std::string>().empty()))
        return fallback;
    if (value.is_boolean())
        return value.get<bool>();
    // Any non-zero number is on, so 0.5 gives true and 0 gives false.
    if (value.is_number())
        return value.get<double>() != 0.0;
    // Remaining cases are text, lists and objects: any non-empty one is on, whatever it says, and
    // an empty list or object is off.
    return !value.empty();
}

// A stored whole number (numeric text too); `fallback` for anything else.
int whole_of(const Doc& value, int fallback)
{
    // Numbers are taken as they are; text must parse with parse_number. A missing value, null or
    // text that does not parse returns the fallback.
    double number = 0.0;
    if (value.is_number())
        number = value.get<double>();
    else if (!value.is_string() || !parse_number(value.get<std::string>(), number))
        return fallback;
    // The ±2e9 bound keeps the rounded result inside int, so the cast cannot overflow: 3e9 or NaN
    // gives the fallback, and "3600.6" gives 3601.
    if (!std::isfinite(number) || number < -2e9 || number > 2e9)
        return fallback;
    // llround sends halves away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
    return static_cast<int>(std::llround(number));
}

// The "hint" object name picks up the smaller, secondary-colored rule in dialog_style.
QLabel* hint_label(const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("hint"));
    label->setWordWrap(true);
    return label;
}

// A 1-pixel frame whose color comes from the QFrame#separator rule, since it has no frame shape of
// its own.
QFrame* separator()
{
    auto* line = new QFrame;
    line->setObjectName(QStringLiteral("separator"));
    line->setFixedHeight(1);
    return line;
}

// autoDefault is off so a focused bar button never becomes the dialog's default, and Enter still
// reaches OK.
QPushButton* bar_button(const QString& text)
{
    auto* button = new QPushButton(text);
    button->setObjectName(QStringLiteral("secondary"));
    button->setFixedHeight(BAR_BUTTON_HEIGHT);
    button->setAutoDefault(false);
    return button;
}

// FieldsStayAtSizeHint keeps inputs at their natural width, which is why the spin boxes get a
// minimum width and the line edits a set one.
QFormLayout* form_layout(int row_spacing)
{
    auto* form = new QFormLayout;
    form->setContentsMargins(20, 16, 20, 16);
    form->setHorizontalSpacing(20);
    form->setVerticalSpacing(row_spacing);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    return form;
}

// A tab page that scrolls when the dialog is smaller than its content.
QScrollArea* scrolled(QLayout* content)
{
    // widgetResizable lets the page follow the area's width. The viewport does not fill its
    // background, and the stylesheet makes both the page and the area transparent, so the tab pane
    // color shows through.
    auto* inner = new QWidget;
    inner->setObjectName(QStringLiteral("settingsPage"));
    inner->setLayout(content);
    auto* area = new QScrollArea;
    area->setObjectName(QStringLiteral("settingsScroll"));
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(inner);
    area->viewport()->setAutoFillBackground(false);
    return area;
}

// INT fields get a QSpinBox, with the field's limits and step cut to int; every other kind gets a
// QDoubleSpinBox with the decimals config::field_decimals gives for that kind. The tooltip is set
// here and copied onto the row label by the callers.
QAbstractSpinBox* spin_box(const SettingsField& field)
{
    QAbstractSpinBox* box = nullptr;
    if (field.kind == FieldKind::INT) {
        auto* whole = new QSpinBox;
        whole->setRange(static_cast<int>(field.minimum), static_cast<int>(field.maximum));
        whole->setSingleStep(static_cast<int>(field.step));
        whole->setSuffix(QString::fromUtf8(field.suffix));
        box = whole;
    } else {
        auto* number = new QDoubleSpinBox;
        number->setDecimals(config::field_decimals(field.kind));
        number->setRange(field.minimum, field.maximum);
        number->setSingleStep(field.step);
        number->setSuffix(QString::fromUtf8(field.suffix));
        box = number;
    }
    box->setToolTip(QString::fromUtf8(field.tooltip));
    box->setMinimumWidth(INPUT_MIN_WIDTH);
    return box;
}

// Dispatches on the widget's real type: a QSpinBox gets the rounded value (2.6 shows 3), and any
// other widget, or a null one, is left alone. Qt clamps to the box's range, so a stored age of
// 5000 days shows as 3650.
void set_shown(QWidget* input, double value)
{
    if (auto* whole = qobject_cast<QSpinBox*>(input))
        whole->setValue(static_cast<int>(std::llround(value)));
    else if (auto* number = qobject_cast<QDoubleSpinBox*>(input))
        number->setValue(value);
}

// The inverse of set_shown; a widget of neither spin box type reads 0.0.
double shown_of(const QWidget* input)
{
    if (const auto* whole = qobject_cast<const QSpinBox*>(input))
        return whole->value();
    if (const auto* number = qobject_cast<const QDoubleSpinBox*>(input))
        return number->value();
    return 0.0;
}

// What a typed value must look like; an empty message when it is good.
const QRegularExpression ADDRESS(QStringLiteral(R"(^[^@\s,;<>"]+@[^@\s,;<>"]+\.[^@\s,;<>"]+$)"));
// Accepts dot-separated labels of letters, digits and inner hyphens, with an optional trailing
// dot, or an address in square brackets. A value with ":port" fails because a colon is allowed
// only inside brackets, which is what the message says.
const QRegularExpression
    HOST_NAME(QStringLiteral(R"(^([A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?\.?)+$|^\[[0-9A-Fa-f:.]+\]$)"));

// `key` is the part after the group. Trimmed empty text is always accepted, since an empty field
// means the setting is unset. Keys other than these four never produce a problem.
QString problem_with(const QString& key, const QString& text)
{
    const QString value = text.trimmed();
    if (value.isEmpty())
        return {};
    if (key == QLatin1String("slack_webhook_url")) {
        // The value must parse in strict mode, use the https scheme and name a host; anything else
        // gets the one message.
        const QUrl url(value, QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
            return QStringLiteral("Enter the whole webhook address, starting with https://.");
    } else if (key == QLatin1String("email_smtp_host")) {
        if (!HOST_NAME.match(value).hasMatch())
            return QStringLiteral("Enter a host name only, such as smtp.example.com (the port has its own field).");
    } else if (key == QLatin1String("email_from")) {
        if (!ADDRESS.match(value).hasMatch())
            return QStringLiteral("Enter one e-mail address, such as scheduling@example.com.");
    } else if (key == QLatin1String("email_to_default")) {
        // Splits on commas and semicolons and checks each trimmed part. A trailing comma leaves an
        // empty last part, which ADDRESS refuses, so the message then quotes an empty name.
        for (const QString& part : value.split(QRegularExpression(QStringLiteral("[,;]"))))
            if (!ADDRESS.match(part.trimmed()).hasMatch())
                return QStringLiteral("Enter e-mail addresses separated by commas; \"%1\" is not one.")
                    .arg(part.trimmed());
    }
    return {};
}

// %1 to %8 are filled in the order of the arg() call. %7, the red accent, serves both the
// fieldError text and the border of inputs whose "invalid" property is true; that selector takes
// effect only through mark_invalid's re-polish.
QString dialog_style()
{
    const Palette& c = colors();
    return QStringLiteral(
               "QDialog { background: %1; }"
               "QLabel { color: %2; }"
               "QLabel#hint { color: %3; font-size: 12px; }"
               "QLabel#fieldError { color: %7; font-size: 12px; }"
               "QFrame#separator { background: %5; border: none; }"
               "QSpinBox, QDoubleSpinBox, QComboBox, QLineEdit { background: %4; color: %2; border: 1px solid %5; "
               "border-radius: 4px; padding: 4px 8px; }"
               "QSpinBox:focus, QDoubleSpinBox:focus, QComboBox:focus, QLineEdit:focus { border-color: %6; }"
               "QSpinBox[invalid=\"true\"], QDoubleSpinBox[invalid=\"true\"], QLineEdit[invalid=\"true\"] "
               "{ border-color: %7; }"
               "QComboBox::drop-down { width: 20px; border: none; }"
               "QAbstractSpinBox::up-button, QAbstractSpinBox::down-button { subcontrol-origin: border; width: 18px; "
               "border: none; background: transparent; }"
               "QAbstractSpinBox::up-button { subcontrol-position: top right; }"
               "QAbstractSpinBox::down-button { subcontrol-position: bottom right; }"
               "QAbstractSpinBox::up-arrow { image: url(:/images/spin_up.png); width: 9px; height: 5px; }"
               "QAbstractSpinBox::down-arrow { image: url(:/images/spin_down.png); width: 9px; height: 5px; }"
               "QAbstractSpinBox::up-arrow:disabled, QAbstractSpinBox::down-arrow:disabled { image: none; }"
               "QTabWidget::pane { border: 1px solid %5; background: %4; }"
               "QTabBar::tab { background: %8; color: %3; padding: 8px 24px; font-size: 13px; }"
               "QTabBar::tab:selected { color: %2; font-weight: bold; background: %4; "
               "border-bottom: 2px solid %6; }"
               "QScrollArea#settingsScroll, QWidget#settingsPage { background: transparent; }"
               "QPushButton#secondary { padding: 4px 14px; }")
        .arg(c.BG_BASE, c.TEXT_PRIMARY, c.TEXT_SECONDARY, c.BG_CARD, c.BORDER, c.ACCENT_BLUE, c.ACCENT_RED,
             c.BG_HEADER);
}

// The names a store listing gives; `fallback` when there is no settings folder to read.
std::vector<std::string> listed(std::vector<std::string> (*list)(), std::vector<std::string> fallback = {})
{
    // Only a std::exception from the listing is caught; it gives `fallback`, and the caller
    // decides what an unreadable folder lists.
    try {
        return list();
    } catch (const std::exception&) {
        return fallback;
    }
}

// Names of the built-in presets in table order; used as the fallback preset list and to refuse
// deleting one of them.
std::vector<std::string> builtin_presets()
{
    std::vector<std::string> names;
    for (const auto& [name, weights] : config::BUILTIN_WEIGHT_PRESETS)
        names.push_back(name);
    return names;
}

// Returns early when the mark is unchanged. Otherwise unpolish and polish are needed because the
// style sheet does not re-read a property selector when only the property changes.
void mark_invalid(QWidget* input, bool invalid)
{
    if (input->property("invalid").toBool() == invalid)
        return;
    input->setProperty("invalid", invalid);
    input->style()->unpolish(input);
    input->style()->polish(input);
}

} // namespace

// A caller can hand in the settings document; otherwise it is loaded from the store.
SettingsDialog::SettingsDialog(QWidget* parent, std::optional<Doc> settings)
    : QDialog(parent), _opened(settings ? std::move(*settings) : config::load_settings())
{
    if (!_opened.is_object())
        _opened = config::default_settings();
    // _saved starts as the opened document and becomes the collected one only after accept() has
    // saved it.
    _saved = _opened;
    setWindowTitle(QStringLiteral("Settings — Thresholds"));
    setModal(true);
    setMinimumSize(640, 620);
    setStyleSheet(dialog_style());

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    column->setSpacing(12);
    column->addWidget(_build_profile_bar());
    column->addWidget(separator());

    _tabs = new QTabWidget;
    _tabs->setDocumentMode(false);
    _tabs->tabBar()->setExpanding(false);
    // The field table is not needed here; _threshold_tab looks it up again from the group name.
    for (const auto& [group, fields] : THRESHOLD_GROUPS) {
        static_cast<void>(fields);
        const QString name = QLatin1String(group) == QLatin1String("dcma") ? QStringLiteral("DCMA 14-Point")
                             : QLatin1String(group) == QLatin1String("sq") ? QStringLiteral("Schedule Quality")
                                                                           : QStringLiteral("Manpower");
        _tabs->addTab(_threshold_tab(group), name);
    }
    _tabs->addTab(_weights_tab(), QStringLiteral("DCMA Weights"));
    _tabs->addTab(_reports_tab(), QStringLiteral("Reports"));
    _tabs->addTab(_snapshots_tab(), QStringLiteral("Snapshots"));
    _tabs->addTab(_sharing_tab(), QStringLiteral("Sharing"));
    _tabs->addTab(_branding_tab(), QStringLiteral("Branding"));
    column->addWidget(_tabs, 1);

    // Sits under the tabs, so it is visible whichever tab is open.
    column->addWidget(hint_label(QStringLiteral(
        "Changes apply to the next analysis. The currently-loaded results are not re-scored automatically.")));

    // OK is the only default button, so Enter goes through accept() and its validation.
    auto* buttons = new QHBoxLayout;
    auto* reset = new QPushButton(QStringLiteral("Reset Defaults"));
    reset->setObjectName(QStringLiteral("secondary"));
    reset->setAutoDefault(false);
    connect(reset, &QPushButton::clicked, this, &SettingsDialog::reset_defaults);
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &SettingsDialog::accept);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("secondary"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &SettingsDialog::reject);
    buttons->addWidget(reset);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    column->addLayout(buttons);

    // fill() looks every input up by its key, so it runs only after every tab has created its
    // inputs.
    fill(_opened);

    // Wide enough for every tab title, within the window it opens over.
    ensurePolished();
    // ensurePolished applies the stylesheet first, so the tab bar's size hint includes the tab
    // padding. The width is at least 720, or the tab bar plus 40, capped at the parent window's
    // width minus 40 but never below the 640 minimum. For example, a tab bar of 800 gives 840;
    // over a window 760 wide that becomes 720, and over one 600 wide it becomes 640.
    const int wanted = std::max(720, _tabs->tabBar()->sizeHint().width() + 40);
    const int room = parent ? parent->window()->width() - 40 : wanted;
    resize(std::max(minimumWidth(), std::min(wanted, room)), 700);
}

// ------------------------------------------------------------------------------------------------------ layout

QWidget* SettingsDialog::_build_profile_bar()
{
    // The profile row above the tabs: a stretching combo of saved profiles and its Load, Save As
    // and Delete buttons.
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Profile:")));
    _profiles = new QComboBox;
    _profiles->setMinimumWidth(200);
    row->addWidget(_profiles, 1);
    QPushButton* load = bar_button(QStringLiteral("Load"));
    QPushButton* save = bar_button(QStringLiteral("Save As…"));
    QPushButton* remove = bar_button(QStringLiteral("Delete"));
    connect(load, &QPushButton::clicked, this, &SettingsDialog::load_profile);
    connect(save, &QPushButton::clicked, this, &SettingsDialog::save_profile);
    connect(remove, &QPushButton::clicked, this, &SettingsDialog::delete_profile);
    row->addWidget(load);
    row->addWidget(save);
    row->addWidget(remove);
    // Needs _profiles to exist; a bar with no saved profiles shows the placeholder, disabled.
    _reload_profiles();
    return bar;
}

// Registers the field under "group.key" in _inputs, its message label in _errors, and the key in
// _checked_keys. Keys are added in the order the tabs are built, and _validate walks them in that
// order.
QWidget* SettingsDialog::_checked(const QString& group, const QString& key, QWidget* field)
{
    // The field with a message line under it, shown only while the typed value is refused.
    auto* cell = new QWidget;
    auto* stack = new QVBoxLayout(cell);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    stack->addWidget(field, 0, Qt::AlignLeft);
    auto* error = new QLabel;
    error->setObjectName(QStringLiteral("fieldError"));
    error->setWordWrap(true);
    error->hide();
    stack->addWidget(error);
    _inputs.insert(key_of(group, key), field);
    _errors.insert(key_of(group, key), error);
    _checked_keys << key_of(group, key);
    // Editing the field hides its message and drops the red border until the next OK.
    const auto clear = [field, error] {
        error->hide();
        mark_invalid(field, false);
    };
    // Line edits use textEdited, which fires only on user edits, not on setText from fill(); that
    // is why fill() clears the marks itself. The spin boxes use textChanged, which also fires on
    // programmatic changes.
    if (auto* line = qobject_cast<QLineEdit*>(field))
        connect(line, &QLineEdit::textEdited, this, clear);
    else if (auto* whole = qobject_cast<QSpinBox*>(field))
        connect(whole, &QSpinBox::textChanged, this, clear);
    else if (auto* number = qobject_cast<QDoubleSpinBox*>(field))
        connect(number, &QDoubleSpinBox::textChanged, this, clear);
    return cell;
}

// Finds the group's field table by name and adds one checked spin box per field.
QWidget* SettingsDialog::_threshold_tab(const char* group)
{
    const std::vector<SettingsField>* fields = nullptr;
    for (const auto& [name, table] : THRESHOLD_GROUPS)
        if (QLatin1String(name) == QLatin1String(group))
            fields = table;
    QFormLayout* form = form_layout(8);
    for (const SettingsField& field : *fields) {
        QAbstractSpinBox* box = spin_box(field);
        auto* label = new QLabel(QString::fromUtf8(field.label));
        label->setToolTip(box->toolTip());
        form->addRow(label, _checked(QLatin1String(group), QString::fromUtf8(field.key), box));
    }
    // The DCMA tab also carries the risk switch; it is stored under the "risk" group and, as a
    // check box, is not added to _checked_keys.
    if (QLatin1String(group) == QLatin1String("dcma")) {
        // The risk quality gate reads checks 1, 2, 5 and 7 of this assessment.
        auto* ask = new QCheckBox(
            QStringLiteral("Ask before a Monte Carlo run when Missing Logic, Leads, Hard Constraints or Negative Float "
                           "fails"));
        _inputs.insert(QStringLiteral("risk.ask_before_poor_logic"), ask);
        form->addRow(ask);
    }
    return scrolled(form);
}

// A preset row above the 14 weight inputs, followed by a hint. fill() and apply_weight_preset
// address these inputs by the numbers 1 to 14, so they reach them only when the WEIGHT_FIELDS keys
// are those numbers.
QWidget* SettingsDialog::_weights_tab()
{
    auto* column = new QVBoxLayout;
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);

    auto* presets = new QHBoxLayout;
    presets->addWidget(new QLabel(QStringLiteral("Weight preset:")));
    _presets = new QComboBox;
    _presets->setMinimumWidth(180);
    presets->addWidget(_presets);
    QPushButton* apply = bar_button(QStringLiteral("Apply"));
    QPushButton* save = bar_button(QStringLiteral("Save As…"));
    QPushButton* remove = bar_button(QStringLiteral("Delete"));
    connect(apply, &QPushButton::clicked, this, &SettingsDialog::apply_weight_preset);
    connect(save, &QPushButton::clicked, this, &SettingsDialog::save_weight_preset);
    connect(remove, &QPushButton::clicked, this, &SettingsDialog::delete_weight_preset);
    presets->addWidget(apply);
    presets->addWidget(save);
    presets->addWidget(remove);
    presets->addStretch(1);
    column->addLayout(presets);
    column->addWidget(separator());

    QFormLayout* form = form_layout(6);
    form->setContentsMargins(0, 0, 0, 0);
    for (const SettingsField& field : config::WEIGHT_FIELDS) {
        QAbstractSpinBox* box = spin_box(field);
        auto* label = new QLabel(QString::fromUtf8(field.label));
        label->setToolTip(box->toolTip());
        form->addRow(label, _checked(QStringLiteral("dcma_weights"), QString::fromUtf8(field.key), box));
    }
    column->addLayout(form);
    column->addWidget(hint_label(QStringLiteral(
        "Weights affect how the DCMA health score is computed. 1.0 = standard. Set to 0 to exclude a check entirely. "
        "Pick a preset above for quick starts (Aggressive, Lenient) or save your own.")));
    column->addStretch(1);
    // Fills _presets, so it must come after the combo is created.
    _reload_presets();
    return scrolled(column);
}

// One check box per REPORT_SWITCHES entry, registered under "reports"; none is validated.
QWidget* SettingsDialog::_reports_tab()
{
    auto* column = new QVBoxLayout;
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);
    for (const auto& [key, text] : REPORT_SWITCHES) {
        auto* box = new QCheckBox(QString::fromUtf8(text));
        _inputs.insert(key_of(QStringLiteral("reports"), QLatin1String(key)), box);
        column->addWidget(box);
    }
    column->addWidget(hint_label(QStringLiteral("Uncheck a section to omit it from both PDF and Excel exports.")));
    column->addStretch(1);
    return scrolled(column);
}

// Zero means no limit for both counts. The spin box ranges clamp whatever fill() pushes in.
QWidget* SettingsDialog::_snapshots_tab()
{
    QFormLayout* form = form_layout(8);
    auto* automatic = new QCheckBox(QStringLiteral("Automatically save a snapshot after each analysis"));
    _inputs.insert(QStringLiteral("snapshots.auto_save"), automatic);
    form->addRow(automatic);

    auto* age = new QSpinBox;
    age->setMinimumWidth(INPUT_MIN_WIDTH);
    age->setRange(0, 3650);
    age->setSuffix(QStringLiteral(" days"));
    age->setToolTip(QStringLiteral("0 = keep snapshots forever."));
    form->addRow(QStringLiteral("Max snapshot age:"), _checked(QStringLiteral("snapshots"), "max_age_days", age));
    auto* count = new QSpinBox;
    count->setMinimumWidth(INPUT_MIN_WIDTH);
    count->setRange(0, 10000);
    count->setToolTip(QStringLiteral("0 = no limit. Otherwise keep only the N most recent."));
    form->addRow(QStringLiteral("Max snapshots per project:"),
                 _checked(QStringLiteral("snapshots"), "max_per_project", count));
    form->addRow(hint_label(QStringLiteral(
        "Snapshots are tiny metric records saved automatically after each analysis. They populate the Trend tab "
        "automatically and use minimal disk space (a few KB per analysis). Pruning runs after each save.")));
    return scrolled(form);
}

// add_text builds each text field, registers it through _checked under "sharing" and, for masked
// fields, hides what is typed.
QWidget* SettingsDialog::_sharing_tab()
{
    QFormLayout* form = form_layout(8);
    const auto add_text = [this, form](const TextField& field) {
        auto* line = new QLineEdit;
        line->setMinimumWidth(320);
        line->setPlaceholderText(QString::fromUtf8(field.placeholder));
        if (field.masked)
            line->setEchoMode(QLineEdit::Password);
        form->addRow(QString::fromUtf8(field.label), _checked(QStringLiteral("sharing"), field.key, line));
    };
    add_text(WEBHOOK_FIELD);
    form->addRow(separator());
    for (const TextField& field : MAIL_FIELDS_BEFORE_PORT)
        add_text(field);
    // 587 shows before fill() runs; fill() also falls back to 587 when no usable port is stored.
    auto* port = new QSpinBox;
    port->setMinimumWidth(INPUT_MIN_WIDTH);
    port->setRange(1, 65535);
    port->setValue(587);
    form->addRow(QStringLiteral("SMTP port:"), _checked(QStringLiteral("sharing"), "email_smtp_port", port));
    for (const TextField& field : MAIL_FIELDS_AFTER_PORT)
        add_text(field);
    auto* tls = new QCheckBox(QStringLiteral("Use STARTTLS"));
    tls->setChecked(true);
    _inputs.insert(QStringLiteral("sharing.email_use_tls"), tls);
    form->addRow(QString(), tls);
    form->addRow(hint_label(QStringLiteral("Use a Gmail App Password (not your main password) for Gmail.")));

    // Where the two secrets end up: the system keyring, or only this session's memory when there is none.
    const config::CredentialStatus status = config::credential_status();
    // The memory-only note is shown in amber, and its tooltip carries the reason the credential
    // store gave.
    const bool memory_only = status.kind == config::CredentialStatus::Kind::MEMORY_ONLY;
    _credential_note = hint_label(
        memory_only
            ? QStringLiteral("No credential store is available: the Slack webhook URL and the SMTP password are "
                             "kept for this session only and must be entered again after a restart.")
            : QStringLiteral("The Slack webhook URL and the SMTP password are kept in the system keyring, "
                             "never in a file."));
    if (memory_only) {
        _credential_note->setStyleSheet(QStringLiteral("color: %1;").arg(colors().ACCENT_AMBER));
        _credential_note->setToolTip(QString::fromStdString(status.reason));
    }
    form->addRow(_credential_note);
    return scrolled(form);
}

// Only the firm name is a registered input. The logo path and accent live in _logo and _accent,
// which collect() reads directly.
QWidget* SettingsDialog::_branding_tab()
{
    const Palette& c = colors();
    QFormLayout* form = form_layout(12);

    auto* firm = new QLineEdit;
    firm->setMinimumWidth(280);
    firm->setPlaceholderText(QStringLiteral("e.g. Acme Construction Co."));
    firm->setToolTip(QStringLiteral("Shown on the PDF/Excel cover. Leave blank to use Corvalith default."));
    _inputs.insert(QStringLiteral("branding.firm_name"), firm);
    form->addRow(QStringLiteral("Firm name:"), firm);

    auto* logo_row = new QHBoxLayout;
    logo_row->setSpacing(8);
    _logo_label = new QLabel(NO_LOGO);
    _logo_label->setMinimumWidth(220);
    logo_row->addWidget(_logo_label);
    QPushButton* choose = bar_button(QStringLiteral("Choose…"));
    QPushButton* clear = bar_button(QStringLiteral("Clear"));
    connect(choose, &QPushButton::clicked, this, &SettingsDialog::choose_logo);
    connect(clear, &QPushButton::clicked, this, &SettingsDialog::clear_logo);
    logo_row->addWidget(choose);
    logo_row->addWidget(clear);
    logo_row->addStretch(1);
    form->addRow(QStringLiteral("Firm logo:"), logo_row);

    // 64 pixels high, so the 60-pixel scaled logo fits with a margin.
    _logo_preview = new QLabel;
    _logo_preview->setObjectName(QStringLiteral("logoPreview"));
    _logo_preview->setFixedHeight(64);
    _logo_preview->setMinimumWidth(280);
    _logo_preview->setAlignment(Qt::AlignCenter);
    _logo_preview->setStyleSheet(
        QStringLiteral("QLabel#logoPreview { background: %1; border: 1px solid %2; border-radius: 4px; }")
            .arg(c.BG_CARD, c.BORDER));
    form->addRow(QString(), _logo_preview);

    auto* color_row = new QHBoxLayout;
    color_row->setSpacing(8);
    _swatch = new QFrame;
    _swatch->setObjectName(QStringLiteral("accentSwatch"));
    _swatch->setFixedSize(40, 24);
    color_row->addWidget(_swatch);
    QPushButton* pick = bar_button(QStringLiteral("Pick color…"));
    connect(pick, &QPushButton::clicked, this, &SettingsDialog::pick_color);
    color_row->addWidget(pick);
    color_row->addStretch(1);
    form->addRow(QStringLiteral("Accent color:"), color_row);
    form->addRow(hint_label(QStringLiteral("Branding appears on the cover page of PDF and Excel exports.")));
    return scrolled(form);
}

void SettingsDialog::_reload_profiles()
{
    // The blocker keeps clear() and addItem() from emitting index-change signals while the list is
    // rebuilt.
    const QSignalBlocker quiet(_profiles);
    _profiles->clear();
    for (const std::string& name : listed(config::list_profiles))
        _profiles->addItem(QString::fromStdString(name));
    // An empty list shows NO_PROFILES and disables the combo, so Load and Delete do nothing.
    if (_profiles->count() == 0) {
        _profiles->addItem(NO_PROFILES);
        _profiles->setEnabled(false);
    } else {
        _profiles->setEnabled(true);
    }
}

void SettingsDialog::_reload_presets(const QString& select)
{
    const QSignalBlocker quiet(_presets);
    _presets->clear();
    // When the preset folder cannot be listed, the built-in names are shown instead.
    for (const std::string& name : listed(config::list_weight_profiles, builtin_presets()))
        _presets->addItem(QString::fromStdString(name));
    // `select` re-selects a preset just saved; otherwise the combo stays on the first item that
    // was added.
    const int index = select.isEmpty() ? -1 : _presets->findText(select);
    if (index >= 0)
        _presets->setCurrentIndex(index);
}

QWidget* SettingsDialog::input(const QString& group, const QString& key) const
{
    // Null when nothing is registered under that key.
    return _inputs.value(key_of(group, key));
}

QLabel* SettingsDialog::field_error(const QString& group, const QString& key) const
{
    return _errors.value(key_of(group, key));
}

// ------------------------------------------------------------------------------------------------- fill, collect

void SettingsDialog::fill(const Doc& settings)
{
    // Messages and red borders are cleared first, since setText from fill() does not fire the
    // textEdited handler that clears them.
    for (QLabel* error : std::as_const(_errors))
        error->hide();
    for (QWidget* field : std::as_const(_inputs))
        mark_invalid(field, false);

    // config::shown_value turns each stored value into what its field kind displays; missing
    // groups and keys reach it through member().
    for (const auto& [group, fields] : THRESHOLD_GROUPS) {
        const Doc& values = member(settings, group);
        for (const SettingsField& field : *fields)
            set_shown(input(QLatin1String(group), QString::fromUtf8(field.key)),
                      config::shown_value(field.kind, member(values, field.key)));
    }
    const Doc& weights = member(settings, "dcma_weights");
    // Each of the 14 weights comes through config::weight_of, so missing weights still get a shown
    // value.
    for (int check = 1; check <= 14; ++check)
        set_shown(input(QStringLiteral("dcma_weights"), QString::number(check)), config::weight_of(weights, check));

    const Doc& reports = member(settings, "reports");
    // Report sections default to on when missing, null or blank.
    for (const auto& [key, text] : REPORT_SWITCHES)
        static_cast<QCheckBox*>(input(QStringLiteral("reports"), QLatin1String(key)))
            ->setChecked(switch_of(member(reports, key), true));

    static_cast<QCheckBox*>(input(QStringLiteral("risk"), "ask_before_poor_logic"))
        ->setChecked(switch_of(member(member(settings, "risk"), "ask_before_poor_logic"), true));

    const Doc& snapshots = member(settings, "snapshots");
    static_cast<QCheckBox*>(input(QStringLiteral("snapshots"), "auto_save"))
        ->setChecked(switch_of(member(snapshots, "auto_save"), true));
    // A missing or unparsable limit shows 0, that is, no limit.
    for (const char* key : {"max_age_days", "max_per_project"})
        set_shown(input(QStringLiteral("snapshots"), QLatin1String(key)), whole_of(member(snapshots, key), 0));

    const Doc& sharing = member(settings, "sharing");
    // The six text fields are listed by address; non-string stored values show blank.
    for (const TextField* field : {&WEBHOOK_FIELD, &MAIL_FIELDS_BEFORE_PORT[0], &MAIL_FIELDS_AFTER_PORT[0],
                                   &MAIL_FIELDS_AFTER_PORT[1], &MAIL_FIELDS_AFTER_PORT[2], &MAIL_FIELDS_AFTER_PORT[3]})
        static_cast<QLineEdit*>(input(QStringLiteral("sharing"), QLatin1String(field->key)))
            ->setText(text_of(member(sharing, field->key)));
    // Stored text such as "2525" is accepted; a stored 0 is clamped by the spin box to 1.
    set_shown(input(QStringLiteral("sharing"), "email_smtp_port"), whole_of(member(sharing, "email_smtp_port"), 587));
    static_cast<QCheckBox*>(input(QStringLiteral("sharing"), "email_use_tls"))
        ->setChecked(switch_of(member(sharing, "email_use_tls"), true));

    const Doc& branding = member(settings, "branding");
    static_cast<QLineEdit*>(input(QStringLiteral("branding"), "firm_name"))
        ->setText(text_of(member(branding, "firm_name")));
    const QString accent = text_of(member(branding, "accent_color"));
    // Any text QColor parses is kept as it was stored.
    _show_accent(QColor(accent).isValid() ? accent : DEFAULT_ACCENT);
    // A logo path reported by the config store takes precedence over the logo_path stored in the
    // settings.
    const std::string installed = config::get_logo_path();
    _show_logo(!installed.empty() ? QString::fromStdString(installed) : text_of(member(branding, "logo_path")));
}

// Builds the settings document from the widgets, one group per entry of config::SETTINGS_GROUPS.
Doc SettingsDialog::collect() const
{
    const auto line_text = [this](const char* group, const char* key) {
        return static_cast<QLineEdit*>(input(QLatin1String(group), QLatin1String(key)))->text().toStdString();
    };
    const auto switched = [this](const char* group, const char* key) {
        return static_cast<QCheckBox*>(input(QLatin1String(group), QLatin1String(key)))->isChecked();
    };
    const auto whole = [this](const char* group, const char* key) {
        // Shown values are rounded to whole int64 numbers before they are stored.
        return static_cast<std::int64_t>(std::llround(shown_of(input(QLatin1String(group), QLatin1String(key)))));
    };

    Doc result = Doc::object();
    for (const char* group : config::SETTINGS_GROUPS) {
        const Doc& opened = member(_opened, group);
        // Starts from a copy of the opened group, so keys this dialog does not show survive; a
        // group that is not an object starts empty, and groups not handled below are copied
        // unchanged.
        Doc values = opened.is_object() ? opened : Doc::object();
        const QString name = QLatin1String(group);
        for (const auto& [threshold_group, fields] : THRESHOLD_GROUPS)
            if (name == QLatin1String(threshold_group))
                for (const SettingsField& field : *fields)
                    values[field.key] = config::stored_value(field.kind, shown_of(input(name, field.key)));
        if (name == QLatin1String("dcma_weights")) {
            for (const SettingsField& field : config::WEIGHT_FIELDS)
                values[field.key] = config::stored_value(field.kind, shown_of(input(name, field.key)));
        } else if (name == QLatin1String("reports")) {
            for (const auto& [key, text] : REPORT_SWITCHES)
                values[key] = switched(group, key);
        } else if (name == QLatin1String("risk")) {
            values["ask_before_poor_logic"] = switched(group, "ask_before_poor_logic");
        } else if (name == QLatin1String("snapshots")) {
            values["auto_save"] = switched(group, "auto_save");
            values["max_age_days"] = whole(group, "max_age_days");
            values["max_per_project"] = whole(group, "max_per_project");
        } else if (name == QLatin1String("sharing")) {
            values[WEBHOOK_FIELD.key] = line_text(group, WEBHOOK_FIELD.key);
            values[MAIL_FIELDS_BEFORE_PORT[0].key] = line_text(group, MAIL_FIELDS_BEFORE_PORT[0].key);
            values["email_smtp_port"] = whole(group, "email_smtp_port");
            for (const TextField& field : MAIL_FIELDS_AFTER_PORT)
                values[field.key] = line_text(group, field.key);
            values["email_use_tls"] = switched(group, "email_use_tls");
        } else if (name == QLatin1String("branding")) {
            // The firm name is stored trimmed; the other text fields are stored as typed.
            values["firm_name"] = QString::fromStdString(line_text(group, "firm_name")).trimmed().toStdString();
            values["logo_path"] = _logo.toStdString();
            values["accent_color"] = _accent.toStdString();
        }
        result[group] = std::move(values);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------------- profiles

void SettingsDialog::load_profile()
{
    // Refills the widgets only. _opened and the saved file change only when OK saves, so Cancel
    // discards a loaded profile.
    if (!_profiles->isEnabled() || _profiles->currentText().isEmpty())
        return;
    const QString name = _profiles->currentText();
    try {
        fill(config::load_profile(name.toStdString()));
    } catch (const std::exception& error) {
        prompts::message(this, QMessageBox::Critical, QStringLiteral("Load Error"), QString::fromUtf8(error.what()));
        return;
    }
    prompts::message(this, QMessageBox::Information, QStringLiteral("Profile Loaded"),
                     QStringLiteral("Loaded profile: %1\n\nClick OK to apply, or Cancel to discard.").arg(name));
}

// Saves what the widgets show now under a trimmed name, then reselects it in the rebuilt list.
void SettingsDialog::save_profile()
{
    const std::optional<QString> typed =
        prompts::line_text(this, QStringLiteral("Save Profile"), QStringLiteral("Profile name:"));
    if (!typed || typed->trimmed().isEmpty())
        return;
    const QString name = typed->trimmed();
    try {
        config::save_profile(name.toStdString(), collect());
    } catch (const std::exception& error) {
        prompts::message(this, QMessageBox::Critical, QStringLiteral("Save Error"), QString::fromUtf8(error.what()));
        return;
    }
    _reload_profiles();
    const int index = _profiles->findText(name);
    if (index >= 0)
        _profiles->setCurrentIndex(index);
    prompts::message(this, QMessageBox::Information, QStringLiteral("Profile Saved"),
                     QStringLiteral("Saved profile: %1").arg(name));
}

// Asks before deleting, then rebuilds the list, which may fall back to the disabled placeholder.
void SettingsDialog::delete_profile()
{
    if (!_profiles->isEnabled() || _profiles->currentText().isEmpty())
        return;
    const QString name = _profiles->currentText();
    if (!prompts::ask(this, QStringLiteral("Delete Profile"), QStringLiteral("Delete profile '%1'?").arg(name)))
        return;
    try {
        config::delete_profile(name.toStdString());
    } catch (const std::exception& error) {
        prompts::message(this, QMessageBox::Critical, QStringLiteral("Delete Error"), QString::fromUtf8(error.what()));
        return;
    }
    _reload_profiles();
}

// Replaces only the 14 weight inputs; the rest of the dialog stays as it is until OK.
void SettingsDialog::apply_weight_preset()
{
    const QString name = _presets->currentText();
    if (name.isEmpty())
        return;
    Doc weights;
    try {
        weights = config::load_weight_profile(name.toStdString());
    } catch (const std::exception& error) {
        prompts::message(this, QMessageBox::Critical, QStringLiteral("Weight Profile Error"),
                         QString::fromUtf8(error.what()));
        return;
    }
    for (int check = 1; check <= 14; ++check)
        set_shown(input(QStringLiteral("dcma_weights"), QString::number(check)), config::weight_of(weights, check));
    prompts::message(this, QMessageBox::Information, QStringLiteral("Weight Profile"),
                     QStringLiteral("Loaded preset: %1. Click OK to apply, Cancel to discard.").arg(name));
}

// Stores the shown weight values as they are, keyed by field, not through config::stored_value as
// collect() does.
void SettingsDialog::save_weight_preset()
{
    const std::optional<QString> typed =
        prompts::line_text(this, QStringLiteral("Save Weight Profile"), QStringLiteral("Name for this weight preset:"));
    if (!typed || typed->trimmed().isEmpty())
        return;
    const QString name = typed->trimmed();
    Doc weights = Doc::object();
    for (const SettingsField& field : config::WEIGHT_FIELDS)
        weights[field.key] = shown_of(input(QStringLiteral("dcma_weights"), QString::fromUtf8(field.key)));
    try {
        config::save_weight_profile(name.toStdString(), weights);
    } catch (const std::exception& error) {
        prompts::message(this, QMessageBox::Critical, QStringLiteral("Weight Profile Error"),
                         QString::fromUtf8(error.what()));
        return;
    }
    _reload_presets(name);
    prompts::message(this, QMessageBox::Information, QStringLiteral("Weight Profile"),
                     QStringLiteral("Saved preset: %1").arg(name));
}

// Refuses an empty name and any name equal to a built-in preset, so a saved preset with a built-in
// name cannot be deleted here.
void SettingsDialog::delete_weight_preset()
{
    const QString name = _presets->currentText();
    const std::vector<std::string> builtins = builtin_presets();
    if (name.isEmpty() || std::find(builtins.begin(), builtins.end(), name.toStdString()) != builtins.end()) {
        prompts::message(this, QMessageBox::Information, QStringLiteral("Weight Profile"),
                         QStringLiteral("Built-in presets cannot be deleted."));
        return;
    }
    if (!prompts::ask(this, QStringLiteral("Delete Weight Profile"), QStringLiteral("Delete preset '%1'?").arg(name)))
        return;
    try {
        config::delete_weight_profile(name.toStdString());
    } catch (const std::exception& error) {
        prompts::message(this, QMessageBox::Critical, QStringLiteral("Delete Error"), QString::fromUtf8(error.what()));
        return;
    }
    _reload_presets();
}

// ---------------------------------------------------------------------------------------------------- branding

void SettingsDialog::_show_logo(const QString& path)
{
    // _logo takes the path even when the image cannot be read; the preview is then cleared while
    // the label still shows the file name.
    _logo = path;
    const bool none = path.isEmpty();
    _logo_label->setText(none ? NO_LOGO : QFileInfo(path).fileName());
    _logo_label->setStyleSheet(none ? QStringLiteral("color: %1; font-size: 12px;").arg(colors().TEXT_SECONDARY)
                                    : QString());
    QImageReader reader(path);
    // Applies the orientation stored in the image's metadata before scaling.
    reader.setAutoTransform(true);
    const QImage image = none ? QImage() : reader.read();
    if (image.isNull()) {
        _logo_preview->clear();
        return;
    }
    // Scales to 60 pixels high, keeping the aspect ratio, inside the 64-pixel preview.
    _logo_preview->setPixmap(QPixmap::fromImage(image.scaledToHeight(60, Qt::SmoothTransformation)));
}

void SettingsDialog::_show_accent(const QString& color)
{
    _accent = color;
    _swatch->setStyleSheet(QStringLiteral("QFrame#accentSwatch { background: %1; border: 1px solid %2; "
                                          "border-radius: 3px; }")
                               .arg(color, colors().BORDER));
}

// The path shown is the one config::install_logo returns; when it throws, the previous logo stays.
void SettingsDialog::choose_logo()
{
    const QString chosen = prompts::open_file(this, QStringLiteral("Choose Logo Image"),
                                              QStringLiteral("Images (*.png *.jpg *.jpeg *.bmp);;All Files (*)"));
    if (chosen.isEmpty())
        return;
    try {
        _show_logo(QString::fromStdString(config::install_logo(chosen.toStdString())));
    } catch (const std::exception& error) {
        prompts::message(this, QMessageBox::Critical, QStringLiteral("Logo Error"), QString::fromUtf8(error.what()));
    }
}

// Only forgets the path; remove_logo runs in accept(), after the settings that no longer name the
// logo are saved.
void SettingsDialog::clear_logo()
{
    _show_logo(QString());
}

void SettingsDialog::pick_color()
{
    // No value when the color prompt is cancelled, so the accent stays.
    if (const std::optional<QString> chosen = prompts::color(this, QStringLiteral("Pick Accent Color"), _accent))
        _show_accent(*chosen);
}

// Only refills the widgets; the defaults are saved when OK is pressed.
void SettingsDialog::reset_defaults()
{
    if (!prompts::ask(this, QStringLiteral("Reset Defaults"),
                      QStringLiteral("Restore all thresholds to factory DCMA defaults?")))
        return;
    fill(config::default_settings());
}

// ---------------------------------------------------------------------------------------------------- OK

bool SettingsDialog::_validate()
{
    // Fields are checked in the order of the tabs; the first refused one is brought to the front.
    QWidget* first = nullptr;
    for (const QString& key : std::as_const(_checked_keys)) {
        QWidget* field = _inputs.value(key);
        QString problem;
        if (auto* line = qobject_cast<QLineEdit*>(field)) {
            // Text fields are judged by problem_with on the key after the group, e.g.
            // "email_from".
            problem = problem_with(key.section(QLatin1Char('.'), 1), line->text());
        } else if (auto* box = qobject_cast<QAbstractSpinBox*>(field); box && !box->hasAcceptableInput()) {
            const auto* number = qobject_cast<QDoubleSpinBox*>(box);
            const auto* whole = qobject_cast<QSpinBox*>(box);
            // `whole` is set whenever `number` is null, since the field is one of the two spin box
            // types.
            const double low = number ? number->minimum() : whole->minimum();
            const double high = number ? number->maximum() : whole->maximum();
            problem = QStringLiteral("Enter a number from %1 to %2.")
                          .arg(QString::fromStdString(general(low)), QString::fromStdString(general(high)));
        }
        QLabel* error = _errors.value(key);
        error->setText(problem);
        error->setVisible(!problem.isEmpty());
        // Every field is re-marked on each run, so fields fixed since the last OK lose their red
        // border.
        mark_invalid(field, !problem.isEmpty());
        if (!problem.isEmpty() && !first)
            first = field;
    }
    if (!first)
        return true;
    // Each page is a scroll area holding the fields, so isAncestorOf finds the tab through it.
    for (int i = 0; i < _tabs->count(); ++i)
        if (_tabs->widget(i)->isAncestorOf(first))
            _tabs->setCurrentIndex(i);
    first->setFocus();
    return false;
}

// Validates, collects and saves; on a refused field or a failed save the dialog stays open with
// its edits.
void SettingsDialog::accept()
{
    if (!_validate())
        return;
    const Doc settings = collect();
    std::optional<std::filesystem::path> kept;
    try {
        // save_settings returns a path only when the old file could not be read and was moved
        // aside.
        kept = config::save_settings(settings);
    } catch (const std::exception& error) {
        prompts::message(this, QMessageBox::Critical, QStringLiteral("Save Error"),
                         QStringLiteral("Could not save settings:\n%1").arg(QString::fromUtf8(error.what())));
        return;
    }
    // A cleared logo leaves the settings folder only once the settings that no longer name it are saved.
    if (_logo.isEmpty())
        config::remove_logo();
    // Updated only after a successful save.
    _saved = settings;
    // The warning is parented to the window below, since this dialog closes right after.
    if (kept)
        prompts::message(parentWidget(), QMessageBox::Warning, QStringLiteral("Settings File Kept Aside"),
                         QStringLiteral("The settings file could not be read. It was kept as\n%1\nand a new "
                                        "settings file was written.")
                             .arg(QString::fromStdString(kept->string())));
    QDialog::accept();
}

} // namespace corvalith::ui
