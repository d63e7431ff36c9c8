#pragma once

#include <QString>
#include <QWidget>

// A 270-degree arc gauge of a 0-100 score with its percentage and a caption (the dashboard's and the GAO view's).
namespace corvalith::ui {

class ScoreDial : public QWidget
{
    Q_OBJECT
public:
    static constexpr int SIZE = 140;

    explicit ScoreDial(const QString& label, QWidget* parent = nullptr);

    // Keeps the score, takes its colour from score_color and repaints.
    void set_score(double score);

    double score() const { return _score; }
    QString color() const { return _color; }
    // "{score rounded half to even}%", as painted.
    QString score_text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double _score = 0.0;
    QString _label;
    QString _color;
};

} // namespace corvalith::ui
