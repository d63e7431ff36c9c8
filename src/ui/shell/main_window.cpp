/*
 * Runs the application's main window: it builds the menus, the status bar and a two-page body (a
 * welcome page, then a results page with an action bar, a statistics bar and one tab per result
 * view). It turns each user command (open a schedule, a baseline or a trend revision, run a
 * portfolio or a batch, change look-ahead, theme or settings) into a call on the Session or the
 * BatchRun. When their signals come back, it routes the documents to the views by document kind
 * and updates the status bar. All documents live in the Session, not in the widgets. That lets a
 * theme switch throw the whole body away, build it again and reload it through _show_documents.
 * Menu actions are kept in _actions by string key, so the code that later enables or checks them
 * must use the same keys.
 */
#include "ui/shell/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "common/numbers.h"
#include "config/settings.h"
#include "engine/annotations.h"
#include "engine/parser.h"
#include "engine/portfolio.h"
#include "ui/dialogs/about_box.h"
#include "ui/dialogs/activity_search.h"
#include "ui/dialogs/diagnostics_dialog.h"
#include "ui/dialogs/integrity_page.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/session/batch_run.h"
#include "ui/session/pool.h"
#include "ui/session/session.h"
#include "ui/shell/welcome.h"
#include "ui/views/comparison_view.h"
#include "ui/views/dashboard_view.h"
#include "ui/views/gantt_view.h"
#include "ui/views/gao_view.h"
#include "ui/views/montecarlo_view.h"
#include "ui/views/phase_view.h"
#include "ui/views/portfolio_view.h"
#include "ui/views/trend_view.h"
#include "ui/views/views.h"
#include "ui/widgets/doc_text.h"
#include "ui/widgets/drilldown.h"
#include "ui/widgets/prompts.h"
#include "ui/widgets/stats_bar.h"
#include "ui/widgets/theme.h"

namespace corvalith::ui {

namespace {

// XML exports (P6 XML, Microsoft Project XML) are read as XER files are; the kind is told from the content.
const QString XER_FILTER =
    QStringLiteral("Primavera P6 XER (*.xer);;P6 XML or Microsoft Project XML (*.xml);;All Files (*)");
// Zero stands for the whole schedule. Each value becomes a checkable menu entry keyed
// "lookahead_<days>", and set_lookahead walks this same list to uncheck the others. A value added
// here therefore gets both its entry and its unchecking.
constexpr int LOOKAHEAD_CHOICES[] = {0, 30, 60, 90};

// Keeps only the last path component, for labels and status messages; for example
// "/plans/site/north.xer" gives "north.xer".
QString file_name(const QString& path)
{
    return QFileInfo(path).fileName();
}

// Anything that is not a string (null, a number, a missing member) reads as an empty QString, so
// callers test isEmpty() rather than the type.
QString text_of(const Doc& value)
{
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// A missing or non-numeric value gives the fallback, which is 0 unless the caller passes another,
// so summaries show 0 instead of failing.
double number_of(const Doc& value, double fallback = 0.0)
{
    return value.is_number() ? value.get<double>() : fallback;
}

// Only the extension is checked, case-insensitively, so "PLAN.XML" passes; the content is looked
// at only when the file is parsed.
bool is_xer_path(const QString& path)
{
    return path.endsWith(QStringLiteral(".xer"), Qt::CaseInsensitive) ||
           path.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive);
}

// A drop-down list in the theme's colours: the style sheet draws its box, this draws its arrow.
class ChoiceBox : public QComboBox
{
public:
    using QComboBox::QComboBox;

protected:
    // The base class paints first, including the style-sheet box, and the arrow is drawn over it;
    // painting in the other order would let the box cover the arrow.
    void paintEvent(QPaintEvent* event) override
    {
        QComboBox::paintEvent(event);
        QPainter painter(this);
        painter.setPen(QColor(colors().TEXT_SECONDARY));
        // The glyph sits right-aligned and vertically centred, 8 pixels in from the right edge of
        // the widget.
        painter.drawText(rect().adjusted(0, 0, -8, 0), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("▾"));
    }
};

// Turns an absent document into one shared empty Doc, so the accessors can return a reference in
// every case; a caller cannot tell "absent" from "empty" this way.
const Doc& shown(const SharedDoc& document)
{
    // A function-local static lives until the program ends, so the reference handed out for the
    // empty case stays valid.
    static const Doc none;
    return document ? *document : none;
}

} // namespace

// The order matters here: settings are loaded before the theme is chosen, and the theme is applied
// before any widget is built, because the builders read colors() into their style sheets.
MainWindow::MainWindow(const QString& theme)
    : _session(new Session(this)), _batch(new BatchRun(this)), _mailbox(std::make_shared<Mailbox>(this))
{
    _session->set_settings(config::load_settings());
    const QString saved = text_of(member(member(_session->settings(), "ui"), "theme"));
    // An explicit theme argument wins, then the saved "ui.theme" setting, then "dark" when neither
    // is set.
    const QString wanted = !theme.isEmpty() ? theme : saved.isEmpty() ? QStringLiteral("dark") : saved;
    // Both sides are reduced to "is it light", so for example wanted "dark" while "dark" is
    // active, or any non-light name while a non-light theme is active, skips the switch.
    if ((wanted == QStringLiteral("light")) != (active_theme() == QStringLiteral("light"))) {
        set_theme(wanted);
        // The palette is pushed to the application only when the running instance is a
        // QApplication; otherwise only the theme choice is recorded.
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
            apply_theme(*app);
    }

    setWindowTitle(QStringLiteral("Corvalith"));
    setMinimumSize(1200, 780);
    resize(1400, 900);
    setAcceptDrops(true);
    // The run summary lives in a label of its own: a menu entry's empty status tip would wipe a status message.
    _status_label = new QLabel(this);
    _status_label->setObjectName(QStringLiteral("statusText"));
    _status_label->setContentsMargins(6, 0, 6, 0);
    statusBar()->addWidget(_status_label, 1);
    // Hidden until an integrity check reports a failure; its text holds a link whose activation
    // opens the diagnostics on the integrity page.
    _integrity_notice = new QLabel(this);
    _integrity_notice->setObjectName(QStringLiteral("integrityNotice"));
    _integrity_notice->setContentsMargins(6, 0, 6, 0);
    _integrity_notice->setTextFormat(Qt::RichText);
    _integrity_notice->setToolTip(
        QStringLiteral("The dates and float stored in the file do not follow from its own logic, calendars and "
                       "progress as read. Click for the activities that differ and why."));
    _integrity_notice->hide();
    connect(_integrity_notice, &QLabel::linkActivated, this, [this] { show_panel("diagnostics-integrity"); });
    statusBar()->addPermanentWidget(_integrity_notice);
    // One Cancel button serves three kinds of run. Each run shows it when it starts and hides it
    // when it settles.
    _cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
    _cancel_button->setObjectName(QStringLiteral("secondary"));
    _cancel_button->setToolTip(QStringLiteral("Stop the portfolio run after the schedule in hand"));
    _cancel_button->hide();
    connect(_cancel_button, &QPushButton::clicked, this, [this] {
        // The click stops one run, chosen by priority: a report job first, then a running batch,
        // and otherwise the portfolio run.
        if (_report_job_running)
            _cancel_report_job();
        else if (_batch->running())
            _batch->cancel();
        else
            _session->cancel_portfolio();
    });
    statusBar()->addPermanentWidget(_cancel_button);
    // Menus come first because they fill _actions, which the session handlers later look up by key
    // to enable or check entries.
    _build_menus();
    _build_body();
    _connect_session();
    _connect_batch();
    _set_status(QStringLiteral("Ready  –  Open a .xer file to begin"));
}

MainWindow::~MainWindow()
{
    // Stops any report job still running and closes the mailbox; the mailbox is shared-owned, so
    // other holders of it may outlive the window.
    _report_cancel.cancel();
    _mailbox->close();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    _session->cancel(); // runs still going end at their next checkpoint; nobody waits for them
    // The close itself then goes ahead as usual; cancelling does not block it.
    QMainWindow::closeEvent(event);
}

const Doc& MainWindow::results() const
{
    // The reference points into the session's current document, or to the shared empty Doc. It
    // stays meaningful only while the session keeps that document, so callers should not hold it
    // across a new run.
    return shown(_session->results());
}

const Doc& MainWindow::full_results() const
{
    return shown(_session->full_results());
}

const Doc& MainWindow::baseline_results() const
{
    return shown(_session->baseline_results());
}

const Doc& MainWindow::comparison() const
{
    return shown(_session->comparison());
}

const Doc& MainWindow::trend() const
{
    return shown(_session->trend());
}

const std::vector<Doc>& MainWindow::trend_revisions() const
{
    // Handed out by reference straight from the session, with no copy made here.
    return _session->trend_revisions();
}

int MainWindow::lookahead_days() const
{
    return _session->lookahead_days();
}

// ---------------------------------------------------------------------------------------------------- building

QAction* MainWindow::_add_action(QMenu* menu, const QString& key, const QString& text, const QKeySequence& shortcut,
                                 bool enabled)
{
    // Each action is stored in _actions under its key, and later code finds it with value(key). A
    // misspelt key yields a null action, and a repeated key replaces the earlier entry.
    QAction* action = menu->addAction(text);
    // An empty sequence, as the default-constructed {} or an empty string gives, leaves the action
    // with no shortcut.
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    action->setEnabled(enabled);
    _actions.insert(key, action);
    return action;
}

// Export, report and search actions are created disabled; _on_analysis_ready enables them once a
// schedule has been analysed.
void MainWindow::_build_menus()
{
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    connect(_add_action(file, "open", QStringLiteral("&Open XER…"), QKeySequence::Open), &QAction::triggered, this,
            &MainWindow::_open_file);
    connect(_add_action(file, "portfolio_files", QStringLiteral("Open &Portfolio (multiple)…"),
                        QKeySequence(QStringLiteral("Ctrl+Shift+O"))),
            &QAction::triggered, this, &MainWindow::_portfolio_from_files);
    connect(_add_action(file, "portfolio_folder", QStringLiteral("Open Portfolio &Folder…")), &QAction::triggered, this,
            &MainWindow::_portfolio_from_folder);
    // The recent list is rebuilt each time the submenu is about to open, so it lists files opened
    // since start-up. It is also built once here so that it is not blank before the first open.
    _recent_menu = file->addMenu(QStringLiteral("Open &Recent"));
    connect(_recent_menu, &QMenu::aboutToShow, this, &MainWindow::_rebuild_recent_menu);
    _rebuild_recent_menu();
    connect(_add_action(file, "open_baseline", QStringLiteral("Open &Baseline for Comparison…"),
                        QKeySequence(QStringLiteral("Ctrl+B"))),
            &QAction::triggered, this, &MainWindow::_open_baseline);
    // Starts disabled; the baseline_ready handler enables it once a baseline has actually loaded.
    connect(_add_action(file, "clear_baseline", QStringLiteral("Clear Baseline"), {}, false), &QAction::triggered, this,
            [this] {
                _session->clear_baseline(); // the comparison follows: it is cleared
                _baseline_path.clear();
                _actions.value("clear_baseline")->setEnabled(false);
                _set_status(QStringLiteral("Baseline cleared."));
            });
    connect(_add_action(file, "add_revision", QStringLiteral("Add Revision to &Trend…")), &QAction::triggered, this,
            &MainWindow::_add_revision);
    file->addSeparator();
    // Each row gives the action key, the menu text and the shortcut text. An empty shortcut string
    // becomes an empty QKeySequence and so no shortcut.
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
    // Keyed like the table above. commands.at() throws std::out_of_range for a key it lacks, so
    // every row of the table needs a command here.
    const std::map<std::string, std::function<void()>> commands = {
        {"export_pdf", [this] { export_report(false); }}, {"export_excel", [this] { export_report(true); }},
        {"slack", [this] { send_to_slack(); }},           {"email", [this] { email_report(); }},
        {"print_preview", [this] { print_preview(); }},
    };
    // All report actions start disabled, since there is nothing to export before an analysis.
    for (const auto& entry : exports)
        connect(_add_action(file, entry.key, QString::fromUtf8(entry.text),
                            QKeySequence(QString::fromUtf8(entry.shortcut)), false),
                &QAction::triggered, this, commands.at(entry.key));
    file->addSeparator();
    connect(_add_action(file, "batch_compare", QStringLiteral("Batch Compare Folder…")), &QAction::triggered, this,
            &MainWindow::batch_compare);
    file->addSeparator();
    connect(_add_action(file, "quit", QStringLiteral("&Quit"), QKeySequence::Quit), &QAction::triggered, this,
            &QWidget::close);

    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    connect(_add_action(edit, "find_activity", QStringLiteral("&Find Activity…"),
                        QKeySequence(QStringLiteral("Ctrl+F")), false),
            &QAction::triggered, this, &MainWindow::find_activity);
    edit->addSeparator();
    connect(_add_action(edit, "settings", QStringLiteral("&Settings…"), QKeySequence(QStringLiteral("Ctrl+,"))),
            &QAction::triggered, this, &MainWindow::edit_settings);

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    QMenu* lookahead = view->addMenu(QStringLiteral("Look-Ahead"));
    // Only "Full Schedule" (0 days) starts checked. The entries are checkable but not grouped, so
    // set_lookahead keeps exactly one of them checked.
    for (const int days : LOOKAHEAD_CHOICES) {
        const QString text = days == 0 ? QStringLiteral("Full Schedule") : QStringLiteral("Next %1 days").arg(days);
        QAction* action = _add_action(lookahead, QStringLiteral("lookahead_%1").arg(days), text);
        action->setCheckable(true);
        action->setChecked(days == 0);
        connect(action, &QAction::triggered, this, [this, days] { set_lookahead(days); });
    }
    view->addSeparator();
    QMenu* theme = view->addMenu(QStringLiteral("Theme"));
    // The initial checks follow the theme already active. A click passes "dark" or "light" to
    // switch_theme, which then sets both checks again.
    const bool light = active_theme() == QStringLiteral("light");
    for (const char* name : {"Dark", "Light"}) {
        const QString text = QString::fromUtf8(name);
        QAction* action = _add_action(theme, QStringLiteral("theme_") + text.toLower(), text);
        action->setCheckable(true);
        action->setChecked((text == QStringLiteral("Light")) == light);
        connect(action, &QAction::triggered, this, [this, text] { switch_theme(text.toLower()); });
    }

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    connect(_add_action(help, "diagnostics", QStringLiteral("View &Diagnostics…")), &QAction::triggered, this,
            &MainWindow::show_diagnostics);
    help->addSeparator();
    connect(_add_action(help, "about", QStringLiteral("&About")), &QAction::triggered, this, &MainWindow::show_about);
}

// Page 0 is the welcome widget and page 1 the results page; elsewhere the code uses index 1 to
// show results, so this order must hold. rebuild_views calls this again to make a fresh body.
void MainWindow::_build_body()
{
    _pages = new QStackedWidget(this);
    auto* welcome = new WelcomeWidget(_pages);
    connect(welcome, &WelcomeWidget::open_requested, this, &MainWindow::_open_file);
    _pages->addWidget(welcome);
    _pages->addWidget(_build_results_page());
    setCentralWidget(_pages);
}

// The bar holds the loaded file's name, the project chooser and the open and export buttons,
// coloured from the palette in force when it is built.
QWidget* MainWindow::_build_action_bar()
{
    const Palette& c = colors();
    auto* bar = new QFrame;
    bar->setObjectName(QStringLiteral("actionBar"));
    bar->setFixedHeight(50);
    bar->setStyleSheet(
        QStringLiteral("QFrame#actionBar { background: %1; border-bottom: 1px solid %2; }").arg(c.BG_HEADER, c.BORDER));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 0, 16, 0);
    _file_label = new QLabel(QStringLiteral("No file loaded"), bar);
    _file_label->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(c.TEXT_SECONDARY));
    row->addWidget(_file_label);
    // A file that holds several projects with activities offers them here; choosing one analyses it alone.
    _project_box = new ChoiceBox(bar);
    _project_box->setObjectName(QStringLiteral("projectChoice"));
    _project_box->setToolTip(QStringLiteral("This file holds several projects: analyse all of them or one alone"));
    _project_box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    _project_box->hide();
    // activated fires only on a user's choice. The item data holds the project short name, or an
    // empty string for the all-projects entry. The file is analysed again only when the choice
    // differs from the project of the current results.
    connect(_project_box, &QComboBox::activated, this, [this](int index) {
        const QString project = _project_box->itemData(index).toString();
        if (project != _session->results_project())
            open_schedule(_xer_path, project);
    });
    row->addSpacing(12);
    row->addWidget(_project_box);
    row->addStretch(1);
    // Builds one fixed-height button, adds it to the row with a 4-pixel gap after it, and returns
    // it so the caller can connect it; an empty object name keeps the default style.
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
    connect(button(QStringLiteral("Export PDF"), {}), &QPushButton::clicked, this, [this] { export_report(false); });
    connect(button(QStringLiteral("Export Excel"), {}), &QPushButton::clicked, this, [this] { export_report(true); });
    return bar;
}

// Stacks the action bar, the statistics bar and the tabs in one column with no margins or spacing;
// the tabs take all the height that is left (stretch 1).
QWidget* MainWindow::_build_results_page()
{
    const Palette& c = colors();
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(_build_action_bar());
    _stats_bar = new StatsBar(page);
    _stats_bar->hide(); // until a schedule is shown: a portfolio alone has no statistics to show
    column->addWidget(_stats_bar);

    _tabs = new QTabWidget(page);
    _tabs->setStyleSheet(
        QStringLiteral("QTabWidget::pane { border: none; background: %1; }"
                       "QTabBar::tab { background: %2; color: %3; padding: 8px 14px; border: none; "
                       "border-bottom: 2px solid transparent; font-size: 13px; }"
                       "QTabBar::tab:selected { color: %4; font-weight: bold; border-bottom: 2px solid %5; }"
                       "QTabBar::tab:hover { color: %4; background: %6; }")
            .arg(c.BG_BASE, c.BG_HEADER, c.TEXT_SECONDARY, c.TEXT_PRIMARY, c.ACCENT_BLUE, c.BG_CARD));
    // Every tab stays in view down to the minimum window width; spare width is shared among them.
    _tabs->tabBar()->setExpanding(true);
    _tabs->tabBar()->setElideMode(Qt::ElideNone);
    _build_views();
    column->addWidget(_tabs, 1);
    return page;
}

void MainWindow::_build_views()
{
    // One tab is made for each entry of result_views(), in that order, and _views keeps the same
    // order. Tab index 0 is therefore the first entry's view.
    for (const ViewEntry& entry : result_views()) {
        ResultView* view = entry.make();
        _views.push_back(view);
        _tabs->addTab(view, entry.label);
    }
    // Shared by the dashboard and the GAOView, so notes edited from either reach
    // edit_activity_note.
    const auto edit_note = [this](const QString& code, const QString& name) { edit_activity_note(code, name); };
    if (DashboardView* board = dashboard()) {
        // A click on a check tile brings the dashboard tab to the front.
        connect(board, &DashboardView::check_clicked, this, [this] { _tabs->setCurrentWidget(dashboard()); });
        connect(board, &DashboardView::edit_note_requested, this, edit_note);
        // Applies the saved split once the dashboard exists and starts saving it as the user
        // drags.
        _restore_split(board);
    }
    for (ResultView* view : _views) {
        if (auto* gao = qobject_cast<GAOView*>(view)) {
            connect(gao, &GAOView::edit_note_requested, this, edit_note);
            // A practice opens the GAO tab's own panel; the tab stays.
            connect(gao, &GAOView::practice_clicked, gao, &GAOView::show_practice);
        }
        if (auto* phase = qobject_cast<PhaseViewWidget*>(view))
            connect(phase, &PhaseViewWidget::cell_clicked, this,
                    [this](const Doc& payload) { _show_record(PhaseViewWidget::cell_record(payload)); });
        if (auto* trend = qobject_cast<TrendView*>(view)) {
            connect(trend, &TrendView::add_revision_requested, this, &MainWindow::_add_revision);
            connect(trend, &TrendView::clear_requested, this, [this] {
                _session->clear_trend();
                _set_status(QStringLiteral("Trend cleared."));
            });
            // Queued: the trend is built anew and shown in the selector that is still announcing the choice.
            connect(trend, &TrendView::baseline_changed, _session, &Session::set_trend_baseline, Qt::QueuedConnection);
            connect(trend, &TrendView::clear_snapshots_requested, this, &MainWindow::_clear_snapshots);
        }
        // The Monte Carlo view is given the session pointer directly, unlike the other views,
        // which are reached only through signals.
        if (auto* runs = qobject_cast<MonteCarloView*>(view))
            runs->set_session(_session);
        if (auto* portfolio = qobject_cast<PortfolioView*>(view))
            connect(portfolio, &PortfolioView::project_activated, this, [this](const QString& path) {
                // An empty path or one that is not an existing file is ignored. Otherwise the
                // schedule is opened and the first tab is shown.
                if (path.isEmpty() || !QFileInfo(path).isFile())
                    return;
                open_schedule(path);
                _tabs->setCurrentIndex(0);
            });
    }
}

void MainWindow::rebuild_views()
{
    // The page and tab indices are kept so the rebuilt body can show the same place; the new body
    // is built the same way, so the indices mean the same tabs.
    const int page = _pages->currentIndex();
    const int tab = _tabs->currentIndex();
    // Every widget of the body was styled with the old colours: the whole body is built anew. The documents live
    // in the session, so nothing shown is lost.
    QWidget* old = takeCentralWidget();
    // Cleared first because _build_views appends to it; the old pointers belong to the body that
    // is about to go.
    _views.clear();
    _build_body();
    // Deletion waits for the event loop, so a call that came from a widget of the old body can
    // return before that widget is destroyed.
    if (old)
        old->deleteLater();
    if (isVisible())
        centralWidget()->show(); // at once, not at the next turn of the event loop: tabs lay out when shown
    // Refills the new views from the session's documents before the saved indices are restored.
    _show_documents();
    _pages->setCurrentIndex(page);
    _tabs->setCurrentIndex(tab);
}

void MainWindow::_show_documents()
{
    // The analysis is shown only when there is one, since _show_analysis dereferences it. The
    // other kinds are passed even when null, so their views clear.
    if (const SharedDoc& results = _session->results())
        _show_analysis(results);
    _load_views(DocumentKind::COMPARISON, _session->comparison());
    _load_views(DocumentKind::CHANGES, _session->changes());
    _load_views(DocumentKind::TREND, _session->trend());
    _load_views(DocumentKind::PORTFOLIO, _session->portfolio());
    // Risk results go to the views only when present, so the risk views are left untouched when
    // there are none.
    if (const SharedDoc& risk = _session->risk_results())
        _load_views(DocumentKind::RISK, risk);
}

// With save set, the theme name is written under "ui.theme", and the constructor picks it up at
// the next start. Both theme menu entries are set from the theme actually active after the switch.
void MainWindow::switch_theme(const QString& name, bool save)
{
    set_theme(name);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        apply_theme(*app);
    const bool light = active_theme() == QStringLiteral("light");
    _actions.value("theme_light")->setChecked(light);
    _actions.value("theme_dark")->setChecked(!light);
    if (save)
        _remember_ui("theme", active_theme().toStdString());
    // A rebuild that throws leaves the new theme in force and only reports the problem in the
    // status bar.
    try {
        rebuild_views();
    } catch (const std::exception& error) {
        _set_status(QStringLiteral("Theme switched. (rebuild warning: %1)").arg(QString::fromUtf8(error.what())));
    }
}

bool MainWindow::select_tab(const QString& title)
{
    // A tab matches when its label ends with the title, ignoring case, so a label such as "📈
    // Trend" matches "trend". The first match wins, and false means no tab matched.
    for (int i = 0; i < _tabs->count(); ++i) {
        if (_tabs->tabText(i).endsWith(title, Qt::CaseInsensitive)) {
            _tabs->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

// Opens a panel by name and returns whether it could; the named panels cover the About box,
// changes, diagnostics, settings pages, input editors, search, and dashboard records.
bool MainWindow::show_panel(const QString& name)
{
    if (name == QStringLiteral("about")) {
        show_about();
        return true;
    }
    if (name == QStringLiteral("changes")) {
        // The changes are the second page (index 1) of each Comparison view's stack.
        select_tab(QStringLiteral("Comparison"));
        for (ResultView* view : _views)
            if (auto* comparison = qobject_cast<ComparisonView*>(view))
                comparison->pages()->setCurrentIndex(1);
        return true;
    }
    if (name == QStringLiteral("diagnostics") || name == QStringLiteral("diagnostics-integrity")) {
        show_diagnostics();
        // show_diagnostics opens a new dialog each time, and findChild returns the first matching
        // child it finds; for "diagnostics-integrity" that dialog is turned to page 1.
        if (name != QStringLiteral("diagnostics"))
            if (auto* dialog = findChild<DiagnosticsDialog*>())
                dialog->pages()->setCurrentIndex(1);
        return true;
    }
    if (name == QStringLiteral("settings") || name.startsWith(QStringLiteral("settings-"))) {
        bool ok = true;
        // "settings" means page 1; "settings-N" reads N from after the 9-character prefix. For
        // example "settings-3" gives 3 and opens tab index 2. "settings-x" fails toInt, and
        // "settings-9" falls outside 1..8, so both return false before any dialog opens.
        const int page = name == QStringLiteral("settings") ? 1 : name.mid(9).toInt(&ok);
        if (!ok || page < 1 || page > 8)
            return false;
        edit_settings();
        if (auto* dialog = findChild<SettingsDialog*>())
            dialog->tabs()->setCurrentIndex(page - 1);
        return true;
    }
    const QStringList editors{"estimates", "correlation", "risk-register"};
    // The position in this list (0, 1 or 2) picks the editor. The editors need a Monte Carlo view
    // that has been given a schedule path, so before any analysis they return false.
    if (editors.contains(name)) {
        MonteCarloView* runs = monte_carlo();
        if (!runs || runs->xer_path().isEmpty())
            return false;
        runs->edit_inputs(static_cast<int>(editors.indexOf(name)));
        return true;
    }
    if (name == QStringLiteral("search")) {
        find_activity();
        // find_activity returns early without a reader, so the result reports whether a search
        // dialog could open.
        return _session->reader() != nullptr;
    }
    DashboardView* board = dashboard();
    // The remaining names are dashboard records, which need both the dashboard and current
    // results.
    if (!board || !_session->results())
        return false;
    const Doc* record = nullptr;
    if (name == QStringLiteral("near-critical")) {
        record = &board->near_critical_tile()->record();
    } else {
        // "dcma-3" splits into "dcma" and "3" and picks checks[2] of the dcma group. A name
        // without exactly one dash, an unknown group or a number outside 1..size leaves record
        // null, and the call returns false.
        const QStringList parts = name.split(QLatin1Char('-'));
        bool ok = false;
        const int number = parts.size() == 2 ? parts[1].toInt(&ok) : 0;
        const char* group = parts.value(0) == QStringLiteral("dcma") ? "dcma"
                            : parts.value(0) == QStringLiteral("sq") ? "sq"
                                                                     : nullptr;
        const Doc& checks = member(member(*_session->results(), group ? group : ""), "checks");
        if (ok && group && number >= 1 && checks.is_array() && std::size_t(number) <= checks.size())
            record = &checks[std::size_t(number) - 1];
    }
    // A check entry that is present but null counts as not found.
    if (!record || record->is_null())
        return false;
    _show_record(*record);
    return true;
}

DashboardView* MainWindow::dashboard() const
{
    // Linear scan over _views on each call. It returns null before the views exist or when no view
    // is a DashboardView.
    for (ResultView* view : _views)
        if (auto* board = qobject_cast<DashboardView*>(view))
            return board;
    return nullptr;
}

MonteCarloView* MainWindow::monte_carlo() const
{
    for (ResultView* view : _views)
        if (auto* view_of_runs = qobject_cast<MonteCarloView*>(view))
            return view_of_runs;
    return nullptr;
}

DrillDownWidget* MainWindow::drilldown() const
{
    // Both helpers go through the dashboard and give null when there is no dashboard.
    return dashboard() ? dashboard()->drilldown() : nullptr;
}

NearCriticalTile* MainWindow::near_critical_tile() const
{
    return dashboard() ? dashboard()->near_critical_tile() : nullptr;
}

// ---------------------------------------------------------------------------------------------------- status

QString MainWindow::integrity_notice() const
{
    // Hidden text is not reported, so a cleared or hidden notice reads as empty.
    return _integrity_notice->isVisible() ? _integrity_notice->text() : QString();
}

void MainWindow::_show_integrity_notice(const SharedDoc& check)
{
    // The notice shows only when "passed" is an explicit false. A null check, a missing or
    // non-boolean flag, or true all hide it and clear its text.
    const Doc& passed = check ? member(*check, "passed") : Doc();
    if (!passed.is_boolean() || passed.get<bool>()) {
        _integrity_notice->hide();
        _integrity_notice->clear();
        return;
    }
    const Doc& rate = member(*check, "agreement_rate");
    // The rate is a fraction; for example 0.873 becomes "87.3 %". A rate that is not a number
    // reads as "too few".
    const QString share = rate.is_number()
                              ? QString::fromStdString(fixed(rate.get<double>() * 100.0, 1)) + QStringLiteral(" %")
                              : QStringLiteral("too few");
    _integrity_notice->setText(
        QStringLiteral("<span style=\"color:%1;\">⚠ Integrity: only %2 of the stored dates follow from the file's "
                       "logic</span> &nbsp;<a href=\"integrity\" style=\"color:%3;\">Details…</a>")
            .arg(colors().ACCENT_AMBER, share, colors().ACCENT_BLUE));
    _integrity_notice->show();
}

QString MainWindow::status_text() const
{
    // Returns the run summary label, not the status bar's temporary message.
    return _status_label->text();
}

void MainWindow::_set_status(const QString& text)
{
    _status_label->setText(text);
}

// ---------------------------------------------------------------------------------------------------- the split

namespace {

// Key of the dashboard's splitter sizes under the "ui" section of the settings.
const char* const SPLIT_KEY = "dashboard_split";

} // namespace

void MainWindow::_restore_split(DashboardView* board)
{
    // A saved split that is not two sizes in pixels is ignored (the panel then fits its rows).
    const Doc& saved = member(member(_session->settings(), "ui"), SPLIT_KEY);
    // A size that is not an integer reads as 0, and others are clamped to 0..100000; for example a
    // saved [300, -5] becomes {300, 0}.
    const auto pixels = [](const Doc& size) {
        return size.is_number_integer()
                   ? static_cast<int>(std::clamp<std::int64_t>(size.get<std::int64_t>(), 0, 100000))
                   : 0;
    };
    if (saved.is_array() && saved.size() == 2)
        board->set_split({pixels(saved[0]), pixels(saved[1])});
    QSplitter* splitter = board->splitter();
    // Parented to the splitter, so the timer goes away with the dashboard when the body is
    // rebuilt.
    auto* save_later = new QTimer(splitter);
    save_later->setSingleShot(true);
    save_later->setInterval(400);
    // Each move restarts the single-shot 400 ms timer, so a drag is written once, 400 ms after it
    // stops.
    connect(splitter, &QSplitter::splitterMoved, save_later, qOverload<>(&QTimer::start));
    connect(save_later, &QTimer::timeout, this, [this, splitter] {
        const QList<int> sizes = splitter->sizes();
        // Only two positive sizes are saved, so a collapsed pane is never stored as the layout.
        if (sizes.size() == 2 && sizes[0] > 0 && sizes[1] > 0)
            _remember_ui(SPLIT_KEY, Doc::array({sizes[0], sizes[1]}));
    });
}

void MainWindow::_remember_ui(const char* key, const Doc& value)
{
    // Reads the stored settings first so that a change made elsewhere since the window opened is kept.
    try {
        // The value is set in the freshly loaded settings and saved; the session's own copy is
        // then updated so later reads agree, but only when that copy is an object.
        Doc settings = config::load_settings();
        settings["ui"][key] = value;
        config::save_settings(settings);
        Doc mine = _session->settings();
        if (mine.is_object()) {
            mine["ui"][key] = value;
            _session->set_settings(std::move(mine));
        }
    } catch (const std::exception& error) {
        // Any failure, including one while saving the theme, is reported with this layout wording
        // in the status bar and is not raised further.
        _set_status(QStringLiteral("Could not save the window layout: %1").arg(QString::fromUtf8(error.what())));
    }
}

QString MainWindow::run_status_text(const Doc& bundle)
{
    const Doc& dcma = member(bundle, "dcma");
    const Doc& stats = member(bundle, "stats");
    // Joins, in order: project name, activity count, DCMA health score, SQ quality score, and then
    // the optional parts below.
    QString text = QStringLiteral("%1  •  %2 activities  •  DCMA %3%  •  SQ %4%")
                       .arg(text_of(member(dcma, "project_name")), count_text(member(dcma, "activity_count")),
                            QString::fromStdString(shortest(number_of(member(dcma, "health_score")))),
                            QString::fromStdString(shortest(number_of(member(member(bundle, "sq"), "quality_score")))));
    const Doc& cp_length = member(stats, "cp_length_days");
    // The critical-path length is added only when it is a number other than zero, rounded to whole
    // days.
    if (cp_length.is_number() && number_of(cp_length) != 0.0)
        text += QStringLiteral("  •  CP %1d").arg(QString::fromStdString(fixed(number_of(cp_length), 0)));
    const Doc& near_critical = member(stats, "near_critical");
    // The near-critical count is always shown and reads 0 when the list is missing.
    text += QStringLiteral("  •  %1 near-critical")
                .arg(QString::fromStdString(
                    thousands(near_critical.is_array() ? static_cast<std::int64_t>(near_critical.size()) : 0)));
    const Doc& warnings = member(bundle, "warnings");
    // Warnings are added only when the array has entries; for example two warnings add "⚠ 2
    // warning(s)".
    if (warnings.is_array() && !warnings.empty())
        text += QStringLiteral("  •  ⚠ %1 warning(s)").arg(warnings.size());
    return text;
}

// ---------------------------------------------------------------------------------------------------- opening

void MainWindow::_open_file()
{
    const QString path = prompts::open_file(this, QStringLiteral("Open P6 Schedule"), XER_FILTER);
    // An empty path means the dialog was cancelled, and nothing happens.
    if (!path.isEmpty())
        open_schedule(path);
}

void MainWindow::_rebuild_recent_menu()
{
    // The menu is emptied and refilled on each call, so entries from the previous opening never
    // pile up.
    _recent_menu->clear();
    std::vector<std::string> recent;
    try {
        // A list that cannot be read shows as the disabled "(no recent files)" entry.
        recent = config::load_recent_files();
    } catch (const std::exception&) {
        recent.clear(); // an unreadable list reads as empty
    }
    if (recent.empty()) {
        _recent_menu->addAction(QStringLiteral("(no recent files)"))->setEnabled(false);
        return;
    }
    int number = 0;
    for (const std::string& entry : recent) {
        const QString path = QString::fromStdString(entry);
        // Entries are numbered from 1 with & mnemonics, show the file name, and carry the full
        // path as their tooltip.
        QAction* action = _recent_menu->addAction(QStringLiteral("&%1  %2").arg(++number).arg(file_name(path)));
        action->setToolTip(path);
        connect(action, &QAction::triggered, this, [this, path] {
            // Existence is checked at click time, since a listed file may have been moved or
            // deleted since it was recorded.
            if (!QFileInfo(path).isFile()) {
                prompts::message(this, QMessageBox::Warning, QStringLiteral("File Not Found"),
                                 QStringLiteral("This file no longer exists:\n%1").arg(path));
                return;
            }
            open_schedule(path);
        });
    }
    _recent_menu->addSeparator();
    // Errors are dropped; the menu is rebuilt when next opened, so it then shows whatever the list
    // now holds.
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
    // Non-local URLs are skipped and the drop order is kept; existing_only adds a file-system
    // check for each path.
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (is_xer_path(path) && (!existing_only || QFileInfo(path).isFile()))
            paths.push_back(path);
    }
    return paths;
}

QList<QUrl> urls_of(const QMimeData* mime)
{
    return mime && mime->hasUrls() ? mime->urls() : QList<QUrl>();
}

} // namespace

bool MainWindow::accepts_drag(const QList<QUrl>& urls)
{
    // Existence is not checked while hovering, so no file access happens per drag move; dropEvent
    // then keeps only existing files.
    return !xer_paths(urls, false).isEmpty();
}

bool MainWindow::open_dropped(const QList<QUrl>& urls)
{
    // The first existing schedule is opened, the second becomes the baseline, and any more are
    // ignored.
    const QStringList paths = xer_paths(urls, true);
    if (paths.isEmpty())
        return false;
    open_schedule(paths.front());
    if (paths.size() > 1) {
        _start_baseline(paths.at(1));
        // Set after open_schedule, so it replaces that call's "Analyzing" message with one naming
        // both files.
        _set_status(
            QStringLiteral("Loading %1 and baseline %2…").arg(file_name(paths.front()), file_name(paths.at(1))));
    }
    return true;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Enter and move must both accept; Qt refuses the drop if either ignores the event.
    if (accepts_drag(urls_of(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (accepts_drag(urls_of(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    if (open_dropped(urls_of(event->mimeData())))
        event->acceptProposedAction();
    else
        event->ignore();
}

// ---------------------------------------------------------------------------------------------------- the runs

void MainWindow::_connect_session()
{
    // The handlers update widgets built in _build_body, so session documents reach the views only
    // through these connections.
    connect(_session, &Session::analysis_ready, this, &MainWindow::_on_analysis_ready);
    // The path argument of the failure signal is not used; only the message is shown.
    connect(_session, &Session::analysis_failed, this,
            [this](const QString&, const QString& message) { _on_analysis_failed(message); });
    connect(_session, &Session::lookahead_ready, this, &MainWindow::_on_lookahead_ready);
    connect(_session, &Session::lookahead_failed, this, [this](const QString& message) {
        prompts::message(this, QMessageBox::Critical, QStringLiteral("Look-Ahead Error"), message);
    });
    connect(_session, &Session::baseline_ready, this, [this](const SharedDoc&) {
        // The clear action is enabled only here, and the status names the file recorded by
        // _start_baseline.
        _actions.value("clear_baseline")->setEnabled(true);
        _set_status(QStringLiteral("Baseline loaded: %1").arg(file_name(_baseline_path)));
    });
    connect(_session, &Session::baseline_failed, this, [this](const QString&, const QString& message) {
        prompts::message(this, QMessageBox::Critical, QStringLiteral("Baseline Load Error"),
                         QStringLiteral("Failed to load baseline schedule:\n\n%1").arg(message));
        // A failed load forgets the path but leaves the clear action as it was.
        _baseline_path.clear();
    });
    connect(_session, &Session::comparison_ready, this,
            [this](const SharedDoc& comparison) { _load_views(DocumentKind::COMPARISON, comparison); });
    connect(_session, &Session::changes_ready, this,
            [this](const SharedDoc& changes) { _load_views(DocumentKind::CHANGES, changes); });
    connect(_session, &Session::integrity_ready, this, &MainWindow::_show_integrity_notice);
    connect(_session, &Session::trend_ready, this,
            [this](const SharedDoc& trend) { _load_views(DocumentKind::TREND, trend); });
    connect(_session, &Session::revision_ready, this, [this] {
        // The status gives the new revision count and the Trend tab is brought forward.
        _set_status(QStringLiteral("Trend now has %1 revisions.").arg(_session->trend_revisions().size()));
        select_tab(QStringLiteral("Trend"));
    });
    connect(_session, &Session::revision_failed, this, [this](const QString&, const QString& message) {
        prompts::message(this, QMessageBox::Critical, QStringLiteral("Trend Load Error"),
                         QStringLiteral("Failed to add revision:\n\n%1").arg(message));
    });
    connect(_session, &Session::portfolio_progress, this, [this](int done, int total, const QString& name) {
        _set_status(QStringLiteral("Portfolio: analyzed %1/%2  (%3)").arg(done).arg(total).arg(name));
    });
    connect(_session, &Session::portfolio_ready, this, &MainWindow::_on_portfolio_ready);
    connect(_session, &Session::portfolio_failed, this, [this](const QString& message) {
        prompts::message(this, QMessageBox::Critical, QStringLiteral("Portfolio Error"), message);
        // A failure and a cancellation both end through _portfolio_settled, which hides the Cancel
        // button.
        _portfolio_settled(QStringLiteral("Portfolio analysis failed"));
    });
    connect(_session, &Session::portfolio_cancelled, this,
            [this] { _portfolio_settled(QStringLiteral("Portfolio analysis cancelled.")); });
}

void MainWindow::_load_views(DocumentKind kind, const SharedDoc& document)
{
    for (ResultView* view : _views) {
        // Changes go to every Comparison view whatever its kind, since they fill a panel of that
        // tab; other views are skipped for this kind.
        if (kind == DocumentKind::CHANGES) {
            if (auto* comparison = qobject_cast<ComparisonView*>(view))
                comparison->load_changes(document); // a panel of the Comparison tab
            continue;
        }
        if (view->kind() != kind)
            continue;
        if (auto* trend = qobject_cast<TrendView*>(view))
            trend->load(shown(document), _session->trend_baseline()); // a fresh tab learns the index in force
        else if (document)
            view->load(document);
        else
            view->clear();
        // The Gantt chart draws the whole schedule itself, with the shown statistics' near-critical threshold, once
        // its tab is on screen.
        if (auto* gantt = qobject_cast<GanttView*>(view); gantt && document && _session->reader())
            gantt->show_schedule(_session->reader(), document);
    }
}

void MainWindow::open_schedule(const QString& path, const QString& project)
{
    // The shown schedule stays current (label, exports, views) until the new one has been analysed.
    _set_status(QStringLiteral("Analyzing %1…").arg(file_name(path)));
    // An empty project, as the all-projects entry passes, analyses the whole file; failure is
    // reported by the analysis_failed signal.
    _session->analyse(path, project);
}

void MainWindow::_update_project_choice()
{
    std::vector<std::pair<QString, std::size_t>> projects;
    // Only projects with at least one activity are listed; the listing comes from the file's
    // reader.
    if (const Session::Reader& reader = _session->reader())
        for (const engine::ProjectListing& listing : reader->file_projects())
            if (listing.activity_count > 0)
                projects.emplace_back(QString::fromStdString(listing.proj_short_name), listing.activity_count);
    // A restricted run still offers the file's other projects: the listing is the file's, not the run's.
    const QSignalBlocker quiet(_project_box);
    _project_box->clear();
    // With fewer than two projects there is nothing to choose, so the box is hidden and left
    // empty.
    if (projects.size() < 2) {
        _project_box->hide();
        return;
    }
    std::size_t total = 0;
    for (const auto& [name, count] : projects)
        total += count;
    // For example, projects with 1200 and 300 activities give an all-projects entry showing the
    // sum, 1500, then one entry for each project.
    _project_box->addItem(QStringLiteral("All projects  (%1 activities)")
                              .arg(QString::fromStdString(thousands(static_cast<std::int64_t>(total)))),
                          QString());
    for (const auto& [name, count] : projects)
        _project_box->addItem(QStringLiteral("%1  (%2 activities)")
                                  .arg(name, QString::fromStdString(thousands(static_cast<std::int64_t>(count)))),
                              name);
    // findData gives -1 when the run's project is not listed, and max() turns that into the
    // all-projects entry.
    _project_box->setCurrentIndex(std::max(0, _project_box->findData(_session->results_project())));
    _project_box->show();
}

void MainWindow::_on_analysis_ready(const SharedDoc& results)
{
    // The path is taken first because _show_analysis reads it for the file label and the Monte
    // Carlo view.
    _xer_path = _session->results_path();
    // The notice from the previous file is hidden until integrity_ready brings this file's check.
    _show_integrity_notice(nullptr); // the check of this file follows
    _show_analysis(results);
    _pages->setCurrentIndex(1);
    for (const char* key : {"export_pdf", "export_excel", "print_preview", "slack", "email"})
        _actions.value(key)->setEnabled(true);
    // Search needs a reader, so it may stay disabled even after a successful analysis.
    _actions.value("find_activity")->setEnabled(_session->reader() != nullptr);
    _set_status(run_status_text(*results));
    // Listeners learn that the run is over and that it succeeded.
    emit analysis_settled(true);
}

// Used both when results arrive and when the body is rebuilt; results must not be null, since they
// are dereferenced.
void MainWindow::_show_analysis(const SharedDoc& results)
{
    _file_label->setText(QStringLiteral("  ") + file_name(_xer_path));
    _update_project_choice();
    if (MonteCarloView* runs = monte_carlo())
        runs->set_xer_path(_xer_path, _session->results_project());
    _load_views(DocumentKind::ANALYSIS, results);
    _stats_bar->load(member(*results, "stats"));
    _stats_bar->show();
}

void MainWindow::_on_analysis_failed(const QString& message)
{
    // The schedule shown before stays in place; only the status changes, and listeners get false.
    prompts::message(this, QMessageBox::Critical, QStringLiteral("Analysis Error"),
                     QStringLiteral("Failed to parse or analyze the schedule:\n\n%1\n\nMake sure the file is a valid "
                                    "Primavera P6 .xer export.")
                         .arg(message));
    _set_status(QStringLiteral("Error – see dialog for details"));
    emit analysis_settled(false);
}

void MainWindow::_on_lookahead_ready(const SharedDoc& results)
{
    // Only the analysis views and the statistics change; the file label and project chooser stay
    // as they were.
    _load_views(DocumentKind::ANALYSIS, results);
    _stats_bar->load(member(*results, "stats"));
    const Doc& dcma = member(*results, "dcma");
    // Scores are rounded to whole numbers here; the look-ahead suffix appears only for a positive
    // number of days.
    QString text =
        QStringLiteral("%1  -  DCMA %2%  -  SQ %3%")
            .arg(text_of(member(dcma, "project_name")),
                 QString::fromStdString(fixed(number_of(member(dcma, "health_score")), 0)),
                 QString::fromStdString(fixed(number_of(member(member(*results, "sq"), "quality_score")), 0)));
    const int days = _session->lookahead_days();
    if (days > 0)
        text += QStringLiteral(" [Look-ahead: next %1d]").arg(days);
    _set_status(text);
}

void MainWindow::_show_record(const Doc& record)
{
    // Without a dashboard the record is not shown anywhere.
    if (DashboardView* board = dashboard()) {
        board->show_record(record);
        _tabs->setCurrentWidget(board);
    }
}

void MainWindow::set_lookahead(int days)
{
    // Exactly the matching entry is checked; a day count not in the list leaves none checked,
    // while the session is still told.
    for (const int choice : LOOKAHEAD_CHOICES)
        _actions.value(QStringLiteral("lookahead_%1").arg(choice))->setChecked(choice == days);
    _session->set_lookahead(days);
}

// ---------------------------------------------------------------------------------------------------- baseline

void MainWindow::_open_baseline()
{
    // A cancelled dialog gives an empty path, and nothing is loaded.
    const QString path = prompts::open_file(this, QStringLiteral("Open Baseline Schedule"), XER_FILTER);
    if (!path.isEmpty())
        load_baseline(path);
}

void MainWindow::load_baseline(const QString& path)
{
    _start_baseline(path);
    // The status is set after the load starts; dropped baselines use _start_baseline directly and
    // set their own message.
    _set_status(QStringLiteral("Loading baseline: %1…").arg(file_name(path)));
}

void MainWindow::_start_baseline(const QString& path)
{
    // The path is recorded before the load starts, so the ready and failed handlers can name or
    // forget it.
    _baseline_path = path;
    _session->load_baseline(path);
}

// ---------------------------------------------------------------------------------------------------- trend

void MainWindow::_add_revision()
{
    const QString path = prompts::open_file(this, QStringLiteral("Add Revision for Trend Analysis"), XER_FILTER);
    if (!path.isEmpty())
        add_revision(path);
}

void MainWindow::add_revision(const QString& path)
{
    // The result arrives as revision_ready or revision_failed.
    _set_status(QStringLiteral("Adding revision: %1…").arg(file_name(path)));
    _session->add_revision(path);
}

void MainWindow::_clear_snapshots()
{
    // Snapshots are stored per project, named by the current results' dcma project name; without
    // results there is no name, and nothing is cleared.
    const QString project = text_of(member(member(results(), "dcma"), "project_name"));
    if (project.isEmpty()) {
        prompts::message(this, QMessageBox::Information, QStringLiteral("Clear Snapshots"),
                         QStringLiteral("Open a schedule first to know which project to clear."));
        return;
    }
    if (!prompts::ask(this, QStringLiteral("Clear Snapshots"),
                      QStringLiteral("Delete all snapshot history for '%1'?\n\nThis will empty the Trend tab until "
                                     "you run new analyses.")
                          .arg(project)))
        return;
    // The session returns how many snapshots it removed, and that number goes into the status.
    const std::size_t removed = _session->clear_snapshots(project);
    _set_status(QStringLiteral("Cleared %1 snapshot(s) for %2.").arg(removed).arg(project));
}

// ---------------------------------------------------------------------------------------------------- portfolio

QStringList MainWindow::folder_schedules(const QString& folder)
{
    QStringList paths;
    // A folder whose listing throws gives an empty list rather than an error.
    try {
        for (const std::filesystem::path& path : engine::folder_schedules(folder.toStdString()))
            paths << QString::fromStdString(path.string());
    } catch (const std::exception&) {
        paths.clear(); // a folder that cannot be listed holds no schedule the user can pick
    }
    return paths;
}

void MainWindow::_portfolio_from_files()
{
    const QStringList paths =
        prompts::open_files(this, QStringLiteral("Select schedules for the portfolio"), XER_FILTER);
    if (!paths.isEmpty())
        run_portfolio(paths);
}

QStringList MainWindow::_pick_folder_schedules(QString* folder)
{
    const QString picked = prompts::open_folder(this, QStringLiteral("Pick a folder containing .xer schedule files"));
    if (picked.isEmpty())
        return {};
    // The folder is returned through the pointer even when it holds no schedules; a cancelled
    // dialog leaves it untouched.
    const QStringList paths = folder_schedules(picked);
    if (paths.isEmpty())
        prompts::message(this, QMessageBox::Information, QStringLiteral("No Schedules"),
                         QStringLiteral("No .xer files found in that folder."));
    if (folder)
        *folder = picked;
    return paths;
}

void MainWindow::_portfolio_from_folder()
{
    const QStringList paths = _pick_folder_schedules();
    if (!paths.isEmpty())
        run_portfolio(paths);
}

void MainWindow::run_portfolio(const QStringList& paths)
{
    // The results page and Portfolio tab are shown before the run starts, so progress is visible
    // while it runs.
    _set_status(QStringLiteral("Portfolio: analyzing %1 schedules…").arg(paths.size()));
    _pages->setCurrentIndex(1);
    select_tab(QStringLiteral("Portfolio"));
    _cancel_button->show();
    _session->run_portfolio(paths);
}

void MainWindow::_portfolio_settled(const QString& status)
{
    _cancel_button->hide();
    _set_status(status);
}

void MainWindow::_on_portfolio_ready(const SharedDoc& portfolio)
{
    _load_views(DocumentKind::PORTFOLIO, portfolio);
    _pages->setCurrentIndex(1);
    select_tab(QStringLiteral("Portfolio"));
    // The schedule count comes from the aggregates and reads 0 when it is not an integer; each
    // entry of "errors" counts as one skipped file.
    const Doc& count = member(member(*portfolio, "aggregates"), "count");
    const Doc& errors = member(*portfolio, "errors");
    const std::size_t skipped = errors.is_array() ? errors.size() : 0;
    QString status = QStringLiteral("Portfolio ready — %1 schedules")
                         .arg(count.is_number_integer() ? count.get<std::int64_t>() : std::int64_t{0});
    if (skipped > 0)
        status += QStringLiteral(" (%1 skipped)").arg(skipped);
    _portfolio_settled(status);
    if (skipped == 0)
        return;
    QStringList lines;
    // At most ten failures are listed, though the heading gives the full count; for example 14
    // errors give "14 file(s)" over ten lines.
    for (std::size_t i = 0; i < std::min<std::size_t>(skipped, 10); ++i)
        lines << QStringLiteral("• %1: %2")
                     .arg(file_name(text_of(member(errors[i], "path"))), text_of(member(errors[i], "error")));
    prompts::message(this, QMessageBox::Warning, QStringLiteral("Some schedules skipped"),
                     QStringLiteral("%1 file(s) could not be parsed:\n\n").arg(skipped) + lines.join('\n'));
}

// ---------------------------------------------------------------------------------------------------- batch

void MainWindow::batch_compare()
{
    QString folder;
    const QStringList paths = _pick_folder_schedules(&folder);
    if (paths.isEmpty())
        return;
    // More than twelve schedules need the user's confirmation before the batch starts.
    if (paths.size() > 12 &&
        !prompts::ask(this, QStringLiteral("Large Batch"),
                      QStringLiteral("Found %1 .xer files. Process all of them? (Each schedule parse takes a few "
                                     "seconds.)")
                          .arg(paths.size()),
                      true))
        return;
    // The folder is kept so the save dialog can default to it once the batch is analysed.
    _batch_folder = folder;
    _set_status(QStringLiteral("Batch: parsing %1 schedules…").arg(paths.size()));
    _cancel_button->setToolTip(QStringLiteral("Stop the batch after the schedule in hand"));
    _cancel_button->show();
    _batch->start(paths, _session->settings());
}

void MainWindow::_connect_batch()
{
    // A batch goes progress, then analysed, then a save prompt, then write, ending in written or
    // failed; cancelled can end it at any point.
    connect(_batch, &BatchRun::progress, this, [this](int done, int total, const QString& name) {
        _set_status(QStringLiteral("Batch: parsed %1/%2  (%3)").arg(done).arg(total).arg(name));
    });
    connect(_batch, &BatchRun::skipped, this, [this](const QString& path, const QString& message) {
        // Each unreadable file gets its own warning dialog while the batch goes on.
        prompts::message(this, QMessageBox::Warning, QStringLiteral("Skip"),
                         QStringLiteral("Could not parse %1:\n%2").arg(file_name(path), message));
    });
    connect(_batch, &BatchRun::analysed, this, &MainWindow::_on_batch_analysed);
    connect(_batch, &BatchRun::written, this, [this](const QString& path) {
        _cancel_button->hide();
        _set_status(QStringLiteral("Batch report saved (%1 schedules): %2").arg(_batch_count).arg(path));
        prompts::message(this, QMessageBox::Information, QStringLiteral("Batch Complete"),
                         QStringLiteral("Processed %1 schedules.\nReport saved:\n%2").arg(_batch_count).arg(path));
    });
    connect(_batch, &BatchRun::failed, this, [this](const QString& message) {
        _cancel_button->hide();
        _set_status(QStringLiteral("Batch report not saved."));
        prompts::message(this, QMessageBox::Critical, QStringLiteral("Batch Export Error"), message);
    });
    connect(_batch, &BatchRun::cancelled, this, [this] {
        _cancel_button->hide();
        _set_status(QStringLiteral("Batch cancelled."));
    });
}

void MainWindow::_on_batch_analysed(int count)
{
    // Hidden before the save dialog, which is modal and where the user can decline.
    _cancel_button->hide();
    if (count == 0) {
        _set_status(QStringLiteral("Batch: no schedules could be processed."));
        prompts::message(this, QMessageBox::Critical, QStringLiteral("Batch Failed"),
                         QStringLiteral("No schedules could be processed."));
        return;
    }
    // The suggested file name sits in the batch's own folder.
    const QString path = prompts::save_file(this, QStringLiteral("Save Batch PDF"),
                                            QDir(_batch_folder).filePath(QStringLiteral("Corvalith_Batch.pdf")),
                                            QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty()) {
        _set_status(QStringLiteral("Batch report not saved."));
        return;
    }
    // Kept for the written handler, whose signal carries only the path.
    _batch_count = count;
    _set_status(QStringLiteral("Batch: writing the report of %1 schedules…").arg(count));
    _batch->write(path);
}

// ---------------------------------------------------------------------------------------------------- notes and help

void MainWindow::edit_activity_note(const QString& code, const QString& name)
{
    // Notes belong to the open schedule, so without a file or an activity code there is nowhere to
    // store one.
    if (_xer_path.isEmpty() || code.isEmpty())
        return;
    const std::filesystem::path schedule = _xer_path.toStdString();
    const Doc notes = engine::load_notes(schedule);
    // The existing note for the code fills the editor; a missing note reads as empty.
    const QString existing = text_of(member(notes, code.toStdString().c_str()));
    const std::optional<QString> text =
        prompts::edit_text(this, QStringLiteral("Note for %1").arg(code),
                           QStringLiteral("%1\n\nNote (leave blank to delete):").arg(name), existing);
    // nullopt means the editor was cancelled; an empty text is still passed on, and per the prompt
    // a blank note deletes it.
    if (!text)
        return;
    try {
        const engine::StoredNote stored = engine::store_note(schedule, code.toStdString(), text->toStdString());
        // When the old notes file could not be read, it was moved aside and a new file started;
        // the user is told where the old one went.
        if (stored.kept_aside)
            prompts::message(this, QMessageBox::Warning, QStringLiteral("Notes File Kept Aside"),
                             QStringLiteral("The schedule's notes file could not be read. It was kept as\n%1\nand "
                                            "a new notes file was started.")
                                 .arg(QString::fromStdString(stored.kept_aside->string())));
    } catch (const std::exception& error) {
        prompts::message(
            this, QMessageBox::Critical, QStringLiteral("Note Not Saved"),
            QStringLiteral("The note for %1 could not be saved:\n\n%2").arg(code, QString::fromUtf8(error.what())));
        return;
    }
    // A note that is only whitespace is reported as cleared.
    _set_status(QStringLiteral("Note %1 for %2.")
                    .arg(text->trimmed().isEmpty() ? QStringLiteral("cleared") : QStringLiteral("saved"), code));
}

void MainWindow::find_activity()
{
    if (!_session->reader())
        return;
    // The dialog is non-modal and deletes itself on close; a selection is shown on the dashboard.
    auto* dialog = new ActivitySearchDialog(_session->reader(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &ActivitySearchDialog::activity_selected, this,
            [this](const Doc& record) { _show_record(record); });
    dialog->open();
}

void MainWindow::edit_settings()
{
    auto* dialog = new SettingsDialog(this, _session->settings());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // The accepted settings go to the session at once; a re-run is offered only when a
        // schedule and its results are present.
        _session->set_settings(dialog->get_settings());
        if (_xer_path.isEmpty() || !_session->results()) {
            _set_status(QStringLiteral("Settings saved. Open a schedule to apply."));
            return;
        }
        if (prompts::ask(this, QStringLiteral("Re-run Analysis?"),
                         QStringLiteral("Settings saved. Re-run analysis on the current schedule with the new "
                                        "thresholds?"),
                         true))
            open_schedule(_xer_path, _session->results_project());
    });
    dialog->open();
}

void MainWindow::show_diagnostics()
{
    // The lines come from results(), which is the empty Doc when nothing has been analysed.
    auto* dialog = new DiagnosticsDialog(diagnostics_lines(results()), _session->integrity(), this);
    // A check that finishes while the dialog is open shows there.
    connect(_session, &Session::integrity_ready, dialog,
            [page = dialog->integrity_page()](const SharedDoc& check) { page->load(check); });
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

void MainWindow::show_about()
{
    // The namespace-qualified call reaches the free function rather than this member.
    ui::show_about(this);
}

} // namespace corvalith::ui
