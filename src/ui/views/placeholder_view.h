#pragma once

#include "ui/views/result_view.h"

// A neutral page for a tab whose view is not part of this version yet: it says so and ignores documents.
namespace corvalith::ui {

class PlaceholderView : public ResultView
{
    Q_OBJECT
public:
    PlaceholderView(const QString& title, DocumentKind kind, QWidget* parent = nullptr);

    DocumentKind kind() const override { return _kind; }
    void load(const SharedDoc&) override {}
    void clear() override {}

private:
    DocumentKind _kind;
};

} // namespace corvalith::ui
