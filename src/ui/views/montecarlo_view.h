#pragma once

#include <QPointer>
#include <QString>

#include <array>

#include "common/doc.h"
#include "risk/mc_inputs.h"
#include "ui/dialogs/risk_input_dialog.h"
#include "ui/views/result_view.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The Monte Carlo tab: the run's settings and the three risk inputs of the open schedule (kept in its sidecar), the
// run with its progress, then the key dates and rating with how far the run's figures can be trusted, the finish-date
// histogram and three tables. The run is one of the session's: it parses the schedule file again on a pool thread and
// comes back as a result document. Before a run, a schedule whose logic fails the risk quality gate asks first
// (unless the settings say not to).
namespace corvalith::ui {

class FinishDistributionChart;
class Session;

class MonteCarloView : public ResultView
{
    Q_OBJECT
public:
    explicit MonteCarloView(QWidget* parent = nullptr);

    DocumentKind kind() const override { return DocumentKind::RISK; }
    // Shows a result document (a run's AnalysisResult document).
    void load(const SharedDoc& result) override;
    // Back to "—" everywhere, the chart's placeholder and empty tables; the last result is forgotten.
    void clear() override;

    // Runs go through `session` (the view follows a run already going there, and its result).
    void set_session(Session* session);
    // The schedule the window has open, and its project when the window analyses one project of the file (empty:
    // the file's own choice). A new path loads that schedule's inputs; an empty one clears them.
    void set_xer_path(const QString& path, const QString& project = {});
    const QString& xer_path() const { return _path; }
    // The last result shown, null until a run has succeeded.
    SharedDoc get_results() const { return _result; }
    const risk::McInputs& inputs() const { return _inputs; }

    QSpinBox* iterations_box() const { return _iterations; }
    // Checked: the run grows in seeded rounds until its P80 settles, the iterations being the most it runs.
    QCheckBox* until_stable_box() const { return _until_stable; }
    QComboBox* profile_box() const { return _profile; }
    QPushButton* estimates_button() const { return _estimates; }
    QPushButton* correlation_button() const { return _correlation; }
    QPushButton* risks_button() const { return _risks; }
    QPushButton* run_button() const { return _run; }
    QPushButton* cancel_button() const { return _cancel; }
    QLabel* status_label() const { return _status; }
    QProgressBar* progress_bar() const { return _bar; }
    // "Baseline finish", "Mean finish", "P50", "P80", "P90", "Risk rating".
    QLabel* tile(int index) const { return _tiles[static_cast<std::size_t>(index)]; }
    // The 95 % confidence of P50, P80 and the mean finish and where the P80 settled, under the tiles.
    QLabel* convergence_label() const { return _convergence; }
    // 0: the percentiles, 1: the sensitivity table, 2: the risks.
    QTableWidget* table(int index) const { return _tables[static_cast<std::size_t>(index)]; }
    FinishDistributionChart* chart() const { return _chart; }
    QLabel* count_label(int index) const { return _counts[static_cast<std::size_t>(index)]; }
    // The input editor open, null when none is.
    RiskInputDialog* open_dialog() const { return _dialog; }

public slots:
    void run();
    void cancel_run();
    // Opens the editor of the duration estimates (0), correlation groups (1) or risk register (2).
    void edit_inputs(int which);

private:
    QWidget* _build_controls();
    QWidget* _build_status();
    QWidget* _build_banner();
    QWidget* _build_tables();
    void _refresh_counts();
    bool _logic_allows_run();
    void _save_inputs();
    void _running(bool running);
    void _on_progress(const QString& stage, double fraction);
    void _on_ready(const SharedDoc& result);
    void _on_failed(const QString& message);
    void _on_cancelled();

    Session* _session = nullptr;
    QString _path;
    QString _project;
    risk::McInputs _inputs;
    SharedDoc _result;
    QPointer<RiskInputDialog> _dialog;

    QSpinBox* _iterations = nullptr;
    QCheckBox* _until_stable = nullptr;
    QComboBox* _profile = nullptr;
    QPushButton* _estimates = nullptr;
    QPushButton* _correlation = nullptr;
    QPushButton* _risks = nullptr;
    std::array<QLabel*, 3> _counts{};
    QPushButton* _run = nullptr;
    QPushButton* _cancel = nullptr;
    QLabel* _status = nullptr;
    QProgressBar* _bar = nullptr;
    std::array<QLabel*, 6> _tiles{};
    QLabel* _convergence = nullptr;
    std::array<QTableWidget*, 3> _tables{};
    FinishDistributionChart* _chart = nullptr;
};

} // namespace corvalith::ui
