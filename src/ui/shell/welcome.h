#pragma once

#include <QWidget>

// The first page of the main window: the product's name and one button to open a schedule.
namespace corvalith::ui {

class WelcomeWidget : public QWidget
{
    Q_OBJECT
public:
    explicit WelcomeWidget(QWidget* parent = nullptr);

signals:
    void open_requested();
};

} // namespace corvalith::ui
