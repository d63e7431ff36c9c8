#pragma once

#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>
#include <vector>

#include "common/doc.h"
#include "engine/parser.h"

class QAction;
class QLabel;
class QMenu;
class QStackedWidget;
class QTabWidget;

// The desktop program's window: menus, the welcome page, the results page (action bar, statistics bar, tabs) and
// the analysis runs behind them. Every widget is touched on the window thread only; runs happen in workers.
namespace corvalith::ui {

class AnalysisWorker;
class DashboardWidget;
class DrillDownWidget;
class NearCriticalTile;
class StatsBar;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow();
    ~MainWindow() override;

    // Makes `path` the current schedule and starts a run on it; the result replaces what the views show.
    void _run_analysis(const QString& path);

    // Drag and drop: a drag is welcome when one of its URLs is a local ".xer" path (any letter case). A drop runs the
    // first existing schedule and loads the second as the baseline; further files are ignored. False when nothing
    // was opened.
    static bool accepts_drag(const QList<QUrl>& urls);
    bool open_dropped(const QList<QUrl>& urls);

    // Shows the whole schedule (0) or the next 30, 60 or 90 days of it.
    void set_lookahead(int days);

    // What the views show: the last run's bundle, or its look-ahead variant. Null before the first run.
    const Doc& results() const { return shown(_results); }
    const Doc& full_results() const { return shown(_full_results); }
    const std::optional<engine::ScheduleReader>& reader() const { return _reader; }
    const QString& xer_path() const { return _xer_path; }
    const QString& baseline_path() const { return _baseline_path; }
    const Doc& baseline_results() const { return shown(_baseline_results); }
    const Doc& comparison() const { return _comparison; }
    const std::vector<Doc>& trend_revisions() const { return _trend_revisions; }
    const Doc& trend() const { return _trend; }
    int lookahead_days() const { return _lookahead_days; }

    QString status_text() const;
    QStackedWidget* pages() const { return _pages; }
    QTabWidget* tabs() const { return _tabs; }
    DashboardWidget* dashboard() const { return _dashboard; }
    DrillDownWidget* drilldown() const { return _drilldown; }
    NearCriticalTile* near_critical_tile() const { return _near_critical; }
    StatsBar* stats_bar() const { return _stats_bar; }
    QLabel* file_label() const { return _file_label; }
    QMenu* recent_menu() const { return _recent_menu; }
    // Menu actions by key: "open", "clear_baseline", "export_pdf", "export_excel", "slack", "email",
    // "print_preview", "find_activity", "lookahead_0", "lookahead_30", "lookahead_60", "lookahead_90",
    // "theme_dark", "theme_light", ...
    QAction* action(const QString& key) const { return _actions.value(key); }

    // The status line after a finished run.
    static QString run_status_text(const Doc& bundle);
    // Check-shaped records for the drill-down panel from a GAO practice and from a phase cell's payload.
    static Doc gao_practice_record(const Doc& practice);
    static Doc phase_cell_record(const Doc& payload);

signals:
    // A run's outcome has been shown (true: a bundle; false: the error box). For callers that wait on a run.
    void analysis_settled(bool ok);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Bundles are shared between the worker that made them and the fields that show them.
    using Bundle = std::shared_ptr<const Doc>;
    static const Doc& shown(const Bundle& bundle);

    void _build_menus();
    void _build_body();
    QWidget* _build_results_page();
    QWidget* _build_action_bar();
    QAction* _add_action(QMenu* menu, const QString& key, const QString& text, const QKeySequence& shortcut = {},
                         bool enabled = true);
    void _not_available(const QString& entry);
    void _set_status(const QString& text);

    void _open_file();
    void _rebuild_recent_menu();
    // Starts a run kept in `slot` (the current or the baseline run) whose outcome goes to the two handlers.
    AnalysisWorker* _start_worker(const QString& path, QPointer<AnalysisWorker>& slot,
                                  void (MainWindow::*on_done)(const Bundle&),
                                  void (MainWindow::*on_error)(const QString&));
    void _on_analysis_done(const Bundle& bundle);
    void _on_analysis_error(const QString& message);
    void _on_check_clicked(const Doc& record);
    void _on_gao_practice_clicked(const Doc& practice);
    void _on_phase_cell_clicked(const Doc& payload);
    void _reload_views();
    Bundle _lookahead_variant(const Bundle& bundle) const;
    void _save_snapshot(const Doc& bundle);
    void _load_trend_from_snapshots(const Doc& bundle);

    void _open_baseline();
    void _start_baseline(const QString& path);
    void _on_baseline_done(const Bundle& bundle);
    void _on_baseline_error(const QString& message);
    void _clear_baseline();
    void _refresh_comparison();

    // State
    Doc _settings;
    Bundle _results;
    Bundle _full_results;
    QString _xer_path;
    QPointer<AnalysisWorker> _worker;
    std::optional<engine::ScheduleReader> _reader;
    int _lookahead_days = 0;
    std::vector<Doc> _trend_revisions;
    Doc _trend;
    int _trend_baseline_index = -1;
    Bundle _baseline_results;
    QString _baseline_path;
    QPointer<AnalysisWorker> _baseline_worker;
    Doc _comparison;

    // Widgets
    QMap<QString, QAction*> _actions;
    QMenu* _recent_menu = nullptr;
    QStackedWidget* _pages = nullptr;
    QTabWidget* _tabs = nullptr;
    QLabel* _file_label = nullptr;
    StatsBar* _stats_bar = nullptr;
    DashboardWidget* _dashboard = nullptr;
    NearCriticalTile* _near_critical = nullptr;
    DrillDownWidget* _drilldown = nullptr;
    DrillDownWidget* _gao_drilldown = nullptr;
};

}  // namespace corvalith::ui
