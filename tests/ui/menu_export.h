#pragma once

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPoint>
#include <QStringList>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include "ui/widgets/prompts.h"

// Exports `table` to `path` through its right-click menu, as a user does, and returns the save dialogs the menu
// opened ("{title}|{suggested name}"). The table's window must be shown.
inline QStringList export_through_menu(QTableWidget& table, const QString& path)
{
    corvalith::ui::prompts::Script script;
    script.answer(path);
    // The menu runs its own loop: pick the export from inside it, and close any menu left open after a while.
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            if (action->text() == "Export Table to CSV…")
                action->trigger();
        menu->close();
    });
    QTimer::singleShot(3000, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    });
    emit table.customContextMenuRequested(QPoint(4, 4));
    return script.saves;
}
