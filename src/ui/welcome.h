#pragma once

#include <QWidget>

// The first page of the main window: the product's name and one button to open a schedule.
namespace corvalith::ui {

class WelcomeWidget : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeWidget(QWidget* parent = nullptr);

signals:
    void open_requested();
};

// A neutral page for a tab whose view is not part of this version yet.
class PlaceholderView : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderView(const QString& title, QWidget* parent = nullptr);
};

}  // namespace corvalith::ui
