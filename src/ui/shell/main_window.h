#pragma once

#include <QMainWindow>
#include <QMap>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

#include "common/cancel.h"

#include "common/shared_doc.h"
#include "ui/views/result_view.h"

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTabWidget;

// The desktop program's window: the menus and their actions, the welcome page, the results page (action bar,
// statistics bar, one tab per view) and the status line. It computes nothing: the session runs the analyses and
// the window routes what comes back to the views.
namespace corvalith::ui {

class BatchRun;
class DashboardView;
class Mailbox;
class MonteCarloView;
class DrillDownWidget;
class NearCriticalTile;
class Session;
class StatsBar;

class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // `theme` ("dark" or "light") overrides the saved theme for this window; empty keeps the saved one.
    explicit MainWindow(const QString& theme = {});
    ~MainWindow() override;

    // Starts the analysis of `path` (of its project `project` alone when given); once done it is the current
    // schedule and its results replace what the views show. A failed run leaves the shown schedule as it was.
    void open_schedule(const QString& path, const QString& project = {});

    // Drag and drop: a drag is welcome when one of its URLs is a local ".xer" path (any letter case). A drop runs the
    // first existing schedule and loads the second as the baseline; further files are ignored. False when nothing
    // was opened.
    static bool accepts_drag(const QList<QUrl>& urls);
    bool open_dropped(const QList<QUrl>& urls);

    // Loads `path` as the baseline; the Comparison tab follows once both sides are analysed.
    void load_baseline(const QString& path);
    // Analyses `path` as one more revision of the trend.
    void add_revision(const QString& path);

    // Shows the whole schedule (0) or the next 30, 60 or 90 days of it.
    void set_lookahead(int days);

    // Builds the body anew with the current theme (pages, action bar, statistics bar, every view) and loads again
    // what it showed; the page and the tab in front stay.
    void rebuild_views();
    // Makes `name` ("dark" or "light") the theme of the program, stores it when `save`, and rebuilds the body in its
    // colours with every tab's data.
    void switch_theme(const QString& name, bool save = true);
    // The note editor for an activity of the current schedule; the note goes to the schedule's notes file.
    void edit_activity_note(const QString& code, const QString& name);
    // Rolls `paths` up into a portfolio on a worker, with progress in the status line and a Cancel button beside it.
    void run_portfolio(const QStringList& paths);
    // The batch comparison of a folder's schedules into one PDF report, analysed on a worker with progress in the
    // status line and a Cancel button beside it.
    void batch_compare();
    BatchRun* batch() const { return _batch; }
    // The report commands of the File menu, each written on a worker: the PDF or Excel report where the user saves
    // it, the print preview in the desktop's PDF viewer, the report sent to Slack or by e-mail (with Cancel).
    void export_report(bool excel);
    void print_preview();
    void send_to_slack();
    void email_report();
    bool report_job_running() const { return _report_job_running; }
    // The settings dialog, modal over the window; once it saved, the window runs with the new settings and offers to
    // analyse the current schedule again.
    void edit_settings();
    // The Find Activity and Diagnostics dialogs and the About box, each modal over the window.
    void find_activity();
    void show_diagnostics();
    void show_about();
    // Shows the tab whose label ends with `title` ("Monte Carlo"); false when there is none.
    bool select_tab(const QString& title);
    // Opens a panel by name after a run: "near-critical", "dcma-N" or "sq-N" show that drill-down; "search",
    // "diagnostics" and "about" open that dialog ("diagnostics-integrity" on its integrity page); "changes" the
    // Comparison tab's Changes page; "settings" (or "settings-N", N the tab from 1) the settings dialog; "estimates",
    // "correlation" and "risk-register" the Monte Carlo tab's input editor. False when there is no such panel (or
    // nothing has been analysed).
    bool show_panel(const QString& name);

    Session* session() const { return _session; }
    // What the views show: the last run's bundle, or its look-ahead variant. Null before the first run.
    const Doc& results() const;
    const Doc& full_results() const;
    const QString& xer_path() const { return _xer_path; }
    const QString& baseline_path() const { return _baseline_path; }
    const Doc& baseline_results() const;
    const Doc& comparison() const;
    const Doc& trend() const;
    const std::vector<Doc>& trend_revisions() const;
    int lookahead_days() const;

    QString status_text() const;
    // The status line's integrity notice; empty while the shown file passes the check (or it has not finished).
    QString integrity_notice() const;
    QStackedWidget* pages() const { return _pages; }
    QTabWidget* tabs() const { return _tabs; }
    DashboardView* dashboard() const;
    MonteCarloView* monte_carlo() const;
    DrillDownWidget* drilldown() const;
    NearCriticalTile* near_critical_tile() const;
    StatsBar* stats_bar() const { return _stats_bar; }
    // Shown while a portfolio run goes; a press cancels it.
    QPushButton* portfolio_cancel_button() const { return _cancel_button; }
    QLabel* file_label() const { return _file_label; }
    // The choice of project for a file that holds several with activities; hidden otherwise.
    QComboBox* project_choice() const { return _project_box; }
    QMenu* recent_menu() const { return _recent_menu; }
    // Menu actions by key: "open", "clear_baseline", "export_pdf", "export_excel", "slack", "email",
    // "print_preview", "find_activity", "lookahead_0", "lookahead_30", "lookahead_60", "lookahead_90",
    // "theme_dark", "theme_light", ...
    QAction* action(const QString& key) const { return _actions.value(key); }

    // The schedules of a folder as the portfolio takes them (its own ".xer" files in any letter case, sorted); empty
    // when there is none or the folder cannot be listed.
    static QStringList folder_schedules(const QString& folder);

    // The status line after a finished run.
    static QString run_status_text(const Doc& bundle);

signals:
    // A run's outcome has been shown (true: a bundle; false: the error box). For callers that wait on a run.
    void analysis_settled(bool ok);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void _build_menus();
    void _build_body();
    QWidget* _build_results_page();
    QWidget* _build_action_bar();
    void _build_views();
    void _connect_session();
    QAction* _add_action(QMenu* menu, const QString& key, const QString& text, const QKeySequence& shortcut = {},
                         bool enabled = true);
    void _set_status(const QString& text);
    void _show_integrity_notice(const SharedDoc& check);
    void _restore_split(DashboardView* board);
    void _remember_ui(const char* key, const Doc& value);

    void _open_file();
    void _rebuild_recent_menu();
    void _load_views(DocumentKind kind, const SharedDoc& document);
    void _on_analysis_ready(const SharedDoc& results);
    void _on_analysis_failed(const QString& message);
    void _update_project_choice();
    void _on_lookahead_ready(const SharedDoc& results);
    void _show_record(const Doc& record);
    void _open_baseline();
    void _start_baseline(const QString& path);
    void _show_documents();
    void _show_analysis(const SharedDoc& results);
    void _add_revision();
    void _clear_snapshots();
    void _portfolio_from_files();
    // The schedules of a folder the user picks (the "No Schedules" box when it has none); `folder` receives it.
    QStringList _pick_folder_schedules(QString* folder = nullptr);
    void _portfolio_from_folder();
    void _on_portfolio_ready(const SharedDoc& portfolio);
    void _portfolio_settled(const QString& status);
    void _connect_batch();
    void _on_batch_analysed(int count);
    // What goes into a report depends on where it goes: an export takes the report switches, the notes and the
    // Monte Carlo result; the preview and a shared report print every section without them.
    enum class ReportUse { EXPORT, PREVIEW, SHARE };
    struct ReportSources;
    ReportSources _report_sources(ReportUse use) const;
    void _run_report_job(const QString& busy, bool cancellable, std::function<QString(const CancelToken&)> job,
                         std::function<void(const QString& result)> succeeded,
                         std::function<void(const QString& message)> failed);
    void _cancel_report_job();

    Session* _session = nullptr;
    BatchRun* _batch = nullptr;
    std::shared_ptr<Mailbox> _mailbox; // the report jobs' results come back through it
    CancelToken _report_cancel;
    int _report_job = 0;
    bool _report_job_running = false;
    QString _batch_folder;
    int _batch_count = 0;
    QString _xer_path;
    QString _baseline_path;

    QMap<QString, QAction*> _actions;
    QMenu* _recent_menu = nullptr;
    QStackedWidget* _pages = nullptr;
    QTabWidget* _tabs = nullptr;
    QLabel* _file_label = nullptr;
    QLabel* _status_label = nullptr;
    QLabel* _integrity_notice = nullptr; // shown while the shown file fails the integrity check
    QPushButton* _cancel_button = nullptr;
    QComboBox* _project_box = nullptr;
    StatsBar* _stats_bar = nullptr;
    std::vector<ResultView*> _views;
};

} // namespace corvalith::ui
