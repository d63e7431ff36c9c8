/*
 * Runs a Monte Carlo schedule risk analysis for the loaded schedule and shows its result. The
 * controls card sets iterations, until-stable mode and risk profile, and opens dialogs that edit
 * the per-file inputs held in _inputs; set_xer_path loads those inputs when the path changes, and
 * they are saved after each accepted dialog. run checks for a path, makes a Session if none is
 * set, consults the risk quality gate, then hands a RiskRequest to the Session. The Session's
 * progress, ready, failed and cancelled signals, wired in set_session, drive the status strip.
 * load fills the six banner tiles, the convergence line, three sortable tables and the finish
 * chart from the result, and clear empties them.
 */
#include "ui/views/montecarlo_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/dates.h"
#include "common/numbers.h"
#include "engine/risk_quality_gate.h"
#include "ui/dialogs/correlation_dialog.h"
#include "ui/dialogs/estimate_dialog.h"
#include "ui/dialogs/risk_dialog.h"
#include "ui/session/pool.h"
#include "ui/session/session.h"
#include "ui/widgets/finish_chart.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/table_actions.h"
#include "ui/widgets/theme.h"

namespace corvalith::ui {

namespace {

// Shown wherever a tile, a half-width or a percentile delta has no value.
const QString NO_VALUE = QStringLiteral("—");
const QString START_TEXT = QStringLiteral("Load a schedule, then click Run Monte Carlo.");
const QString NO_CONVERGENCE = QStringLiteral("95 % confidence (working days): —");
// The sensitivity table shows at most this many rows of top_by_ssi.
constexpr int SENSITIVITY_ROWS = 20;

// Indexes into _tiles, in the same order in which _build_banner creates the captions.
enum Tile { BASELINE, MEAN, P50, P80, P90, RATING };

QString text_of(const Doc& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// The date part of an ISO date-time text, "—" when there is none.
QString date_text(const Doc& value)
{
    const QString text = text_of(value);
    // The first ten characters are the YYYY-MM-DD part of an ISO text.
    return text.isEmpty() ? NO_VALUE : text.left(10);
}

// An ISO date-time read from its first 19 characters (a date alone reads as its midnight).
std::optional<DateTime> iso_datetime(const Doc& value)
{
    if (!value.is_string())
        return std::nullopt;
    // substr copes with shorter texts: a date alone stays 10 characters, fails the full format and
    // is then read by the date-only one.
    const std::string text = value.get<std::string>().substr(0, 19);
    if (auto at = parse_datetime(text, "%Y-%m-%dT%H:%M:%S"))
        return at;
    return parse_datetime(text, "%Y-%m-%d");
}

QString fixed_text(const Doc& value, int places)
{
    return QString::fromStdString(fixed(number_or(value, 0.0), places));
}

// "plan.xer" of "C:\Projects\North\plan.xer" or "/data/plan.xer".
QString file_name(const QString& path)
{
    // Cuts after the last backslash, then after the last slash. lastIndexOf gives -1 when none is
    // found, so mid(0) keeps a bare name whole.
    QString name = path.mid(path.lastIndexOf('\\') + 1);
    return name.mid(name.lastIndexOf('/') + 1);
}

QTableWidget* result_table(const QStringList& headers)
{
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->setVisible(false);
    table->verticalHeader()->setDefaultSectionSize(24); // three tables share the card: compact rows
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The table starts with no sort column, and load turns sorting off and on around each refill.
    table->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder); // rows as written until a header is clicked
    table->setSortingEnabled(true);
    table->setAlternatingRowColors(true);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    return table;
}

void set_row(QTableWidget* table, int row, const QStringList& cells)
{
    for (int column = 0; column < cells.size(); ++column)
        table->setItem(row, column, new QTableWidgetItem(cells[column]));
}

// "95 % confidence (working days): P50 ± 0.6 · P80 ± 0.9 · mean finish ± 0.4 · the P80 last moved by more than a
// day at 3,100 iterations" of a result's convergence record.
QString convergence_text(const Doc& result)
{
    const Doc& record = member(result, "convergence");
    if (!record.is_object())
        return NO_CONVERGENCE;
    // A missing or non-number half-width shows "—" in its place, while the rest of the line still
    // appears.
    const auto half_width = [&record](const char* key) {
        const Doc& value = member(record, key);
        return value.is_number() ? QStringLiteral("± ") + QString::fromStdString(fixed(value.get<double>(), 1))
                                 : NO_VALUE;
    };
    QString text = QStringLiteral("95 % confidence (working days): P50 %1 · P80 %2 · mean finish %3")
                       .arg(half_width("p50_half_width_days"), half_width("p80_half_width_days"),
                            half_width("mean_half_width_days"));
    // The settled-at clause is added only when the record holds a number there.
    if (const Doc& settled = member(record, "p80_settled_at"); settled.is_number())
        text += QStringLiteral(" · the P80 last moved by more than a day at %1 iterations")
                    .arg(QString::fromStdString(thousands(settled.get<std::int64_t>())));
    return text;
}

// "Complete — 10,000 iterations." with the spin box's value, or for a run grown until stable how it ended.
QString completion_text(const Doc& result, int spin_box_value)
{
    const Doc& stable = member(result, "until_stable");
    // Without an until_stable object, the count shown is the spin box value at the moment the
    // result arrives, not a value read from the result.
    if (!stable.is_object())
        return QStringLiteral("Complete — %1 iterations.").arg(QString::fromStdString(thousands(spin_box_value)));
    const Doc& iterations = member(stable, "iterations");
    const Doc& rounds = member(stable, "rounds");
    // A missing iteration count shows 0 and missing rounds show 1.
    const QString grown =
        QStringLiteral("Complete — %1 iterations in %2 round(s)")
            .arg(QString::fromStdString(thousands(iterations.is_number() ? iterations.get<std::int64_t>() : 0)))
            .arg(rounds.is_number() ? rounds.get<std::int64_t>() : 1);
    const Doc& settled = member(stable, "settled");
    // Only a boolean true counts as settled; missing or non-boolean values read as not settled.
    return settled.is_boolean() && settled.get<bool>()
               ? grown + QStringLiteral("; the P80 is known to within a working day.")
               : grown + QStringLiteral("; the P80 did not settle within the iterations set.");
}

QString plural(std::size_t n, const char* one, const char* many)
{
    // Zero gives an empty text so the count label stays blank; 1 gives "1 group" and 3 gives "3
    // groups".
    if (n == 0)
        return {};
    return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

} // namespace

MonteCarloView::MonteCarloView(QWidget* parent) : ResultView(parent)
{
    const Palette& c = colors();
    setObjectName("monteCarloView");
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QString("QWidget#monteCarloView { background: %1; }").arg(c.BG_BASE));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    column->addWidget(_build_controls());
    column->addWidget(_build_status());
    column->addWidget(_build_banner());

    auto* splitter = new QSplitter(Qt::Horizontal);
    // Neither pane can be dragged down to nothing.
    splitter->setChildrenCollapsible(false);
    _chart = new FinishDistributionChart;
    _chart->setMinimumWidth(320);
    splitter->addWidget(_chart);
    splitter->addWidget(_build_tables());
    // Opening widths of 520 for the chart and 680 for the tables, in that ratio.
    splitter->setSizes({520, 680});
    column->addWidget(splitter, 1);
}

QWidget* MonteCarloView::_build_controls()
{
    const Palette& c = colors();
    auto* card = new QFrame;
    card->setObjectName("mcControls");
    card->setStyleSheet(QString("QFrame#mcControls { background: %1; border: 1px solid %2; border-radius: 6px; }")
                            .arg(c.BG_CARD, c.BORDER));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);

    row->addWidget(new QLabel(QStringLiteral("Iterations:")));
    _iterations = new QSpinBox;
    // 1,000 to 100,000 in steps of 1,000, starting at 10,000.
    _iterations->setRange(1000, 100000);
    _iterations->setSingleStep(1000);
    _iterations->setValue(10000);
    _iterations->setGroupSeparatorShown(true);
    row->addWidget(_iterations);
    _until_stable = new QCheckBox(QStringLiteral("Until stable"));
    _until_stable->setToolTip(
        QStringLiteral("Run in seeded rounds from 1,000 iterations until the P80 is known to within one working day "
                       "(95 % confidence), running at most the iterations set."));
    row->addWidget(_until_stable);
    row->addSpacing(8);
    row->addWidget(new QLabel(QStringLiteral("Risk profile:")));
    _profile = new QComboBox;
    _profile->addItems({"Low", "Medium", "High"});
    _profile->setCurrentText(QStringLiteral("Medium"));
    row->addWidget(_profile);
    row->addSpacing(8);

    const QString count_style = QString("color: %1; font-size: 11px;").arg(c.ACCENT_BLUE);
    const QStringList titles{"Duration Estimates…", "Correlation…", "Risk Register…"};
    // Points at the three member slots so each button lands where edit_inputs' index expects it: 0
    // estimates, 1 correlation, 2 risks.
    std::array<QPushButton**, 3> buttons{&_estimates, &_correlation, &_risks};
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton(titles[i]);
        button->setObjectName("secondary"); // the run is the tab's one primary action
        // Narrower padding than the application's buttons, and never squeezed below its text: the row holds all
        // controls and counts at the window's minimum width.
        button->setStyleSheet(QStringLiteral("QPushButton#secondary { padding: 6px 12px; }"));
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // Enabled by set_xer_path only once a schedule path is set.
        button->setEnabled(false);
        connect(button, &QPushButton::clicked, this, [this, i] { edit_inputs(i); });
        *buttons[static_cast<std::size_t>(i)] = button;
        row->addWidget(button);
        // _counts uses the same index order; _refresh_counts writes their texts.
        _counts[static_cast<std::size_t>(i)] = styled_label(QString(), count_style);
        row->addWidget(_counts[static_cast<std::size_t>(i)]);
    }
    row->addStretch(1);

    _run = new QPushButton(QStringLiteral("Run Monte Carlo"));
    _run->setObjectName("mcRun");
    _run->setCursor(Qt::PointingHandCursor);
    _run->setStyleSheet(QString("QPushButton#mcRun { background: %1; color: white; font-weight: bold; border: none; "
                                "border-radius: 4px; padding: 6px 16px; }"
                                "QPushButton#mcRun:hover { background: #5aadff; }"
                                "QPushButton#mcRun:disabled { background: #444; color: #888; }")
                            .arg(c.ACCENT_BLUE));
    // Clicks go through run, which does its own checks before anything starts.
    connect(_run, &QPushButton::clicked, this, &MonteCarloView::run);
    row->addWidget(_run);
    return card;
}

QWidget* MonteCarloView::_build_status()
{
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    // Nothing in this row changes its size during a run: a progress update or the bar appearing repaints the row
    // and never lays out the whole tab again.
    _status = styled_label(START_TEXT, QString("color: %1;").arg(colors().TEXT_SECONDARY));
    // An Ignored horizontal policy keeps long status text from widening the row.
    _status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(_status, 1);
    _bar = new QProgressBar;
    _bar->setRange(0, 100);
    row->addWidget(_bar, 2);
    _cancel = new QPushButton(QStringLiteral("Cancel"));
    _cancel->setObjectName("secondary");
    for (QWidget* widget : std::initializer_list<QWidget*>{_bar, _cancel}) {
        QSizePolicy policy = widget->sizePolicy();
        // Hidden widgets keep their space, so showing the bar and Cancel never shifts the status
        // label.
        policy.setRetainSizeWhenHidden(true);
        widget->setSizePolicy(policy);
        widget->hide();
    }
    connect(_cancel, &QPushButton::clicked, this, &MonteCarloView::cancel_run);
    row->addWidget(_cancel);
    return strip;
}

QWidget* MonteCarloView::_build_banner()
{
    const Palette& c = colors();
    auto* card = new QFrame;
    card->setObjectName("mcBanner");
    card->setStyleSheet(QString("QFrame#mcBanner { background: %1; border: 1px solid %2; border-radius: 6px; }")
                            .arg(c.BG_CARD, c.BORDER));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 8, 16, 8);
    column->setSpacing(4);
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    const QStringList captions{"Baseline finish", "Mean finish", "P50", "P80", "P90", "Risk rating"};
    for (int i = 0; i < captions.size(); ++i) {
        auto* tile = new QVBoxLayout;
        tile->setSpacing(2);
        tile->addWidget(styled_label(captions[i], QString("color: %1; font-size: 11px;").arg(c.TEXT_SECONDARY)));
        auto* value =
            styled_label(NO_VALUE, QString("color: %1; font-size: 18px; font-weight: bold;").arg(c.TEXT_PRIMARY));
        _tiles[static_cast<std::size_t>(i)] = value;
        tile->addWidget(value);
        row->addLayout(tile, 1);
    }
    _convergence = styled_label(NO_CONVERGENCE, QString("color: %1; font-size: 11px;").arg(c.TEXT_SECONDARY));
    _convergence->setToolTip(QStringLiteral(
        "Half-widths of 95 % confidence intervals from batch means: with another run of the same size, each date "
        "would most likely fall within this many working days. A wide P80 interval asks for more iterations."));
    column->addWidget(_convergence);
    return card;
}

QWidget* MonteCarloView::_build_tables()
{
    const Palette& c = colors();
    auto* card = new QFrame;
    card->setObjectName("mcTables");
    card->setStyleSheet(QString("QFrame#mcTables { background: %1; border: 1px solid %2; border-radius: 6px; }")
                            .arg(c.BG_CARD, c.BORDER));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    const QStringList titles{"Finish-date Percentiles", "Top Schedule-Sensitive Activities (SSI)", "Risk Register"};
    const QList<QStringList> headers{{"Percentile", "Finish Date", "Δ vs Baseline (days)"},
                                     {"ID", "Name", "Trade", "SSI", "Critical %", "Baseline Float"},
                                     {"Risk", "Prob %", "Occurred %", "Mean Δ (d)", "Max Δ (d)", "Activities"}};
    const QStringList files{"montecarlo_percentiles.csv", "montecarlo_ssi.csv", "montecarlo_risks.csv"};
    // Heights are shared 3:4:2 between percentiles, sensitivity and risks.
    const int stretch[] = {3, 4, 2};
    for (int i = 0; i < 3; ++i) {
        column->addWidget(section_title(titles[i]));
        QTableWidget* table = result_table(headers[i]);
        attach_table_actions(table, this, {}, files[i]);
        _tables[static_cast<std::size_t>(i)] = table;
        column->addWidget(table, stretch[i]);
    }
    return card;
}

// ------------------------------------------------------------------------------------------------ schedule, inputs

void MonteCarloView::set_session(Session* session)
{
    // Drops every connection from the old session to this view, so its signals stop reaching it
    // before the new one is wired.
    if (_session)
        disconnect(_session, nullptr, this, nullptr);
    _session = session;
    if (!_session)
        return;
    connect(_session, &Session::risk_progress, this, &MonteCarloView::_on_progress);
    connect(_session, &Session::risk_ready, this, &MonteCarloView::_on_ready);
    connect(_session, &Session::risk_failed, this, &MonteCarloView::_on_failed);
    connect(_session, &Session::risk_cancelled, this, &MonteCarloView::_on_cancelled);
    if (_session->risk_running()) { // a view built anew while a run goes on
        _running(true);
        _status->setText(QStringLiteral("Running Monte Carlo…"));
    }
}

void MonteCarloView::set_xer_path(const QString& path, const QString& project)
{
    if (path != _path) {
        // Inputs reload only when the path changes; the same path under another project keeps the
        // edited inputs. An empty path resets them to a default McInputs.
        _inputs = path.isEmpty() ? risk::McInputs{} : risk::load_mc_inputs(path.toStdString());
        _refresh_counts();
    }
    _path = path;
    _project = project;
    const bool loaded = !_path.isEmpty();
    for (QPushButton* button : {_estimates, _correlation, _risks})
        button->setEnabled(loaded);
    // While a run is going, the run button stays disabled and the status keeps its progress text.
    if (!_session || !_session->risk_running()) {
        _run->setEnabled(true);
        _status->setText(loaded ? QStringLiteral("Ready. Loaded: %1").arg(file_name(_path)) : START_TEXT);
    }
}

void MonteCarloView::_refresh_counts()
{
    _counts[0]->setText(_inputs.estimates.empty() ? QString()
                                                  : QStringLiteral("%1 custom").arg(_inputs.estimates.size()));
    _counts[1]->setText(plural(_inputs.groups.size(), "group", "groups"));
    _counts[2]->setText(plural(_inputs.risks.size(), "risk", "risks"));
}

void MonteCarloView::_save_inputs()
{
    const std::string failure = risk::save_mc_inputs(_path.toStdString(), _inputs);
    if (!failure.empty()) // the inputs still apply to the next run; only the file is behind
        _status->setText(
            QStringLiteral("Could not save the Monte Carlo inputs: %1").arg(QString::fromStdString(failure)));
}

void MonteCarloView::edit_inputs(int which)
{
    // No editing without a schedule, and none while _dialog still holds a dialog.
    if (_path.isEmpty() || _dialog)
        return;
    RiskInputDialog* dialog = nullptr;
    if (which == 0) {
        auto* editor = new EstimateDialog(_path, _inputs.estimates, this, _project);
        // Each editor's own accepted handler is connected before the shared one below. Qt calls
        // them in connection order, so _inputs changes before the counts refresh and the file is
        // saved.
        connect(editor, &QDialog::accepted, this, [this, editor] { _inputs.estimates = editor->get_estimates(); });
        dialog = editor;
    } else if (which == 1) {
        auto* editor = new CorrelationDialog(_path, _inputs.groups, this, _project);
        connect(editor, &QDialog::accepted, this, [this, editor] { _inputs.groups = editor->get_groups(); });
        dialog = editor;
    } else {
        auto* editor = new RiskDialog(_path, _inputs.risks, this, _project);
        connect(editor, &QDialog::accepted, this, [this, editor] {
            _inputs.risks.clear();
            for (risk::Risk& risk : editor->get_risks())
                _inputs.risks.emplace_back(std::move(risk));
        });
        dialog = editor;
    }
    connect(dialog, &QDialog::accepted, this, [this] {
        _refresh_counts();
        _save_inputs();
    });
    // The dialog deletes itself on close; open() shows it window-modal and returns at once.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    _dialog = dialog;
    dialog->open();
}

// ----------------------------------------------------------------------------------------------------- the run

void MonteCarloView::run()
{
    if (_path.isEmpty()) {
        _status->setText(QStringLiteral("No schedule loaded — open an .xer file first."));
        return;
    }
    // A view with no session makes its own, parented to this view, and set_session wires its
    // signals.
    if (!_session)
        set_session(new Session(this));
    // The gate is checked only after a session exists, because it reads that session's results and
    // settings.
    if (!_logic_allows_run()) {
        _status->setText(
            QStringLiteral("Monte Carlo run not started: the schedule logic fails the risk quality gate."));
        return;
    }
    _bar->setValue(0); // while hidden: a progress bar repaints at once when its value changes on screen
    _running(true);
    _status->setText(QStringLiteral("Starting Monte Carlo…"));
    RiskRequest request;
    request.path = _path;
    request.project = _project;
    request.iterations = _iterations->value();
    request.until_stable = _until_stable->isChecked();
    request.level = _profile->currentText().toLower();
    request.inputs = _inputs; // the run's own copy: edits from now on are for the next run
    _session->run_risk(std::move(request));
}

// The schedule shown for this file and project is read against the risk quality gate; a failure asks whether to run
// anyway, unless the settings turn the question off. Without its analysis at hand the run goes ahead.
bool MonteCarloView::_logic_allows_run()
{
    // The gate applies only when the session holds full results for this same file and project;
    // otherwise the run goes ahead unchecked.
    if (_session->results_path() != _path || _session->results_project() != _project || !_session->full_results())
        return true;
    const Doc& ask = member(member(_session->settings(), "risk"), "ask_before_poor_logic");
    // Only an explicit false turns the question off, so a missing setting still asks.
    if (ask.is_boolean() && !ask.get<bool>())
        return true;
    const Doc gate = engine::risk_quality_gate(member(*_session->full_results(), "dcma"));
    const Doc& notice = member(gate, "notice");
    // No notice string from the gate means the logic passed.
    if (!notice.is_string())
        return true;
    return prompts::ask(this, QStringLiteral("Schedule Logic"),
                        QString::fromStdString(notice.get<std::string>()) +
                            QStringLiteral("\n\nRun the Monte Carlo analysis anyway?"));
}

void MonteCarloView::cancel_run()
{
    if (_session)
        _session->cancel_risk();
}

void MonteCarloView::_running(bool running)
{
    // The run button, bar and Cancel always switch together.
    _run->setEnabled(!running);
    _bar->setVisible(running);
    _cancel->setVisible(running);
}

void MonteCarloView::_on_progress(const QString& stage, double fraction)
{
    _status->setText(stage);
    // The fraction is clamped to 0..1 and then scaled, so 0.374 gives 37 and 1.2 gives 100.
    _bar->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100.0));
}

void MonteCarloView::_on_ready(const SharedDoc& result)
{
    _running(false);
    // A null result reads as an empty Doc, giving the fixed-size completion text; load then clears
    // the display.
    _status->setText(completion_text(result ? *result : Doc(), _iterations->value()));
    load(result);
}

void MonteCarloView::_on_failed(const QString& message)
{
    _running(false);
    _status->setText(QStringLiteral("Error: %1").arg(message));
}

void MonteCarloView::_on_cancelled()
{
    _running(false);
    _status->setText(QStringLiteral("Monte Carlo run cancelled."));
}

// ------------------------------------------------------------------------------------------------- the display

void MonteCarloView::clear()
{
    // exchange leaves _result null and hands the old document to release_elsewhere.
    release_elsewhere(std::exchange(_result, nullptr));
    for (QLabel* tile : _tiles)
        tile->setText(NO_VALUE);
    _convergence->setText(NO_CONVERGENCE);
    // Undoes the rating colour that load may have set.
    _tiles[RATING]->setStyleSheet(QString("color: %1; font-size: 18px; font-weight: bold;").arg(colors().TEXT_PRIMARY));
    for (QTableWidget* table : _tables)
        table->setRowCount(0);
    _chart->clear();
}

void MonteCarloView::load(const SharedDoc& document)
{
    // A null or non-object document clears everything rather than leaving the last result shown.
    if (!document || !document->is_object()) {
        clear();
        return;
    }
    release_elsewhere(std::exchange(_result, document)); // a large run's document is freed off the window thread
    const Doc& result = *document;
    const Palette& c = colors();
    const Doc& p_dates = member(result, "p_dates");

    _tiles[BASELINE]->setText(date_text(member(result, "baseline_finish")));
    _tiles[MEAN]->setText(date_text(member(result, "mean_finish")));
    _tiles[P50]->setText(date_text(member(p_dates, "P50")));
    _tiles[P80]->setText(date_text(member(p_dates, "P80")));
    _tiles[P90]->setText(date_text(member(p_dates, "P90")));
    const QString rating = text_of(member(result, "risk_rating"));
    _tiles[RATING]->setText(rating.isEmpty() ? NO_VALUE : rating);
    _convergence->setText(convergence_text(result));
    QString color = c.TEXT_PRIMARY;
    // Only exact upper-case LOW, MEDIUM and HIGH get a colour; any other rating keeps the primary
    // text colour.
    if (rating == QLatin1String("LOW"))
        color = c.ACCENT_GREEN;
    else if (rating == QLatin1String("MEDIUM"))
        color = c.ACCENT_AMBER;
    else if (rating == QLatin1String("HIGH"))
        color = c.ACCENT_RED;
    _tiles[RATING]->setStyleSheet(QString("color: %1; font-size: 18px; font-weight: bold;").arg(color));

    for (QTableWidget* table : _tables) {
        // Sorting is off while filling, because with it on each setItem can re-sort rows mid-write
        // and scatter a row's cells across rows.
        table->setSortingEnabled(false);
        table->setRowCount(0);
    }

    const std::optional<DateTime> baseline = iso_datetime(member(result, "baseline_finish"));
    QTableWidget* percentiles = _tables[0];
    if (p_dates.is_object()) {
        // Rows follow the iteration order of p_dates' items.
        percentiles->setRowCount(static_cast<int>(p_dates.size()));
        int row = 0;
        for (const auto& [key, value] : p_dates.items()) {
            const std::optional<DateTime> at = iso_datetime(value);
            // Whole days from the baseline finish; a P80 three days later gives 3. If either date
            // fails to parse, the delta shows "—".
            const QString delta = at && baseline ? QString::number((*at - *baseline).days()) : NO_VALUE;
            set_row(percentiles, row++, {QString::fromStdString(key), date_text(value), delta});
        }
    }

    QTableWidget* sensitivity = _tables[1];
    const Doc& top = member(result, "top_by_ssi");
    if (top.is_array()) {
        // Caps the rows, so a 35-entry list shows its first 20.
        const int rows = static_cast<int>(std::min<std::size_t>(top.size(), SENSITIVITY_ROWS));
        sensitivity->setRowCount(rows);
        for (int row = 0; row < rows; ++row) {
            const Doc& record = top[static_cast<std::size_t>(row)];
            const Doc& ssi = member(record, "ssi");
            set_row(sensitivity, row,
                    {text_of(member(record, "task_code")), text_of(member(record, "name")),
                     text_of(member(record, "trade")),
                     QString::fromStdString(ssi.is_number() ? shortest(ssi.get<double>()) : std::string("0.0")),
                     fixed_text(member(record, "ci_pct"), 1) + "%", fixed_text(member(record, "baseline_float"), 1)});
        }
    }

    QTableWidget* risks = _tables[2];
    const Doc& register_ = member(result, "risk_register");
    if (register_.is_array()) {
        risks->setRowCount(static_cast<int>(register_.size()));
        int row = 0;
        for (const Doc& record : register_) {
            const QString title = text_of(member(record, "title"));
            const Doc& activities = member(record, "activities");
            set_row(risks, row++,
                    {title.isEmpty() ? text_of(member(record, "id")) : title,
                     fixed_text(member(record, "probability_pct"), 0), fixed_text(member(record, "occurred_pct"), 0),
                     fixed_text(member(record, "mean_delay_days"), 1), fixed_text(member(record, "max_delay_days"), 1),
                     QString::number(activities.is_number() ? activities.get<std::int64_t>()
                                                            : static_cast<std::int64_t>(activities.size()))});
        }
    }
    // Sorting returns only after all three tables are full, re-sorting by any header the user
    // picked earlier.
    for (QTableWidget* table : _tables)
        table->setSortingEnabled(true);

    std::vector<std::string> samples;
    // Non-string entries become empty strings so the sample keeps its length and order.
    if (const Doc& sample = member(result, "raw_finish_sample"); sample.is_array()) {
        samples.reserve(sample.size());
        for (const Doc& day : sample)
            samples.push_back(day.is_string() ? day.get<std::string>() : std::string());
    }
    // The chart gets the tile texts, so it sees "—" wherever a date is missing.
    _chart->load(samples, _tiles[P50]->text(), _tiles[P80]->text(), _tiles[P90]->text(), _tiles[BASELINE]->text());
}

} // namespace corvalith::ui
