/*
 * The application's main window. On construction it loads the settings, applies the stored theme
 * and builds the menus and a two-page body: a welcome page and a results page of tabs. A schedule
 * path from the open dialog, the recent menu or a drop starts an AnalysisWorker thread. When that
 * run is still the newest, its bundle is kept in full, narrowed to the look-ahead window, shown in
 * the dashboard, stats bar and near-critical tile, saved as a snapshot and summed up in the status
 * bar. A baseline goes through the same worker path into its own slot, and the comparison is
 * recomputed whenever either side changes. Replaced bundles and readers are freed on pool threads
 * so the window does not stall.
 */
#include "ui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QThreadPool>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

#include "common/numbers.h"
#include "config/settings.h"
#include "config/snapshots.h"
#include "engine/comparison.h"
#include "engine/lookahead.h"
#include "ui/analysis_worker.h"
#include "ui/dashboard.h"
#include "ui/doc_text.h"
#include "ui/drilldown.h"
#include "ui/stats_bar.h"
#include "ui/theme.h"
#include "ui/welcome.h"

namespace corvalith::ui {

namespace {

// Puts `value` in `slot` and lets go of the old value on a pool thread: freeing the last hold on a large schedule's
// bundle or reader takes long enough to be felt in the window.
template <typename T>
void replace_elsewhere(T& slot, T value)
{
    // The slot holds the new value before the pool task starts, so the GUI thread never sees it
    // empty.
    T old = std::exchange(slot, std::move(value));
    // The mutable lambda owns the old value, and assigning T{} inside it drops that hold on the
    // pool thread rather than here.
    QThreadPool::globalInstance()->start([old = std::move(old)]() mutable { old = T{}; });
}

// Both the schedule and baseline open dialogs use this filter; ";;" separates its two entries.
const QString XER_FILTER = QStringLiteral("Primavera P6 XER (*.xer);;All Files (*)");
// 0 stands for the full schedule. Each value becomes an action key "lookahead_N" that
// set_lookahead looks up again, so the menu and its checkmarks both follow this list.
constexpr int LOOKAHEAD_CHOICES[] = {0, 30, 60, 90};

QString file_name(const QString& path)
{
    // Only the last path component is kept, e.g. "/a/b/plan.xer" gives "plan.xer".
    return QFileInfo(path).fileName();
}

QString text_of(const Doc& value)
{
    // Null, numbers and any other non-text value read as an empty string, so absent settings
    // compare as "".
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

double number_of(const Doc& value, double fallback = 0.0)
{
    // Any non-number, including numeric text, yields `fallback`.
    return value.is_number() ? value.get<double>() : fallback;
}

// A settings value read as a whole number: numbers truncated, numeric text read, anything else 0.
int whole_number(const Doc& value)
{
    if (value.is_number()) {
        const double number = value.get<double>();
        // Truncates toward zero: 12.9 gives 12 and -3.7 gives -3. NaN and infinities give 0.
        return std::isfinite(number) ? static_cast<int>(number) : 0;
    }
    if (value.is_string()) {
        bool ok = false;
        // Surrounding spaces are trimmed first, so " 30 " gives 30, while "30d" fails to parse and
        // gives 0.
        const int number = QString::fromStdString(value.get<std::string>()).trimmed().toInt(&ok);
        return ok ? number : 0;
    }
    return 0;
}

bool is_xer_path(const QString& path)
{
    // Only the suffix is checked, case-insensitively, so "PLAN.XER" passes whatever the file
    // holds.
    return path.endsWith(QStringLiteral(".xer"), Qt::CaseInsensitive);
}

// A message box that does not stop the window's event loop (the user closes it).
void show_box(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    // The parent keeps the box above the window.
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    // The box frees itself when the user closes it, so nothing else has to track it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once instead of running a nested loop as exec() would.
    box->open();
}

}  // namespace

MainWindow::MainWindow()
{
    // Settings are loaded first because the theme check, the theme menu and every worker read
    // `_settings`.
    _settings = config::load_settings();
    const QString theme = text_of(member(member(_settings, "ui"), "theme"));
    // Any theme value that is not text gives an empty string here, and that falls back to dark.
    const QString wanted = theme.isEmpty() ? QStringLiteral("dark") : theme;
    // Only the light/not-light side is compared, so any value other than "light" counts as dark.
    // The theme is changed only when the wanted side differs from the active one.
    if ((wanted == QStringLiteral("light")) != (active_theme() == QStringLiteral("light"))) {
        set_theme(wanted);
        // The cast is null when the running instance is not a QApplication; the theme is then set
        // but not applied to widgets.
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
            apply_theme(*app);
    }

    setWindowTitle(QStringLiteral("Corvalith"));
    setMinimumSize(1200, 780);
    resize(1400, 900);
    // Without this the drag and drop handlers below are never called.
    setAcceptDrops(true);
    // Menus are built before the body so `_actions` is already filled when any page can start a
    // run.
    _build_menus();
    _build_body();
    _set_status(QStringLiteral("Ready  –  Open a .xer file to begin"));
}

MainWindow::~MainWindow() = default;

const Doc& MainWindow::shown(const Bundle& bundle)
{
    static const Doc none;
    // The static empty Doc lets callers read members without a null check. A non-null result stays
    // valid only while `bundle` holds its document.
    return bundle ? *bundle : none;
}

// ---------------------------------------------------------------------------------------------------- building

QAction* MainWindow::_add_action(QMenu* menu, const QString& key, const QString& text, const QKeySequence& shortcut,
                                 bool enabled)
{
    // The action is registered under `key`. Later code fetches it with `_actions.value(key)`,
    // which gives null for an unknown key, so keys must match exactly.
    QAction* action = menu->addAction(text);
    // An empty sequence leaves the action without a shortcut; the export table's "" entries rely
    // on this.
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    action->setEnabled(enabled);
    _actions.insert(key, action);
    return action;
}

void MainWindow::_build_menus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    connect(_add_action(file, "open", QStringLiteral("&Open XER…"), QKeySequence::Open), &QAction::triggered, this,
            &MainWindow::_open_file);
    // This and most other entries below only report through `_not_available` that they are
    // missing.
    connect(_add_action(file, "portfolio_files", QStringLiteral("Open &Portfolio (multiple)…"),
                        QKeySequence(QStringLiteral("Ctrl+Shift+O"))),
            &QAction::triggered, this, [this] { _not_available(QStringLiteral("Open Portfolio")); });
    connect(_add_action(file, "portfolio_folder", QStringLiteral("Open Portfolio &Folder…")), &QAction::triggered,
            this, [this] { _not_available(QStringLiteral("Open Portfolio Folder")); });
    _recent_menu = file->addMenu(QStringLiteral("Open &Recent"));
    // The list is rebuilt each time the menu is about to open, so files added by later runs
    // appear.
    connect(_recent_menu, &QMenu::aboutToShow, this, &MainWindow::_rebuild_recent_menu);
    // Building it once now means the submenu already has entries before it is first shown.
    _rebuild_recent_menu();
    connect(_add_action(file, "open_baseline", QStringLiteral("Open &Baseline for Comparison…"),
                        QKeySequence(QStringLiteral("Ctrl+B"))),
            &QAction::triggered, this, &MainWindow::_open_baseline);
    // This starts disabled; `_on_baseline_done` enables it once a baseline has loaded.
    connect(_add_action(file, "clear_baseline", QStringLiteral("Clear Baseline"), {}, false), &QAction::triggered,
            this, &MainWindow::_clear_baseline);
    connect(_add_action(file, "add_revision", QStringLiteral("Add Revision to &Trend…")), &QAction::triggered, this,
            [this] { _not_available(QStringLiteral("Add Revision to Trend")); });
    file->addSeparator();
    // All five export entries start disabled, and `_on_analysis_done` enables them after a
    // completed run.
    const struct {
        const char* key;
        const char* text;
        const char* shortcut;
        const char* name;
    } exports[] = {
        {"export_pdf", "Export &PDF Report…", "Ctrl+P", "Export PDF Report"},
        {"export_excel", "Export &Excel Report…", "Ctrl+E", "Export Excel Report"},
        {"slack", "Send to &Slack…", "", "Send to Slack"},
        {"email", "Email Report…", "", "Email Report"},
        {"print_preview", "Print Pre&view…", "Ctrl+Shift+P", "Print Preview"},
    };
    for (const auto& entry : exports) {
        const QString name = QString::fromUtf8(entry.name);
        // `name` is captured by value, so each entry reports its own title.
        connect(_add_action(file, entry.key, QString::fromUtf8(entry.text), QKeySequence(QString::fromUtf8(entry.shortcut)),
                            false),
                &QAction::triggered, this, [this, name] { _not_available(name); });
    }
    file->addSeparator();
    connect(_add_action(file, "batch_compare", QStringLiteral("Batch Compare Folder…")), &QAction::triggered, this,
            [this] { _not_available(QStringLiteral("Batch Compare Folder")); });
    file->addSeparator();
    connect(_add_action(file, "quit", QStringLiteral("&Quit"), QKeySequence::Quit), &QAction::triggered, this,
            &QWidget::close);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    connect(_add_action(edit, "find_activity", QStringLiteral("&Find Activity…"), QKeySequence(QStringLiteral("Ctrl+F")),
                        false),
            &QAction::triggered, this, [this] { _not_available(QStringLiteral("Find Activity")); });
    edit->addSeparator();
    connect(_add_action(edit, "settings", QStringLiteral("&Settings…"), QKeySequence(QStringLiteral("Ctrl+,"))),
            &QAction::triggered, this, [this] { _not_available(QStringLiteral("Settings")); });

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    QMenu* lookahead = view->addMenu(QStringLiteral("Look-Ahead"));
    // These checkable actions are not grouped, so set_lookahead re-marks every choice to keep
    // exactly one checked.
    for (const int days : LOOKAHEAD_CHOICES) {
        const QString text = days == 0 ? QStringLiteral("Full Schedule") : QStringLiteral("Next %1 days").arg(days);
        QAction* action = _add_action(lookahead, QStringLiteral("lookahead_%1").arg(days), text);
        action->setCheckable(true);
        action->setChecked(days == 0);
        connect(action, &QAction::triggered, this, [this, days] { set_lookahead(days); });
    }
    view->addSeparator();
    QMenu* theme = view->addMenu(QStringLiteral("Theme"));
    // The same rule as the constructor applies: Light is marked only for an exact "light", and
    // Dark is marked otherwise.
    const bool light = text_of(member(member(_settings, "ui"), "theme")) == QStringLiteral("light");
    for (const char* name : {"Dark", "Light"}) {
        const QString text = QString::fromUtf8(name);
        QAction* action = _add_action(theme, QStringLiteral("theme_") + text.toLower(), text);
        action->setCheckable(true);
        // Exactly one of the two theme actions starts checked.
        action->setChecked((text == QStringLiteral("Light")) == light);
        connect(action, &QAction::triggered, this, [this, action] {
            action->setChecked(!action->isChecked());   // the switch itself is not in this version: marks stay
            _not_available(QStringLiteral("Theme switching"));
        });
    }

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    connect(_add_action(help, "diagnostics", QStringLiteral("View &Diagnostics…")), &QAction::triggered, this,
            [this] { _not_available(QStringLiteral("View Diagnostics")); });
    help->addSeparator();
    connect(_add_action(help, "about", QStringLiteral("&About")), &QAction::triggered, this,
            [this] { _not_available(QStringLiteral("About")); });
}

void MainWindow::_build_body()
{
    // Page 0 is the welcome page and page 1 the results page. `_on_analysis_done` switches by
    // index, so the order of the two addWidget calls matters.
    _pages = new QStackedWidget(this);
    auto* welcome = new WelcomeWidget(_pages);
    connect(welcome, &WelcomeWidget::open_requested, this, &MainWindow::_open_file);
    _pages->addWidget(welcome);
    _pages->addWidget(_build_results_page());
    setCentralWidget(_pages);
}

QWidget* MainWindow::_build_action_bar()
{
    const Palette& c = colors();
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("actionBar"));
    bar->setFixedHeight(50);
    // The selector names the frame's object name, so the background and border do not cascade to
    // its label and buttons.
    bar->setStyleSheet(QStringLiteral("QFrame#actionBar { background: %1; border-bottom: 1px solid %2; }")
                           .arg(c.BG_HEADER, c.BORDER));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 16, 0);
    _file_label = new QLabel(QStringLiteral("No file loaded"), bar);
    _file_label->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(c.TEXT_SECONDARY));
    row->addWidget(_file_label);
    row->addStretch(1);
    // The helper captures `bar` and `row` by reference and is only used while this function runs.
    const auto button = [&](const QString& text, const QString& object_name) {
        auto* b = new QPushButton(text, bar);
        b->setFixedHeight(32);
        if (!object_name.isEmpty())
            b->setObjectName(object_name);
        row->addWidget(b);
        row->addSpacing(4);
        return b;
    };
    connect(button(QStringLiteral("Open Another…"), QStringLiteral("secondary")), &QPushButton::clicked, this,
            &MainWindow::_open_file);
    // Before any run has finished, `_results` is null and a click on either export button does
    // nothing.
    connect(button(QStringLiteral("Export PDF"), {}), &QPushButton::clicked, this, [this] {
        if (_results)
            _not_available(QStringLiteral("Export PDF Report"));
    });
    connect(button(QStringLiteral("Export Excel"), {}), &QPushButton::clicked, this, [this] {
        if (_results)
            _not_available(QStringLiteral("Export Excel Report"));
    });
    return bar;
}

QWidget* MainWindow::_build_results_page()
{
    const Palette& c = colors();
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_build_action_bar());
    _stats_bar = new StatsBar(page);
    column->addWidget(_stats_bar);

    _tabs = new QTabWidget(page);
    _tabs->setStyleSheet(QStringLiteral(
        "QTabWidget::pane { border: none; background: %1; }"
        "QTabBar::tab { background: %2; color: %3; padding: 8px 20px; border: none; "
        "border-bottom: 2px solid transparent; font-size: 13px; min-width: 120px; }"
        "QTabBar::tab:selected { color: %4; font-weight: bold; border-bottom: 2px solid %5; }"
        "QTabBar::tab:hover { color: %4; background: %6; }")
                             .arg(c.BG_BASE, c.BG_HEADER, c.TEXT_SECONDARY, c.TEXT_PRIMARY, c.ACCENT_BLUE, c.BG_CARD));

    auto* dashboard_tab = new QWidget;
    auto* dashboard_column = new QVBoxLayout(dashboard_tab);
    dashboard_column->setContentsMargins(0, 0, 0, 0);
    _dashboard = new DashboardWidget(dashboard_tab);
    // The dashboard takes all spare height; the tile and the drill-down below it keep their
    // natural size.
    dashboard_column->addWidget(_dashboard, 1);
    _near_critical = new NearCriticalTile(dashboard_tab);
    // The near-critical tile and the drill-down stay hidden until there are results;
    // `_run_analysis` hides them again for each new run.
    _near_critical->hide();
    dashboard_column->addWidget(_near_critical);
    _drilldown = new DrillDownWidget(dashboard_tab);
    _drilldown->hide();
    dashboard_column->addWidget(_drilldown);
    connect(_dashboard, &DashboardWidget::check_clicked, this, &MainWindow::_on_check_clicked);
    // A tile click goes through the same handler as a dashboard check.
    connect(_near_critical, &NearCriticalTile::clicked, this, &MainWindow::_on_check_clicked);
    connect(_drilldown, &DrillDownWidget::edit_note_requested, this,
            [this](const QString&, const QString&) { _not_available(QStringLiteral("Activity notes")); });
    // The dashboard must remain tab 0, because `_on_check_clicked` jumps to index 0 to show its
    // drill-down.
    _tabs->addTab(dashboard_tab, QStringLiteral("📊  Dashboard"));

    auto* gao_tab = new QWidget;
    auto* gao_column = new QVBoxLayout(gao_tab);
    gao_column->addWidget(new PlaceholderView(QStringLiteral("GAO"), gao_tab), 1);
    _gao_drilldown = new DrillDownWidget(gao_tab);
    _gao_drilldown->hide();
    gao_column->addWidget(_gao_drilldown);
    connect(_gao_drilldown, &DrillDownWidget::edit_note_requested, this,
            [this](const QString&, const QString&) { _not_available(QStringLiteral("Activity notes")); });
    _tabs->addTab(gao_tab, QStringLiteral("🏛️  GAO"));

    const struct {
        const char* label;
        const char* title;
    } later[] = {
        {"📈  Gantt", "Gantt"},          {"👷  Manpower", "Manpower"},      {"💰  Cost", "Cost"},
        {"📅  Phase Analyzer", "Phase Analyzer"}, {"🔀  Comparison", "Comparison"}, {"📉  Trend", "Trend"},
        {"🎲  Monte Carlo", "Monte Carlo"}, {"🗂️  Portfolio", "Portfolio"},
    };
    // The placeholder views are made without a parent, and addTab reparents them to the tab
    // widget.
    for (const auto& tab : later)
        _tabs->addTab(new PlaceholderView(QString::fromUtf8(tab.title)), QString::fromUtf8(tab.label));
    column->addWidget(_tabs, 1);
    return page;
}

// ---------------------------------------------------------------------------------------------------- status

QString MainWindow::status_text() const
{
    // Messages are shown without a timeout, so this is the last text set by `_set_status`.
    return statusBar()->currentMessage();
}

void MainWindow::_set_status(const QString& text)
{
    statusBar()->showMessage(text);
}

void MainWindow::_not_available(const QString& entry)
{
    // For example, "Settings" gives "Settings is not available in this version yet."
    _set_status(QStringLiteral("%1 is not available in this version yet.").arg(entry));
}

QString MainWindow::run_status_text(const Doc& bundle)
{
    // Missing groups read as empty through text_of and number_of, so a partial bundle still yields
    // a line.
    const Doc& dcma = member(bundle, "dcma");
    const Doc& stats = member(bundle, "stats");
    QString text = QStringLiteral("%1  •  %2 activities  •  DCMA %3%  •  SQ %4%")
                       .arg(text_of(member(dcma, "project_name")), doc_text(member(dcma, "activity_count")),
                            QString::fromStdString(shortest(number_of(member(dcma, "health_score")))),
                            QString::fromStdString(shortest(number_of(member(member(bundle, "sq"), "quality_score")))));
    const Doc& cp_length = member(stats, "cp_length_days");
    // The CP part is left out when the length is missing, not a number, or exactly zero.
    if (cp_length.is_number() && number_of(cp_length) != 0.0)
        text += QStringLiteral("  •  CP %1d").arg(QString::fromStdString(fixed(number_of(cp_length), 0)));
    const Doc& near_critical = member(stats, "near_critical");
    // A near-critical list that is not an array counts as 0, so this part is always present.
    text += QStringLiteral("  •  %1 near-critical").arg(near_critical.is_array() ? near_critical.size() : 0);
    const Doc& warnings = member(bundle, "warnings");
    // The warning part appears only for a non-empty array; three entries give "  •  ⚠ 3
    // warning(s)".
    if (warnings.is_array() && !warnings.empty())
        text += QStringLiteral("  •  ⚠ %1 warning(s)").arg(warnings.size());
    return text;
}

// ---------------------------------------------------------------------------------------------------- opening

void MainWindow::_open_file()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open P6 Schedule"), QString(), XER_FILTER);
    // Cancelling the dialog gives an empty path, and nothing starts.
    if (!path.isEmpty())
        _run_analysis(path);
}

void MainWindow::_rebuild_recent_menu()
{
    // clear() deletes the previous entries together with their connections before new ones are
    // added.
    _recent_menu->clear();
    std::vector<std::string> recent;
    try {
        recent = config::load_recent_files();
    } catch (const std::exception&) {
        recent.clear();   // an unreadable list reads as empty
    }
    if (recent.empty()) {
        _recent_menu->addAction(QStringLiteral("(no recent files)"))->setEnabled(false);
        return;
    }
    int number = 0;
    for (const std::string& entry : recent) {
        const QString path = QString::fromStdString(entry);
        // The leading "&N" makes the number the entry's mnemonic, e.g. "&1  plan.xer" for the
        // first file.
        QAction* action = _recent_menu->addAction(QStringLiteral("&%1  %2").arg(++number).arg(file_name(path)));
        action->setToolTip(path);
        connect(action, &QAction::triggered, this, [this, path] {
            // Existence is checked when the entry is clicked, not when the menu is built; a
            // missing file only warns and leaves the list as it is.
            if (!QFileInfo(path).isFile()) {
                show_box(this, QMessageBox::Warning, QStringLiteral("File Not Found"),
                         QStringLiteral("This file no longer exists:\n%1").arg(path));
                return;
            }
            _run_analysis(path);
        });
    }
    _recent_menu->addSeparator();
    // The menu is not rebuilt here; the next aboutToShow shows the cleared list.
    connect(_recent_menu->addAction(QStringLiteral("Clear Recent")), &QAction::triggered, this, [] {
        try {
            config::clear_recent_files();
        } catch (const std::exception&) {
            // nothing to clear that could be read
        }
    });
}

namespace {

QStringList xer_paths(const QList<QUrl>& urls, bool existing_only)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        // Remote URLs are skipped; only local files can be analyzed.
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // With `existing_only` false only the suffix counts, which is cheap enough to run on every
        // drag move. The drop passes true. Input order is kept.
        if (is_xer_path(path) && (!existing_only || QFileInfo(path).isFile()))
            paths.push_back(path);
    }
    return paths;
}

QList<QUrl> urls_of(const QMimeData* mime)
{
    // A null payload or one without URLs gives an empty list, which both checks treat as a
    // refusal.
    return mime && mime->hasUrls() ? mime->urls() : QList<QUrl>();
}

}  // namespace

bool MainWindow::accepts_drag(const QList<QUrl>& urls)
{
    // A drag is accepted when any local URL ends in .xer, even if the file is gone; the drop can
    // still refuse it.
    return !xer_paths(urls, false).isEmpty();
}

bool MainWindow::open_dropped(const QList<QUrl>& urls)
{
    const QStringList paths = xer_paths(urls, true);
    if (paths.isEmpty())
        return false;
    // The first existing .xer file becomes the schedule, the second becomes the baseline, and any
    // further files are ignored.
    _run_analysis(paths.front());
    if (paths.size() > 1) {
        _start_baseline(paths.at(1));
        // This replaces the "Analyzing…" text that `_run_analysis` has just set, so both names
        // show while the two runs proceed.
        _set_status(QStringLiteral("Loading %1 and baseline %2…").arg(file_name(paths.front()), file_name(paths.at(1))));
    }
    return true;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (accepts_drag(urls_of(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    // Each move is judged by the same rule as the entry.
    if (accepts_drag(urls_of(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    // The drop is accepted only when a run has actually started.
    if (open_dropped(urls_of(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

// ---------------------------------------------------------------------------------------------------- the run

AnalysisWorker* MainWindow::_start_worker(const QString& path, QPointer<AnalysisWorker>& slot,
                                          void (MainWindow::*on_done)(const Bundle&),
                                          void (MainWindow::*on_error)(const QString&))
{
    // The worker is given the settings as they stand now, so settings changed later do not affect
    // a run already under way.
    auto* worker = new AnalysisWorker(path, _settings, this);
    // Any earlier worker in this slot keeps running; the identity checks below make its signals
    // no-ops.
    slot = worker;
    // The thread object lives until its run has ended, even when a newer run has replaced it; only the run kept in
    // `slot` is shown, an older one still finishing is dropped.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // The signals are compared with the current slot at delivery time. If file A is opened and
    // then B before A finishes, A's result arrives while `slot` holds B's worker and is dropped.
    // `slot` refers to a member of this window, so the reference outlives the connection.
    connect(worker, &AnalysisWorker::finished, this, [this, worker, &slot, on_done](const Bundle& bundle) {
        if (worker == slot)
            (this->*on_done)(bundle);
    });
    connect(worker, &AnalysisWorker::error, this, [this, worker, &slot, on_error](const QString& message) {
        if (worker == slot)
            (this->*on_error)(message);
    });
    // The worker starts only after every connection exists, so no signal can be missed.
    worker->start();
    return worker;
}

void MainWindow::_run_analysis(const QString& path)
{
    // `_on_analysis_done` later pushes this path to the recent list. When runs overlap it is the
    // newest path, matching the only result that is shown.
    _xer_path = path;
    _set_status(QStringLiteral("Analyzing %1…").arg(file_name(path)));
    _file_label->setText(QStringLiteral("  ") + file_name(path));
    // Only PDF and Excel are switched off here; the other export entries keep their state until
    // the next completed run enables all five.
    _actions.value("export_pdf")->setEnabled(false);
    _actions.value("export_excel")->setEnabled(false);
    // Details from the previous run are hidden so they are not read as belonging to the new file.
    _drilldown->hide();
    _near_critical->hide();

    _start_worker(path, _worker, &MainWindow::_on_analysis_done, &MainWindow::_on_analysis_error);
}

MainWindow::Bundle MainWindow::_lookahead_variant(const Bundle& bundle) const
{
    // The same pointer is returned, with no copy, when there is no reader, the window is 0 or the
    // bundle is null.
    if (!_reader || _lookahead_days == 0 || !bundle)
        return bundle;
    // The window is computed from the reader and merged over the full bundle. Either step may
    // throw, and every caller catches std::exception.
    return std::make_shared<const Doc>(
        engine::merge_lookahead(*bundle, engine::apply_lookahead(*_reader, _settings, _lookahead_days)));
}

void MainWindow::_on_analysis_done(const Bundle& bundle)
{
    // The full bundle is stored first because the look-ahead variant and later window changes
    // derive from it.
    replace_elsewhere(_full_results, bundle);
    std::optional<engine::ScheduleReader> reader = _worker ? _worker->reader() : std::nullopt;
    // When the worker gives no reader, the reader from an earlier run is kept.
    if (reader)
        replace_elsewhere(_reader, std::move(reader));
    try {
        replace_elsewhere(_results, _lookahead_variant(_full_results));
    } catch (const std::exception& e) {
        // On a look-ahead failure the full results are shown instead, so the run still completes.
        replace_elsewhere(_results, _full_results);
        show_box(this, QMessageBox::Critical, QStringLiteral("Look-Ahead Error"), QString::fromUtf8(e.what()));
    }

    const Doc& shown_bundle = *_results;
    _dashboard->load_results(member(shown_bundle, "dcma"), member(shown_bundle, "sq"));
    _stats_bar->load(member(shown_bundle, "stats"));
    _near_critical->load(member(shown_bundle, "stats"));
    _near_critical->show();
    // Index 1 is the results page added in `_build_body`.
    _pages->setCurrentIndex(1);

    for (const char* key : {"export_pdf", "export_excel", "print_preview", "slack", "email"})
        _actions.value(key)->setEnabled(true);
    // Find Activity needs a reader, so it is enabled only when one is held.
    _actions.value("find_activity")->setEnabled(_reader.has_value());
    // A loaded baseline is compared again against the newly shown results.
    _refresh_comparison();

    if (!_xer_path.isEmpty()) {
        try {
            config::push_recent_file(_xer_path.toStdString());
        } catch (const std::exception&) {
            // the recent list is a convenience: a settings folder that cannot be written does not stop the run
        }
    }
    // The snapshot is saved before the trend is read, so this run counts among the records. The
    // first run of a project with one earlier snapshot then has two records and gets a trend.
    _save_snapshot(shown_bundle);
    // The trend is loaded from the archive only while none is held; after that, later runs leave
    // it unchanged.
    if (_trend_revisions.empty())
        _load_trend_from_snapshots(shown_bundle);

    _set_status(run_status_text(shown_bundle));
    // Listeners learn that the run ended and that it succeeded.
    emit analysis_settled(true);
}

void MainWindow::_save_snapshot(const Doc& bundle)
{
    const Doc& group = member(_settings, "snapshots");
    const Doc& auto_save = member(group, "auto_save");
    // Only an explicit false turns saving off; a missing or non-boolean value counts as on.
    if (auto_save.is_boolean() && !auto_save.get<bool>())
        return;
    try {
        config::save_snapshot(bundle);
        // Pruning is done per project name. Text limits such as "30" are read as 30, and absent
        // ones as 0, through whole_number.
        config::prune_snapshots(text_of(member(member(bundle, "dcma"), "project_name")).toStdString(),
                                whole_number(member(group, "max_age_days")),
                                whole_number(member(group, "max_per_project")));
    } catch (...) {
        // snapshots never interrupt an analysis
    }
}

void MainWindow::_load_trend_from_snapshots(const Doc& bundle)
{
    try {
        const auto records =
            config::load_snapshots(text_of(member(member(bundle, "dcma"), "project_name")).toStdString());
        // With fewer than two records no trend is built, and `_trend_revisions` stays empty so the
        // next run tries again.
        if (records.size() < 2)
            return;
        _trend_revisions = config::snapshots_to_analyses(records);
        _trend = engine::build_trend(_trend_revisions, _trend_baseline_index);
    } catch (...) {
        // an unreadable archive leaves the trend empty
    }
}

void MainWindow::_on_analysis_error(const QString& message)
{
    // The previous results stay in the views, and the exports switched off by `_run_analysis` are
    // not turned back on.
    show_box(this, QMessageBox::Critical, QStringLiteral("Analysis Error"),
             QStringLiteral("Failed to parse or analyze the schedule:\n\n%1\n\nMake sure the file is a valid Primavera "
                            "P6 .xer export.")
                 .arg(message));
    _set_status(QStringLiteral("Error – see dialog for details"));
    // Listeners learn that the run ended without results.
    emit analysis_settled(false);
}

void MainWindow::_reload_views()
{
    // Before the first completed run there is nothing to redraw.
    if (!_results)
        return;
    const Doc& results = *_results;
    _dashboard->load_results(member(results, "dcma"), member(results, "sq"));
    _stats_bar->load(member(results, "stats"));
    const Doc& dcma = member(results, "dcma");
    // This line differs from run_status_text: values have no decimals, parts are joined by "-",
    // and a look-ahead tag is added.
    QString text = QStringLiteral("%1  -  DCMA %2%  -  SQ %3%")
                       .arg(text_of(member(dcma, "project_name")),
                            QString::fromStdString(fixed(number_of(member(dcma, "health_score")), 0)),
                            QString::fromStdString(fixed(number_of(member(member(results, "sq"), "quality_score")), 0)));
    if (_lookahead_days > 0)
        text += QStringLiteral(" [Look-ahead: next %1d]").arg(_lookahead_days);
    _set_status(text);
    // The comparison is recomputed so it follows the window now shown.
    _refresh_comparison();
}

// ---------------------------------------------------------------------------------------------------- drill-down

void MainWindow::_on_check_clicked(const Doc& record)
{
    _drilldown->load_check(record);
    _drilldown->show();
    // The drill-down sits in the dashboard tab, so that tab is brought forward; phase-cell clicks
    // arrive here too.
    _tabs->setCurrentIndex(0);
}

Doc MainWindow::gao_practice_record(const Doc& practice)
{
    Doc record = Doc::object();
    record["name"] = member(practice, "name");
    record["metric"] = member(practice, "metric");
    record["guidance"] = member(practice, "guidance");
    record["flagged"] = member(practice, "flagged");
    // The practice's "detail" is shown as the description, and the threshold is left blank.
    record["description"] = member(practice, "detail");
    record["threshold"] = "";
    const Doc& status = member(practice, "status");
    // `passed` is set only for "pass" or "fail"; any other status, or none, leaves the key out.
    if (status == "pass")
        record["passed"] = true;
    else if (status == "fail")
        record["passed"] = false;
    return record;
}

void MainWindow::_on_gao_practice_clicked(const Doc& practice)
{
    _gao_drilldown->load_check(gao_practice_record(practice));
    _gao_drilldown->show();
}

Doc MainWindow::phase_cell_record(const Doc& payload)
{
    const Doc& check = member(payload, "check");
    const Doc& activities = member(payload, "activities");
    QString period = text_of(member(payload, "period_label"));
    // The label is preferred, and the raw period is used when the label is missing or empty.
    if (period.isEmpty())
        period = text_of(member(payload, "period"));
    const std::size_t count = activities.is_array() ? activities.size() : 0;
    Doc record = Doc::object();
    // For check label "DCMA 1" and name "Logic" the name becomes "DCMA 1 – Logic"; with both
    // missing it is just " – ".
    record["name"] = (text_of(member(check, "label")) + QStringLiteral(" – ") + text_of(member(check, "name")))
                         .toStdString();
    record["description"] = ("Flagged activities for period: " + period).toStdString();
    const Doc& guidance = member(check, "guidance");
    // Guidance that is not text is replaced by an empty string.
    record["guidance"] = guidance.is_string() ? guidance : Doc("");
    record["passed"] = member(check, "passed");
    record["flagged"] = activities.is_array() ? activities : Doc::array();
    // With four flagged activities, both the count and the metric are 4 against a threshold of
    // "0"; when the list is not an array, both are 0 and the flagged list is empty.
    record["flagged_count"] = count;
    record["metric"] = count;
    record["threshold"] = "0";
    return record;
}

void MainWindow::_on_phase_cell_clicked(const Doc& payload)
{
    _on_check_clicked(phase_cell_record(payload));
}

// ---------------------------------------------------------------------------------------------------- look-ahead

void MainWindow::set_lookahead(int days)
{
    // The window is kept even before any results exist, so the next run applies it.
    _lookahead_days = days;
    for (const int choice : LOOKAHEAD_CHOICES)
        _actions.value(QStringLiteral("lookahead_%1").arg(choice))->setChecked(choice == days);
    if (!_full_results)
        return;   // the next run applies the window
    try {
        // A 0-day window reuses the full bundle pointer without recomputing it.
        replace_elsewhere(_results, days == 0 ? _full_results : _lookahead_variant(_full_results));
    } catch (const std::exception& e) {
        show_box(this, QMessageBox::Critical, QStringLiteral("Look-Ahead Error"), QString::fromUtf8(e.what()));
        // On failure `_results` and the views stay as they were, while the chosen window and its
        // checkmark have already changed.
        return;
    }
    _reload_views();
}

// ---------------------------------------------------------------------------------------------------- baseline

void MainWindow::_open_baseline()
{
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Open Baseline Schedule"), QString(), XER_FILTER);
    if (path.isEmpty())
        return;
    // The run is asynchronous, so the status below stays until the baseline's done handler
    // replaces it.
    _start_baseline(path);
    _set_status(QStringLiteral("Loading baseline: %1…").arg(file_name(path)));
}

void MainWindow::_start_baseline(const QString& path)
{
    // The path is kept for the "Baseline loaded" message. If a second baseline is opened before
    // the first finishes, only the newer one is shown.
    _baseline_path = path;
    _start_worker(path, _baseline_worker, &MainWindow::_on_baseline_done, &MainWindow::_on_baseline_error);
}

void MainWindow::_on_baseline_done(const Bundle& bundle)
{
    // `_refresh_comparison` below needs the new baseline stored first.
    replace_elsewhere(_baseline_results, bundle);
    _actions.value("clear_baseline")->setEnabled(true);
    _refresh_comparison();
    _set_status(QStringLiteral("Baseline loaded: %1").arg(file_name(_baseline_path)));
}

void MainWindow::_on_baseline_error(const QString& message)
{
    show_box(this, QMessageBox::Critical, QStringLiteral("Baseline Load Error"),
             QStringLiteral("Failed to load baseline schedule:\n\n%1").arg(message));
    // A failed load also drops any baseline loaded earlier.
    replace_elsewhere(_baseline_results, Bundle());
    _baseline_path.clear();
}

void MainWindow::_clear_baseline()
{
    replace_elsewhere(_baseline_results, Bundle());
    _baseline_path.clear();
    _actions.value("clear_baseline")->setEnabled(false);
    // The comparison is emptied directly; `_refresh_comparison` would give the same empty Doc now
    // that the baseline is null.
    _comparison = Doc();
    _set_status(QStringLiteral("Baseline cleared."));
}

void MainWindow::_refresh_comparison()
{
    // Both sides are needed. The current results are used, which may be the look-ahead variant
    // rather than the full bundle.
    if (_baseline_results && _results)
        _comparison = engine::compare_results(*_baseline_results, *_results);
    else
        _comparison = Doc();
}

}  // namespace corvalith::ui
